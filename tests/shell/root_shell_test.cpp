/*
 * Drives the root shell page through its controller and checks what a user would see: the bottom
 * bar or side rail chosen by width, the selected tab, the stored rail preference, the assistant's
 * page context and the keyboard focus ring. Tests call shell() first to open the page, and
 * resize() later moves that same page across the width limits. Clicks and keys go to widgets found
 * by object name, and results are read back from the controller, the page and the preferences. The
 * controller may be replaced before shell() runs, because shell() keeps one that already exists.
 */
#include "shell_test_support.h"

#include "pages/shell/root_shell_page.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "state/shell/root_shell_controller.h"
#include "widgets/orvu_text.h"

#include <QAbstractButton>
#include <QSignalSpy>

#include <stdexcept>

using namespace orvu;
using namespace orvu::test;

namespace {

// Holds one page, its controller and the preference store for a test. Members are destroyed in
// reverse order, so the page goes before the controller it points to; keep page declared after
// controller.
class RootShellTest : public ::testing::Test {
protected:
    RootShellPage& shell(QSize size)
    {
        // A test that prepared its own controller, such as one with a restored preference, gets
        // the page on that one instead of a fresh one.
        if (!controller) {
            controller = std::make_unique<RootShellController>(preferences);
        }
        AppShellInputs inputs;
        inputs.shell = controller.get();
        // The factory notes each tab name before building the real page, so built shows which tabs
        // were asked for, in what order and how often.
        page = std::make_unique<RootShellPage>(inputs, [this](AppTab tab, const AppShellInputs& given) {
            built << appTabName(tab);
            return RootShellPage::buildTabPage(tab, given);
        });
        showWindow(*page, size);
        // Ends a running rail animation so that widths read next are final ones.
        page->sideRail()->finishAnimations();
        return *page;
    }

    // Needs a page from shell(). Events run before the animations are finished, so an animation
    // started by the new width is ended too, not left half way.
    void resize(int width)
    {
        page->resize(width, 800);
        QApplication::processEvents();
        page->sideRail()->finishAnimations();
    }

    QWidget* named(const QString& name) const { return page->findChild<QWidget*>(name); }

    // A missing widget and a hidden one both give false, so EXPECT_FALSE(visible(...)) does not
    // tell them apart; compare named() with nullptr where that matters.
    bool visible(const QString& name) const
    {
        QWidget* widget = named(name);
        return widget && widget->isVisible();
    }

    void shot(const QString& name)
    {
        spin(std::chrono::milliseconds(30));
        EXPECT_TRUE(page->grab().save(screenshotPath(QStringLiteral("shell"), name)));
    }

    // Outlives a replaced controller, which lets a second controller read what the first one
    // stored.
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::unique_ptr<RootShellController> controller;
    std::unique_ptr<RootShellPage> page;
    QStringList built;
};

// Listed in tab order, which the left-to-right check relies on. The labels are also the endings of
// the destinations' object names.
const QStringList kLabels { QStringLiteral("首页"), QStringLiteral("邮箱"), QStringLiteral("iVelta"),
    QStringLiteral("课表"), QStringLiteral("我的") };

// One page is taken through 699, 700, 1099 and 1200 pixels, so both sides of the limit at 700 are
// checked, as is the last width below 1100. The steps build on each other: the preference must
// still be expanded on reaching 1200.
TEST_F(RootShellTest, NavigationFollowsTheWidth)
{
    RootShellPage& p = shell(QSize(699, 800));
    EXPECT_TRUE(p.isCompact());
    EXPECT_TRUE(visible(QStringLiteral("root-compact-scaffold")));
    EXPECT_FALSE(visible(QStringLiteral("root-side-navigation-panel")));
    // Starts below zero so that a first destination at x 0 still counts as further right.
    int previousX = -1;
    for (const QString& label : kLabels) {
        QWidget* destination = named(QStringLiteral("root-liquid-glass-destination-") + label);
        ASSERT_NE(destination, nullptr) << label.toStdString();
        EXPECT_TRUE(destination->isVisible());
        // In tab order from left to right, along the bottom edge.
        const QPoint at = destination->mapTo(&p, QPoint(0, 0));
        EXPECT_GT(at.x(), previousX);
        // The page is 800 high, so a top edge below 700 lies within the last 100 pixels.
        EXPECT_GT(at.y(), 700);
        previousX = at.x();
    }
    shot(QStringLiteral("shell_699"));

    // 700: the rail, collapsed although the preference says expanded; the brand is no button.
    ASSERT_TRUE(controller->isNavigationExpanded());
    resize(700);
    EXPECT_FALSE(p.isCompact());
    EXPECT_FALSE(visible(QStringLiteral("root-compact-scaffold")));
    EXPECT_TRUE(visible(QStringLiteral("root-side-navigation-panel")));
    EXPECT_EQ(p.sideRail()->width(), RootShellSideRail::kCollapsedWidth);
    // The brand carries this object name only while it can toggle the rail. brandToggle() still
    // returns the widget here, and the same name is found on it at 1200.
    EXPECT_EQ(named(QStringLiteral("root-side-navigation-brand-toggle")), nullptr);
    EXPECT_EQ(p.sideRail()->brandToggle()->accessibleName(), QStringLiteral("澄川联合学院"));
    // Clicking the brand at this width must leave the preference alone, or the rail would come up
    // collapsed at 1200.
    QTest::mouseClick(p.sideRail()->brandToggle(), Qt::LeftButton);
    EXPECT_TRUE(controller->isNavigationExpanded());
    EXPECT_FALSE(visible(QStringLiteral("root-side-navigation-label-首页")));
    for (const QString& label : kLabels) {
        // With the labels hidden, the tooltip is what names a destination; once the labels show,
        // it is empty.
        EXPECT_EQ(named(QStringLiteral("root-side-navigation-destination-") + label)->toolTip(), label);
    }
    shot(QStringLiteral("shell_700"));

    resize(1099);
    EXPECT_EQ(p.sideRail()->width(), RootShellSideRail::kCollapsedWidth);

    // From 1100 the rail follows the preference.
    resize(1200);
    EXPECT_EQ(p.sideRail()->width(), RootShellSideRail::kExpandedWidth);
    for (const QString& label : kLabels) {
        EXPECT_TRUE(visible(QStringLiteral("root-side-navigation-label-") + label)) << label.toStdString();
        EXPECT_EQ(named(QStringLiteral("root-side-navigation-destination-") + label)->toolTip(), QString());
    }
    EXPECT_TRUE(visible(QStringLiteral("root-side-navigation-selection-首页")));
    EXPECT_TRUE(visible(QStringLiteral("root-side-navigation-selection-bar-首页")));
    EXPECT_FALSE(visible(QStringLiteral("root-side-navigation-selection-邮箱")));
    // The tab page begins exactly where the rail ends, so the two neither overlap nor leave a gap.
    EXPECT_EQ(p.currentPage()->mapTo(&p, QPoint(0, 0)).x(), RootShellSideRail::kExpandedWidth);
    shot(QStringLiteral("shell_1200"));

    QAbstractButton* toggle = p.sideRail()->brandToggle();
    ASSERT_EQ(toggle->objectName(), QStringLiteral("root-side-navigation-brand-toggle"));
    // The accessible name tells what the next click will do, not the present state: collapse while
    // expanded, expand after the click below.
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("收起侧边栏"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The preference flips with the click itself, while the rail's width is still on its way.
    EXPECT_FALSE(controller->isNavigationExpanded());
    // The width moves over the animation, not at once.
    EXPECT_GT(p.sideRail()->width(), RootShellSideRail::kCollapsedWidth);
    // Waits for the animation instead of finishing it, so this covers the animation reaching its
    // end by itself.
    ASSERT_TRUE(waitUntil([&] { return p.sideRail()->width() == RootShellSideRail::kCollapsedWidth; }));
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("展开侧边栏"));
    EXPECT_EQ(preferences->getBool(RootShellController::kNavigationExpandedKey), false);
}

// Compares page pointers and the factory's log, since a rebuilt page could look the same as a kept
// one.
TEST_F(RootShellTest, TabsAreBuiltOnFirstShowAndKept)
{
    RootShellPage& p = shell(QSize(1200, 800));
    EXPECT_EQ(built, QStringList { QStringLiteral("home") });
    QWidget* home = p.currentPage();

    QTest::mouseClick(named(QStringLiteral("root-side-navigation-destination-课表")), Qt::LeftButton);
    EXPECT_EQ(controller->selectedTab(), AppTab::schedule);
    // The inner parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(built, (QStringList { QStringLiteral("home"), QStringLiteral("schedule") }));
    ASSERT_NE(p.currentPage(), nullptr);
    EXPECT_TRUE(p.currentPage()->isVisible());
    EXPECT_EQ(p.currentPage()->objectName(), QStringLiteral("schedule-page"));
    EXPECT_FALSE(home->isVisible());

    QTest::mouseClick(named(QStringLiteral("root-side-navigation-destination-首页")), Qt::LeftButton);
    // The same pointer as before and a log still two entries long: coming back neither rebuilt the
    // page nor asked the factory again.
    EXPECT_EQ(p.currentPage(), home);
    EXPECT_EQ(built.size(), 2);
    // Asking for a tab that was not shown yet gives null and does not build it.
    EXPECT_EQ(p.pageFor(AppTab::mail), nullptr);
    EXPECT_EQ(p.currentPageContext().pageType, QStringLiteral("home"));

    // The bottom bar switches tabs too.
    resize(500);
    QTest::mouseClick(named(QStringLiteral("root-liquid-glass-destination-我的")), Qt::LeftButton);
    EXPECT_EQ(controller->selectedTab(), AppTab::user);
    EXPECT_EQ(p.currentPageContext().title, QStringLiteral("我的"));
}

// The rail's and the bottom bar's destinations switch tabs from the keyboard: Return, Enter and Space.
TEST_F(RootShellTest, DestinationsTakeReturnEnterAndSpace)
{
    RootShellPage& p = shell(QSize(1200, 800));
    struct Press {
        int width;
        QString destination;
        Qt::Key key;
        AppTab tab;
    };
    // Each press picks a tab other than the one shown, going home, schedule, user, home, schedule,
    // so an ignored key fails the check instead of passing by chance.
    const Press presses[] = {
        { 1200, QStringLiteral("root-side-navigation-destination-课表"), Qt::Key_Return, AppTab::schedule },
        { 1200, QStringLiteral("root-side-navigation-destination-我的"), Qt::Key_Enter, AppTab::user },
        { 1200, QStringLiteral("root-side-navigation-destination-首页"), Qt::Key_Space, AppTab::home },
        { 500, QStringLiteral("root-liquid-glass-destination-课表"), Qt::Key_Return, AppTab::schedule },
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(press.destination.toStdString());
        // A width of 500 brings up the bottom bar for the last press; the others use the rail.
        resize(press.width);
        QWidget* destination = named(press.destination);
        ASSERT_NE(destination, nullptr);
        destination->setFocus(Qt::TabFocusReason);
        QTest::keyClick(destination, press.key);
        EXPECT_EQ(controller->selectedTab(), press.tab);
        ASSERT_NE(p.currentPage(), nullptr);
        EXPECT_TRUE(p.currentPage()->isVisible());
    }
}

TEST_F(RootShellTest, TellsTheAssistantWhichTabIsShown)
{
    RootShellPage& p = shell(QSize(1200, 800));
    // Local to the test while the page belongs to the fixture, so without the reset at the end the
    // page would outlive the coordinator it was given.
    AssistantContextCoordinator coordinator;
    AssistantContextScope::install(&p, &coordinator, nullptr);
    // The page contributes as soon as the scope is installed, without waiting for a tab change.
    ASSERT_EQ(coordinator.contributions().size(), 1);
    EXPECT_EQ(coordinator.snapshot().currentPage,
        (AssistantCurrentPageContext { QStringLiteral("home"), QStringLiteral("首页"), QString(), QString() }));
    QTest::mouseClick(named(QStringLiteral("root-side-navigation-destination-课表")), Qt::LeftButton);
    EXPECT_EQ(coordinator.snapshot().currentPage,
        (AssistantCurrentPageContext { QStringLiteral("schedule"), QStringLiteral("课表"), QString(), QString() }));
    // Shown again under the same coordinator: still one contribution.
    p.hide();
    p.show();
    EXPECT_EQ(coordinator.contributions().size(), 1);
    // Destroying the page withdraws its contribution. The reference p must not be used from here
    // on.
    page.reset();
    EXPECT_TRUE(coordinator.contributions().isEmpty());
}

// Digits count from one and indexes from zero: key 3 selects index 2, the third tab.
TEST_F(RootShellTest, ControlAndMetaDigitsSelectTabs)
{
    RootShellPage& p = shell(QSize(1200, 800));
    QSignalSpy changes(controller.get(), &RootShellController::changed);
    QTest::keyClick(&p, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(controller->selectedTab(), AppTab::ivelta);
    EXPECT_TRUE(p.sideRail()->destination(AppTab::ivelta)->isSelected());
    QTest::keyClick(&p, Qt::Key_5, Qt::MetaModifier);
    EXPECT_EQ(controller->selectedTab(), AppTab::user);
    QTest::keyClick(&p, Qt::Key_3, Qt::MetaModifier);
    EXPECT_EQ(controller->selectedTab(), AppTab::ivelta);
    // One signal for each real change: home to ivelta, to user, and back to ivelta.
    EXPECT_EQ(changes.count(), 3);

    // Out of range, or the tab already shown: nothing changes, nothing is announced.
    controller->selectIndex(5);
    controller->selectIndex(-1);
    controller->selectTab(AppTab::ivelta);
    // Key 6 would mean index 5, one past the last of the five tabs.
    QTest::keyClick(&p, Qt::Key_6, Qt::ControlModifier);
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(controller->selectedTab(), AppTab::ivelta);
}

// Two controllers over one preference store stand for two runs of the application.
TEST_F(RootShellTest, ExpandedPreferenceSurvivesARestart)
{
    controller = std::make_unique<RootShellController>(preferences);
    controller->setNavigationExpanded(false);
    // The store is written asynchronously, so the key must be there before the next controller
    // tries to read it.
    ASSERT_TRUE(waitUntil([&] { return preferences->containsKey(RootShellController::kNavigationExpandedKey); }));

    // A new run starts expanded and adopts the stored choice.
    controller = std::make_unique<RootShellController>(preferences);
    EXPECT_TRUE(controller->isNavigationExpanded());
    QSignalSpy changes(controller.get(), &RootShellController::changed);
    // Construction alone does not read the stored value; it takes effect here, with a single
    // change signal.
    await(controller->restoreNavigationPreference());
    EXPECT_FALSE(controller->isNavigationExpanded());
    EXPECT_EQ(changes.count(), 1);
    // The restored controller is already set, so shell() puts the page on it.
    RootShellPage& p = shell(QSize(1200, 800));
    EXPECT_EQ(p.sideRail()->width(), RootShellSideRail::kCollapsedWidth);
    // At 1200 the width allows expansion, so the rail is collapsed by preference and not for lack
    // of room.
    EXPECT_TRUE(p.sideRail()->mayExpand());

    // A store that cannot be opened keeps the rail expanded and shows nothing.
    RootShellController failing([]() -> QCoro::Task<std::shared_ptr<Preferences>> {
        // The co_return after the throw is never reached but makes the lambda a coroutine, so the
        // exception is carried by the task and appears when it is awaited, not when the lambda is
        // called.
        throw std::runtime_error("no preferences");
        co_return std::shared_ptr<Preferences>();
    });
    await(failing.restoreNavigationPreference());
    EXPECT_TRUE(failing.isNavigationExpanded());
    // The choice still holds in memory for this run; the short spin gives the failing save time to
    // run before the state is read again.
    failing.setNavigationExpanded(false);
    spin(std::chrono::milliseconds(10));
    EXPECT_FALSE(failing.isNavigationExpanded());
}

// The brand's keyboard focus ring wraps what the rail shows of it: the logo alone when collapsed,
// logo and word when expanded, never running past the rail's edge.
TEST_F(RootShellTest, TheBrandsFocusRingFitsTheRailBothWays)
{
    RootShellPage& p = shell(QSize(1280, 800));
    auto* brand = p.findChild<QAbstractButton*>(QStringLiteral("root-side-navigation-brand-toggle"));
    ASSERT_NE(brand, nullptr);
    // Starts collapsed, so the second round also covers the ring after a change from collapsed to
    // expanded.
    for (const bool expanded : { false, true }) {
        controller->setNavigationExpanded(expanded);
        p.sideRail()->finishAnimations();
        // Takes focus off the brand, which still has it from the previous round. Otherwise the
        // plain image would contain the ring and nothing would differ.
        p.setFocus(Qt::OtherFocusReason);
        spin(std::chrono::milliseconds(10));
        const QImage plain = p.sideRail()->grab().toImage();
        brand->setFocus(Qt::TabFocusReason);
        spin(std::chrono::milliseconds(10));
        const QImage focused = p.sideRail()->grab().toImage();
        // The loop reads both images at the same coordinates, so their sizes must match.
        ASSERT_EQ(plain.size(), focused.size());
        // Where the ring was drawn.
        int left = focused.width();
        // Together with left starting at the full width, this marks that no differing pixel was
        // found; one difference is enough to make right zero or more.
        int right = -1;
        for (int y = 0; y < focused.height(); ++y) {
            for (int x = 0; x < focused.width(); ++x) {
                if (focused.pixel(x, y) != plain.pixel(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        ASSERT_GE(right, 0) << "no focus shown, expanded " << expanded;
        // Collapsed, the rail shows the logo's 44 pixels of the brand.
        const int shownRight = expanded ? brand->geometry().right() : brand->x() + 43;
        // One pixel of tolerance on either side. For the collapsed right edge, a brand at x 10 has
        // its 44 columns at 10 to 53, hence the 43 added above.
        EXPECT_NEAR(left, brand->x(), 1) << "expanded " << expanded;
        EXPECT_NEAR(right, shownRight, 1) << "expanded " << expanded;
        // Stricter than fitting inside: in a rail 80 wide the last ring column may be 77 at most,
        // leaving columns 78 and 79 untouched.
        EXPECT_LT(right, p.sideRail()->width() - 2) << "expanded " << expanded;
    }
}

} // namespace
