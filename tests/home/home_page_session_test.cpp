/*
 * Runs the home page over the real session controller and counts what reaches the fake servers.
 * Opening the page makes it ask for the timetable, the session's notifications update the cards,
 * and a pull makes it load timeline and timetable again. Since requests are counted on the server
 * side, a needless second load is seen even when the cards look right. A test signs in first, then
 * calls open(), and only then uses titleOf().
 */
#include "pages/home/home_overview_card.h"
#include "pages/home/home_page.h"
#include "session/session_test_support.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_text.h"

#include <QTest>

namespace orvu {
namespace {

using namespace std::chrono_literals;

// The fake campus server counts requests by path; this one stands for a timetable load.
const QString kTimetablePath = QStringLiteral("/mis/student/tts/timetable_min.do");

// The home tab over the application's session controller, signed in against the fake learning
// site and campus systems.
class HomePageSessionTest : public test::CampusSessionTest {
protected:
    // The page was given a plain pointer to the session controller, so it goes before the base
    // class tears down the session side.
    void TearDown() override
    {
        navigator.reset();
        test::CampusSessionTest::TearDown();
    }

    // Builds the page directly, without a shell and with empty callbacks, in a narrow window. The
    // caller must keep the controller alive until TearDown().
    HomePage& open(AppSessionController& c)
    {
        navigator = std::make_unique<OrvuNavigator>();
        OrvuTheme::install(navigator.get(), std::make_shared<OrvuThemeData>(AppTheme::light()));
        page = new HomePage(&c, HomePageCallbacks {});
        navigator->setRootPage(page);
        navigator->resize(390, 800);
        navigator->show();
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(navigator.get()));
        return *page;
    }

    [[nodiscard]] int fragmentRequests() { return campus.server().requestCount(kTimetablePath); }
    // Needs open() to have run, as the page is null before that, and the name of an existing
    // overview card, as the result is dereferenced at once.
    [[nodiscard]] QString titleOf(const QString& card) const
    {
        return page->findChild<HomeOverviewCard*>(card)->titleText()->text();
    }

    std::unique_ptr<OrvuNavigator> navigator;
    HomePage* page = nullptr;
};

TEST_F(HomePageSessionTest, theSignedInUsersTimetableIsLoadedOnceAndTheCardsShowTheSession)
{
    AppSessionController& c = signedIn();
    // Signing in must not have loaded the timetable, or the single request counted below would not
    // be the page's doing.
    ASSERT_FALSE(c.timetable());
    open(c);
    // Waits for the loading flag as well, since the card may show its syncing text for as long as
    // that is set.
    EXPECT_TRUE(test::waitUntil([&] { return c.timetable().has_value() && !c.isLoadingTimetable(); }));
    EXPECT_EQ(fragmentRequests(), 1);
    EXPECT_EQ(titleOf(QStringLiteral("home-recent-task-card")), QStringLiteral("作业一"));
    // The course named depends on the day the test runs, so it only rules out the syncing and
    // signed-out texts.
    EXPECT_NE(titleOf(QStringLiteral("home-next-course-card")), QStringLiteral("正在同步课表…"));
    EXPECT_NE(titleOf(QStringLiteral("home-next-course-card")), QStringLiteral("登录后查看下一门课"));

    // Later notifications of the same session ask for nothing more.
    test::await(c.refreshTimeline());
    // Gives an unwanted request time to reach the server before the count is read.
    test::spin(30ms);
    EXPECT_EQ(fragmentRequests(), 1);

    // Signed out, the cards say so.
    test::await(c.logout());
    // The cards follow the session's notification, so the first text is awaited; the other card is
    // read once that one has changed.
    EXPECT_TRUE(test::waitUntil(
        [&] { return titleOf(QStringLiteral("home-next-course-card")) == QStringLiteral("登录后查看下一门课"); }));
    EXPECT_EQ(titleOf(QStringLiteral("home-recent-task-card")), QStringLiteral("登录后查看下一个 DDL"));
}

TEST_F(HomePageSessionTest, pullingRefreshesTheTimelineAndForcesATimetableLoad)
{
    AppSessionController& c = signedIn();
    open(c);
    ASSERT_TRUE(test::waitUntil([&] { return c.timetable().has_value() && !c.isLoadingTimetable(); }));
    // Signing in or opening the page may already have fetched the timeline, so the number so far
    // is kept and only an increase is checked.
    const qsizetype timelineCalls = site.calls(QStringLiteral("core_calendar_get_action_events_by_timesort")).size();
    ASSERT_EQ(fragmentRequests(), 1);

    // Changed on the site after the first load, so the new title can reach the card only through
    // another fetch.
    site.events.first()["activityname"] = "作业一（修订）";
    QWidget* card = page->findChild<QWidget*>(QStringLiteral("home-recent-task-card"));
    const QPoint start = card->rect().center();
    // The drag starts on a card and not on an empty part of the page, so the pull has to work over
    // a child widget too.
    QTest::mousePress(card, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 4; ++step) {
        QTest::mouseMove(card, start + QPoint(0, (HomePage::kPullDistance + 20) * step / 4));
    }
    QTest::mouseRelease(card, Qt::LeftButton, {}, start + QPoint(0, HomePage::kPullDistance + 20));
    // The refresh runs on after the mouse is released; the counts and the title are read once it
    // has ended.
    EXPECT_TRUE(test::waitUntil([&] { return !page->isRefreshing(); }));
    // Both loads ran, though a timetable was held; the card shows the new timeline.
    EXPECT_EQ(fragmentRequests(), 2);
    EXPECT_GT(site.calls(QStringLiteral("core_calendar_get_action_events_by_timesort")).size(), timelineCalls);
    EXPECT_EQ(titleOf(QStringLiteral("home-recent-task-card")), QStringLiteral("作业一（修订）"));
}

} // namespace
} // namespace orvu
