/*
 * Drives adaptive modals inside a KitWindow and checks how they present themselves, size, hold the
 * focus and close, together with the frame and action button they are built from. Most cases hand
 * formRequest() to showOrvuAdaptiveModal, fetch the live route through openRoute(), act on its
 * widgets and then await the returned result. That result holds the value given to pop, or an
 * invalid QVariant when the modal closed without one. The builder runs during the show call, so
 * route and content can be used right after it, while focus and later layout changes need a turn
 * of the event loop first.
 */
#include "kit_window.h"

#include "support/async_test.h"
#include "theme/orvu_icons.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_modal_action_button.h"
#include "widgets/orvu_modal_frame.h"
#include "widgets/orvu_text.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::KitWindow;
using namespace std::chrono_literals;

namespace {

// A typical modal: a frame with a body of two fields and a footer button that pops with "ok".
OrvuAdaptiveModalRequest formRequest(std::optional<OrvuAdaptiveModalPresentation>* seen = nullptr)
{
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("提醒设置");
    request.maxWidth = 520;
    request.maxHeight = 420;
    // The key becomes the object name of the widget wrapped around the content, by which
    // DialogSizeLimitsAndSemantics finds it.
    request.contentKey = QStringLiteral("reminder-modal");
    // The pointer is copied into the builder, so what it points to must still exist when the modal
    // is shown. A null pointer means the caller does not care which presentation was chosen.
    request.builder = [seen](QWidget*, OrvuAdaptiveModalPresentation presentation) -> QWidget* {
        if (seen) {
            *seen = presentation;
        }
        auto* body = new QWidget;
        auto* layout = new QVBoxLayout(body);
        auto* first = new QLineEdit;
        first->setObjectName(QStringLiteral("first-field"));
        auto* second = new QLineEdit;
        second->setObjectName(QStringLiteral("second-field"));
        layout->addWidget(first);
        layout->addWidget(second);
        auto* save = new QPushButton(QStringLiteral("保存"));
        save->setObjectName(QStringLiteral("save-button"));
        auto* frame
            = new OrvuModalFrame(presentation, QStringLiteral("提醒设置"), OrvuGlyph::info, body, { .footer = save });
        // The navigator is looked up at the click, since the frame is created here without a
        // parent. Using the frame as context drops the connection when the frame is destroyed.
        QObject::connect(
            save, &QPushButton::clicked, frame, [frame] { OrvuNavigator::of(frame)->pop(QStringLiteral("ok")); });
        return frame;
    };
    return request;
}

// Gives null when the top route is of another type, so a pointer from here also proves that a
// modal is on top.
OrvuModalRoute* openRoute(KitWindow& w) { return qobject_cast<OrvuModalRoute*>(w.navigator->topRoute()); }

} // namespace

TEST(OrvuAdaptiveModal, PresentationByWindowWidth)
{
    struct Case {
        int width;
        OrvuAdaptiveModalPresentation presentation;
    };
    // The two widths sit on either side of the breakpoint: 699 is the last one to give a sheet,
    // 700 the first to give a dialog.
    const Case cases[]
        = { { 699, OrvuAdaptiveModalPresentation::bottomSheet }, { 700, OrvuAdaptiveModalPresentation::dialog } };
    for (const auto& c : cases) {
        KitWindow w(QSize(c.width, 700));
        std::optional<OrvuAdaptiveModalPresentation> seen;
        auto result = showOrvuAdaptiveModal(w.page, formRequest(&seen));
        OrvuModalRoute* route = openRoute(w);
        ASSERT_NE(route, nullptr) << c.width;
        EXPECT_EQ(route->presentation(), c.presentation);
        // The builder must be told the same presentation as the route reports, or the frame would
        // be laid out for the wrong surface.
        EXPECT_EQ(seen, c.presentation);
        const bool dialog = c.presentation == OrvuAdaptiveModalPresentation::dialog;
        // Comparing two booleans checks both directions: a dialog must carry this name and a sheet
        // must not.
        EXPECT_EQ(route->surface()->objectName() == QStringLiteral("orvu-adaptive-modal-dialog"), dialog);
        auto* frame = route->findChild<OrvuModalFrame*>();
        EXPECT_EQ(frame->header()->height(), dialog ? 52 : 56);
        // A pop without a value still completes the result, with an invalid QVariant.
        w.navigator->pop();
        EXPECT_FALSE(orvu::test::await(std::move(result)).isValid());
    }
}

TEST(OrvuAdaptiveModal, EveryWayOfClosingWithoutAResultGivesNone)
{
    enum class Way { closeButton, barrier, escape, drag };
    for (Way way : { Way::closeButton, Way::barrier, Way::escape, Way::drag }) {
        // Only a sheet can be dragged, so that case opens at 600, below the breakpoint; the others
        // open a dialog at 900.
        KitWindow w(QSize(way == Way::drag ? 600 : 900, 700));
        auto result = showOrvuAdaptiveModal(w.page, formRequest());
        OrvuModalRoute* route = openRoute(w);
        ASSERT_NE(route, nullptr);
        // Lets the modal take the focus, because the Escape case sends its key to whichever widget
        // holds it.
        QApplication::processEvents();
        switch (way) {
        case Way::closeButton: {
            auto* close = route->findChild<OrvuIconButton*>(QStringLiteral("orvu-modal-close"));
            EXPECT_EQ(close->toolTip(), QStringLiteral("关闭"));
            QTest::mouseClick(close, Qt::LeftButton);
            break;
        }
        case Way::barrier:
            // A dialog at most 520 wide, centred in 900, leaves about 190 on each side, so (5, 5)
            // hits the barrier and not the surface.
            QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
            break;
        case Way::escape:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        case Way::drag: {
            QWidget* handle = route->dragHandle();
            ASSERT_NE(handle, nullptr);
            QWidget* sheet = route->surface();
            // The press point in route coordinates. Global positions below are derived from it and
            // not from the sheet, so they describe a steady downward path even if the sheet moves
            // along.
            const QPoint start = sheet->mapTo(route, QPoint(sheet->width() / 2, 10));
            QTest::mousePress(sheet, Qt::LeftButton, {}, QPoint(sheet->width() / 2, 10));
            // Moves at 20, 60 and so on up to 380; the release below completes the drag at 400.
            for (int dy = 20; dy <= 400; dy += 40) {
                // Built by hand so that the event reports the left button as held and carries a
                // global position of our choosing.
                QMouseEvent move(QEvent::MouseMove, QPointF(sheet->width() / 2, 10 + dy),
                    QPointF(route->mapToGlobal(start + QPoint(0, dy))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(sheet, &move);
            }
            // On a release the left button is the one that changed, and none remains held. The
            // local y of 410 is the press at 10 plus the 400 travelled.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(sheet->width() / 2, 410),
                QPointF(route->mapToGlobal(start + QPoint(0, 400))), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(sheet, &release);
            break;
        }
        }
        const QVariant value = orvu::test::await(std::move(result), 2s);
        EXPECT_FALSE(value.isValid()) << int(way);
        // A finished result is not enough: the route must also have left the navigator.
        EXPECT_EQ(w.navigator->depth(), 0) << int(way);
    }
}

TEST(OrvuAdaptiveModal, ShortDragSnapsBackAndPoppedValueArrives)
{
    KitWindow w(QSize(600, 700));
    auto result = showOrvuAdaptiveModal(w.page, formRequest());
    OrvuModalRoute* route = openRoute(w);
    QWidget* sheet = route->surface();
    const QRect rest = sheet->geometry();
    // QRect::bottom() is top + height - 1, hence the - 1 on the route's height.
    EXPECT_EQ(rest.bottom(), route->height() - 1) << "the sheet sits on the bottom edge";
    QTest::mousePress(sheet, Qt::LeftButton, {}, QPoint(50, 10));
    // The pointer goes from y 10 to y 30, a drag of only 20, against 400 in the closing case
    // above.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 30), route->mapToGlobal(QPointF(50, rest.top() + 30)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(sheet, &move);
    QTest::mouseRelease(sheet, Qt::LeftButton, {}, QPoint(50, 30));
    // Compared straight after the release with no turn of the event loop, so the sheet must be
    // back at once.
    EXPECT_EQ(sheet->geometry(), rest);
    // The route survived the short drag, and its footer button can still deliver a value.
    QTest::mouseClick(route->findChild<QPushButton*>(QStringLiteral("save-button")), Qt::LeftButton);
    EXPECT_EQ(orvu::test::await(std::move(result)).toString(), QStringLiteral("ok"));
}

TEST(OrvuAdaptiveModal, DialogSizeLimitsAndSemantics)
{
    KitWindow w(QSize(1200, 800));
    OrvuAdaptiveModalRequest request = formRequest();
    // A builder that ignores the presentation and asks for far more room than allowed.
    request.builder = [](QWidget*, OrvuAdaptiveModalPresentation) -> QWidget* {
        auto* huge = new QWidget;
        huge->setMinimumSize(100, 100);
        huge->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        huge->setObjectName(QStringLiteral("huge"));
        return huge;
    };
    // Replaces the 420 from formRequest(), while the maxWidth of 520 stays in force.
    request.maxHeight = 300;
    auto result = showOrvuAdaptiveModal(w.page, request);
    OrvuModalRoute* route = openRoute(w);
    QWidget* dialog = route->surface();
    // The content asks for a minimum of only 100 but expands, so the width fills up to the limit
    // exactly; the height merely has to stay within its own.
    EXPECT_EQ(dialog->width(), 520);
    EXPECT_LE(dialog->height(), 300);
    EXPECT_EQ(dialog->x(), (route->width() - dialog->width()) / 2);
    QWidget* wrapper = route->findChild<QWidget*>(QStringLiteral("reminder-modal"));
    ASSERT_NE(wrapper, nullptr);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(wrapper);
    EXPECT_EQ(a11y->text(QAccessible::Name), QStringLiteral("提醒设置"));
    EXPECT_EQ(a11y->role(), QAccessible::Dialog);
    // The tolerance absorbs the rounding of a stored alpha value.
    EXPECT_NEAR(route->barrierColor().alphaF(), 0.52, 0.01);

    // Resizing across 699 keeps the dialog; a window narrower than the dialog plus insets shrinks it.
    w.window.resize(560, 800);
    QApplication::processEvents();
    EXPECT_EQ(route->presentation(), OrvuAdaptiveModalPresentation::dialog);
    // 560 - 48 = 512 is below the maxWidth of 520, so here the window sets the width and not the
    // request.
    EXPECT_EQ(dialog->width(), 560 - 48);
    w.navigator->pop();
    (void)orvu::test::await(std::move(result));
}

TEST(OrvuAdaptiveModal, SurfaceFollowsContentThatGrowsOrShrinksLater)
{
    // Content that loads after the modal opened (a release note, an error line) gets its room.
    for (int width : { 900, 600 }) {
        // 900 opens a dialog and 600 a sheet, so both surfaces go through the same growth and
        // shrinking.
        KitWindow w(QSize(width, 800));
        OrvuAdaptiveModalRequest request = formRequest();
        QVBoxLayout* column = nullptr;
        // Captures column by reference: it is null until the show call runs the builder, and
        // afterwards points into the open modal.
        request.builder = [&column](QWidget*, OrvuAdaptiveModalPresentation) -> QWidget* {
            auto* body = new QWidget;
            column = new QVBoxLayout(body);
            column->addWidget(new QPushButton(QStringLiteral("第一行")));
            return body;
        };
        request.maxHeight = 600;
        auto result = showOrvuAdaptiveModal(w.page, request);
        OrvuModalRoute* route = openRoute(w);
        QWidget* surface = route->surface();
        const int before = surface->height();
        auto* later = new QWidget;
        later->setFixedHeight(120);
        column->addWidget(later);
        // The new size hint has to travel from the body's layout up to the surface, which takes
        // turns of the event loop.
        orvu::test::spin(30ms);
        // At least 120, because the column also adds its spacing between the two rows.
        EXPECT_GE(surface->height(), before + 120) << width;
        // Growing is not enough: the added widget must lie wholly within the surface and not be
        // clipped.
        EXPECT_TRUE(surface->rect().contains(QRect(later->mapTo(surface, QPoint()), later->size()))) << width;
        if (width > 699) {
            EXPECT_EQ(surface->y(), (route->height() - surface->height()) / 2) << "still centred";
        } else {
            EXPECT_EQ(surface->geometry().bottom(), route->rect().bottom()) << "still on the bottom edge";
        }
        delete later;
        // Each layer of layouts takes its own pass of the event loop.
        orvu::test::spin(30ms);
        // Exact this time, since the spacing goes together with the removed widget.
        EXPECT_EQ(surface->height(), before) << width;
        w.navigator->pop();
        (void)orvu::test::await(std::move(result));
    }
}

TEST(OrvuAdaptiveModal, FocusStaysInsideTheDialog)
{
    KitWindow w(QSize(900, 700));
    auto* behind = new QLineEdit(w.page);
    behind->setObjectName(QStringLiteral("behind"));
    behind->show();
    // Qt reports a focus widget only for the active window, so this must come before the focus
    // checks.
    w.window.activateWindow();
    behind->setFocus();
    QApplication::processEvents();
    // Without this starting point, the last expectation about returning focus would prove nothing.
    ASSERT_EQ(QApplication::focusWidget(), behind);
    auto result = showOrvuAdaptiveModal(w.page, formRequest());
    OrvuModalRoute* route = openRoute(w);
    QApplication::processEvents();
    ASSERT_TRUE(route->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == route);
    // Twelve steps are more than the form's fields and buttons, so the focus has to wrap around
    // inside the modal.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // isAncestorOf() is false for the route itself, so each Tab must land on a control within
        // it, unlike the looser check just after opening.
        ASSERT_TRUE(focus && route->isAncestorOf(focus)) << i;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(route->isAncestorOf(QApplication::focusWidget()));
    w.navigator->pop();
    (void)orvu::test::await(std::move(result));
    EXPECT_EQ(QApplication::focusWidget(), behind) << "focus returns to where it was";
}

TEST(OrvuAdaptiveModal, EscapeStillClosesAfterTheFocusedControlWasRemoved)
{
    KitWindow w(QSize(900, 700));
    w.window.activateWindow();
    auto result = showOrvuAdaptiveModal(w.page, formRequest());
    OrvuModalRoute* route = openRoute(w);
    QApplication::processEvents();
    auto* save = route->findChild<QPushButton*>(QStringLiteral("save-button"));
    ASSERT_NE(save, nullptr);
    save->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), save);
    // Content that rebuilds its footer deletes the button the keyboard is on.
    delete save;
    QApplication::processEvents();
    // Asked for afresh, as save is now a dangling pointer. Something in the route must have taken
    // the focus, or Escape would have nowhere to go.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus == route || route->isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(orvu::test::await(std::move(result)).isValid());
}

TEST(OrvuAdaptiveModal, EnterPressesTheFocusedButtonAndNotAField)
{
    KitWindow w(QSize(900, 700));
    w.window.activateWindow();
    auto result = showOrvuAdaptiveModal(w.page, formRequest());
    OrvuModalRoute* route = openRoute(w);
    QApplication::processEvents();
    auto* field = route->findChild<QLineEdit*>(QStringLiteral("first-field"));
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    // The same route still on top shows that Return did not trigger the save button, which would
    // have popped it.
    EXPECT_EQ(openRoute(w), route) << "Return in a field presses nothing";
    auto* save = route->findChild<QPushButton*>(QStringLiteral("save-button"));
    ASSERT_NE(save, nullptr);
    save->setFocus(Qt::TabFocusReason);
    QTest::keyClick(save, Qt::Key_Return);
    EXPECT_EQ(orvu::test::await(std::move(result)).toString(), QStringLiteral("ok"));
}

TEST(OrvuAdaptiveModal, WithoutNavigatorGivesNoneAtOnce)
{
    // A bare widget with no navigator above it; the result must complete without any route being
    // opened.
    QWidget lonely;
    EXPECT_FALSE(orvu::test::await(showOrvuAdaptiveModal(&lonely, formRequest())).isValid());
}

TEST(OrvuModalActionButton, DisabledWithoutHandlerButKeepsTooltip)
{
    KitWindow w;
    int presses = 0;
    // Both buttons live on the stack with w.page as parent. Declared after w, they are destroyed
    // first and leave the page before it deletes its children.
    OrvuModalActionButton active(
        QStringLiteral("刷新"), [&] { ++presses; }, OrvuGlyph::info, w.page);
    // A null handler is what makes the button disabled.
    OrvuModalActionButton idle(QStringLiteral("同步中"), nullptr, OrvuGlyph::info, w.page);
    for (auto* b : { &active, &idle }) {
        b->show();
        EXPECT_EQ(b->size(), QSize(40, 40));
        EXPECT_EQ(b->minimumSize(), QSize(40, 40));
        EXPECT_EQ(b->maximumSize(), QSize(40, 40));
    }
    QTest::mouseClick(&active, Qt::LeftButton);
    QTest::mouseClick(&idle, Qt::LeftButton);
    // Only the active button counts: Qt does not turn mouse presses on a disabled widget into
    // clicks.
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(idle.isEnabled());
    EXPECT_EQ(idle.background().rgba(), tokens::light.surfaceMuted);
    EXPECT_EQ(idle.foreground().rgba(), tokens::light.textMuted);
    EXPECT_EQ(active.background().rgba(), tokens::light.surface);
    EXPECT_EQ(idle.toolTip(), QStringLiteral("同步中"));
    EXPECT_EQ(idle.accessibleName(), QStringLiteral("同步中"));
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), idle.mapToGlobal(QPoint(5, 5)));
    // sendEvent() returns true when the event was handled, so a disabled button must still answer
    // a tooltip request.
    EXPECT_TRUE(QApplication::sendEvent(&idle, &help));
}

TEST(OrvuModalFrame, TrailingViewSitsRightAfterTheTitle)
{
    struct Case {
        int width;
        const char* title;
    };
    // A roomy header, and one so narrow that the title must give way.
    const Case cases[] = { { 520, "发现新版本" }, { 260, "发现新版本：课程表同步和邮件提醒的改进" } };
    for (const auto& c : cases) {
        KitWindow w;
        auto* badge = new QPushButton(QStringLiteral("推荐"));
        auto* action = new OrvuModalActionButton(
            QStringLiteral("查看说明"), [] {}, OrvuGlyph::info);
        OrvuModalFrame frame(OrvuAdaptiveModalPresentation::dialog, QString::fromUtf8(c.title), OrvuGlyph::info,
            new QWidget, { .trailing = badge, .actions = { action } }, w.page);
        frame.setFixedWidth(c.width);
        frame.show();
        // Lets the layouts settle before geometries are read.
        QApplication::processEvents();
        const QRect title = frame.titleText()->geometry();
        const QRect trailing = badge->geometry();
        // QRect::right() is left + width - 1, so the + 1 gives the first pixel after the title and
        // the 8 is the gap.
        EXPECT_EQ(trailing.left(), title.right() + 1 + 8) << c.width;
        EXPECT_LT(trailing.right(), action->geometry().left()) << c.width;
        // The 300 merely tells the two cases apart: the title is whole at 520 and elided at 260.
        EXPECT_EQ(frame.titleText()->isElided(), c.width < 300) << c.width;
        EXPECT_TRUE(badge->isVisible());
    }
}
