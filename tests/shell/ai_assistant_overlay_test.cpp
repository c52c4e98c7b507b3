/*
 * Drives the floating launcher button in a shown window. Mouse events enter at the window handle,
 * so Qt's own hit testing decides whether the overlay or the page beneath receives them.
 * LauncherWindow wires a fake session, the presentation controller, study mode and the navigation
 * coordinator to one overlay; the tests change those objects and read the effect off the overlay.
 * Session and presentation decide whether the button shows, the stored anchor decides where it
 * sits, and study mode decides what a tap opens.
 */
#include "pages/assistant/ai_assistant_overlay.h"

#include "pages/assistant/assistant_presentation_controller.h"
#include "pages/shell/app_navigation_coordinator.h"
#include "state/study/study_mode_controller.h"
#include "support/fake_session_owner_source.h"
#include "support/fixed_system_appearance.h"
#include "support/in_memory_preferences.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_navigator.h"

#include <QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

using namespace orvu;

namespace {

// A window with a navigator whose root page is one big button, and the launcher above it.
struct LauncherWindow {
    // Declared first, so it exists before any widget here and outlives them all. Animations are
    // off unless a test switches them on through it.
    test::FixedSystemAppearance appearance { SystemColorScheme::light, false };
    std::shared_ptr<test::InMemoryPreferences> preferences = std::make_shared<test::InMemoryPreferences>();
    test::FakeSessionOwnerSource session;
    // Initialised from preferences, which must stay declared above it. The anchor it saves can be
    // read back from that shared store.
    AssistantPresentationController presentation { preferences };
    StudyModeController studyMode;
    // Declared after session, presentation and studyMode, so it is destroyed before them and takes
    // its child widgets along while those three still exist.
    QWidget window;
    OrvuNavigator* navigator = new OrvuNavigator(&window);
    QPushButton* page = new QPushButton(QStringLiteral("页面"));
    std::unique_ptr<AppNavigationCoordinator> coordinator;
    AiAssistantOverlay* overlay = nullptr;
    int pageClicks = 0;

    // The overlay is built last because its constructor takes the session, the presentation and
    // the coordinator. Events are processed at the end so that a test can read positions straight
    // away.
    explicit LauncherWindow(QSize size = { 600, 500 }, bool signedIn = true)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
        navigator->setRootPage(page);
        // The page may shrink with the window, so narrow windows are what they say.
        page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        QObject::connect(page, &QPushButton::clicked, [this] { ++pageClicks; });
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(AppTheme::light()));
        if (signedIn) {
            session.signIn(QStringLiteral("2023001"));
        }
        // A QPointer turns null when the navigator is deleted, so the coordinator is handed
        // nullptr then and not a dangling pointer.
        const QPointer<OrvuNavigator> shown = navigator;
        coordinator = std::make_unique<AppNavigationCoordinator>(
            nullptr, &presentation, nullptr, [shown]() -> OrvuNavigator* { return shown.data(); }, nullptr, nullptr,
            nullptr);
        overlay = new AiAssistantOverlay(&session, &presentation, coordinator.get(), &studyMode, navigator);
        navigator->insertOverlay(overlay, OrvuOverlayLayer::launcher);
        window.resize(size);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QApplication::processEvents();
    }

    ~LauncherWindow()
    {
        // Runs before any member is destroyed. The coordinator goes first because it works on the
        // presentation.
        coordinator->dispose();
        presentation.dispose();
    }

    // Mapped afresh on each call, in window coordinates, because a drag or a resize moves the
    // button.
    [[nodiscard]] QPoint buttonCentre() const
    {
        return overlay->mapTo(&window, QPoint(AiAssistantOverlay::kButton / 2, AiAssistantOverlay::kButton / 2 + 2));
    }
    void click(QPoint at) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at); }
    // Passes through the halfway point, so the overlay sees a movement under way and not only its
    // end. The target may lie outside the allowed area; the button then stops at its limits.
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, from);
        const QPoint half = from + (to - from) / 2;
        QTest::mouseMove(window.windowHandle(), half);
        QTest::mouseMove(window.windowHandle(), to);
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, to);
        QApplication::processEvents();
    }
};

} // namespace

// The right limit is the width less 66 in the first three rows (600 - 66 = 534), while the left
// one grows with the width from 10 to 70 and 158. The 600 wide area keeps 76 more free at the
// bottom: 500 - 66 - 76 = 358, against 500 - 66 = 434 at a width of 800. In the last row 60 - 66
// would give -6, so right and bottom are raised to left and top.
TEST(AiAssistantOverlay, PlacementLimitsByWindowClass)
{
    struct Case {
        QSizeF area;
        AiAssistantOverlay::Limits limits;
    };
    const Case cases[] = {
        { { 600, 500 }, { 10, 534, 10, 358 } },
        { { 800, 500 }, { 70, 734, 10, 434 } },
        { { 1200, 800 }, { 158, 1134, 10, 734 } },
        { { 60, 100 }, { 10, 10, 10, 10 } },
    };
    for (const Case& c : cases) {
        const AiAssistantOverlay::Limits l = AiAssistantOverlay::limitsFor(c.area);
        // The width in the message tells which row failed, as no two rows share one.
        EXPECT_EQ(l.left, c.limits.left) << c.area.width();
        EXPECT_EQ(l.right, c.limits.right) << c.area.width();
        EXPECT_EQ(l.top, c.limits.top) << c.area.width();
        EXPECT_EQ(l.bottom, c.limits.bottom) << c.area.width();
    }
}

// The button starts at the right and bottom limits. The anchor is relative to the span between the
// limits, not a pixel position: x = 0 means 10 in a 600 wide window and 70 in an 800 wide one.
TEST(AiAssistantOverlay, DefaultAnchorDragStoresTheAnchorAndClicksBesideReachThePage)
{
    LauncherWindow w;
    ASSERT_TRUE(w.overlay->isVisible());
    EXPECT_EQ(w.overlay->buttonPosition(), QPointF(534, 358));
    EXPECT_EQ(w.overlay->accessibleName(), QStringLiteral("打开Mirel AI 助手"));
    EXPECT_EQ(w.overlay->accessibleDescription(), QStringLiteral("可拖动调整位置"));

    // Beside the button is the page.
    w.click(w.buttonCentre() - QPoint(60, 0));
    EXPECT_EQ(w.pageClicks, 1);

    // Dragged to the top-left corner (and beyond): the anchor is (0, 0), stored as JSON.
    w.drag(w.buttonCentre(), QPoint(2, 2));
    EXPECT_EQ(w.overlay->buttonPosition(), QPointF(10, 10));
    EXPECT_EQ(w.presentation.floatingAnchor(), QPointF(0, 0));
    const Json stored
        = Json::parse(w.preferences->getString(AssistantPresentationController::kAnchorKey)->toStdString());
    EXPECT_EQ(stored, Json::parse(R"({"x":0.0,"y":0.0})"));
    // Still 1, and no assistant below: a drag counts neither as a click on the page nor as a tap
    // on the launcher.
    EXPECT_EQ(w.pageClicks, 1);
    EXPECT_FALSE(w.presentation.isAssistantShown());

    // A resize keeps the relative place.
    w.window.resize(800, 600);
    QApplication::processEvents();
    EXPECT_EQ(w.overlay->buttonPosition(), QPointF(70, 10));
}

// At a width of 70 the right limit would be 70 - 66 = 4, less than the left limit of 10, so both
// become 10. The horizontal span is then zero and gives nothing to divide by, which is why x has
// to be stored as a plain 0.
TEST(AiAssistantOverlay, ATooNarrowWindowStoresXZero)
{
    LauncherWindow w({ 70, 400 });
    const AiAssistantOverlay::Limits l = w.overlay->limits();
    EXPECT_EQ(l.left, l.right);
    w.drag(w.buttonCentre(), w.buttonCentre() + QPoint(-30, -40));
    EXPECT_EQ(w.overlay->buttonPosition().x(), 10);
    EXPECT_EQ(w.presentation.floatingAnchor().x(), 0.0);
}

TEST(AiAssistantOverlay, HiddenWhenSignedOutSuppressedOrPresented)
{
    LauncherWindow w;
    ASSERT_TRUE(w.overlay->isVisible());
    w.session.signOut();
    EXPECT_FALSE(w.overlay->isVisible());
    w.session.signIn(QStringLiteral("2023001"));
    EXPECT_TRUE(w.overlay->isVisible());

    // Each call adds one suppression and returns the function that releases it.
    const auto first = w.presentation.suppressFloatingOverlay();
    const auto second = w.presentation.suppressFloatingOverlay();
    EXPECT_FALSE(w.overlay->isVisible());
    first();
    // Calling the same release again changes nothing: the count went from 2 to 1 and stays there,
    // so the launcher remains hidden for the second holder.
    first();
    EXPECT_EQ(w.presentation.suppressionCount(), 1);
    EXPECT_FALSE(w.overlay->isVisible());
    second();
    EXPECT_TRUE(w.overlay->isVisible());

    // A tap presents the assistant page; the launcher goes while it is shown.
    w.click(w.buttonCentre());
    QApplication::processEvents();
    EXPECT_TRUE(w.presentation.isAssistantShown());
    EXPECT_FALSE(w.overlay->isVisible());
    QCoro::waitFor(w.coordinator->dismissAssistant());
    EXPECT_TRUE(w.overlay->isVisible());
}

TEST(AiAssistantOverlay, ATapOnAStudyPageOpensStudyModeInstead)
{
    LauncherWindow w;
    int opened = 0;
    const int owner = 0;
    w.studyMode.activate(&owner, std::make_shared<const StudyModeController::OpenOperation>([&]() -> QCoro::Task<> {
        ++opened;
        co_return;
    }));
    // The operation finishes without suspending, so one round of events is enough for the count to
    // reach 1.
    w.click(w.buttonCentre());
    QApplication::processEvents();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(w.presentation.isAssistantShown());
    EXPECT_EQ(w.pageClicks, 0);
}

// The second argument marks a reply in progress, and the last is a reply count whose step from 0
// to 1 brings the completion badge. The owner is the id the window signed in with.
TEST(AiAssistantOverlay, BadgesFollowTheRunningStateWithTheirKeysAndNames)
{
    LauncherWindow w;
    // Looks the badge up by object name. A badge that does not exist and one that is hidden both
    // count as not shown.
    const auto shown = [&](const char* key) {
        QWidget* badge = w.overlay->findChild<QWidget*>(QString::fromLatin1(key));
        return badge && badge->isVisible();
    };
    const QString owner = QStringLiteral("2023001");
    w.presentation.synchronizeAssistantRuntime(true, false, owner, 0);
    EXPECT_TRUE(shown("assistant-overlay-idle-indicator"));
    EXPECT_TRUE(
        w.window.grab().save(test::screenshotPath(QStringLiteral("assistant"), QStringLiteral("launcher-idle"))));

    w.presentation.synchronizeAssistantRuntime(true, true, owner, 0);
    EXPECT_TRUE(shown("assistant-overlay-loading-indicator"));
    EXPECT_FALSE(shown("assistant-overlay-idle-indicator"));
    EXPECT_EQ(w.overlay->accessibleName(), QStringLiteral("打开Mirel AI 助手，正在回复"));
    EXPECT_TRUE(
        w.window.grab().save(test::screenshotPath(QStringLiteral("assistant"), QStringLiteral("launcher-replying"))));

    w.presentation.synchronizeAssistantRuntime(true, false, owner, 1);
    EXPECT_TRUE(shown("assistant-overlay-completion-indicator"));
    EXPECT_EQ(w.overlay->accessibleName(), QStringLiteral("打开Mirel AI 助手，有新回复"));
    EXPECT_TRUE(
        w.window.grab().save(test::screenshotPath(QStringLiteral("assistant"), QStringLiteral("launcher-new-reply"))));
    // Opening the page clears the badge.
    w.click(w.buttonCentre());
    QApplication::processEvents();
    EXPECT_FALSE(w.presentation.hasNewReply());
}

TEST(AiAssistantOverlay, BadgesCrossFadeInAndShow)
{
    LauncherWindow w;
    w.appearance.setAnimationsEnabled(true);
    const QString owner = QStringLiteral("2023001");
    w.presentation.synchronizeAssistantRuntime(true, false, owner, 0);
    w.presentation.synchronizeAssistantRuntime(true, true, owner, 0);
    // The extra 80 ms let the fade finish, so the next change starts from a settled badge.
    QTest::qWait(AiAssistantOverlay::kBadgeFadeMilliseconds + 80);
    w.presentation.synchronizeAssistantRuntime(true, false, owner, 1);
    QTest::qWait(AiAssistantOverlay::kBadgeFadeMilliseconds + 80);
    // The green dot is drawn at the badge's centre once the fade is over.
    QWidget* dot = w.overlay->findChild<QWidget*>(QStringLiteral("assistant-overlay-completion-indicator"));
    ASSERT_NE(dot, nullptr);
    const QPoint centre = dot->mapTo(&w.window, dot->rect().center());
    const QColor shown = w.window.grab().toImage().pixelColor(centre);
    // The margin of 40 keeps pale grounds from passing: white has green 255 against 255 + 40 = 295
    // and fails, while a colour such as (40, 180, 90) passes with 180 against 80.
    EXPECT_GT(shown.green(), shown.red() + 40) << shown.name().toStdString();
    QWidget* spinner = w.overlay->findChild<QWidget*>(QStringLiteral("assistant-overlay-loading-indicator"));
    // The outgoing badge has to be hidden once its fade is over, not merely transparent.
    EXPECT_FALSE(spinner->isVisible());
}
