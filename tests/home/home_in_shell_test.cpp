/*
 * Drives the home tab inside the real shell and checks where its cards and tiles lead. Clicks go
 * to widgets found by object name; some change the tab held by the shell controller, others push a
 * page on the navigator that holds the shell. The fixture gives the shell no session, so the tests
 * see the signed-out behaviour. After a visit the test returns to the home tab or pops the page
 * before the next click.
 */
#include "fakes/fake_makers_service.h"
#include "home/fake_home_session.h"
#include "pages/campus/campus_directory_page.h"
#include "pages/campus/campus_navigation_page.h"
#include "pages/campus/duoduo_campus_wall_page.h"
#include "pages/home/home_overview_card.h"
#include "pages/home/home_page.h"
#include "pages/shell/root_shell_page.h"
#include "pages/web/official_web_page.h"
#include "state/shell/root_shell_controller.h"
#include "support/async_test.h"
#include "support/in_memory_preferences.h"
#include "support/scoped_app_config.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_toast.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;

// The application's shell inside a navigator, with its own home tab.
class HomeInShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OrvuTheme::install(&navigator, std::make_shared<OrvuThemeData>(AppTheme::light()));
        AppShellInputs inputs;
        // The controller belongs to the fixture, so the tests can read and change the selected tab
        // from outside the shell.
        inputs.shell = &tabs;
        shell = new RootShellPage(inputs);
        navigator.setRootPage(shell);
        navigator.resize(1200, 860);
        navigator.show();
        // Mouse events are sent to real widgets, so the window has to be on screen with its layout
        // done.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
        test::spin(20ms);
        // The cast yields null if the tab holds another kind of page; the check below then ends
        // the set-up and the test body does not run.
        home = qobject_cast<HomePage*>(shell->pageFor(AppTab::home));
        ASSERT_TRUE(home);
    }

    // Finds a widget below the home page by name and clicks its centre. The short spin lets the
    // tab change or the pushed page take effect before the caller checks it.
    void click(const QString& name)
    {
        auto* widget = home->findChild<QWidget*>(name);
        ASSERT_TRUE(widget) << name.toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        test::spin(20ms);
    }

    // Official pages load from the fake campus names, never from the real university; the
    // directory from the fake makers' service.
    test::FakeMakersService makers;
    // Members are initialised in the order they are declared, and this one reads the service's
    // address, so the service must stand above it.
    test::ScopedAppConfig config { [this](AppConfigValues& v) {
        v.publicWebsiteUrl = QStringLiteral("https://www.campus.test");
        v.syncServiceBaseUrl = makers.baseUrl();
        v.duoduoWebBaseUrl = makers.baseUrl();
    } };
    std::shared_ptr<test::InMemoryPreferences> preferences = std::make_shared<test::InMemoryPreferences>();
    // Needs the preferences above. The navigator below is destroyed before this controller, which
    // the shell inside it was given.
    RootShellController tabs { preferences };
    OrvuNavigator navigator;
    RootShellPage* shell = nullptr;
    HomePage* home = nullptr;
};

TEST_F(HomeInShellTest, theHomeTabSwitchesToTheShellsTabs)
{
    // Home is the tab shown at the start; the clicks below rely on it being visible.
    EXPECT_EQ(shell->currentPage(), home);
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    navigator.grab().save(QStringLiteral("/tmp/shots/home_in_shell.png"));
    click(QStringLiteral("home-quick-action-iVelta"));
    EXPECT_EQ(tabs.selectedTab(), AppTab::ivelta);
    // The click left the home tab, so it is selected again and given time to show before its next
    // card is clicked.
    tabs.selectTab(AppTab::home);
    test::spin(20ms);
    click(QStringLiteral("home-next-course-card"));
    EXPECT_EQ(tabs.selectedTab(), AppTab::schedule);
    tabs.selectTab(AppTab::home);
    test::spin(20ms);

    // Signed out, pulling at the top opens the user tab.
    auto* card = home->findChild<QWidget*>(QStringLiteral("home-recent-task-card"));
    const QPoint start = card->rect().center();
    QTest::mousePress(card, Qt::LeftButton, {}, start);
    // A drag in four equal steps that ends 20 past the pull distance. Were the distance 80, the
    // moves would lie 25, 50, 75 and 100 below the start, and the release at 100.
    for (int step = 1; step <= 4; ++step) {
        QTest::mouseMove(card, start + QPoint(0, (HomePage::kPullDistance + 20) * step / 4));
    }
    // Released at the position of the last move, so the pull is still past its distance when it
    // ends.
    QTest::mouseRelease(card, Qt::LeftButton, {}, start + QPoint(0, HomePage::kPullDistance + 20));
    test::spin(20ms);
    EXPECT_EQ(tabs.selectedTab(), AppTab::user);
}

// A tile pushes its page over the shell instead of changing the tab.
TEST_F(HomeInShellTest, theTilesOpenTheirPagesAndTheOfficialOnesTheOfficialWebPage)
{
    click(QStringLiteral("home-quick-action-校园导航"));
    // The depth does not count the shell as root page. Exactly one page may lie above it, so a
    // click that opens two would be noticed.
    ASSERT_EQ(navigator.depth(), 1);
    auto* campusMap = qobject_cast<CampusNavigationPage*>(navigator.currentPage());
    ASSERT_TRUE(campusMap);
    // Without a signed-in account the map works under the owner "local".
    EXPECT_EQ(campusMap->owner(), QStringLiteral("local"));
    // Without this the next page would be pushed on top of the map and the depth would be 2.
    navigator.pop();
    test::spin(20ms);

    click(QStringLiteral("home-quick-action-朵朵校园墙"));
    ASSERT_EQ(navigator.depth(), 1);
    EXPECT_TRUE(qobject_cast<DuoduoCampusWallPage*>(navigator.currentPage()));
    navigator.pop();
    test::spin(20ms);

    click(QStringLiteral("home-quick-action-政教信息"));
    ASSERT_EQ(navigator.depth(), 1);
    auto* directory = qobject_cast<CampusDirectoryPage*>(navigator.currentPage());
    ASSERT_TRUE(directory);
    // The directory is fetched from the fake service after the page opens, so its state is polled
    // instead of read once.
    EXPECT_TRUE(test::waitUntil([&] { return directory->state() == CampusDirectoryPage::State::ready; }));
    navigator.pop();
    test::spin(20ms);

    click(QStringLiteral("home-quick-action-官方地图"));
    ASSERT_EQ(navigator.depth(), 1);
    auto* page = qobject_cast<OfficialWebPage*>(navigator.currentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), QStringLiteral("官方校园地图"));
    // The start of the address comes from the configured public website, which shows that the page
    // follows the configuration.
    EXPECT_EQ(page->url(), QStringLiteral("https://www.campus.test/campus_life/Campus_Map.htm"));
    navigator.pop();
    test::spin(20ms);
}

} // namespace
} // namespace orvu
