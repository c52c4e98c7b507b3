/*
 * Drives the home page inside a shown navigator window and checks the texts, colours, layout,
 * input handling and screenshots it gives for a scripted session. The fixture holds a fake
 * session, a fake study history and a fixed clock, and its open() builds a new navigator and page
 * on top of them. A test sets the fakes, opens the page, then changes a fake, has it announce the
 * change and settles before looking widgets up by object name. Callbacks count into fixture fields
 * and destination pages come from a replaceable factory, so taps can be checked without the pages
 * they lead to. Deadlines and conversation times are offsets from the single instant kNow, so the
 * expected texts don't depend on the day of the run.
 */
#include "config/app_config.h"
#include "home/fake_home_session.h"
#include "home/home_timetable.h"
#include "pages/home/home_overview_card.h"
#include "pages/home/home_page.h"
#include "pages/home/home_quick_access_panel.h"
#include "pages/home/home_study_history.h"
#include "pages/home/home_study_mode_panel.h"
#include "support/async_test.h"
#include "support/contrast.h"
#include "support/scoped_app_config.h"
#include "support/scoped_time_zone.h"
#include "support/screenshots.h"
#include "support/tab_walk.h"
#include "theme/app_theme.h"
#include "theme/course_color_palette.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <tuple>

#include <chrono>
#include <functional>
#include <memory>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::FakeHomeSession;
using test::timetable;

// Wednesday 14 October 2026, 10:00 on the campus clock.
Instant campus(int month, int day, int hour, int minute)
{
    // The year is fixed, so weekdays in the expectations stay put: 14 October is a Wednesday,
    // which is why a class on weekday 3 counts as today.
    return orvuCampusClockToUtc(CampusDateTime::fromFields(2026, month, day, hour, minute));
}
// At UTC+8 this is 02:00 UTC. Many expected strings below are worked out from it by hand, so
// moving it means working them out again.
const Instant kNow = campus(10, 14, 10, 0);

// Builds a course that meets once a week. Weekdays count from Monday as 1, and start and end are
// minutes after midnight on the campus clock: 10 * 60 + 20 is 620, shown as 10:20.
TimetableCourse course(const QString& code, const QString& name, int weekday, int start, int end, const QString& room)
{
    TimetableCourse c;
    c.code = code;
    c.name = name;
    TimetableMeeting m;
    m.weekday = weekday;
    m.startMinutes = start;
    m.endMinutes = end;
    m.room = room;
    c.meetings = { m };
    return c;
}

// The module name is fixed because the deadline card falls back to it: a task without a course
// name shows "Assignment" as its subtitle.
TimelineItem task(qint64 id, const QString& name, std::optional<Instant> time, const QString& courseName = {})
{
    TimelineItem item;
    item.id = id;
    item.name = name;
    item.time = time;
    item.courseName = courseName;
    item.moduleName = QStringLiteral("Assignment");
    return item;
}

// A small study history source for the study panel.
class FakeStudyHistory final : public HomeStudyHistorySource {
public:
    // Assigning this directly sends no signal, so it suits a history that is in place before
    // open(). For a change while the page is shown, use set().
    QList<HomeStudyConversation> history;
    QStringList opened;
    // Counts calls so that a test can check that opening the expanded page initializes the source
    // exactly once.
    int initializations = 0;
    [[nodiscard]] QList<HomeStudyConversation> studyConversationHistory() const override { return history; }
    void initialize() override { ++initializations; }
    // Keeps the keys in the order of opening, duplicates included, so tests can check both the
    // latest document and the total.
    void openStudyDocument(const AssistantStudyDocument& document) override { opened.append(document.key); }
    void set(QList<HomeStudyConversation> conversations)
    {
        // The new list must be in place before the signal goes out, since a listener may read
        // studyConversationHistory() while changed() is being emitted.
        history = std::move(conversations);
        Q_EMIT changed();
    }
};

// With no document key the conversation has no document at all, and the title argument is ignored.
// Two conversations given the same key are about the same document, even though their addresses
// differ by conversation id.
HomeStudyConversation conversation(const QString& id, std::optional<QString> documentKey, const QString& documentTitle,
    Instant updatedAt, const QString& question)
{
    std::optional<AssistantStudyDocument> document;
    if (documentKey) {
        document = AssistantStudyDocument { *documentKey, documentTitle,
            QStringLiteral("https://ivelta.campus.test/f/") + id };
    }
    return HomeStudyConversation { id, QStringLiteral("对话 ") + id, question, updatedAt, document };
}

// The home tab as the root page of a window-sized navigator, so toasts and pushed pages work.
class HomePageTest : public ::testing::Test {
protected:
    // Each call replaces the navigator and the page, so widget pointers from an earlier open()
    // must be looked up again. The fakes and the callback counters carry over, which lets a test
    // open several widths on one session state.
    HomePage& open(int width, int height = 800, HomePageOptions options = {})
    {
        // The fixture's clock replaces whatever clock the caller put in the options, so a test
        // moves time through the `clock` field and not through its options.
        options.clock = clock;
        // A factory in the options wins over the fixture's. The function is copied here, so a test
        // that assigns `factory` after opening has to call open() again before the page uses it.
        if (!options.pageFactory && factory) {
            options.pageFactory = factory;
        }
        if (!options.studyHistory) {
            options.studyHistory = &study;
        }
        navigator = std::make_unique<OrvuNavigator>();
        // The theme goes onto the navigator and not the page, because tests later switch the look
        // by installing another theme on that same navigator.
        OrvuTheme::install(navigator.get(), std::make_shared<OrvuThemeData>(AppTheme::light()));
        page = new HomePage(&session, callbacks(), std::move(options));
        navigator->setRootPage(page);
        navigator->resize(width, height);
        navigator->show();
        // This is an EXPECT because gtest's ASSERT macros return without a value and can't be used
        // in a function that returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(navigator.get()));
        settle();
        return *page;
    }

    HomePageCallbacks callbacks()
    {
        // The callbacks are matched by position: iVelta, schedule, user. Swapping two would still
        // compile, and the counters would then report the wrong tap.
        return { [this] { ++iveltaOpened; }, [this] { ++scheduleOpened; }, [this] { ++userOpened; } };
    }

    // Lets queued events and deferred layout run before a test looks at the page. Call it after
    // changing a fake or sending input.
    void settle() { test::spin(20ms); }

    // Searches the whole tree below the current page. The result is null both when no widget has
    // the name and when the one that has it isn't a T; tests rely on the null to check that a part
    // is absent.
    template <typename T = QWidget> T* find(const QString& name) const { return page->findChild<T*>(name); }
    HomeOverviewCard* courseCard() const { return find<HomeOverviewCard>(QStringLiteral("home-next-course-card")); }
    HomeOverviewCard* deadlineCard() const { return find<HomeOverviewCard>(QStringLiteral("home-recent-task-card")); }

    void click(QWidget* widget)
    {
        // A fatal failure here leaves click() only. The calling test carries on, so a missing
        // widget is usually followed by further failures.
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }

    // Presses on the widget and drags the pointer down by `distance` before letting go.
    void pull(QWidget* on, int distance)
    {
        // Points are relative to the widget that was pressed, and the drag may run past its edge.
        const QPoint start = on->rect().center();
        QTest::mousePress(on, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 4; ++step) {
            // Multiplying before dividing puts the last step exactly on the full distance: 90
            // gives offsets of 22, 45, 67 and 90. The steps in between make it a drag and not a
            // single jump.
            QTest::mouseMove(on, start + QPoint(0, distance * step / 4));
        }
        QTest::mouseRelease(on, Qt::LeftButton, {}, start + QPoint(0, distance));
        settle();
    }

    // Returns an empty string when no toast is up, and also when the current one isn't an
    // OrvuToastCard.
    QString toastText() const
    {
        auto* card = qobject_cast<OrvuToastCard*>(OrvuToast::current(page));
        return card ? card->message() : QString();
    }

    // Declared first so that these addresses are in force before the other members exist and until
    // they are gone. The quick action test expects them in the requests of the web tiles.
    test::ScopedAppConfig config { [](AppConfigValues& v) {
        v.portalBaseUrl = QStringLiteral("https://portal.campus.test");
        v.misBaseUrl = QStringLiteral("https://mis.campus.test");
        v.publicWebsiteUrl = QStringLiteral("https://www.campus.test");
    } };
    // The session, study history and clock are declared before the navigator. Members are
    // destroyed in reverse order, so the navigator goes first, while the objects its page was
    // given still exist.
    FakeHomeSession session;
    FakeStudyHistory study;
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(kNow);
    // Empty by default; the page then answers a tile that needs a destination page with a "not
    // open yet" toast. Returning null from a factory has the same effect for a single destination.
    std::function<QWidget*(const HomeDestinationRequest&)> factory;
    std::unique_ptr<OrvuNavigator> navigator;
    // Set by open() and null before it. find() and the card accessors go through it, so they need
    // an open page.
    HomePage* page = nullptr;
    int iveltaOpened = 0;
    int scheduleOpened = 0;
    int userOpened = 0;
};

// The order of the fields matters: the expectations are written as brace lists of title, subtitle,
// status and time.
struct CardTexts {
    QString title, subtitle, status, time;
};

CardTexts textsOf(const HomeOverviewCard* card)
{
    return { card->titleText()->text(), card->subtitleText()->text(), card->statusText()->text(),
        card->timeText()->text() };
}

void expectTexts(const HomeOverviewCard* card, const CardTexts& expected, const char* name)
{
    const CardTexts shown = textsOf(card);
    EXPECT_EQ(shown.title, expected.title) << name;
    EXPECT_EQ(shown.subtitle, expected.subtitle) << name;
    EXPECT_EQ(shown.status, expected.status) << name;
    EXPECT_EQ(shown.time, expected.time) << name;
    // The status text is reachable by its key.
    EXPECT_TRUE(card->findChild<QWidget*>(QStringLiteral("home-primary-status-") + expected.status)) << name;
}

TEST_F(HomePageTest, signedOutCardsAndPullingSwitchesToTheUserTab)
{
    // The session starts signed out, and the cards then invite the user to sign in and show dashes
    // in place of a subtitle and a time.
    open(390);
    expectTexts(courseCard(), { "登录后查看下一门课", "--", "下一门课", "--:--" }, "course");
    expectTexts(deadlineCard(), { "登录后查看下一个 DDL", "--", "下一个 DDL", "--:--" }, "deadline");
    // The course card leads to the schedule whether or not anyone is signed in, while the deadline
    // card needs an item to open.
    EXPECT_TRUE(courseCard()->isTappable());
    EXPECT_FALSE(deadlineCard()->isTappable());
    EXPECT_EQ(courseCard()->accentColor(), QColor::fromRgba(orvuTheme(page).brand));

    // A pull that starts on a card is no tap of the card.
    pull(courseCard(), HomePage::kPullDistance + 20);
    EXPECT_EQ(userOpened, 1);
    EXPECT_EQ(scheduleOpened, 0);
    // Signed out there is nothing to refresh, so the pull leads to the user tab and no timeline is
    // requested.
    EXPECT_EQ(session.timelineRequests, 0);

    // A short pull does nothing; a tap on the course card opens the schedule even signed out.
    pull(courseCard(), HomePage::kPullDistance - 20);
    EXPECT_EQ(userOpened, 1);
    click(courseCard());
    EXPECT_EQ(scheduleOpened, 1);
}

// Tab goes from card to tile, never onto a scroll area that shows no focus.
TEST_F(HomePageTest, tabNeverStopsOnABareScrollArea)
{
    for (const int width : { 390, 1100 }) {
        SCOPED_TRACE(width);
        open(width);
        // Joining the stops into one string makes a failure print which ones were hit, where a
        // count would hide them.
        EXPECT_EQ(test::bareScrollStops(page, 30).join(QStringLiteral(", ")), QString());
    }
}

TEST_F(HomePageTest, cardTextsFollowTheSession)
{
    // One page serves all the cases, so each case also checks that the cards move on from the
    // texts of the one before.
    open(390);
    struct Case {
        const char* name;
        std::function<void(FakeHomeSession&)> set;
        CardTexts course;
        CardTexts deadline;
        bool loadingBar;
    };
    // Remaining time is rounded down to whole units: 90 minutes reads as 1 hour, 30 hours as 1 day
    // and 26 hours overdue as 1 day. The floor is one minute, so 20 seconds still reads as 1
    // minute. A class 20 minutes away is counted in minutes, but one at 14:00, four hours away, is
    // just "later today".
    const Case cases[] = {
        { "signed in, nothing held", [](FakeHomeSession& s) { s.loggedIn = true; },
            { "暂无后续课程", "--", "下一门课", "--:--" }, { "暂无待办 DDL", "--", "下一个 DDL", "--:--" }, false },
        { "both loading",
            [](FakeHomeSession& s) {
                s.loggedIn = true;
                s.loadingTimetable = true;
                s.loadingTimeline = true;
            },
            { "正在同步课表…", "--", "同步中", "--:--" }, { "正在同步 DDL…", "--", "同步中", "--:--" }, true },
        { "timeline loading only",
            [](FakeHomeSession& s) {
                s.loggedIn = true;
                s.loadingTimeline = true;
            },
            { "暂无后续课程", "--", "下一门课", "--:--" }, { "正在同步 DDL…", "--", "同步中", "--:--" }, true },
        { "timetable failed with none held",
            [](FakeHomeSession& s) {
                s.loggedIn = true;
                s.timetableError = QStringLiteral("课表同步失败，请稍后重试。");
            },
            { "暂无后续课程", "同步失败", "下一门课", "--:--" }, { "暂无待办 DDL", "--", "下一个 DDL", "--:--" },
            false },
        { "a class in 20 minutes in a room, a deadline in 90 minutes",
            [](FakeHomeSession& s) {
                s.loggedIn = true;
                s.table = timetable({ course("MATH101", "高等数学", 3, 10 * 60 + 20, 12 * 60 + 10, "E11-1001") });
                s.items = { task(1, "作业一", kNow + 90min, "高等数学") };
            },
            { "高等数学", "E11-1001", "20 分钟后", "10:20 - 12:10" },
            { "作业一", "高等数学", "仅剩 1 小时", "10月14日 11:30" }, false },
        { "a class running without a room, a deadline overdue by 26 hours without a course",
            [](FakeHomeSession& s) {
                s.loggedIn = true;
                s.table = timetable({ course("", "线性代数", 3, 9 * 60, 10 * 60 + 50, "") });
                // 26 hours before 10:00 on the 14th is 08:00 on the 13th. The task has no course
                // name, so the subtitle comes from the module name.
                s.items = { task(2, "实验报告", kNow - 26h) };
            },
            { "线性代数", "教室待确认", "正在上课", "09:00 - 10:50" },
            { "实验报告", "Assignment", "已逾期 1 天", "10月13日 08:00" }, false },
        { "later today, in 3 minutes",
            [](FakeHomeSession& s) {
                s.loggedIn = true;
                s.table = timetable({ course("PHY", "大学物理", 3, 14 * 60, 15 * 60 + 50, "N21") });
                s.items = { task(3, "小测", kNow + 3min, "大学物理") };
            },
            { "大学物理", "N21", "今天稍后", "14:00 - 15:50" }, { "小测", "大学物理", "仅剩 3 分钟", "10月14日 10:03" },
            false },
        { "tomorrow, in 20 seconds",
            [](FakeHomeSession& s) {
                s.loggedIn = true;
                s.table = timetable({ course("CHEM", "化学", 4, 8 * 60, 9 * 60 + 50, "S1") });
                s.items = { task(4, "签到", kNow + 20s, "化学") };
            },
            { "化学", "S1", "明天", "08:00 - 09:50" }, { "签到", "化学", "仅剩 1 分钟", "10月14日 10:00" }, false },
        { "Monday's class, a deadline in 5 days and one of 30 hours",
            [](FakeHomeSession& s) {
                s.loggedIn = true;
                s.table = timetable({ course("ART", "艺术", 1, 8 * 60, 9 * 60, "A1") });
                // The later deadline is listed first on purpose: the card must pick the one 30
                // hours away by its due time and not by its place in the list.
                s.items = { task(5, "论文", kNow + 24h * 5, "写作"), task(6, "汇报", kNow + 30h, "写作") };
            },
            { "艺术", "A1", "周一", "08:00 - 09:00" }, { "汇报", "写作", "剩余 1 天", "10月15日 16:00" }, false },
    };
    for (const Case& c : cases) {
        // Puts back every session field that a case may set, since a leftover value would leak
        // into the next one. A case that sets a new field needs a reset here too.
        session.loggedIn = false;
        session.items.clear();
        session.table.reset();
        session.loadingTimeline = session.loadingTimetable = false;
        session.timetableError.reset();
        c.set(session);
        // The fields are plain data, so nothing reaches the page until the session announces the
        // change.
        session.notify();
        settle();
        expectTexts(courseCard(), c.course, c.name);
        CardTexts deadline = c.deadline;
        // The due time is written in this computer's zone.
        if (!session.items.isEmpty()) {
            // The expected due time is worked out for the deadline that findRelevantDeadline()
            // picks. The literal in the table is written for UTC+8, so it is compared only when
            // this computer's zone has that offset.
            const auto chosen = findRelevantDeadline(session.items, kNow);
            deadline.time = chosen->dueAt.toLocalDateTime().toString(QStringLiteral("M月d日 HH:mm"));
            if (kNow.toLocalDateTime().offsetFromUtc() == 8 * 3600) {
                EXPECT_EQ(deadline.time, c.deadline.time) << c.name;
            }
        }
        expectTexts(deadlineCard(), deadline, c.name);
        // The timeline loading alone is enough to show the bar. A failed timetable sync shows in
        // the card's subtitle and leaves the bar hidden.
        EXPECT_EQ(find(QStringLiteral("home-loading"))->isVisible(), c.loadingBar) << c.name;
        EXPECT_EQ(deadlineCard()->isTappable(), !session.items.isEmpty()) << c.name;
    }
}

TEST_F(HomePageTest, tappableCardsAndTilesAreButtonsToAssistiveTechnology)
{
    // Asks for the interface that assistive technology would get, so the role is checked as
    // reported and not as some property of the widget.
    const auto role = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->role(); };
    open(390);
    EXPECT_EQ(role(courseCard()), QAccessible::Button);
    EXPECT_EQ(courseCard()->accessibleDescription(), QStringLiteral("打开完整课表"));
    // Without a deadline the deadline card opens nothing.
    EXPECT_NE(role(deadlineCard()), QAccessible::Button);

    session.loggedIn = true;
    // An item to open turns the deadline card into a button. The role has to follow the session on
    // the same page, without opening it again.
    session.items = { task(1, "作业一", kNow + 5h, "高等数学") };
    session.notify();
    settle();
    EXPECT_EQ(role(deadlineCard()), QAccessible::Button);
    EXPECT_EQ(deadlineCard()->accessibleDescription(), QStringLiteral("打开作业详情和提交入口"));
    QWidget* tile = find(QStringLiteral("home-quick-action-校历"));
    EXPECT_EQ(role(tile), QAccessible::Button);
    EXPECT_EQ(tile->accessibleName(), QStringLiteral("校历"));
}

TEST_F(HomePageTest, datesAndDueTimesAreLocalWhileClassTimesStayOnTheCampusClock)
{
    // 10:00 on campus is 19:00 the day before in California.
    test::ScopedTimeZone zone("America/Los_Angeles");
    // The zone is already switched when the page is built, and it stays so until the end of the
    // test.
    session.loggedIn = true;
    session.table = timetable({ course("MATH101", "高等数学", 3, 10 * 60 + 20, 12 * 60 + 10, "E11-1001") });
    session.items = { task(1, "作业一", kNow + 90min, "高等数学") };
    open(390);
    EXPECT_EQ(find<OrvuText>(QStringLiteral("home-date-header"))->text(), QStringLiteral("10月13日 周二"));
    expectTexts(courseCard(), { "高等数学", "E11-1001", "20 分钟后", "10:20 - 12:10" }, "course");
    // Due at 11:30 on campus on the 14th, which is 03:30 UTC and so 20:30 on the 13th in
    // California. The time left is the same in any zone.
    expectTexts(deadlineCard(), { "作业一", "高等数学", "仅剩 1 小时", "10月13日 20:30" }, "deadline");
    open(1280, 900);
    EXPECT_EQ(find<OrvuText>(QStringLiteral("home-date-weekday"))->text(), QStringLiteral("周二"));
    EXPECT_EQ(find(QStringLiteral("home-expanded-date-panel"))->accessibleName(), QStringLiteral("10月13日 周二 2026"));
}

TEST_F(HomePageTest, tonesAndAccents)
{
    open(390);
    session.loggedIn = true;
    // Refers to the theme of the current page, so it has to be taken after open().
    const OrvuThemeExtension& t = orvuTheme(page);
    struct Case {
        std::chrono::microseconds dueIn;
        QRgb colour;
    };
    // The samples lie on both sides of the tone changes: overdue and 30 minutes are danger, 5 and
    // 50 hours warning, 100 hours info.
    for (const Case& c : { Case { -1h, t.danger }, Case { 30min, t.danger }, Case { 5h, t.warning },
             Case { 50h, t.warning }, Case { 100h, t.info } }) {
        session.items = { task(1, "作业", kNow + c.dueIn) };
        session.notify();
        settle();
        EXPECT_EQ(deadlineCard()->accentColor(), QColor::fromRgba(c.colour)) << c.dueIn.count();
    }
    // The course card takes the course's own colour while a timetable is held.
    session.table = timetable({ course("MATH101", "高等数学", 3, 10 * 60 + 20, 12 * 60, "E1"),
        course("PHY101", "大学物理", 5, 8 * 60, 9 * 60, "E2") });
    session.notify();
    settle();
    // The colour depends on the whole timetable as well as on the course, so both are passed. The
    // first course is the one shown, being today's class at 10:20.
    const QColor expected = CourseColorPalette::colorForCourse(session.table->courses[0], *session.table, t);
    EXPECT_EQ(courseCard()->accentColor(), expected);
    // The tone and the accent are separate: a class 20 minutes away keeps the warning tone while
    // the accent takes the course's colour.
    EXPECT_EQ(courseCard()->content().tone, OrvuStatusKind::warning);
    EXPECT_EQ(find(QStringLiteral("home-course-accent"))->parentWidget()->parentWidget(), courseCard());
}

TEST_F(HomePageTest, theTimetableIsRequestedOncePerSignedInUser)
{
    open(390);
    EXPECT_TRUE(session.timetableRequests.isEmpty());
    session.signIn(QStringLiteral("alice"));
    settle();
    // No timetable is held yet, so these two notices would ask again if the page didn't remember
    // whom it had already asked for.
    session.notify();
    session.notify();
    settle();
    EXPECT_EQ(session.timetableRequests, QStringList { "alice" });

    // Another user: once more, for them.
    session.user = QStringLiteral("bob");
    session.notify();
    settle();
    EXPECT_EQ(session.timetableRequests, (QStringList { "alice", "bob" }));

    // Signing out forgets the user; signing in again as the same one asks again.
    session.signOut();
    settle();
    session.signIn(QStringLiteral("bob"));
    settle();
    EXPECT_EQ(session.timetableRequests, (QStringList { "alice", "bob", "bob" }));

    // Not while one loads or once one is held.
    session.signOut();
    settle();
    session.loadingTimetable = true;
    session.signIn(QStringLiteral("carol"));
    settle();
    session.loadingTimetable = false;
    session.table = timetable({});
    session.notify();
    settle();
    // Still the three requests from before. An empty timetable counts as held, so carol's never
    // triggers one once loading ends.
    EXPECT_EQ(session.timetableRequests.size(), 3);
}

TEST_F(HomePageTest, pullingSignedInRefreshesTimelineAndTimetableTogether)
{
    session.loggedIn = true;
    session.user = QStringLiteral("alice");
    // With a timetable held, opening the page asks for none. The single timetable request counted
    // below must then come from the pull.
    session.table = timetable({});
    open(390);
    // Keeps the refresh unfinished until finishRefreshes(), which leaves time to look at the
    // indicator and to try a second pull.
    session.holdRefreshes = true;
    pull(deadlineCard(), HomePage::kPullDistance + 10);
    EXPECT_TRUE(page->isRefreshing());
    EXPECT_EQ(session.timelineRequests, 1);
    EXPECT_EQ(session.timetableRequests.size(), 1);
    EXPECT_TRUE(find(QStringLiteral("home-refresh-indicator"))->isVisible());
    EXPECT_EQ(userOpened, 0);
    navigator->grab().save(test::screenshotPath(QStringLiteral("home"), QStringLiteral("home_pull_ring")));

    // A pull while refreshing starts nothing more.
    pull(deadlineCard(), HomePage::kPullDistance + 10);
    EXPECT_EQ(session.timelineRequests, 1);

    session.finishRefreshes();
    settle();
    EXPECT_FALSE(page->isRefreshing());
    EXPECT_FALSE(find(QStringLiteral("home-refresh-indicator"))->isVisible());

    // Three notches of the wheel upwards at the top also pull.
    session.holdRefreshes = false;
    QWidget* viewport = page->scrollArea()->viewport();
    for (int i = 0; i < 3; ++i) {
        // An angle delta of 120 is one notch of an ordinary wheel, positive when turned away from
        // the user. The three add up to 360.
        QWheelEvent wheel(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    settle();
    EXPECT_EQ(session.timelineRequests, 2);
}

TEST_F(HomePageTest, theClockMovesOnByItself)
{
    session.loggedIn = true;
    // The class starts at 10:01, one minute after kNow. Moving the clock on by 90 seconds gives
    // 10:01:30, when it is running.
    session.table = timetable({ course("MATH101", "高等数学", 3, 10 * 60 + 1, 11 * 60, "E1") });
    HomePageOptions options;
    // A short interval lets the timer fire many times within the two seconds waited for below.
    options.clockInterval = 30ms;
    open(390, 800, options);
    EXPECT_EQ(courseCard()->statusText()->text(), QStringLiteral("1 分钟后"));
    // The session announces nothing here, so the new text can come only from the page's own timer
    // reading the clock again.
    clock->advance(90s);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return courseCard()->statusText()->text() == QStringLiteral("正在上课"); }, 2000));
    EXPECT_EQ(courseCard()->content().tone, OrvuStatusKind::success);

    // The default clock ticks every 30 seconds.
    HomePage plain(&session, {});
    EXPECT_EQ(plain.clockTimer()->interval(), 30000);
    EXPECT_TRUE(plain.clockTimer()->isActive());
}

TEST_F(HomePageTest, windowClassesChooseTheLayout)
{
    struct Case {
        int width;
        OrvuWindowClass::Value windowClass;
        int padding;
        int top;
    };
    // The widths sit right on both sides of the two limits: 699 and 700, then 1099 and 1100.
    for (const Case& c : { Case { 699, OrvuWindowClass::compact, 16, 12 },
             Case { 700, OrvuWindowClass::medium, 24, 24 }, Case { 1099, OrvuWindowClass::medium, 24, 24 },
             Case { 1100, OrvuWindowClass::expanded, 32, 24 }, Case { 1600, OrvuWindowClass::expanded, 32, 24 } }) {
        open(c.width, 900);
        EXPECT_EQ(page->windowClass(), c.windowClass) << c.width;
        const bool compact = c.windowClass == OrvuWindowClass::compact;
        // Checks whether the widget exists at all: the parts of another layout must be absent, not
        // merely hidden.
        EXPECT_EQ(bool(find(QStringLiteral("home-date-header"))), compact) << c.width;
        EXPECT_EQ(bool(find(QStringLiteral("home-wide-workspace"))), !compact) << c.width;
        EXPECT_EQ(bool(find(QStringLiteral("home-expanded-date-panel"))), !compact) << c.width;
        EXPECT_EQ(bool(find(QStringLiteral("home-study-mode-panel"))), c.windowClass == OrvuWindowClass::expanded)
            << c.width;
        QWidget* content = find(QStringLiteral("home-content"));
        const QRect card = courseCard()->geometry();
        QWidget* panel = find(QStringLiteral("home-quick-access-panel"));
        // Positions are taken relative to the content, so they don't shift when the content is
        // narrower than the viewport.
        EXPECT_EQ(panel->mapTo(content, QPoint(0, 0)).x(), c.padding) << c.width;
        EXPECT_EQ(content->width(), std::min(page->scrollArea()->viewport()->width(), HomePage::kMaxContentWidth))
            << c.width;
        EXPECT_EQ(panel->mapTo(content, QPoint(panel->width(), 0)).x(), content->width() - c.padding) << c.width;
        EXPECT_EQ(courseCard()->mapTo(content, QPoint(courseCard()->width(), 0)).x(), content->width() - c.padding)
            << c.width;
        if (compact) {
            EXPECT_EQ(courseCard()->mapTo(content, QPoint(0, 0)).x(), c.padding) << c.width;
            EXPECT_EQ(find(QStringLiteral("home-date-header"))->mapTo(content, QPoint(0, 0)).y(), c.top) << c.width;
            EXPECT_GE(card.height(), 116);
        } else {
            QWidget* panel = find(QStringLiteral("home-expanded-date-panel"));
            EXPECT_EQ(panel->width(), 184) << c.width;
            EXPECT_EQ(panel->height(), 276) << c.width;
            EXPECT_EQ(panel->mapTo(content, QPoint(0, 0)).y(), c.top) << c.width;
            // The two cards share the row's height with 12 between them.
            EXPECT_EQ(courseCard()->height(), deadlineCard()->height()) << c.width;
            // Each card is (276 - 12) / 2 = 132 high.
            EXPECT_EQ(courseCard()->height() * 2 + 12, 276) << c.width;
            // The card starts after the padding, the 184 wide date panel and a gap of 24: at 232
            // in a medium window and 240 in an expanded one.
            EXPECT_EQ(courseCard()->mapTo(content, QPoint(0, 0)).x(), c.padding + 184 + 24) << c.width;
        }
    }
}

TEST_F(HomePageTest, largerTextGrowsTheOverviewRowAndTheStudyPanel)
{
    // The history must hold a conversation before open(), or there would be no first activity row
    // to measure.
    study.history = { conversation(
        "1", QStringLiteral("doc-a"), QStringLiteral("讲义.pdf"), kNow - 10min, QStringLiteral("矩阵的秩")) };
    struct Case {
        double scale;
        int row;
        int panel; // the panel's scale stops at 2
        int activity;
    };
    // The row grows by 200 per whole step of scale above 1: 276 + 0.5 * 200 = 376 at 1.5. The
    // panel grows by 100 and an activity by 24 in the same way, both stopping at 2, so 2.5 gives
    // 264 and 80 again. A scale below 1 shrinks nothing.
    for (const Case& c : { Case { 1.0, 276, 164, 56 }, Case { 0.8, 276, 164, 56 }, Case { 1.5, 376, 214, 68 },
             Case { 2.0, 476, 264, 80 }, Case { 2.5, 576, 264, 80 } }) {
        HomePageOptions options;
        options.textScale = c.scale;
        open(1280, 1400, options);
        EXPECT_EQ(find(QStringLiteral("home-overview-row"))->height(), c.row) << c.scale;
        EXPECT_EQ(find(QStringLiteral("home-expanded-date-panel"))->height(), c.row) << c.scale;
        EXPECT_EQ(courseCard()->height() * 2 + 12, c.row) << c.scale;
        EXPECT_EQ(find(QStringLiteral("home-study-mode-panel"))->height(), c.panel) << c.scale;
        EXPECT_EQ(find(QStringLiteral("home-study-activity-0"))->height(), c.activity) << c.scale;
    }
}

TEST_F(HomePageTest, aThemeSwitchKeepsTheLayout)
{
    session.loggedIn = true;
    session.items = { task(1, "作业一", kNow + 5h, "高等数学") };
    // One width for each window class: compact, medium and expanded.
    for (const int width : { 390, 900, 1280 }) {
        open(width, 860);
        OrvuTheme::install(navigator.get(), std::make_shared<OrvuThemeData>(AppTheme::dark()));
        settle();
        // Looked up after the switch, because the theme change rebuilds the content and an earlier
        // pointer might no longer be valid.
        QWidget* content = find(QStringLiteral("home-content"));
        ASSERT_TRUE(content) << width;
        // The rebuilt content gets the whole height it asks for: nothing overlaps or is cut off.
        EXPECT_GE(content->height(), content->heightForWidth(content->width())) << width;
        QWidget* panel = find(QStringLiteral("home-quick-access-panel"));
        const int deadlineBottom = deadlineCard()->mapTo(content, QPoint(0, deadlineCard()->height())).y();
        EXPECT_GE(panel->mapTo(content, QPoint(0, 0)).y(), deadlineBottom + 24) << width;
        EXPECT_EQ(deadlineCard()->accentColor(), QColor::fromRgba(orvuTheme(page).warning)) << width;
    }
}

// A light/dark switch, or a page elsewhere taking a look of its own (the assistant, a web mirror),
// leaves the home tab where the user was: the same scroll position, the focus on the same tile, and
// every colour of the new look, the date header's and the course accent's included.
TEST_F(HomePageTest, aThemeChangeKeepsTheScrollPositionAndTheFocus)
{
    session.loggedIn = true;
    session.table = timetable({ course("MATH101", "高等数学（二）", 3, 10 * 60 + 20, 12 * 60 + 10, "E11-1001") });
    session.items = { task(1, "作业一", kNow + 5h, "高等数学") };
    open(390, 600);
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    // A QPointer turns null when its widget is destroyed, so the check after each change shows
    // whether the very same tile lived through it.
    QPointer<QWidget> tile = find(QStringLiteral("home-quick-action-朵朵校园墙"));
    ASSERT_TRUE(tile);
    tile->setFocus(Qt::TabFocusReason);
    page->scrollArea()->ensureWidgetVisible(tile);
    settle();
    const int scrolled = bar->value();
    // A page that hadn't scrolled would keep its position of 0 whatever happened, and the
    // comparison below would prove nothing.
    ASSERT_GT(scrolled, 0);

    QWidget elsewhere;
    // The changes run in this order on one page. The switch to dark comes last because the colour
    // checks after the loop expect the dark theme.
    const std::pair<const char*, std::function<void()>> changes[] = {
        { "a look installed on another page",
            [&] {
                OrvuTheme::install(&elsewhere, std::make_shared<OrvuThemeData>(AppTheme::monochrome(Brightness::dark)));
            } },
        { "the switch to dark",
            [&] { OrvuTheme::install(navigator.get(), std::make_shared<OrvuThemeData>(AppTheme::dark())); } },
    };
    for (const auto& [name, change] : changes) {
        change();
        settle();
        ASSERT_TRUE(tile) << name;
        EXPECT_TRUE(tile->hasFocus()) << name;
        EXPECT_EQ(bar->value(), scrolled) << name;
    }
    const OrvuThemeExtension& dark = orvuTheme(page);
    EXPECT_EQ(find<OrvuText>(QStringLiteral("home-date-header"))->color(), QColor::fromRgba(dark.textPrimary));
    EXPECT_EQ(courseCard()->accentColor(),
        CourseColorPalette::colorForCourse(session.table->courses.first(), *session.table, dark));
}

TEST_F(HomePageTest, theDatesAreLocalAndTheDatePanelShowsItsParts)
{
    open(1280, 900);
    const QDate local = kNow.toLocalDateTime().date();
    // Worked out from this computer's zone and not written as a literal, since the local day at
    // kNow may be the 13th or the 14th.
    EXPECT_EQ(find<OrvuText>(QStringLiteral("home-date-month"))->text(), local.toString(QStringLiteral("MM")));
    EXPECT_EQ(find<OrvuText>(QStringLiteral("home-date-weekday"))->text(), home_text::weekdayName(local.dayOfWeek()));
    EXPECT_EQ(find<OrvuText>(QStringLiteral("home-date-year"))->text(), QStringLiteral("2026"));
    EXPECT_EQ(find(QStringLiteral("home-date-rule"))->size(), QSize(32, 2));
    // The narrow layout has no date panel and puts the date into one header line.
    open(390);
    EXPECT_EQ(
        find<OrvuText>(QStringLiteral("home-date-header"))->text(), home_text::todayLabel(kNow.toLocalDateTime()));
}

TEST_F(HomePageTest, quickActionsInOrderWithTwoOrFourColumns)
{
    // 824 wide: medium padding 24 on each side and 8 inside the card leave 760 for the tiles.
    open(824, 900);
    auto* grid = find<HomeQuickActionGrid>(QStringLiteral("home-quick-action-grid"));
    ASSERT_TRUE(grid);
    QStringList labels;
    for (const HomeQuickActionTile* tile : grid->tiles()) {
        labels << tile->action().label;
        // Other tests find a tile by this name, so a changed label changes the name they have to
        // look for.
        EXPECT_EQ(tile->objectName(), QStringLiteral("home-quick-action-") + tile->action().label);
    }
    // No eCard on the desktop.
    EXPECT_EQ(labels,
        (QStringList { "政教信息", "统一门户", "iVelta", "校园导航", "官方地图", "MIS 教务", "公开目录", "校历",
            "请假申请", "朵朵校园墙" }));
    EXPECT_FALSE(find(QStringLiteral("home-quick-action-eCard")));
    EXPECT_EQ(grid->width(), 760);
    EXPECT_EQ(grid->columnCount(), 4);
    const auto& tiles = grid->tiles();
    EXPECT_EQ(tiles[3]->y(), tiles[0]->y());
    EXPECT_GT(tiles[4]->y(), tiles[0]->y());
    // Three gaps of 8 leave 736 for four tiles, 184 each.
    EXPECT_EQ(tiles[0]->width(), (760 - 3 * 8) / 4);
    // QRect::right() is the last column inside the rectangle, one less than x plus width, hence
    // the extra 1.
    EXPECT_EQ(tiles[1]->x() - tiles[0]->geometry().right() - 1, 8);
    // Highlighted: the first tile only.
    const OrvuThemeExtension& t = orvuTheme(page);
    EXPECT_EQ(tiles[0]->tileColor(), QColor::fromRgba(t.infoSoft));
    EXPECT_EQ(tiles[0]->iconColor(), QColor::fromRgba(t.info));
    EXPECT_EQ(tiles[1]->tileColor(), QColor::fromRgba(t.surfaceMuted));
    EXPECT_EQ(tiles[1]->iconBoxColor(), QColor::fromRgba(t.canvas));

    // One pixel less in the window gives 759 for the tiles, just under the limit for four columns.
    // The grid belongs to the new page, so it is looked up again.
    open(823, 900);
    grid = find<HomeQuickActionGrid>(QStringLiteral("home-quick-action-grid"));
    EXPECT_EQ(grid->width(), 759);
    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->tiles()[1]->y(), grid->tiles()[0]->y());
    EXPECT_GT(grid->tiles()[2]->y(), grid->tiles()[0]->y());
    EXPECT_EQ(HomeQuickActionGrid::columnsForWidth(759), 2);
    EXPECT_EQ(HomeQuickActionGrid::columnsForWidth(760), 4);
}

TEST_F(HomePageTest, scrollingToTheEndShowsTheLastRowOfTilesWhole)
{
    // The scroll bar that a long list gets narrows it, and the deadline's title then wraps onto a
    // second line: the list must still be tall enough for every tile.
    session.loggedIn = true;
    session.user = QStringLiteral("20230001");
    session.table = timetable({ course("MATH101", "高等数学（二）", 3, 10 * 60 + 20, 12 * 60 + 10, "E11-1001") });
    session.items = { task(1, "第三章习题：多元函数的极值与条件极值", kNow + 20h, "高等数学（二）") };
    // Two compact windows and an expanded one, with heights small enough to make the last row
    // worth checking.
    for (const QSize window : { QSize(390, 844), QSize(660, 600), QSize(1132, 800) }) {
        open(window.width(), window.height());
        auto* scroll = find<QScrollArea>(QStringLiteral("home-scroll"));
        auto* grid = find<HomeQuickActionGrid>(QStringLiteral("home-quick-action-grid"));
        ASSERT_TRUE(scroll && grid);
        // The maximum is read only after the page has settled, as it depends on the final layout.
        // If the list were too short, even the end of the range would cut off the last tile.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
        EXPECT_GE(grid->height(), grid->heightForWidth(grid->width())) << window.width();
        const QWidget* last = grid->tiles().constLast();
        // The tile's rectangle in viewport coordinates. It has to lie wholly inside what is
        // visible, and further down wholly inside its grid.
        const QRect shown(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << window.width() << " " << shown.y();
        EXPECT_TRUE(grid->rect().contains(last->geometry())) << window.width();
    }
}

TEST_F(HomePageTest, tilesOpenTheirPagesOrSayTheyAreNotAvailableYet)
{
    session.loggedIn = true;
    session.user = QStringLiteral("alice");
    session.table = timetable({});
    open(1280, 900);
    click(find(QStringLiteral("home-quick-action-iVelta")));
    EXPECT_EQ(iveltaOpened, 1);

    // Nothing built yet: a toast, and the stack stays as it is.
    click(find(QStringLiteral("home-quick-action-政教信息")));
    EXPECT_EQ(toastText(), QStringLiteral("政教信息页面暂未开放，敬请期待"));
    // The depth counts the pages pushed on top of the root, so 0 means that the home page is
    // showing.
    EXPECT_EQ(navigator->depth(), 0);

    QList<HomeDestinationRequest> requests;
    factory = [&](const HomeDestinationRequest& request) -> QWidget* {
        requests.append(request);
        if (request.destination == HomeDestination::campusWall) {
            return nullptr; // not built in this build
        }
        return new QLabel(request.title);
    };
    // Opened again because the page on screen was given its options while the factory was still
    // empty.
    open(1280, 900);
    struct Case {
        const char* label;
        HomeDestination destination;
        QString title;
        QString url;
    };
    // An empty title is compared as it stands, but an empty address means that the address isn't
    // checked in the loop. The leave application's is checked separately below.
    const Case cases[] = {
        { "政教信息", HomeDestination::campusDirectory, {}, {} },
        { "统一门户", HomeDestination::officialWeb, "统一门户", "https://portal.campus.test" },
        { "官方地图", HomeDestination::officialWeb, "官方校园地图",
            "https://www.campus.test/campus_life/Campus_Map.htm" },
        { "MIS 教务", HomeDestination::officialWeb, "MIS 教务系统", "https://mis.campus.test" },
        { "公开目录", HomeDestination::officialWeb, "学校公开目录",
            "https://www.campus.test/en/about_us/contact_us.htm" },
        { "校历", HomeDestination::academicCalendar, {}, {} },
        { "请假申请", HomeDestination::officialWeb, "请假申请", {} },
        { "校园导航", HomeDestination::campusNavigation, {}, {} },
    };
    for (const Case& c : cases) {
        // Cleared before the click, so that a size of 1 shows this click made exactly one request.
        requests.clear();
        click(find(QStringLiteral("home-quick-action-") + QString::fromUtf8(c.label)));
        ASSERT_EQ(requests.size(), 1) << c.label;
        EXPECT_EQ(requests[0].destination, c.destination) << c.label;
        EXPECT_EQ(requests[0].title, c.title) << c.label;
        if (!c.url.isEmpty()) {
            EXPECT_EQ(requests[0].url, QUrl(c.url)) << c.label;
        }
        EXPECT_EQ(navigator->depth(), 1) << c.label;
        // Returns to the home page; otherwise the next click would land under the pushed page and
        // the depth would grow.
        navigator->pop();
        settle();
    }
    // The list still holds the request of the last case, campus navigation. Moving that row in the
    // table changes which request is checked here.
    EXPECT_EQ(requests[0].owner, QStringLiteral("alice"));
    requests.clear();
    click(find(QStringLiteral("home-quick-action-请假申请")));
    EXPECT_EQ(requests[0].url, QUrl(AppConfig::orvuLeaveApplicationUrl()));
    navigator->pop();

    click(find(QStringLiteral("home-quick-action-朵朵校园墙")));
    EXPECT_EQ(toastText(), QStringLiteral("朵朵校园墙页面暂未开放，敬请期待"));
    EXPECT_EQ(navigator->depth(), 0);

    // Signed out, the campus navigation keeps its places under "local".
    session.signOut();
    settle();
    requests.clear();
    click(find(QStringLiteral("home-quick-action-校园导航")));
    EXPECT_EQ(requests[0].owner, QStringLiteral("local"));
}

TEST_F(HomePageTest, theDeadlineCardOpensTheItemsDetail)
{
    session.loggedIn = true;
    session.table = timetable({});
    session.items = { task(77, "作业七", kNow + 5h, "高等数学") };
    open(390);
    click(deadlineCard());
    // The card and the tiles share the same answer when no page can be built.
    EXPECT_EQ(toastText(), QStringLiteral("作业详情页面暂未开放，敬请期待"));

    std::optional<TimelineItem> shown;
    // Keeps the item that came with the request, so the test can tell that the right deadline was
    // handed over and not just that some page opened.
    factory = [&](const HomeDestinationRequest& request) -> QWidget* {
        if (request.destination != HomeDestination::timelineDetail) {
            return nullptr;
        }
        shown = request.item;
        return new QLabel(QStringLiteral("detail"));
    };
    open(390);
    // Uses the keyboard where the first half used the mouse; the card must answer to both.
    QTest::keyClick(deadlineCard(), Qt::Key_Space);
    settle();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->id, 77);
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(HomePageTest, theStudyPanelShowsRecentDocumentsAndActivity)
{
    open(1280, 900);
    EXPECT_EQ(study.initializations, 1);
    EXPECT_TRUE(find(QStringLiteral("home-study-documents-empty")));
    EXPECT_TRUE(find(QStringLiteral("home-study-activity-empty")));
    EXPECT_EQ(find<OrvuText>(QStringLiteral("home-study-mode-count"))->text(), QStringLiteral("0"));
    EXPECT_EQ(find(QStringLiteral("home-study-mode-panel"))->height(), 164);

    // Sent while the page is shown, so the panel has to refill itself from the changed signal.
    study.set({
        conversation("1", QStringLiteral("doc-a"), QStringLiteral("线性代数讲义.pdf"), kNow - 3h,
            QStringLiteral("特征值是什么")),
        conversation(
            "2", QStringLiteral("doc-a"), QStringLiteral("线性代数讲义.pdf"), kNow - 10min, QStringLiteral("矩阵的秩")),
        conversation(
            "3", QStringLiteral("doc-b"), QStringLiteral("物理实验.pptx"), kNow - 2 * 24h, QStringLiteral("误差分析")),
        conversation("4", std::nullopt, {}, kNow - 30s, QStringLiteral("今天学什么")),
        conversation("5", QStringLiteral("doc-c"), QStringLiteral("化学.pdf"), kNow - 40 * 24h, QStringLiteral("配平")),
        conversation(
            "6", QStringLiteral("doc-d"), QStringLiteral("历史.pdf"), kNow - 400 * 24h, QStringLiteral("年表")),
    });
    settle();
    // Conversations 1 and 2 share a document, 4 has none, and the remaining ones bring the
    // distinct documents to four. The count follows the three that are shown.
    EXPECT_EQ(find<OrvuText>(QStringLiteral("home-study-mode-count"))->text(), QStringLiteral("3"));
    QStringList titles;
    // Looks one place further than the three expected tiles, so a fourth would turn up in the list
    // and fail the comparison.
    for (int i = 0; i < 4; ++i) {
        if (QWidget* tile = find(QStringLiteral("home-study-document-%1").arg(i))) {
            titles << tile->accessibleName();
        }
    }
    // Newest first by the latest conversation on each document: 10 minutes, 2 days and 40 days
    // ago. The one from 400 days ago drops out.
    EXPECT_EQ(titles, (QStringList { "线性代数讲义.pdf", "物理实验.pptx", "化学.pdf" }));
    // Activity is ordered by conversation, not by document, so the one from 30 seconds ago leads
    // although it has no document. The next is from 10 minutes ago, and the list ends there.
    EXPECT_EQ(find(QStringLiteral("home-study-activity-0"))
                  ->findChild<OrvuText*>(QStringLiteral("home-study-activity-title"))
                  ->text(),
        QStringLiteral("今天学什么"));
    EXPECT_EQ(find(QStringLiteral("home-study-activity-1"))
                  ->findChild<OrvuText*>(QStringLiteral("home-study-activity-title"))
                  ->text(),
        QStringLiteral("矩阵的秩"));
    EXPECT_FALSE(find(QStringLiteral("home-study-activity-2")));

    click(find(QStringLiteral("home-study-document-1")));
    EXPECT_EQ(study.opened, QStringList { "doc-b" });
    // From the keyboard: Return, Enter and Space open a document, and the tile shows its focus.
    const std::tuple<Qt::Key, int, const char*> presses[]
        = { { Qt::Key_Return, 0, "doc-a" }, { Qt::Key_Enter, 2, "doc-c" }, { Qt::Key_Space, 1, "doc-b" } };
    for (const auto& [key, index, document] : presses) {
        QWidget* tile = find(QStringLiteral("home-study-document-%1").arg(index));
        ASSERT_TRUE(tile);
        const QImage before = tile->grab().toImage();
        tile->setFocus(Qt::TabFocusReason);
        EXPECT_NE(tile->grab().toImage(), before) << "no focus shown on tile " << index;
        QTest::keyClick(tile, key);
        settle();
        EXPECT_EQ(study.opened.constLast(), QLatin1String(document));
    }
    // One click and three key presses: a key that opened its document twice would show up here.
    EXPECT_EQ(study.opened.size(), 4);

    // The panel draws in the monochrome tokens.
    auto* panel = find<HomeStudyModePanel>(QStringLiteral("home-study-mode-panel"));
    EXPECT_EQ(panel->tokens(), AppTheme::monochromeTokens(Brightness::light));
}

TEST(HomeStudyHistory, relativeTimes)
{
    const Instant now = kNow;
    struct Case {
        std::chrono::microseconds ago;
        const char16_t* text;
    };
    // Only full units count: 15 days hold two whole weeks, 65 days two whole months and 800 days
    // two whole years. Under a minute there is no number at all.
    for (const Case& c :
        { Case { 10s, u"刚刚" }, Case { 5min, u"5 分钟前" }, Case { 2h, u"2 小时前" }, Case { 3 * 24h, u"3 天前" },
            Case { 15 * 24h, u"2 周前" }, Case { 65 * 24h, u"2 个月前" }, Case { 800 * 24h, u"2 年前" } }) {
        EXPECT_EQ(home_study::relativeTime(now - c.ago, now), QString::fromUtf16(c.text)) << c.ago.count();
    }
}

// Reached with Tab, a card or a tile shows it in both themes with an outline that stands out from
// what it covers as much as the guidelines ask of a focus indicator (3:1), not a faint tint.
TEST_F(HomePageTest, theKeyboardFocusIsPlainToSeeOnCardsAndTiles)
{
    session.loggedIn = true;
    session.user = QStringLiteral("20230001");
    // Gives the deadline card something to open, so that it can take the focus like the other two.
    session.items = { task(1, "实验报告", kNow + 20h, "大学物理") };
    for (const bool dark : { false, true }) {
        open(660, 800);
        if (dark) {
            OrvuTheme::install(navigator.get(), std::make_shared<OrvuThemeData>(AppTheme::dark()));
            settle();
        }
        for (const char* name : { "home-next-course-card", "home-recent-task-card", "home-quick-action-校历" }) {
            QWidget* control = find(QString::fromUtf8(name));
            ASSERT_TRUE(control) << name;
            // Takes the focus off the control first, so the plain picture is really without it on
            // each round.
            page->setFocus(Qt::OtherFocusReason);
            settle();
            const QImage plain = control->grab().toImage();
            control->setFocus(Qt::TabFocusReason);
            settle();
            const QImage focused = control->grab().toImage();
            // The pictures are compared pixel by pixel, which needs equal sizes; a control that
            // grew on focus would stop the test here.
            ASSERT_EQ(plain.size(), focused.size()) << name;
            // 1 is the lowest contrast ratio there is, that of two equal colours. If focusing
            // changes nothing, the value stays at 1 and fails the check.
            double strongest = 1;
            for (int y = 0; y < plain.height(); ++y) {
                for (int x = 0; x < plain.width(); ++x) {
                    // Compares each pixel with itself before and after focusing and keeps the
                    // greatest contrast. A faint tint over the whole control stays low, while a
                    // clear outline reaches 3 with its strongest pixels.
                    strongest
                        = std::max(strongest, test::contrastRatio(plain.pixelColor(x, y), focused.pixelColor(x, y)));
                }
            }
            EXPECT_GE(strongest, 3.0) << name << (dark ? " dark" : " light");
        }
    }
}

TEST_F(HomePageTest, screenshotsAtTheThreeWindowClasses)
{
    session.loggedIn = true;
    session.user = QStringLiteral("20230001");
    session.table = timetable({ course("MATH101", "高等数学（二）", 3, 10 * 60 + 20, 12 * 60 + 10, "E11-1001"),
        course("PHY101", "大学物理", 4, 8 * 60, 9 * 60 + 50, "N21-2002") });
    session.items = { task(1, "第三章习题：多元函数的极值与条件极值", kNow + 20h, "高等数学（二）"),
        task(2, "实验报告", kNow - 26h, "大学物理") };
    study.history = {
        conversation("1", QStringLiteral("doc-a"), QStringLiteral("线性代数讲义.pdf"), kNow - 10min,
            QStringLiteral("矩阵的秩怎么求")),
        conversation(
            "2", QStringLiteral("doc-b"), QStringLiteral("物理实验.pptx"), kNow - 2 * 24h, QStringLiteral("误差分析")),
    };
    struct Shot {
        const char* name;
        int width;
        int height;
    };
    for (const Shot& shot :
        { Shot { "home_compact", 390, 844 }, Shot { "home_medium", 900, 760 }, Shot { "home_expanded", 1280, 860 } }) {
        open(shot.width, shot.height);
        const QImage image = navigator->grab().toImage();
        // The grab is measured in device pixels, so this also expects a scale factor of 1: at 2
        // the compact picture would be 780 wide.
        EXPECT_EQ(image.width(), shot.width);
        image.save(test::screenshotPath(QStringLiteral("home"), QString::fromUtf8(shot.name)));
        // Creates the folder if it isn't there yet, because QImage::save() doesn't. The dark
        // picture further down relies on this having run.
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        image.save(QStringLiteral("/tmp/shots/%1.png").arg(QString::fromUtf8(shot.name)));
    }
    // The dark theme, switched while the page is shown.
    open(1280, 860);
    OrvuTheme::install(navigator.get(), std::make_shared<OrvuThemeData>(AppTheme::dark()));
    settle();
    // The panel keeps to the monochrome look but follows the brightness, so it must have changed
    // to the dark tokens before the picture is taken.
    EXPECT_EQ(find<HomeStudyModePanel>(QStringLiteral("home-study-mode-panel"))->tokens(),
        AppTheme::monochromeTokens(Brightness::dark));
    const QImage dark = navigator->grab().toImage();
    dark.save(test::screenshotPath(QStringLiteral("home"), QStringLiteral("home_expanded_dark")));
    dark.save(QStringLiteral("/tmp/shots/home_expanded_dark.png"));
}

} // namespace
} // namespace orvu
