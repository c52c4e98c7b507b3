/*
 * Checks the navigator as a stack of pages whose push hands back a pending result. The tests
 * follow that result through a pop with a value, a pop without one, and the deletion of the page
 * or of the whole navigator. Others look at what goes with the stack: visibility, keyboard focus,
 * the layering of overlays and lookup through nested navigators.
 */
#include "kit_window.h"

#include "support/async_test.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::KitWindow;

TEST(OrvuNavigator, PushGivesThePoppedValueAndShowsOnlyTheTopPage)
{
    KitWindow w;
    auto* detail = new QWidget;
    detail->setObjectName(QStringLiteral("detail"));
    auto pushed = w.navigator->push(detail);
    EXPECT_EQ(w.navigator->currentPage(), detail);
    EXPECT_FALSE(w.page->isVisible());
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(detail->geometry(), w.navigator->rect());
    // The pop is queued and not called directly, so it runs once await is already waiting for the
    // result.
    QTimer::singleShot(0, [&] { w.navigator->pop(QStringLiteral("picked")); });
    EXPECT_EQ(orvu::test::await(std::move(pushed)).toString(), QStringLiteral("picked"));
    EXPECT_TRUE(w.page->isVisible());
    EXPECT_FALSE(w.navigator->pop()) << "the root page is never popped";
}

TEST(OrvuNavigator, TheKeyboardFollowsThePagesAndComesBackToWhatOpenedThem)
{
    KitWindow w;
    // Qt reports a focus widget only for the active window, so the focus checks depend on this.
    w.window.activateWindow();
    auto* opener = new QLineEdit(w.page);
    opener->setObjectName(QStringLiteral("opener"));
    opener->show();
    opener->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), opener);
    auto* detail = new QWidget;
    auto* field = new QLineEdit(detail);
    field->setObjectName(QStringLiteral("detail-field"));
    auto pushed = w.navigator->push(detail);
    QApplication::processEvents();
    // Not on the page that was left, where typing would go unseen.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus == detail || detail->isAncestorOf(focus)) << focus->objectName().toStdString();
    // The key goes to whichever widget has focus; the opener staying empty shows that typing no
    // longer reaches the hidden page.
    QTest::keyClicks(focus, QStringLiteral("x"));
    EXPECT_TRUE(opener->text().isEmpty());
    w.navigator->pop();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), opener);
    (void)orvu::test::await(std::move(pushed));
}

TEST(OrvuNavigator, PopWithoutValueOrLosingTheNavigatorGivesNone)
{
    KitWindow w;
    auto first = w.navigator->push(new QWidget);
    w.navigator->pop();
    EXPECT_FALSE(orvu::test::await(std::move(first)).isValid());

    // A navigator of its own, outside the window, so it can be deleted while its page's result is
    // still pending.
    auto* navigator = new OrvuNavigator;
    auto pending = navigator->push(new QWidget);
    delete navigator;
    EXPECT_FALSE(orvu::test::await(std::move(pending)).isValid());
}

TEST(OrvuNavigator, RouteDeletedWithoutPopEndsWithoutAResult)
{
    KitWindow w;
    auto* below = new QWidget;
    auto keep = w.navigator->push(below);
    auto* gone = new QWidget;
    auto dropped = w.navigator->push(gone);
    // Deletes the page behind the navigator's back, with no pop. The result must still end, and
    // the stack must drop the page.
    delete gone;
    EXPECT_FALSE(orvu::test::await(std::move(dropped)).isValid());
    // The root page is not counted: one of two pushed pages is left, so the depth is 1.
    EXPECT_EQ(w.navigator->depth(), 1);
    EXPECT_EQ(w.navigator->currentPage(), below);
    EXPECT_TRUE(below->isVisible()) << "the page below shows again";

    // Pushing null ends at once with an invalid value and leaves the stack as it was.
    EXPECT_FALSE(orvu::test::await(w.navigator->push(nullptr)).isValid());
    EXPECT_EQ(w.navigator->depth(), 1);
    w.navigator->pop(QStringLiteral("done"));
    EXPECT_EQ(orvu::test::await(std::move(keep)).toString(), QStringLiteral("done"));
}

TEST(OrvuNavigator, OverlaysStayAboveRoutesByLayer)
{
    KitWindow w;
    auto* toast = new QWidget;
    auto* launcher = new QWidget;
    // The toast goes in first yet must end up on top, so the layer decides and not the order of
    // insertion.
    w.navigator->insertOverlay(toast, OrvuOverlayLayer::toast);
    w.navigator->insertOverlay(launcher, OrvuOverlayLayer::launcher, true);
    auto* page = new QWidget;
    auto pushed = w.navigator->push(page);
    // A copy of the child list, taken after the push so that it includes the new page.
    const QObjectList children = w.navigator->children();
    const auto index = [&](QObject* o) { return children.indexOf(o); };
    // Later children are drawn on top.
    EXPECT_LT(index(page), index(launcher));
    EXPECT_LT(index(launcher), index(toast));
    EXPECT_EQ(launcher->geometry(), w.navigator->rect());
    w.window.resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(launcher->geometry(), w.navigator->rect());
    w.navigator->pop();
    (void)orvu::test::await(std::move(pushed));
}

TEST(OrvuNavigator, OfFindsTheNearestAndRootOfTheOutermost)
{
    KitWindow w;
    auto* inner = new OrvuNavigator;
    auto* leaf = new QLineEdit(inner);
    // With one navigator pushed as a page of another, the leaf has two above it, and the two
    // lookups must give different answers.
    auto pushed = w.navigator->push(inner);
    EXPECT_EQ(OrvuNavigator::of(leaf), inner);
    EXPECT_EQ(OrvuNavigator::rootOf(leaf), w.navigator);
    EXPECT_EQ(OrvuNavigator::of(&w.window), nullptr);
    w.navigator->pop();
    (void)orvu::test::await(std::move(pushed));
}
