/*
 * Tests a button that opens a menu with a three-stop track for choosing the assistant's thinking
 * mode. The fixture puts the control in a window and records each mode reported through its
 * callback; a test opens the menu, drives the track by mouse or key, then checks that record and
 * whether the menu is still open. Mouse input goes to a drag target inside the track, keys go to
 * the track itself. A selection closes the menu through queued events, so tests process events
 * before they look at it.
 */
#include "kit_window.h"

#include "pages/assistant/thinking_effort_control.h"
#include "support/fixed_system_appearance.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::KitWindow;

namespace {

// Owns the window and, through it, the control. The callback captures this, so a fixture has to
// stay where it was built and cannot be copied or moved.
struct Fixture {
    KitWindow w { { 640, 420 }, AppTheme::monochrome(Brightness::light) };
    // Modes in the order they were reported. Empty means nothing was selected, and a selection
    // reported twice would show as two entries.
    QList<AssistantThinkingMode> chosen;
    ThinkingEffortControl* control;

    explicit Fixture(AssistantThinkingMode mode = AssistantThinkingMode::medium, bool enabled = true)
    {
        auto* column = new QVBoxLayout(w.page);
        // The stretch above and the 40 px below push the button to the bottom of the 420 px
        // window, which leaves the free space over it.
        column->addStretch();
        auto* row = new QHBoxLayout;
        row->addSpacing(200);
        control = new ThinkingEffortControl(
            mode, enabled, [this](AssistantThinkingMode m) { chosen.append(m); }, w.page);
        row->addWidget(control);
        row->addStretch();
        column->addLayout(row);
        column->addSpacing(40);
        // Lets the layout give the button its place and size before a test clicks or measures it.
        QApplication::processEvents();
    }

    // Goes through a real click, so a disabled control stays closed. Returns null when no menu
    // appeared, which callers must check; the track belongs to this one opening of the menu.
    ThinkingEffortTrack* open()
    {
        QTest::mouseClick(control->button(), Qt::LeftButton);
        QApplication::processEvents();
        QWidget* menu = control->menu();
        return menu ? menu->findChild<ThinkingEffortTrack*>(QStringLiteral("assistant-thinking-mode-track")) : nullptr;
    }
};

QWidget* dragTarget(ThinkingEffortTrack* track)
{
    return track->findChild<QWidget*>(QStringLiteral("assistant-thinking-mode-drag-target"));
}

// The event is delivered synchronously, so its flag can be read right after. Qt passes an ignored
// key press on to the parent widgets, so false means that none of them took it either.
bool keyHandled(QWidget* target, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    return press.isAccepted();
}

} // namespace

TEST(ThinkingEffortTrack, IndexForPosition)
{
    const double w = 196;
    struct Case {
        double x, width;
        int index;
    };
    // A width of 196 has thirds of about 65.33: just below that is still stop 0, and the boundary
    // itself belongs to stop 1. Positions outside are clamped, so 196 and 246 give 2 and -5 gives
    // 0. A zero or negative width, which has no thirds, gives 0.
    for (const Case& c : { Case { 0, w, 0 }, Case { w / 3 - 0.01, w, 0 }, Case { w / 3, w, 1 }, Case { w, w, 2 },
             Case { w + 50, w, 2 }, Case { -5, w, 0 }, Case { 30, 0, 0 }, Case { 30, -10, 0 } }) {
        EXPECT_EQ(ThinkingEffortTrack::indexForPosition(c.x, c.width), c.index) << c.x << " of " << c.width;
    }
}

TEST(ThinkingEffortControl, ButtonShowsTheModeAndOpensTheMenu)
{
    Fixture f(AssistantThinkingMode::high);
    QAbstractButton* button = f.control->button();
    EXPECT_EQ(button->objectName(), QStringLiteral("assistant-thinking-mode-button"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("思考强度：High"));
    EXPECT_TRUE(button->toolTip().isEmpty());
    EXPECT_GE(button->width(), 92);
    EXPECT_GE(button->height(), 44);

    ThinkingEffortTrack* track = f.open();
    ASSERT_NE(track, nullptr);
    QWidget* menu = f.control->menu();
    EXPECT_EQ(menu->objectName(), QStringLiteral("assistant-thinking-mode-menu"));
    EXPECT_NE(menu->findChild<QWidget*>(QStringLiteral("assistant-thinking-mode-chip")), nullptr);
    EXPECT_EQ(track->accessibleName(), QStringLiteral("选择思考强度"));
    // Opening has to move the focus here, or the arrow keys and Escape would not reach the track.
    EXPECT_TRUE(track->hasFocus());
    for (const char* key : { "assistant-thinking-mode-track-rail", "assistant-thinking-mode-thumb",
             "assistant-thinking-mode-low", "assistant-thinking-mode-medium", "assistant-thinking-mode-high" }) {
        EXPECT_NE(track->findChild<QWidget*>(QString::fromLatin1(key)), nullptr) << key;
    }
    // The geometry of the stops.
    const double a = track->width() / 3.0;
    EXPECT_EQ(track->height(), 44);
    // The 22 px thumb is centred in its third. With a track of 196, a is 65.33 and the third stop
    // starts at 130.67, so x is 130.67 + 21.67, rounded to 152. Vertically, (44 - 22) / 2 gives
    // 11.
    EXPECT_EQ(track->thumb()->x(), qRound(2 * a + (a - 22) / 2));
    EXPECT_EQ(track->thumb()->y(), 11);
    QWidget* rail = track->findChild<QWidget*>(QStringLiteral("assistant-thinking-mode-track-rail"));
    // The rail runs from the centre of the first third to the centre of the last, which is why it
    // is one third shorter than the track. Its 4 px are centred in 44, hence y is 20.
    EXPECT_EQ(rail->geometry(), QRectF(a / 2, 20, track->width() - a, 4).toRect());
    QAccessibleInterface* high = QAccessible::queryAccessibleInterface(
        track->findChild<QWidget*>(QStringLiteral("assistant-thinking-mode-high")));
    EXPECT_EQ(high->role(), QAccessible::Button);
    EXPECT_EQ(high->text(QAccessible::Name), QStringLiteral("High"));
    EXPECT_TRUE(high->state().checked);

    const QString shot = orvu::test::screenshotPath(QStringLiteral("assistant"), QStringLiteral("thinking-menu"));
    EXPECT_TRUE(menu->grab().save(shot));
    EXPECT_TRUE(f.w.window.grab().save(
        orvu::test::screenshotPath(QStringLiteral("assistant"), QStringLiteral("thinking-button"))));
    QTest::keyClick(track, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(f.control->isMenuOpen());
    // Escape closes the menu without reporting the mode that was already chosen.
    EXPECT_TRUE(f.chosen.isEmpty());
}

TEST(ThinkingEffortControl, DisabledDoesNotOpen)
{
    Fixture f(AssistantThinkingMode::low, false);
    QTest::mouseClick(f.control->button(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(f.control->isMenuOpen());
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(f.control->button());
    EXPECT_TRUE(node->state().disabled);
}

TEST(ThinkingEffortControl, TapsAtTheEdgesAndOnTheChosenStopSelectAndClose)
{
    struct Case {
        AssistantThinkingMode mode;
        double at; // fraction of the width
        AssistantThinkingMode chosen;
    };
    for (const Case& c : { Case { AssistantThinkingMode::medium, 0.0, AssistantThinkingMode::low },
             Case { AssistantThinkingMode::medium, 1.0, AssistantThinkingMode::high },
             Case { AssistantThinkingMode::medium, 0.5, AssistantThinkingMode::medium } }) {
        Fixture f(c.mode);
        ThinkingEffortTrack* track = f.open();
        ASSERT_NE(track, nullptr);
        QWidget* target = dragTarget(track);
        // The full width is one past the last pixel, so it is pulled back: with 196, fraction 1.0
        // clicks at 195, still inside the target, and 0.5 clicks at 98, in the middle third.
        const int x = std::min(int(c.at * target->width()), target->width() - 1);
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(x, 22));
        QApplication::processEvents();
        // Comparing whole lists asks for exactly one report, also in the last case, where the
        // tapped stop is the current mode.
        EXPECT_EQ(f.chosen, QList<AssistantThinkingMode> { c.chosen }) << c.at;
        EXPECT_FALSE(f.control->isMenuOpen());
    }
}

TEST(ThinkingEffortControl, DragPreviewsReleaseSelectsCancelSelectsNothing)
{
    Fixture f(AssistantThinkingMode::low);
    ThinkingEffortTrack* track = f.open();
    ASSERT_NE(track, nullptr);
    QWidget* target = dragTarget(track);
    const int w = target->width();
    QTest::mousePress(target, Qt::LeftButton, {}, QPoint(5, 22));
    QTest::mouseMove(target, QPoint(w / 2, 22));
    EXPECT_EQ(track->previewIndex(), 1);
    // While dragging, the thumb rests on the previewed stop and not under the pointer, and it is
    // there at once, with no event loop turn in between.
    EXPECT_EQ(track->thumb()->x(), qRound(track->thumbLeftFor(1)));
    QTest::mouseMove(target, QPoint(w - 3, 22));
    EXPECT_EQ(track->previewIndex(), 2);
    // Crossing stops only previews them. Nothing is reported and the menu stays until the button
    // is released.
    EXPECT_TRUE(f.chosen.isEmpty());
    EXPECT_TRUE(f.control->isMenuOpen());
    QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(w - 3, 22));
    QApplication::processEvents();
    EXPECT_EQ(f.chosen, QList<AssistantThinkingMode> { AssistantThinkingMode::high });
    EXPECT_FALSE(f.control->isMenuOpen());

    // A cancelled drag leaves everything as it was.
    f.chosen.clear();
    // The first menu closed on release, so its track and drag target are not used again; both are
    // looked up anew.
    track = f.open();
    ASSERT_NE(track, nullptr);
    target = dragTarget(track);
    QTest::mousePress(target, Qt::LeftButton, {}, QPoint(5, 22));
    QTest::mouseMove(target, QPoint(target->width() - 3, 22));
    EXPECT_EQ(track->previewIndex(), 2);
    QTest::keyClick(track, Qt::Key_Escape);
    EXPECT_EQ(track->previewIndex(), std::nullopt);
    // The mouse button is still down after Escape, so a release over the last stop follows and
    // must not select it.
    QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(target->width() - 3, 22));
    QApplication::processEvents();
    EXPECT_TRUE(f.chosen.isEmpty());
}

TEST(ThinkingEffortControl, KeysOnlyHandleRealChanges)
{
    struct Case {
        AssistantThinkingMode mode;
        Qt::Key key;
        std::optional<AssistantThinkingMode> chosen;
    };
    using M = AssistantThinkingMode;
    // A key that would leave the mode as it is, such as Left at low or End at high, must stay
    // unhandled, as must an unrelated key. Home and End jump over the middle stop.
    const Case cases[] = { { M::low, Qt::Key_Left, std::nullopt }, { M::high, Qt::Key_Right, std::nullopt },
        { M::low, Qt::Key_Home, std::nullopt }, { M::high, Qt::Key_End, std::nullopt },
        { M::medium, Qt::Key_Left, M::low }, { M::medium, Qt::Key_Right, M::high }, { M::high, Qt::Key_Home, M::low },
        { M::low, Qt::Key_End, M::high }, { M::medium, Qt::Key_A, std::nullopt } };
    for (const Case& c : cases) {
        Fixture f(c.mode);
        ThinkingEffortTrack* track = f.open();
        ASSERT_NE(track, nullptr);
        // Taken before events run: a handled key closes the menu, after which only the fixture is
        // looked at.
        const bool handled = keyHandled(track, c.key);
        QApplication::processEvents();
        EXPECT_EQ(handled, c.chosen.has_value()) << int(c.mode) << " key " << c.key;
        EXPECT_EQ(f.chosen.isEmpty(), !c.chosen.has_value());
        if (c.chosen) {
            EXPECT_EQ(f.chosen.value(0), *c.chosen);
            EXPECT_FALSE(f.control->isMenuOpen());
        }
    }
    // A held key's repeats are not steps.
    Fixture f(M::medium);
    ThinkingEffortTrack* track = f.open();
    // The last argument marks the press as auto-repeat. From medium, a first press of Right would
    // have chosen high.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(track, &repeat);
    EXPECT_TRUE(f.chosen.isEmpty());
}

TEST(ThinkingEffortControl, ThumbAnimatesUnlessReducedMotion)
{
    for (const bool animations : { true, false }) {
        // The fixture is not handed this object, so the motion setting reaches the control only by
        // the object being alive for the whole pass.
        test::FixedSystemAppearance appearance(SystemColorScheme::light, animations);
        Fixture f(AssistantThinkingMode::low);
        ThinkingEffortTrack* track = f.open();
        ASSERT_NE(track, nullptr);
        QWidget* target = dragTarget(track);
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(5, 22));
        QTest::mouseMove(target, QPoint(target->width() - 3, 22));
        track->cancelDrag();
        // Back to the chosen stop: over 180 ms, or at once when motion is reduced.
        const int home = qRound(track->thumbLeftFor(0));
        // Compares two truths: with animations the thumb must not be home yet, without them it
        // must be. It is read before any event loop turn, so an animation has had no time to
        // finish.
        EXPECT_EQ(track->thumb()->x() == home, !animations) << animations;
        // Longer than the 180 ms animation, with 80 ms to spare.
        QTest::qWait(260);
        EXPECT_EQ(track->thumb()->x(), home);
        // Matches the press above, so the next pass does not begin with a button held down.
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(5, 22));
    }
}
