/*
 * Drives the learning-site page the way a user would: a fake Moodle site is filled with courses,
 * events and sections, a session signs in, and widgets in a shown navigator window are found by
 * object name and clicked. Page and fixture share the session controller, a fixed clock and the
 * preferences store, so a test acts on the window and reads the result from the page, the store or
 * the site's call log. Courses and events are changed before open(), as signing in loads them.
 * Event-loop spins separate action from check because rebuilds and answers arrive in later turns.
 */
#include "core/detach.h"
#include "pages/learning_site/folder_detail_page.h"
#include "pages/learning_site/ivelta_page.h"
#include "pages/learning_site/timeline_detail_page.h"
#include "pages/shell/root_shell_page.h"
#include "pages/web/web_mirror_page.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "state/shell/root_shell_controller.h"
#include "widgets/orvu_drawer.h"
#include "widgets/orvu_expandable_card.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_pull_to_refresh.h"
#include "widgets/orvu_status_badge.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"

#include "session/session_test_support.h"
#include "support/screenshots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::FakeMoodleSite;
using test::FakeResponse;
using test::FakeWsCall;
using test::spin;
using test::waitUntil;

// 2026-03-10 10:00 UTC.
constexpr qint64 kNow = 1773136800;

// Takes the dates by value so that they can be moved into the module, replacing whatever the
// helper put there. With the default empty array the tile gets no due badge, as the folder 74
// shows.
Json module(qint64 id, const QString& modName, const QString& name, Json dates = Json::array())
{
    Json m = FakeMoodleSite::courseModule(id, modName, 0, 7, name);
    m["dates"] = std::move(dates);
    return m;
}

// Derives the id from the number (section 2 gets id 102), so code that mixed up the two would find
// nothing. The page's cards are named after the number, not the id.
Json section(qint64 number, const QString& name, Json modules)
{
    return Json { { "id", 100 + number }, { "name", name.toStdString() }, { "visible", 1 }, { "summary", "" },
        { "summaryformat", 1 }, { "section", number }, { "hiddenbynumsections", 0 }, { "uservisible", true },
        { "modules", std::move(modules) } };
}

// Holds what the tests share: the fake site's data, the navigator with the page in it, and helpers
// that look widgets up afresh on each call, since the page rebuilds parts of itself and a kept
// pointer may refer to an earlier build.
class IveltaPageTest : public test::SessionTest {
protected:
    // The base class runs first, then its site is filled. Tests that need other data replace parts
    // of this before they call open().
    void SetUp() override
    {
        SessionTest::SetUp();
        Json math = FakeMoodleSite::course(7, QStringLiteral("高等数学"), QStringLiteral("MATH101"));
        // The three courses cover the cases of the progress bar: 37 is ordinary, 120 is above the
        // full bar, and the third has its key erased, so there is no value at all rather than a
        // zero.
        math["progress"] = 37;
        math["categoryname"] = "理学院";
        Json algebra = FakeMoodleSite::course(8, QStringLiteral("线性代数"), QString());
        algebra["progress"] = 120;
        Json physics = FakeMoodleSite::course(9, QStringLiteral("大学物理"), QStringLiteral("PHY"));
        physics.erase("progress");
        site.courses = { math, algebra, physics };
        // Due times are set against the fixed clock: 30 seconds, 3 days and 40 days ahead. A
        // seven-day window therefore keeps 501 and 502 and drops 503, and nothing lies in the
        // past.
        site.events = {
            FakeMoodleSite::event(501, QStringLiteral("习题一"), QStringLiteral("assign"), kNow + 30, 7,
                QStringLiteral("高等数学"), 31, 71),
            FakeMoodleSite::event(502, QStringLiteral("测验二"), QStringLiteral("quiz"), kNow + 3 * 86400, 8,
                QStringLiteral("线性代数"), 32, 72),
            FakeMoodleSite::event(503, QStringLiteral("讨论三"), QStringLiteral("forum"), kNow + 40 * 86400, 9,
                QStringLiteral("大学物理"), 33, 73),
        };
        // Course 7 has three sections, and its four activities cover the kinds the routing test
        // opens: a forum, an assignment, a folder and a file. Section 2 stays empty on purpose of
        // the expansion check. The assignment carries both an opening and a due date, so a badge
        // that took the first date would show the wrong day.
        site.courseContents.insert(7,
            Json::array({ section(0, QStringLiteral("课程概述"),
                              Json::array({ module(70, QStringLiteral("forum"), QStringLiteral("课程公告")) })),
                section(1, QStringLiteral("第一章 极限"),
                    Json::array({ module(71, QStringLiteral("assign"), QStringLiteral("习题一"),
                                      Json::array({ Json { { "label", "Opened:" }, { "timestamp", kNow - 86400 },
                                                        { "dataid", "allowsubmissionsfromdate" } },
                                          Json { { "label", "Due:" }, { "timestamp", kNow + 86400 },
                                              { "dataid", "duedate" } } })),
                        module(74, QStringLiteral("folder"), QStringLiteral("讲义")),
                        module(75, QStringLiteral("resource"), QStringLiteral("第一讲.pdf")) })),
                section(2, QStringLiteral("第二章 导数"), Json::array()) }));
        // Two sections against the three of course 7: the count alone tells whose answer the page
        // is showing.
        site.courseContents.insert(8,
            Json::array({ section(0, QStringLiteral("线代概述"), Json::array()),
                section(1, QStringLiteral("行列式"), Json::array()) }));
    }

    void TearDown() override
    {
        // The page holds the controller as a plain pointer and a callback that captures this
        // fixture, so the widgets go before the base class takes its own things down.
        navigator.reset();
        SessionTest::TearDown();
    }

    // Either branch has to come before showPage(), which hands controller.get() to the page. With
    // signIn false the session is made but nobody is signed in, which gives the signed-out body.
    IveltaPage& open(int width, bool signIn = true)
    {
        if (signIn) {
            signedIn();
        } else {
            make();
        }
        return showPage(width);
    }

    // Builds a navigator with a new page as its root and returns once the window is exposed and
    // has had 30 ms of event loop. Tests call it directly when they want to do something between
    // the sign-in and the first showing, such as clearing the call log.
    IveltaPage& showPage(int width)
    {
        navigator = std::make_unique<OrvuNavigator>();
        // Ties the fixture's coordinator to this navigator, so a test can read from
        // assistantContext what the page contributed, or that it contributed nothing.
        AssistantContextScope::install(navigator.get(), &assistantContext, nullptr);
        IveltaPageOptions options;
        // The same store the tests read and write, so a choice made in the window can be checked
        // by its key.
        options.preferences = preferences;
        options.clock = clock;
        // The callback counts instead of opening anything; signedOutBodyAsksToSignIn expects one
        // call for one click.
        page = new IveltaPage(
            controller.get(), [this] { ++signInRequests; }, options);
        navigator->setRootPage(page);
        navigator->resize(width, 760);
        navigator->show();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function has to return a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(navigator.get()));
        spin(30ms);
        return *page;
    }

    // Changes the width alone; the height stays at 760. The spin lets the page swap its frame
    // before a test looks for widgets.
    void resize(int width)
    {
        navigator->resize(width, 760);
        spin(30ms);
    }

    // The shown widget of that name (widgets of earlier builds are hidden until they go).
    template <typename W = QWidget> W* shown(const QString& name) const
    {
        // isVisible() is false for a widget inside a hidden parent too, but true for one merely
        // scrolled out of view. The first visible match wins, and a null result means that nothing
        // of that name is shown, which many checks rely on.
        for (W* w : navigator->findChildren<W*>(name)) {
            if (w->isVisible()) {
                return w;
            }
        }
        return nullptr;
    }

    // Sends a real mouse press and release to the widget's centre, then gives the page 20 ms to
    // rebuild. The assertion ends this helper and not the calling test, so a missing widget is
    // reported here and the test goes on to its next check.
    void click(const QString& name)
    {
        QWidget* w = shown(name);
        ASSERT_TRUE(w) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        spin(20ms);
    }

    // Opens a timeline control's menu and clicks one entry by its object name. The menu is looked
    // up among the navigator's descendants after the click has returned, so it has to be open
    // without blocking the caller.
    void chooseFromMenu(const QString& control, const QString& action)
    {
        click(control);
        // The control's name decides the menu: "ivelta-timeline-filter-control" ends in
        // "filter-control" and gives the filter menu, while any other name is taken as the sort
        // control.
        auto* menu = shown<QMenu>(control.endsWith(QStringLiteral("filter-control"))
                ? QStringLiteral("ivelta-timeline-filter-menu")
                : QStringLiteral("ivelta-timeline-sort-menu"));
        ASSERT_TRUE(menu);
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->objectName() == action) {
                chosen = a;
            }
        }
        ASSERT_TRUE(chosen) << action.toStdString();
        // Clicks the entry's own rectangle rather than triggering the action, so the menu's mouse
        // handling and closing are part of what is tested.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        spin(20ms);
    }

    QString text(const QString& name) const
    {
        auto* t = shown<OrvuText>(name);
        return t ? t->text() : QStringLiteral("<none>");
    }

    // Grabs the whole navigator and not the page alone, so whatever lies over the page inside the
    // window is in the picture too. The image is not compared with anything.
    void shot(const QString& name)
    {
        navigator->grab().save(test::screenshotPath(QStringLiteral("learning_site"), name));
    }

    // Stands still at kNow, so due hints and date filters don't depend on when or how slowly the
    // tests run.
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(Instant::fromUnixSeconds(kNow));
    AssistantContextCoordinator assistantContext;
    std::unique_ptr<OrvuNavigator> navigator;
    // Set by showPage(), so it is null in a test that never calls open() or showPage().
    IveltaPage* page = nullptr;
    int signInRequests = 0;
};

// The sign-in makes its own requests, so the log is cleared after it and before the page exists.
// Hiding and showing once more covers a load tied to the show event, and the 50 ms give a queued
// request time to reach the site.
TEST_F(IveltaPageTest, showingThePageLoadsNothingAndRegistersNothing)
{
    signedIn();
    site.clearLog();
    showPage(800);
    page->hide();
    page->show();
    spin(50ms);
    EXPECT_TRUE(site.calls().isEmpty());
    EXPECT_TRUE(assistantContext.contributions().isEmpty());
    EXPECT_EQ(page->currentSection(), IveltaSection::dashboard);
}

TEST_F(IveltaPageTest, frameFollowsThePagesWidth)
{
    // Starts in the course section because the dashboard never has a title bar at these widths,
    // which would leave the title bar columns nothing to tell apart.
    open(699);
    page->setSection(IveltaSection::myCourses, false);
    spin(20ms);
    struct Case {
        int width;
        bool drawer;
        bool drawerButton;
        bool title;
        bool titleBar;
    };
    // Widths come in pairs on either side of a step. At 699 the title bar has button and title;
    // from 700 the title goes but the bar stays; from 980 the side pane replaces both drawer and
    // bar.
    for (const Case& c : { Case { 699, true, true, true, true }, Case { 700, true, true, false, true },
             Case { 979, true, true, false, true }, Case { 980, false, false, false, false },
             Case { 1280, false, false, false, false } }) {
        SCOPED_TRACE(c.width);
        resize(c.width);
        // Asks whether the drawer exists, not whether it is visible, since a closed drawer may be
        // hidden. From 980 on it must be gone from the widget tree altogether.
        EXPECT_EQ(page->findChild<OrvuDrawer*>(QStringLiteral("ivelta-navigation-drawer")) != nullptr, c.drawer);
        EXPECT_EQ(shown(QStringLiteral("ivelta-desktop-navigation-pane")) != nullptr, !c.drawer);
        if (!c.drawer) {
            EXPECT_EQ(shown(QStringLiteral("ivelta-desktop-navigation-pane"))->width(), IveltaPage::kSidePaneWidth);
        }
        EXPECT_EQ(shown(QStringLiteral("ivelta-title-bar")) != nullptr, c.titleBar);
        EXPECT_EQ(shown(QStringLiteral("ivelta-my-courses-navigation-button")) != nullptr, c.drawerButton);
        EXPECT_EQ(shown(QStringLiteral("ivelta-title-bar-title")) != nullptr, c.title);
    }
    // Other sections keep their title and refresh action beside the side pane.
    page->setSection(IveltaSection::sitePagesAnnouncements, false);
    spin(20ms);
    EXPECT_EQ(text(QStringLiteral("ivelta-title-bar-title")), QStringLiteral("站点公告"));
    EXPECT_TRUE(shown(QStringLiteral("ivelta-refresh-button")));
}

TEST_F(IveltaPageTest, dashboardPanelFollowsThePagesWidth)
{
    open(480);
    struct Case {
        int width;
        const char* holder;
        int navigationAt; // position in the row: -1 none, 0 before the filter, 3 after the sort
        bool refresh;
    };
    // Three steps are covered: at 700 the navigation button moves from behind the sort control to
    // before the filter, at 980 it disappears as the side pane takes over, and at 1100 the refresh
    // button joins the bar. 1099 therefore still expects no refresh.
    for (const Case& c :
        { Case { 699, "ivelta-compact-top-bar", 3, false }, Case { 700, "ivelta-compact-top-bar", 0, false },
            Case { 979, "ivelta-compact-top-bar", 0, false }, Case { 980, "ivelta-desktop-top-bar", -1, false },
            Case { 1099, "ivelta-desktop-top-bar", -1, false }, Case { 1100, "ivelta-desktop-top-bar", -1, true } }) {
        SCOPED_TRACE(c.width);
        resize(c.width);
        QWidget* holder = shown(QString::fromUtf8(c.holder));
        ASSERT_TRUE(holder);
        EXPECT_FALSE(shown(QStringLiteral("ivelta-title-bar"))) << "the dashboard has no title bar";
        QWidget* filter = shown(QStringLiteral("ivelta-timeline-filter-control"));
        QWidget* sort = shown(QStringLiteral("ivelta-timeline-sort-control"));
        QWidget* navigation = shown(QStringLiteral("ivelta-top-bar-navigation-button"));
        ASSERT_TRUE(filter && sort);
        EXPECT_TRUE(holder->isAncestorOf(filter));
        EXPECT_EQ(navigation != nullptr, c.navigationAt >= 0);
        if (navigation) {
            // Positions are mapped to the page so that they compare even if the controls have
            // different parents.
            const int x = navigation->mapTo(page, QPoint()).x();
            // The two checks pin the side together. At 699 navigationAt is 3, so the button must
            // not lie left of the filter and must lie right of the sort control; at 700 it is 0
            // and both answers turn round.
            EXPECT_EQ(x < filter->mapTo(page, QPoint()).x(), c.navigationAt == 0);
            EXPECT_EQ(x > sort->mapTo(page, QPoint()).x(), c.navigationAt == 3);
        }
        EXPECT_EQ(shown(QStringLiteral("timeline-desktop-refresh")) != nullptr, c.refresh);
        // The two controls share the row equally; one pixel is allowed for an odd width.
        EXPECT_NEAR(filter->width(), sort->width(), 1);
    }
}

TEST_F(IveltaPageTest, dashboardCardsFiltersAndOrders)
{
    open(800);
    // By dates: today's item first; the one due in 30 s is in brand colours with a neutral hint.
    auto* first = shown<OrvuSurfaceCard>(QStringLiteral("ivelta-timeline-card-501"));
    ASSERT_TRUE(first);
    auto* hint = first->findChild<OrvuStatusBadge*>(QStringLiteral("ivelta-timeline-card-hint"));
    ASSERT_TRUE(hint);
    // Event 501 is still 30 seconds ahead of the clock, yet its hint already has the overdue
    // wording. The overdue filter further down does not list it, so hint and filter are separate
    // rules.
    EXPECT_EQ(hint->labelText()->text(), QStringLiteral("已逾期"));
    EXPECT_EQ(hint->kind(), OrvuStatusKind::neutral);
    auto* subtitle = first->findChild<OrvuText*>(QStringLiteral("ivelta-timeline-card-subtitle"));
    EXPECT_EQ(subtitle->text(), QStringLiteral("作业 · 高等数学"));
    EXPECT_TRUE(shown(QStringLiteral("ivelta-timeline-card-503")));

    chooseFromMenu(
        QStringLiteral("ivelta-timeline-filter-control"), QStringLiteral("ivelta-timeline-filter-next7Days"));
    EXPECT_EQ(page->dateFilter(), TimelineDateFilter::next7Days);
    EXPECT_FALSE(shown(QStringLiteral("ivelta-timeline-card-503")));
    EXPECT_TRUE(shown(QStringLiteral("ivelta-timeline-card-502")));
    // The store keeps the enumerator's name as text. Changing the filter writes the sort mode as
    // well, although that still has its default.
    EXPECT_EQ(preferences->getString(IveltaPage::kDateFilterKey), QStringLiteral("next7Days"));
    EXPECT_EQ(preferences->getString(IveltaPage::kSortModeKey), QStringLiteral("byDates")) << "both keys";

    // All three events lie after the fixed clock, so this filter leaves nothing and the empty
    // state takes the place of the cards.
    chooseFromMenu(QStringLiteral("ivelta-timeline-filter-control"), QStringLiteral("ivelta-timeline-filter-overdue"));
    EXPECT_TRUE(shown(QStringLiteral("ivelta-empty-state")));
    EXPECT_FALSE(shown(QStringLiteral("ivelta-timeline-card-501")));

    // Back to the full list first, since the overdue filter would leave no course to make a header
    // for.
    chooseFromMenu(QStringLiteral("ivelta-timeline-filter-control"), QStringLiteral("ivelta-timeline-filter-all"));
    chooseFromMenu(QStringLiteral("ivelta-timeline-sort-control"), QStringLiteral("ivelta-timeline-sort-byCourses"));
    EXPECT_EQ(page->sortMode(), TimelineSortMode::byCourses);
    QStringList headers;
    // Headers of earlier builds may still be in the tree, so hidden ones are skipped before the
    // order is compared.
    for (auto* header : navigator->findChildren<QWidget*>(QStringLiteral("ivelta-timeline-header"))) {
        if (header->isVisible()) {
            headers << header->findChild<OrvuText*>()->text();
        }
    }
    // The order agrees with the code points of the first characters (U+5927, U+7EBF, U+9AD8). By
    // due date it would run exactly the other way, so a list that was grouped but not sorted by
    // course would fail.
    EXPECT_EQ(headers, (QStringList { "大学物理", "线性代数", "高等数学" }));
    EXPECT_EQ(preferences->getString(IveltaPage::kSortModeKey), QStringLiteral("byCourses"));

    // A tap opens the activity page for the item.
    click(QStringLiteral("ivelta-timeline-card-502"));
    auto* detail = qobject_cast<TimelineDetailPage*>(navigator->currentPage());
    ASSERT_TRUE(detail);
    // The id shows that the tapped card's item was passed on, not the first one in the list. After
    // the pop the page must still be the same object with its sort mode kept.
    EXPECT_EQ(detail->item().id, 502);
    navigator->pop();
    spin(20ms);
    EXPECT_EQ(navigator->currentPage(), page);
    EXPECT_EQ(page->sortMode(), TimelineSortMode::byCourses);
}

TEST_F(IveltaPageTest, preferencesRestoreExactNamesOnly)
{
    struct Case {
        const char* filter;
        const char* sort;
        TimelineDateFilter expectedFilter;
        TimelineSortMode expectedSort;
    };
    // A stored name counts when it matches exactly: "Next30Days" with a capital N falls back to
    // all. The two keys are judged separately, so "next6Months" is restored even though "none"
    // beside it is no sort mode and gives byDates.
    for (const Case& c :
        { Case { "next30Days", "byCourses", TimelineDateFilter::next30Days, TimelineSortMode::byCourses },
            Case { "Next30Days", "byCourses", TimelineDateFilter::all, TimelineSortMode::byCourses },
            Case { "next6Months", "none", TimelineDateFilter::next6Months, TimelineSortMode::byDates },
            Case { "", "", TimelineDateFilter::all, TimelineSortMode::byDates } }) {
        SCOPED_TRACE(c.filter);
        preferences->setString(IveltaPage::kDateFilterKey, QString::fromUtf8(c.filter));
        preferences->setString(IveltaPage::kSortModeKey, QString::fromUtf8(c.sort));
        IveltaPageOptions options;
        options.preferences = preferences;
        // Built without a session and never shown: restoring the choices needs the store alone.
        IveltaPage restored(nullptr, {}, options);
        // The store answers in a later turn of the event loop. Checked before the spin, the page
        // must still have its default, even in the cases where another filter is stored.
        EXPECT_EQ(restored.dateFilter(), TimelineDateFilter::all) << "defaults until the store answers";
        spin(10ms);
        EXPECT_EQ(restored.dateFilter(), c.expectedFilter);
        EXPECT_EQ(restored.sortMode(), c.expectedSort);
    }
    // A page gone before the store answers changes nothing and writes nothing.
    preferences->setString(IveltaPage::kDateFilterKey, QStringLiteral("overdue"));
    {
        IveltaPageOptions options;
        options.preferences = preferences;
        auto* gone = new IveltaPage(nullptr, {}, options);
        delete gone;
    }
    // Gives the pending answer its turn after the page is deleted. The stored filter has to
    // survive, which it would not if the dying page saved its defaults.
    spin(10ms);
    EXPECT_EQ(preferences->getString(IveltaPage::kDateFilterKey), QStringLiteral("overdue"));
}

TEST_F(IveltaPageTest, drawerEntriesCloseTheDrawerAndChooseSections)
{
    open(480);
    // On the dashboard the drawer's button sits in the top bar beside the filter. Other sections
    // have it in the title bar under another name, which is used further down.
    click(QStringLiteral("ivelta-top-bar-navigation-button"));
    ASSERT_TRUE(page->isDrawerOpen());
    // The entry of the section already shown closes the drawer too.
    click(QStringLiteral("ivelta-timeline-navigation-item"));
    EXPECT_FALSE(page->isDrawerOpen());
    EXPECT_EQ(page->currentSection(), IveltaSection::dashboard);

    click(QStringLiteral("ivelta-top-bar-navigation-button"));
    // A group row differs from an entry: it changes the expansion and leaves both drawer and
    // section alone, so the entries it reveals can be clicked next.
    click(QStringLiteral("ivelta-site-pages-group"));
    EXPECT_TRUE(page->sitePagesExpanded());
    EXPECT_TRUE(page->isDrawerOpen()) << "a group only expands";
    click(QStringLiteral("ivelta-navigation-sitePagesAnnouncements"));
    EXPECT_FALSE(page->isDrawerOpen());
    EXPECT_EQ(page->currentSection(), IveltaSection::sitePagesAnnouncements);

    // The drawer is built anew and keeps the expansion; the title bar's button opens it.
    click(QStringLiteral("ivelta-my-courses-navigation-button"));
    ASSERT_TRUE(page->isDrawerOpen());
    EXPECT_TRUE(shown(QStringLiteral("ivelta-navigation-sitePagesBlogs")));
    // A course row does two things at once: it switches to the course section and makes that
    // course the active one. The course rows are shown here without expanding their group first.
    click(QStringLiteral("ivelta-navigation-course-8"));
    EXPECT_FALSE(page->isDrawerOpen());
    EXPECT_EQ(page->currentSection(), IveltaSection::myCourses);
    ASSERT_TRUE(page->activeCourse());
    EXPECT_EQ(page->activeCourse()->id, 8);
}

TEST_F(IveltaPageTest, announcementsOpenTheSiteForumAndRefreshDoesNothing)
{
    open(1280);
    click(QStringLiteral("ivelta-site-pages-group"));
    click(QStringLiteral("ivelta-navigation-sitePagesAnnouncements"));
    auto* refresh = shown<QAbstractButton>(QStringLiteral("ivelta-refresh-button"));
    ASSERT_TRUE(refresh);
    EXPECT_TRUE(refresh->isEnabled());
    site.clearLog();
    // The body is remembered by address, so the comparison after the refresh shows that the
    // section was neither reloaded nor rebuilt. The button stays enabled all the same.
    QWidget* body = shown(QStringLiteral("ivelta-site-announcements"));
    click(QStringLiteral("ivelta-refresh-button"));
    spin(30ms);
    EXPECT_TRUE(site.calls().isEmpty());
    EXPECT_EQ(shown(QStringLiteral("ivelta-site-announcements")), body);
    shot(QStringLiteral("ivelta_announcements_1280"));

    click(QStringLiteral("ivelta-announcements-open-forum"));
    auto* detail = qobject_cast<TimelineDetailPage*>(navigator->currentPage());
    ASSERT_TRUE(detail);
    // An item made from a course module and not from a calendar event gets the negated module id,
    // so 78 becomes -78. The module tiles of a course follow the same rule.
    EXPECT_EQ(detail->item().id, -78);
    EXPECT_EQ(detail->item().instanceId, 78);
    EXPECT_EQ(detail->item().courseId, 1);
    EXPECT_EQ(detail->item().url, site.baseUrl() + QStringLiteral("/mod/forum/view.php?id=78"));
}

TEST_F(IveltaPageTest, mirroredSectionsGetANewPanelPerReload)
{
    // The panels' identity is what counts here: the site's pages stay unavailable, so no web view
    // is made (replacing live web views quickly trips the web engine's focus handling under UBSan).
    site.server().route("*", QStringLiteral("/login/index.php"), FakeResponse::withStatus(503));
    site.server().route("GET", QStringLiteral("/my/"), FakeResponse::withStatus(503));
    open(1280);
    click(QStringLiteral("ivelta-site-pages-group"));
    click(QStringLiteral("ivelta-navigation-sitePagesBlogs"));
    // A QPointer becomes null when its panel is deleted, so holding the old panel across a reload
    // leaves no dangling address.
    QPointer<MirrorWebViewPanel> first = page->mirrorPanel();
    ASSERT_TRUE(first);
    // The key is made of the section's name and its count of reloads, starting at 0. A different
    // key means a new panel.
    EXPECT_EQ(first->property("identityKey").toString(), QStringLiteral("IveltaSection.sitePagesBlogs#0"));
    click(QStringLiteral("ivelta-navigation-sitePagesBlogs"));
    EXPECT_EQ(page->mirrorPanel(), first) << "choosing the shown section keeps its panel";
    for (const char* key : { "IveltaSection.sitePagesBlogs#1", "IveltaSection.sitePagesBlogs#2" }) {
        QPointer<MirrorWebViewPanel> before = page->mirrorPanel();
        click(QStringLiteral("ivelta-refresh-button"));
        ASSERT_TRUE(page->mirrorPanel());
        // Holds whether the old panel is still waiting to be deleted or already gone: in the
        // second case before.data() is null, while the new panel has just been checked to exist.
        EXPECT_NE(page->mirrorPanel(), before.data());
        EXPECT_EQ(page->mirrorPanel()->property("identityKey").toString(), QString::fromUtf8(key));
    }
    // Reloads are counted for each section separately. Tags starts at #0 although Blogs was
    // reloaded twice, Blogs keeps its #2 after being left, and Badges, never opened here, reads
    // #0.
    click(QStringLiteral("ivelta-navigation-sitePagesTags"));
    EXPECT_EQ(page->mirrorPanel()->property("identityKey").toString(), QStringLiteral("IveltaSection.sitePagesTags#0"));
    EXPECT_EQ(page->mirrorKey(IveltaSection::sitePagesBlogs), QStringLiteral("IveltaSection.sitePagesBlogs#2"));
    EXPECT_EQ(page->mirrorKey(IveltaSection::sitePagesBadges), QStringLiteral("IveltaSection.sitePagesBadges#0"));
    spin(50ms);
}

TEST_F(IveltaPageTest, courseListAndInlineCourse)
{
    open(1280);
    page->setSection(IveltaSection::myCourses, false);
    spin(20ms);
    ASSERT_TRUE(shown(QStringLiteral("ivelta-my-courses-content")));
    EXPECT_EQ(text(QStringLiteral("ivelta-hero-subtitle")), QStringLiteral("共 3 门课程"));
    struct Progress {
        qint64 id;
        std::optional<double> fraction;
        const char* text;
        const char* shortName;
    };
    // Bar and text treat the number differently: 120 fills the bar at 1.0 but is still written as
    // 120%. Without a value there is no bar at all, and an empty short name is replaced by a
    // placeholder text.
    for (const Progress& p : { Progress { 7, 0.37, "进度：37%", "MATH101" },
             Progress { 8, 1.0, "进度：120%", "未提供简称" }, Progress { 9, std::nullopt, "", "PHY" } }) {
        auto* card = shown(QStringLiteral("ivelta-course-card-%1").arg(p.id));
        ASSERT_TRUE(card) << p.id;
        auto* track = card->findChild<QWidget*>(QStringLiteral("ivelta-course-card-progress"));
        EXPECT_EQ(track != nullptr, p.fraction.has_value()) << p.id;
        if (track && p.fraction) {
            EXPECT_NEAR(track->property("fraction").toDouble(), *p.fraction, 1e-9);
            EXPECT_EQ(card->findChild<OrvuText*>(QStringLiteral("ivelta-course-card-progress-text"))->text(),
                QString::fromUtf8(p.text));
        }
        EXPECT_EQ(card->findChild<OrvuText*>(QStringLiteral("ivelta-course-card-short-name"))->text(),
            QString::fromUtf8(p.shortName));
    }
    shot(QStringLiteral("ivelta_courses_1280"));

    // A and then B before A answers: only B's sections, and B's end ends the loading.
    site.setHandler(QStringLiteral("core_course_get_contents"), [this](const FakeWsCall& call) {
        const qint64 id = call.intArgument("courseid");
        return FakeResponse::json(site.courseContents.value(id)).after(id == 7 ? 300ms : 100ms);
    });
    click(QStringLiteral("ivelta-course-card-7"));
    // The hero shows the new course at once with 0 sections, before its answer has come.
    EXPECT_EQ(text(QStringLiteral("ivelta-hero-subtitle")), QStringLiteral("我的课程 · 章节 0"));
    EXPECT_TRUE(shown(QStringLiteral("ivelta-loading-bar")));
    click(QStringLiteral("ivelta-navigation-course-8"));
    // Ends with course 8's answer, while that of course 7 is still under way: the older request
    // must not keep the page loading.
    ASSERT_TRUE(waitUntil([&] { return !page->isActiveCourseLoading(); }));
    EXPECT_EQ(page->activeCourse()->id, 8);
    EXPECT_EQ(page->activeCourseSections().size(), 2);
    // Long enough for course 7's answer to arrive: it was due 300 ms after a click that already
    // lies further back. Had it been accepted, there would be three sections instead of two.
    spin(300ms);
    EXPECT_EQ(page->activeCourseSections().size(), 2) << "A's late answer is dropped";
    EXPECT_EQ(text(QStringLiteral("ivelta-hero-title")), QStringLiteral("线性代数"));

    // Collapsing the group leaves the course; expanding it returns to the list at once.
    click(QStringLiteral("ivelta-my-courses-group"));
    EXPECT_FALSE(page->myCoursesExpanded());
    EXPECT_EQ(page->activeCourse()->id, 8);
    // Expanding does more than undo the collapse: it clears the active course, which is why the
    // list is shown again.
    click(QStringLiteral("ivelta-my-courses-group"));
    EXPECT_TRUE(page->myCoursesExpanded());
    EXPECT_FALSE(page->activeCourse());
    EXPECT_FALSE(page->isActiveCourseLoading());
    EXPECT_TRUE(shown(QStringLiteral("ivelta-my-courses-content")));
}

TEST_F(IveltaPageTest, inlineCourseSectionsTilesAndRouting)
{
    open(800);
    CourseSummary math = controller->courses().first();
    // openCourseInline() is started without waiting for it; the wait that follows polls the page's
    // loading flag instead.
    detach(page->openCourseInline(math));
    ASSERT_TRUE(waitUntil([&] { return !page->isActiveCourseLoading(); }));
    spin(20ms);
    EXPECT_EQ(text(QStringLiteral("ivelta-hero-subtitle")), QStringLiteral("我的课程 · 章节 3"));
    // Sections 0 and 1, which have activities, start open; section 2, which has none, starts
    // closed.
    for (const auto& [number, expanded] : QList<std::pair<int, bool>> { { 0, true }, { 1, true }, { 2, false } }) {
        auto* card = shown<OrvuExpandableCard>(QStringLiteral("ivelta-section-card-%1").arg(number));
        ASSERT_TRUE(card) << number;
        EXPECT_EQ(card->isExpanded(), expanded) << number;
    }
    EXPECT_EQ(shown<OrvuExpandableCard>(QStringLiteral("ivelta-section-card-1"))->subtitleText()->text(),
        QStringLiteral("第 1 节 · 3 个活动"));
    // The due badge shows the due date, not the opening date.
    auto* assign = shown(QStringLiteral("ivelta-module-tile-71"));
    ASSERT_TRUE(assign);
    auto* due = assign->findChild<OrvuStatusBadge*>(QStringLiteral("ivelta-module-tile-due"));
    ASSERT_TRUE(due);
    // The page writes the date in local time, so the expected text is computed the same way and
    // the test holds in any time zone.
    EXPECT_EQ(due->labelText()->text(),
        QStringLiteral("截止 ")
            + Instant::fromUnixSeconds(kNow + 86400).toLocalDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    EXPECT_EQ(assign->findChild<OrvuText*>(QStringLiteral("ivelta-module-tile-label"))->text(), QStringLiteral("作业"));
    EXPECT_FALSE(shown(QStringLiteral("ivelta-module-tile-74"))->findChild<OrvuStatusBadge*>());
    shot(QStringLiteral("ivelta_inline_course_800"));

    // A pull reloads the sections; a collapsed section opened by the user stays open.
    QTest::mouseClick(shown<OrvuExpandableCard>(QStringLiteral("ivelta-section-card-2"))->head(), Qt::LeftButton);
    site.clearLog();
    // Starts the pull from code. The log was cleared just before, so exactly one contents request
    // has to belong to this reload.
    page->coursesPull()->refresh();
    ASSERT_TRUE(waitUntil([&] { return !page->coursesPull()->isRefreshing(); }));
    EXPECT_EQ(site.calls(QStringLiteral("core_course_get_contents")).size(), 1);
    spin(20ms);
    EXPECT_TRUE(shown<OrvuExpandableCard>(QStringLiteral("ivelta-section-card-2"))->isExpanded());

    struct Route {
        const char* tile;
        const char* page;
    };
    // The kind of activity decides the page: a folder has its own, an assignment and a forum share
    // the activity page, and a file opens in the web page with its file actions. The names carry
    // the namespace because className() does.
    for (const Route& r : { Route { "ivelta-module-tile-74", "orvu::FolderDetailPage" },
             Route { "ivelta-module-tile-71", "orvu::TimelineDetailPage" },
             Route { "ivelta-module-tile-70", "orvu::TimelineDetailPage" },
             Route { "ivelta-module-tile-75", "orvu::WebMirrorPage" } }) {
        SCOPED_TRACE(r.tile);
        click(QString::fromUtf8(r.tile));
        QWidget* top = navigator->currentPage();
        ASSERT_TRUE(top);
        EXPECT_STREQ(top->metaObject()->className(), r.page);
        if (auto* detail = qobject_cast<TimelineDetailPage*>(top)) {
            // Takes the digits after the last dash of the tile's name and negates them:
            // "ivelta-module-tile-71" gives -71.
            EXPECT_EQ(detail->item().id, -QString::fromUtf8(r.tile).section(u'-', -1).toLongLong());
        }
        if (auto* web = qobject_cast<WebMirrorPage*>(top)) {
            EXPECT_TRUE(web->offersFileActions());
        }
        // Going back in each round also brings the tiles into view again for the next one, and
        // shows that the course stayed open underneath.
        navigator->pop();
        spin(20ms);
        EXPECT_EQ(navigator->currentPage(), page);
        EXPECT_EQ(page->activeCourse()->id, 7) << "the tab stays as it was";
    }
}

// In a compact page a long section name and long activity names wrap: the cards stay within the
// page with their arrows and chevrons in view.
TEST_F(IveltaPageTest, inlineCourseWithLongNamesFitsACompactPage)
{
    const QString longName
        = QStringLiteral("第三章 微分中值定理与导数的应用 —— 一个很长的章节名称，在窄页面里应当换行");
    // Gives course 9, the last in the list, one section whose title and activity name are both too
    // long for a narrow page.
    site.courseContents.insert(9,
        Json::array({ section(1, longName,
            Json::array({ module(91, QStringLiteral("assign"),
                QStringLiteral("习题三：罗尔定理、拉格朗日中值定理与柯西中值定理的证明与应用（共二十题）")) })) }));
    open(560);
    detach(page->openCourseInline(controller->courses().last()));
    ASSERT_TRUE(waitUntil([&] { return !page->isActiveCourseLoading(); }));
    spin(50ms);
    auto* card = shown<OrvuExpandableCard>(QStringLiteral("ivelta-section-card-1"));
    ASSERT_TRUE(card);
    auto* scroll = card->parentWidget();
    // Climbs from the card to the scroll area around it. The loop stops on a QScrollArea or on
    // null, and null is ruled out before the cast below.
    while (scroll && !qobject_cast<QScrollArea*>(scroll)) {
        scroll = scroll->parentWidget();
    }
    ASSERT_TRUE(scroll);
    QWidget* viewport = static_cast<QScrollArea*>(scroll)->viewport();
    for (QWidget* part : card->findChildren<QWidget*>()) {
        if (part->isVisible()) {
            // Compares the right edge of each visible part with the viewport: a part that starts
            // at 40 and is 530 wide ends at 570 and would fail in a viewport of 560. The class and
            // object name in the message tell which part sticks out.
            EXPECT_LE(part->mapTo(viewport, QPoint(part->width(), 0)).x(), viewport->width())
                << part->metaObject()->className() << " " << part->objectName().toStdString();
        }
    }
    for (OrvuText* text : card->findChildren<OrvuText*>()) {
        // A text lower than its own height for that width would have its last line cut off.
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
    }
    // Exactly two lines: the title wraps instead of being shortened to one.
    EXPECT_EQ(card->titleText()->visibleLines().size(), 2);
}

// Where the keyboard is shows: a navigation row and a section card's head look different while
// they have the focus.
TEST_F(IveltaPageTest, keyboardFocusShowsOnNavigationRowsAndSectionHeads)
{
    open(1280);
    navigator->activateWindow();
    // hasFocus() is true only in the active window, so without this wait the focus checks below
    // could fail for reasons unrelated to the page.
    ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
    detach(page->openCourseInline(controller->courses().first()));
    ASSERT_TRUE(waitUntil([&] { return !page->isActiveCourseLoading(); }));
    spin(50ms);
    auto* card = shown<OrvuExpandableCard>(QStringLiteral("ivelta-section-card-1"));
    ASSERT_TRUE(card);
    // A row and a card head are of different classes; the cast gives the list one element type.
    for (QWidget* target :
        { shown(QStringLiteral("ivelta-timeline-navigation-item")), static_cast<QWidget*>(card->head()) }) {
        ASSERT_TRUE(target);
        SCOPED_TRACE(target->metaObject()->className());
        target->clearFocus();
        spin(10ms);
        // The picture without focus is taken first and from the same widget, so the focus is what
        // differs between the two grabs.
        const QImage plain = target->grab().toImage();
        // The Tab reason marks the focus as coming from the keyboard, which a widget may draw
        // differently from focus given by a click.
        target->setFocus(Qt::TabFocusReason);
        spin(10ms);
        ASSERT_TRUE(target->hasFocus());
        EXPECT_NE(target->grab().toImage(), plain);
    }
}

TEST_F(IveltaPageTest, pullOnTheCourseListWaitsForTheList)
{
    open(1280);
    page->setSection(IveltaSection::myCourses, false);
    spin(20ms);
    // Queued after open(), since the sign-in would otherwise use up this answer. It holds one
    // course instead of three, so the count at the end shows that the new list has replaced the
    // old one.
    site.enqueueAnswer(QStringLiteral("core_enrol_get_users_courses"),
        FakeResponse::json(Json::array({ FakeMoodleSite::course(7, QStringLiteral("高等数学"), QStringLiteral("M")) }))
            .after(200ms));
    page->coursesPull()->refresh();
    // 60 ms lie well within the answer's 200 ms, so the pull, the controller and the loading bar
    // must all still be busy here.
    spin(60ms);
    EXPECT_TRUE(page->coursesPull()->isRefreshing());
    EXPECT_TRUE(controller->isLoadingCourses());
    EXPECT_TRUE(shown(QStringLiteral("ivelta-loading-bar")));
    ASSERT_TRUE(waitUntil([&] { return !page->coursesPull()->isRefreshing(); }));
    EXPECT_FALSE(controller->isLoadingCourses());
    EXPECT_EQ(text(QStringLiteral("ivelta-hero-subtitle")), QStringLiteral("共 1 门课程"));
}

TEST_F(IveltaPageTest, refreshIsDisabledWhileTheTimelineLoads)
{
    open(1280);
    // The 300 ms delay leaves time to check both refresh buttons while the timeline is still
    // loading.
    site.enqueueAnswer(QStringLiteral("core_calendar_get_action_events_by_timesort"),
        FakeResponse::json(Json { { "events", Json::array() }, { "firstid", 0 }, { "lastid", 0 } }).after(300ms));
    click(QStringLiteral("timeline-desktop-refresh"));
    EXPECT_TRUE(controller->isLoadingTimeline());
    EXPECT_FALSE(shown<QAbstractButton>(QStringLiteral("timeline-desktop-refresh"))->isEnabled());
    EXPECT_TRUE(shown(QStringLiteral("ivelta-loading-bar")));
    // The button in another section's title bar has to be disabled too, although that section
    // itself loads nothing: the whole session counts as busy.
    page->setSection(IveltaSection::sitePagesAnnouncements, false);
    spin(10ms);
    EXPECT_FALSE(shown<QAbstractButton>(QStringLiteral("ivelta-refresh-button"))->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !controller->isBusy(); }));
    // The title bar is rebuilt as the session changes, so the enabled button may come a turn later.
    EXPECT_TRUE(waitUntil([&] {
        auto* refresh = shown<QAbstractButton>(QStringLiteral("ivelta-refresh-button"));
        return refresh && refresh->isEnabled();
    }));
}

// The signed-out body takes the place of the dashboard, so the filter control must be missing as
// well. The click has to reach the callback that the page was given, exactly once.
TEST_F(IveltaPageTest, signedOutBodyAsksToSignIn)
{
    open(480, false);
    EXPECT_FALSE(shown(QStringLiteral("ivelta-title-bar")));
    ASSERT_TRUE(shown(QStringLiteral("ivelta-signed-out")));
    EXPECT_FALSE(shown(QStringLiteral("ivelta-timeline-filter-control")));
    shot(QStringLiteral("ivelta_signed_out_480"));
    click(QStringLiteral("ivelta-sign-in-button"));
    EXPECT_EQ(signInRequests, 1);
}

// Uses the page that the shell builds itself, with the shell's own sign-in callback in place of
// the counting one. The fixture's navigator stays null here, so shown(), click() and text() can't
// be used.
TEST_F(IveltaPageTest, signInButtonSelectsTheUserTabOfTheShell)
{
    make();
    auto shellPreferences = std::make_shared<test::InMemoryPreferences>();
    // Declared before the navigator, so that the controller outlives the shell page, which has a
    // pointer to it.
    RootShellController tabs(shellPreferences);
    AppShellInputs inputs;
    inputs.session = controller.get();
    inputs.shell = &tabs;
    OrvuNavigator shellNavigator;
    auto* shell = new RootShellPage(inputs);
    shellNavigator.setRootPage(shell);
    shellNavigator.resize(1000, 760);
    shellNavigator.show();
    // The tab is selected before its page is asked for, so that the page is the one on show and
    // its button counts as visible.
    tabs.selectTab(AppTab::ivelta);
    spin(30ms);
    auto* tab = qobject_cast<IveltaPage*>(shell->pageFor(AppTab::ivelta));
    ASSERT_TRUE(tab);
    QAbstractButton* button = nullptr;
    for (auto* b : tab->findChildren<QAbstractButton*>(QStringLiteral("ivelta-sign-in-button"))) {
        if (b->isVisible()) {
            button = b;
        }
    }
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    spin(20ms);
    EXPECT_EQ(tabs.selectedTab(), AppTab::user);
}

TEST_F(IveltaPageTest, aFileOfAnotherHostGetsNoSiteCookies)
{
    // A file whose address lies on another host and carries a token in its query. Set before
    // open() as the only section of course 9.
    Json resource = FakeMoodleSite::courseModule(90, QStringLiteral("resource"), 0, 9, QStringLiteral("外部讲义"));
    resource["contents"] = Json::array({ Json { { "type", "file" }, { "filename", "x.pdf" },
        { "fileurl", "https://files.other.test/pluginfile.php/1/x.pdf?token=t" }, { "filesize", 3 } } });
    site.courseContents.insert(9, Json::array({ section(1, QStringLiteral("资料"), Json::array({ resource })) }));
    open(1280);
    CourseSummary physics = controller->courses().last();
    detach(page->openCourseInline(physics));
    ASSERT_TRUE(waitUntil([&] { return !page->isActiveCourseLoading(); }));
    spin(20ms);
    click(QStringLiteral("ivelta-module-tile-90"));
    auto* web = qobject_cast<WebMirrorPage*>(navigator->currentPage());
    ASSERT_TRUE(web);
    // The token is removed from the address that the file actions use.
    EXPECT_EQ(web->actionAddress(), QStringLiteral("https://files.other.test/pluginfile.php/1/x.pdf"));
    // Both parts have to be empty for the foreign host: the cookie header and the origin.
    const MirrorCookieHeader away = test::await(web->cookieHeaderFor(web->actionAddress()));
    EXPECT_TRUE(away.header.isEmpty());
    EXPECT_TRUE(away.origin.isEmpty());
    // The site's own pages do get the session.
    const MirrorCookieHeader home
        = test::await(web->cookieHeaderFor(site.baseUrl() + QStringLiteral("/pluginfile.php/1/x.pdf")));
    EXPECT_TRUE(home.header.contains(QStringLiteral("MoodleSession=")));
    navigator->pop();
    spin(50ms);
}

TEST_F(IveltaPageTest, longTimelinesBuildCardsAsTheyScrollIntoView)
{
    site.events.clear();
    // The due times run from 1 hour to 3600 + 119 * 7200 = 860400 seconds ahead, a little under 10
    // days, so the 30-day filter used at the end keeps the whole list.
    for (int i = 0; i < 120; ++i) {
        site.events.append(FakeMoodleSite::event(600 + i, QStringLiteral("事项 %1").arg(i), QStringLiteral("assign"),
            kNow + 3600 + i * 7200, 7, QStringLiteral("高等数学"), 31, 71));
    }
    open(800);
    // Counts timeline cards by the prefix of their name; other surface cards in the window, and
    // hidden cards of earlier builds, are left out.
    auto builtCards = [&] {
        int count = 0;
        for (auto* card : navigator->findChildren<OrvuSurfaceCard*>()) {
            count += card->isVisible() && card->objectName().startsWith(QStringLiteral("ivelta-timeline-card-"));
        }
        return count;
    };
    const int first = builtCards();
    EXPECT_GT(first, 3);
    EXPECT_LT(first, 60) << "only the first screen and a margin";
    auto* scroll = shown<QScrollArea>(QStringLiteral("ivelta-dashboard-scroll"));
    ASSERT_TRUE(scroll);
    // Taken from the session and not written as 120, so the checks hold for as many items as were
    // loaded. There must be more than 60, or the limit on the first screen would prove nothing.
    const int all = int(controller->timeline().size());
    ASSERT_GT(all, 60);
    // Jumping to the bottom builds further cards, which moves the maximum down again, so it takes
    // several jumps. The limit of 20 keeps the loop from running on if no more cards come.
    for (int step = 0; step < 20 && builtCards() < all; ++step) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        spin(10ms);
    }
    EXPECT_EQ(builtCards(), all);
    // A rebuild while scrolled far down keeps the place and builds down to it.
    const int value = scroll->verticalScrollBar()->value();
    // Any change of filter rebuilds the list. This one drops no item, so the old scroll position
    // still exists in the new list.
    chooseFromMenu(
        QStringLiteral("ivelta-timeline-filter-control"), QStringLiteral("ivelta-timeline-filter-next30Days"));
    EXPECT_NEAR(scroll->verticalScrollBar()->value(), value, 200);
    // More than 60 cards is beyond what the first screen builds, so the rebuild must have gone on
    // down to the kept position.
    EXPECT_GT(builtCards(), 60);
}

TEST_F(IveltaPageTest, screenshots)
{
    open(480);
    shot(QStringLiteral("ivelta_dashboard_480"));
    resize(800);
    shot(QStringLiteral("ivelta_dashboard_800"));
    click(QStringLiteral("ivelta-top-bar-navigation-button"));
    shot(QStringLiteral("ivelta_drawer_800"));
    // Closed before the page grows to 1280, where the side pane replaces the drawer.
    page->closeDrawer();
    resize(1280);
    shot(QStringLiteral("ivelta_dashboard_1280"));
}

} // namespace
} // namespace orvu

namespace orvu {
namespace {

// A row pressed from the keyboard rebuilds the navigation: the focus stays on that row (its new
// build), so the next Tab or Enter goes on from there and not from somewhere else in the window.
TEST_F(IveltaPageTest, theKeyboardKeepsItsPlaceInTheNavigation)
{
    open(1280);
    navigator->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
    // Each group is pressed twice, so both expanding and collapsing are covered, and the
    // navigation ends as it began.
    for (const char* name : { "ivelta-site-pages-group", "ivelta-my-courses-group", "ivelta-my-courses-group",
             "ivelta-site-pages-group" }) {
        SCOPED_TRACE(name);
        // Looked up again in each round, since the press in the round before has replaced the
        // rows.
        QWidget* row = shown(QString::fromLatin1(name));
        ASSERT_TRUE(row);
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key_Return);
        spin(30ms);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        // The old row may already be deleted, so its address is compared but never followed. The
        // name check after it then shows that the focus went to the same row's new build.
        EXPECT_NE(focus, row) << "the row was rebuilt";
        EXPECT_EQ(focus->objectName(), QString::fromLatin1(name));
        EXPECT_TRUE(focus->isVisible());
    }
}

} // namespace
} // namespace orvu
