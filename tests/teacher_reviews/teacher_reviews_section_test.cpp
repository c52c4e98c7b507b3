/*
 * Drives the teacher review section, with its feed, course filter and editor, as a user would, by
 * mouse and keyboard, while a fake review server answers its requests. A test first stocks that
 * server or queues one special answer, then opens the section, which starts loading at once, and
 * waits until it is idle. It then looks up widgets by object name and checks their texts, the row
 * count, the focus and the requests the server logged. The section and the helper that saves
 * reviews directly use separate clients over one shared store, so an enrolment made by one is
 * known to the other. The course matching and the rating counts are also tested directly through
 * static functions.
 */
#include "pages/teacher_reviews/teacher_reviews_section.h"

#include "fakes/fake_teacher_review_service.h"
#include "pages/teacher_reviews/teacher_review_widgets.h"
#include "support/async_test.h"
#include "support/fixed_system_appearance.h"
#include "support/in_memory_preferences.h"
#include "support/in_memory_secure_storage.h"
#include "support/live_theme_check.h"
#include "support/recording_delay.h"
#include "support/scoped_app_config.h"
#include "support/scoped_time_zone.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_notice.h"
#include "widgets/orvu_status_badge.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::FakeResponse;

const QString user = QStringLiteral("S2301");
// The address under which the fake server files this user's data: the username in lower case at
// the mail domain that the fixture configures. Suspensions and stored reviews are looked up by it,
// so it has to change together with the username and the domain.
const QString email = QStringLiteral("s2301@orvu.test");
const QString key = QStringLiteral("tchr_") + QString(40, QLatin1Char('a'));
// A second teacher's key, used to enrol a student without giving the teacher under test a review
// from that student.
const QString otherKey = QStringLiteral("tchr_") + QString(40, QLatin1Char('b'));
// The paths below are put together from the key, so it must stay defined above them: constants in
// one source file are initialised from top to bottom.
const QString reviewsPath = QStringLiteral("/v1/directory/public/teachers/") + key + QStringLiteral("/reviews");
const QString minePath = QStringLiteral("/v1/teacher-reviews/") + key + QStringLiteral("/mine");
const QString savePath = QStringLiteral("/v1/teacher-reviews/") + key;

// Builds one feed entry as the server sends it. Only the id, the overall rating and the course
// link vary; the other values are fixed. An unlinked review carries an empty evidence array rather
// than null, and a linked one carries exactly one course.
Json review(const std::string& id, int rating, bool linked = false)
{
    return { { "id", id }, { "overall_rating", rating }, { "teaching_engagement", 4 }, { "grading_generosity", 3 },
        { "attendance_frequency", 2 }, { "course_workload", 3 }, { "comment", "讲得清楚，作业适中。" },
        { "course_linked", linked },
        { "course_evidence",
            linked ? Json::array({ { { "course_code", "CS101" }, { "course_name", "程序设计" },
                { "semester_id", "2026-1" }, { "semester_name", "2026 秋季" } } })
                   : Json::array() },
        { "moderation_status", "visible" }, { "hidden_reason", "" }, { "version", 1 },
        { "updated_at", "2026-08-30T04:00:00Z" } };
}

// Derives the course name from the code, so code C0 gives the name 课程C0, which the evidence test
// compares literally. Fields not set here keep their defaults.
TimetableCourse course(const QString& code, const QString& teacher)
{
    TimetableCourse c;
    c.code = code;
    c.name = QStringLiteral("课程") + code;
    c.teacher = teacher;
    return c;
}

class TeacherReviewsSectionTest : public ::testing::Test {
protected:
    // The theme is installed before the first page is set, so the widgets find it when they are
    // built. The stored review key makes the section ask for the paths defined at the top, on
    // which the request counts rely.
    void SetUp() override
    {
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(AppTheme::light()));
        teacher.name = QStringLiteral("王芳");
        teacher.nameEn = QStringLiteral("Wang Fang");
        teacher.email = QStringLiteral("wangf@orvu.edu");
        teacher.storedReviewKey = key;
        scroll = new QScrollArea();
        scroll->setWidgetResizable(true);
        window.setRootPage(scroll);
        show(900, 900);
    }

    // Runs the event loop briefly after closing, so that pending events are handled while the
    // fixture's members still exist; they are destroyed only after this method returns.
    void TearDown() override
    {
        window.close();
        test::spin(20ms);
    }

    void show(int width, int height)
    {
        window.resize(width, height);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Keyboard tests read QApplication::focusWidget(), which is null while no window of the
        // application is active, so being exposed is not enough.
        QApplication::setActiveWindow(&window);
    }

    // Makes a new client on each call, but hands every one the same store and delay. A device
    // enrolled through one client is therefore enrolled for the next, which is how saveDirectly
    // prepares the state that the section later finds.
    std::unique_ptr<RemoteTeacherReviewService> service()
    {
        RemoteTeacherReviewService::Options options;
        options.store = store;
        options.delay = delay;
        options.packageInfo = [] { return AppPackageInfo { QStringLiteral("1.4.0"), QStringLiteral("27") }; };
        return std::make_unique<RemoteTeacherReviewService>(std::move(options));
    }

    // Anything the first load should see, such as stored reviews, queued answers, suspensions or
    // the window size, must be set up before this call, because it returns only after that load.
    // QScrollArea::setWidget takes ownership of the section and deletes the widget it held before.
    // The factory captures the fixture, so the section must not outlive it.
    TeacherReviewsSection& open(QString username = {}, std::optional<TimetableData> timetable = std::nullopt)
    {
        section = new TeacherReviewsSection(
            TeacherReviewsSectionInputs { teacher, std::move(username), std::move(timetable) },
            [this] { return std::unique_ptr<TeacherReviewService>(service()); });
        scroll->setWidget(section);
        settle();
        return *section;
    }

    // Waits for both the first load and a further page, then spins a little longer so that the
    // widgets can catch up with the new state. A section that has been deleted counts as not
    // settled, so the wait runs out and the test fails instead of reading a dead pointer.
    void settle()
    {
        EXPECT_TRUE(test::waitUntil([&] { return section && !section->isLoading() && !section->isLoadingMore(); }));
        test::spin(30ms);
    }

    // Saves a review through a client of its own, which enrols this device for the user.
    void saveDirectly(const QString& username, const QString& teacherKey, int rating = 4)
    {
        // Only the overall rating can be chosen. The other values are fixed, and later tests rely
        // on them: the editor must show this comment again when the review is edited.
        TeacherReviewDraft draft;
        draft.overallRating = rating;
        draft.teachingEngagement = 5;
        draft.gradingGenerosity = 3;
        draft.attendanceFrequency = 2;
        draft.courseWorkload = 3;
        draft.comment = QStringLiteral("我的看法");
        (void)test::await(service()->saveReview(username, teacherKey, draft));
    }

    // Returns the first descendant of the window with this object name and type, or null. Hidden
    // widgets are found too, so a null result means the widget does not exist, while a widget that
    // is merely hidden needs a separate isVisible() check.
    template <typename T = QWidget> T* find(const QString& name) const { return window.findChild<T*>(name); }

    // Checks first that the widget could really be clicked, since a click sent to a disabled
    // button would just do nothing. A failed ASSERT leaves this helper only; the calling test is
    // marked as failed but carries on with its next line.
    void click(const QString& name)
    {
        auto* widget = find(name);
        ASSERT_TRUE(widget) << name.toStdString();
        ASSERT_TRUE(widget->isVisible()) << name.toStdString();
        ASSERT_TRUE(widget->isEnabled()) << name.toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        test::spin(40ms);
    }

    // Gives an empty string when no toast is showing, so a test can poll it until a message
    // appears.
    QString toastText() const
    {
        auto* card = qobject_cast<OrvuToastCard*>(OrvuToast::current(&window));
        return card ? card->message() : QString();
    }

    QString textOf(const QString& name) const
    {
        auto* text = find<OrvuText>(name);
        return text ? text->text() : QString();
    }

    // Counts rows that are not hidden. Qt also calls a widget visible when it is merely scrolled
    // out of view, so a page of 50 reviews counts as 50 although the window is far too low to show
    // them together.
    int rows() const
    {
        int count = 0;
        for (auto* row : window.findChildren<TeacherReviewRow*>()) {
            count += row->isVisible() ? 1 : 0;
        }
        return count;
    }

    // Saves a picture for people to look at. The test fails only if the file cannot be written;
    // the picture is not compared with anything.
    void shot(QWidget* widget, const QString& name)
    {
        test::spin(80ms);
        EXPECT_TRUE(widget->grab().save(test::screenshotPath(QStringLiteral("teacher_reviews"), name)));
    }

    // Counts the logged requests for one path and method since the server started or its log was
    // last cleared. Requests made by saveDirectly are in the log as well, so tests either clear it
    // or allow for them.
    int requests(const QString& path, const QByteArray& method = "GET")
    {
        return makers.server().requestCount(path, method);
    }

    // The order of these members matters. The configuration reads the server's address and the
    // store is built from the storage and the preferences, so each comes after what it needs.
    // Destruction runs the other way round: the window, with the section inside it, goes before
    // the store and the server that the section's client uses.
    test::FakeTeacherReviewService makers;
    test::ScopedAppConfig config { [this](AppConfigValues& values) {
        values.syncServiceBaseUrl = makers.baseUrl();
        values.mailDomain = QStringLiteral("orvu.test");
    } };
    test::FixedSystemAppearance appearance { SystemColorScheme::light, false };
    std::shared_ptr<test::InMemorySecureStorage> storage = std::make_shared<test::InMemorySecureStorage>();
    std::shared_ptr<test::InMemoryPreferences> preferences = std::make_shared<test::InMemoryPreferences>();
    std::shared_ptr<SecureUsageSyncStore> store = std::make_shared<SecureUsageSyncStore>(storage, preferences);
    std::shared_ptr<test::RecordingDelay> delay = std::make_shared<test::RecordingDelay>();
    OfficialTeacherProfile teacher;
    OrvuNavigator window;
    QScrollArea* scroll = nullptr;
    // A QPointer becomes null by itself when the scroll area deletes the section, and settle()
    // checks for that.
    QPointer<TeacherReviewsSection> section;
};

TEST_F(TeacherReviewsSectionTest, signedOutItLoadsOnlyThePublicReviewsAndTheEditorAsksForASignIn)
{
    open();
    EXPECT_EQ(requests(reviewsPath), 1);
    EXPECT_EQ(makers.server().lastRequest()->rawQuery, QByteArray("course_linked_only=false&offset=0&limit=50"));
    // Counts requests to any path, so together with the check above it proves that nothing about
    // the user's own review was asked for while nobody is signed in.
    EXPECT_EQ(makers.server().requests().size(), 1);
    // No reviews: no header action, no summary, no picker; the empty state offers "评价".
    EXPECT_FALSE(find(QStringLiteral("teacher-review-edit-action")));
    EXPECT_FALSE(find(QStringLiteral("teacher-review-summary")));
    EXPECT_FALSE(find(QStringLiteral("teacher-review-course-filter")));
    EXPECT_EQ(textOf(QStringLiteral("teacher-review-empty-text")), QStringLiteral("暂无同学评价"));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("teacher-review-empty-action"))->text(), QStringLiteral("评价"));
    shot(&window, QStringLiteral("section-empty"));
    click(QStringLiteral("teacher-review-empty-action"));
    EXPECT_EQ(toastText(), QStringLiteral("登录后可评价"));
    EXPECT_FALSE(find(QStringLiteral("teacher-review-editor-modal")));
}

TEST_F(TeacherReviewsSectionTest, theCourseFilterWithoutMatchesKeepsThePickerAndOffersAllAgain)
{
    // Neither review is linked to a course, so the course filter leaves an empty list although the
    // teacher has reviews. That must look different from having no reviews at all: other text,
    // another button, and the picker still there as a way back.
    makers.reviews[key] = { review("r1", 5), review("r2", 4) };
    open();
    EXPECT_TRUE(find(QStringLiteral("teacher-review-edit-action")));
    EXPECT_EQ(rows(), 2);
    click(QStringLiteral("teacher-review-course-filter"));
    settle();
    EXPECT_EQ(makers.server().lastRequest()->rawQuery, QByteArray("course_linked_only=true&offset=0&limit=50"));
    EXPECT_TRUE(find(QStringLiteral("teacher-review-course-filter"))->isVisible());
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("teacher-review-course-filter"))->isChecked());
    EXPECT_EQ(textOf(QStringLiteral("teacher-review-empty-text")), QStringLiteral("暂无课表匹配评价"));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("teacher-review-empty-action"))->text(), QStringLiteral("查看全部"));
    click(QStringLiteral("teacher-review-empty-action"));
    settle();
    EXPECT_FALSE(section->courseLinkedOnly());
    EXPECT_EQ(rows(), 2);
    // The selected option does nothing.
    const int before = requests(reviewsPath);
    click(QStringLiteral("teacher-review-all-filter"));
    EXPECT_EQ(requests(reviewsPath), before);
}

TEST_F(TeacherReviewsSectionTest, aFilterChosenWithTheKeyboardKeepsTheFocusThroughTheReload)
{
    makers.reviews[key] = { review("r1", 5), review("r2", 4) };
    open();
    // The steps alternate between the two options because choosing the selected one does nothing
    // and would not cause a reload. Between them they cover Space, Return and the keypad's Enter,
    // and both directions of the switch.
    const struct {
        bool courseOnly;
        Qt::Key key;
    } steps[]
        = { { true, Qt::Key_Space }, { false, Qt::Key_Return }, { true, Qt::Key_Enter }, { false, Qt::Key_Space } };
    for (const auto& step : steps) {
        const bool courseOnly = step.courseOnly;
        const QString key
            = courseOnly ? QStringLiteral("teacher-review-course-filter") : QStringLiteral("teacher-review-all-filter");
        SCOPED_TRACE(key.toStdString() + " " + std::to_string(step.key));
        QWidget* option = find(key);
        ASSERT_TRUE(option);
        option->setFocus(Qt::TabFocusReason);
        QTest::keyClick(option, step.key);
        settle();
        // Looks the option up again by name instead of keeping the earlier pointer, since the
        // reload may have replaced the button. The focus is then compared by object name for the
        // same reason.
        ASSERT_TRUE(test::waitUntil([&] { return section->courseLinkedOnly() == courseOnly && find(key); }));
        settle();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus->objectName(), key);
        EXPECT_TRUE(focus->isVisible());
    }
}

TEST_F(TeacherReviewsSectionTest, theDistributionUsesTheSummaryOrAllLoadedReviewsOrNothing)
{
    auto entries = [](std::initializer_list<int> ratings) {
        QList<TeacherReviewEntry> items;
        for (int rating : ratings) {
            TeacherReviewEntry entry;
            entry.overallRating = rating;
            items.append(entry);
        }
        return items;
    };
    // Counts run from one star to five stars. The server's own counts win if there are any, even
    // with a single review loaded. If they are all zero, the loaded reviews are counted, but only
    // when they are complete: 5, 5, 2 with a total of 3 gives 0, 1, 0, 0, 2, while two loaded out
    // of 60 give an empty list, because a partial count would mislead.
    const struct {
        const char* what;
        std::array<qint64, 5> counts;
        qint64 count;
        QList<TeacherReviewEntry> items;
        QList<qint64> expected;
    } cases[] = {
        { "the summary's own counts", { 1, 0, 0, 0, 4 }, 5, entries({ 5 }), { 1, 0, 0, 0, 4 } },
        { "every review on screen", {}, 3, entries({ 5, 5, 2 }), { 0, 1, 0, 0, 2 } },
        { "ratings outside 1 to 5 left out", {}, 3, entries({ 0, 7, 3 }), { 0, 0, 1, 0, 0 } },
        { "not all loaded", {}, 60, entries({ 5, 4 }), {} },
    };
    for (const auto& c : cases) {
        TeacherReviewSummary summary;
        summary.overallRatingCounts = c.counts;
        summary.count = c.count;
        EXPECT_EQ(TeacherReviewsSection::effectiveRatingCounts(summary, c.items), c.expected) << c.what;
    }

    // On screen: bars relative to the largest count.
    Json page = { { "summary",
                      { { "count", 3 }, { "course_linked_count", 1 }, { "overall_average", 4.0 },
                          { "teaching_engagement_average", 4.0 }, { "grading_generosity_average", nullptr },
                          { "attendance_frequency_average", 2.0 }, { "overall_rating_counts", { 0, 0, 0, 0, 0 } } } },
        { "total", 3 }, { "offset", 0 }, { "limit", 50 },
        { "items", { review("a", 5, true), review("b", 5), review("c", 2) } } };
    // The summary's counts are all zero here, so the section has to count the three loaded reviews
    // itself: two with five stars and one with two.
    makers.server().enqueue("GET", reviewsPath, FakeResponse::json(page));
    open();
    auto* distribution = find<TeacherReviewDistribution>(QStringLiteral("teacher-review-rating-distribution"));
    ASSERT_TRUE(distribution);
    // The largest count is 2, so five stars fill the bar with 2/2, two stars reach 1/2 and a
    // rating nobody gave stays at 0.
    EXPECT_DOUBLE_EQ(distribution->bar(5)->fraction(), 1.0);
    EXPECT_DOUBLE_EQ(distribution->bar(2)->fraction(), 0.5);
    EXPECT_DOUBLE_EQ(distribution->bar(4)->fraction(), 0.0);
    EXPECT_EQ(distribution->accessibleName(), QStringLiteral("5 星 2 条，4 星 0 条，3 星 0 条，2 星 1 条，1 星 0 条"));
    EXPECT_EQ(find(QStringLiteral("teacher-review-score"))->accessibleName(),
        QStringLiteral("综合评分 4.0 分，共 3 条评价，其中 1 条课表匹配"));
    EXPECT_EQ(textOf(QStringLiteral("teacher-review-count")), QStringLiteral("评价 3"));
}

TEST_F(TeacherReviewsSectionTest, furtherPagesAddOnlyNewReviewsAndTheOwnReviewComesOnceAndFirst)
{
    const test::ScopedTimeZone zone("Asia/Shanghai");
    QList<Json> many;
    for (int i = 0; i < 119; ++i) {
        many.append(review("r" + std::to_string(i), 1 + i % 5, i % 3 == 0));
    }
    makers.reviews[key] = many;
    saveDirectly(user, key); // prepended to the feed: 120 in all
    // Drops the requests made by the direct save, so that the counts below cover the section's own
    // traffic only.
    makers.server().clearLog();
    open(user);
    ASSERT_TRUE(section->page());
    EXPECT_EQ(section->page()->total, 120);
    EXPECT_EQ(section->page()->items.size(), 50);
    EXPECT_EQ(requests(minePath), 1);
    // The own review is in the page too, and shown once, first.
    auto* mine = find<TeacherReviewRow>(QStringLiteral("teacher-review-mine"));
    ASSERT_TRUE(mine);
    // The own review arrives twice, once from its own request and once within the page. Its copy
    // under the feed id must not appear, so 50 loaded items still make 50 rows and not 51.
    EXPECT_FALSE(find(QStringLiteral("teacher-review-rev_own1")));
    EXPECT_EQ(window.findChildren<TeacherReviewRow*>().first(), mine);
    EXPECT_EQ(rows(), 50);
    EXPECT_FALSE(find(QStringLiteral("teacher-review-edit-action")));
    EXPECT_TRUE(find(QStringLiteral("teacher-review-mine-edit-action"))->isEnabled());
    EXPECT_EQ(mine->findChild<OrvuText*>(QStringLiteral("teacher-review-date"))->text(), QStringLiteral("2026-09-01"));
    shot(&window, QStringLiteral("section-feed"));

    // The next page repeats one shown review and one twice.
    Json next = { { "summary", { { "count", 120 } } }, { "total", 120 }, { "offset", 50 }, { "limit", 50 },
        { "items", { review("r3", 4), review("r200", 4), review("r200", 4), review("r201", 2) } } };
    makers.server().enqueue("GET", reviewsPath, FakeResponse::json(next));
    click(QStringLiteral("teacher-review-load-more"));
    settle();
    EXPECT_EQ(makers.server().lastRequest()->rawQuery, QByteArray("course_linked_only=false&offset=50&limit=50"));
    // The first page holds the own review and r0 to r48. Of the four entries that follow, r3 is
    // already there and the second r200 is a repeat, so only r200 and r201 are added: 50 + 2 = 52.
    EXPECT_EQ(section->page()->items.size(), 52);
    EXPECT_TRUE(find(QStringLiteral("teacher-review-r200")));
    EXPECT_EQ(window.findChildren<TeacherReviewRow*>(QStringLiteral("teacher-review-r200")).size(), 1);

    // A failed further page: its message in a toast, the list as it was.
    makers.server().enqueue("GET", reviewsPath, FakeResponse::json({ { "detail", "boom" } }, 400));
    click(QStringLiteral("teacher-review-load-more"));
    settle();
    EXPECT_EQ(toastText(), QStringLiteral("加载教师评价失败（HTTP 400）。"));
    EXPECT_EQ(section->page()->items.size(), 52);
}

TEST_F(TeacherReviewsSectionTest, aSuspensionShowsItsEndAndDisablesBothEditButtons)
{
    // The suspension's end is shown in local time. Fixing the zone at UTC+8 makes 00:05 UTC read
    // 08:05 wherever the test runs.
    const test::ScopedTimeZone zone("Asia/Shanghai");
    makers.reviews[key] = { review("r1", 5) };
    // The section asks for the user's own state only on an enrolled device. Without this save it
    // would not learn of the suspension at all.
    saveDirectly(user, key);
    makers.suspendedUntil[email] = QStringLiteral("2026-09-01T00:05:00Z");
    open(user);
    auto* notice = find<OrvuNotice>(QStringLiteral("teacher-review-suspended"));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind(), OrvuStatusKind::warning);
    EXPECT_EQ(notice->messageText()->text(), QStringLiteral("评价功能暂停至 2026-09-01 08:05"));
    EXPECT_FALSE(find(QStringLiteral("teacher-review-mine-edit-action"))->isEnabled());
    EXPECT_FALSE(section->canWrite());
    shot(&window, QStringLiteral("section-suspended"));

    // Another student of this device, enrolled but without a review of this teacher.
    const QString other = QStringLiteral("S2302");
    // The save goes to the other teacher, so this student is enrolled but has no review here. The
    // section then shows the general edit button instead of the one on the own review, and that
    // button must be disabled too.
    saveDirectly(other, otherKey);
    makers.suspendedUntil[QStringLiteral("s2302@orvu.test")] = QStringLiteral("2026-10-01T00:00:00Z");
    const int before = requests(reviewsPath);
    section->setInputs(TeacherReviewsSectionInputs { teacher, other, std::nullopt });
    settle();
    // Changing only the user must reload the feed, and exactly once.
    EXPECT_EQ(requests(reviewsPath), before + 1);
    auto* action = find<QPushButton>(QStringLiteral("teacher-review-edit-action"));
    ASSERT_TRUE(action);
    EXPECT_FALSE(action->isEnabled());
    EXPECT_EQ(find<OrvuNotice>(QStringLiteral("teacher-review-suspended"))->messageText()->text(),
        QStringLiteral("评价功能暂停至 2026-10-01 08:00"));

    // The same teacher and user again: nothing reloads.
    section->setInputs(TeacherReviewsSectionInputs { teacher, other, std::nullopt });
    test::spin(50ms);
    EXPECT_EQ(requests(reviewsPath), before + 1);
}

TEST_F(TeacherReviewsSectionTest, aFilterSwitchWhileAFurtherPageRunsLeavesNoStrayRows)
{
    QList<Json> many;
    for (int i = 0; i < 80; ++i) {
        // Just the first two of the 80 reviews are linked, so the filtered list must end with
        // exactly two rows. The 80 also exceed the page size of 50, which is why there is a
        // further page to ask for.
        many.append(review("r" + std::to_string(i), 4, i < 2));
    }
    makers.reviews[key] = many;
    open();
    Json stray = { { "summary", { { "count", 80 } } }, { "total", 80 }, { "offset", 50 }, { "limit", 50 },
        { "items", { review("stray", 4) } } };
    // The answer is held back for 400 ms, much longer than the short spin after a click, so the
    // filter changes while this request is still running. Its review belongs to the old filter and
    // must not be added to the new list.
    makers.server().enqueue("GET", reviewsPath, FakeResponse::json(stray).after(400ms));
    click(QStringLiteral("teacher-review-load-more"));
    EXPECT_TRUE(section->isLoadingMore());
    EXPECT_FALSE(find(QStringLiteral("teacher-review-load-more"))->isEnabled());
    click(QStringLiteral("teacher-review-course-filter"));
    settle();
    EXPECT_TRUE(test::waitUntil([&] { return !section->isLoadingMore(); }, 3000ms));
    test::spin(50ms);
    EXPECT_FALSE(find(QStringLiteral("teacher-review-stray")));
    EXPECT_EQ(section->page()->items.size(), 2);
    EXPECT_EQ(rows(), 2);
}

TEST_F(TeacherReviewsSectionTest, aFailedLoadShowsItsNoticeAndRetries)
{
    // A queued answer is used once and takes precedence over the stored reviews. The first load
    // therefore fails, and the retry gets the stored review.
    makers.server().enqueue("GET", reviewsPath, FakeResponse::json({ { "detail", "boom" } }, 400));
    makers.reviews[key] = { review("r1", 5) };
    open();
    auto* notice = find<OrvuNotice>(QStringLiteral("teacher-review-error"));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->messageText()->text(), QStringLiteral("教师评价加载失败"));
    EXPECT_TRUE(section->error().has_value());
    // A failed load hides the feed but not the way into the editor.
    EXPECT_TRUE(find(QStringLiteral("teacher-review-edit-action")));
    EXPECT_FALSE(find(QStringLiteral("teacher-review-feed")));
    click(QStringLiteral("teacher-review-retry"));
    settle();
    EXPECT_FALSE(section->error().has_value());
    EXPECT_EQ(rows(), 1);
}

// -------------------------------------------------------------------------------------------------
// The editor

TEST(TeacherReviewCourseEvidenceTest, coursesOfThisTeacherUpToEightSplitAtEverySeparator)
{
    OfficialTeacherProfile teacher;
    teacher.name = QStringLiteral("王芳");
    teacher.nameEn = QStringLiteral("Wang Fang");
    TimetableData timetable;
    timetable.selectedSemesterId = QStringLiteral("2026-1");
    timetable.selectedSemesterName = QStringLiteral("2026 秋季");
    // The teacher text is split into names and each is compared whole, with the Chinese or the
    // English name. So 王芳芳 does not match although it begins with 王芳, and a teacher named twice in
    // one course still gives one piece of evidence.
    const struct {
        QString teacherText;
        bool matches;
    } cases[] = {
        { QStringLiteral("李雷 / 王芳"), true },
        { QStringLiteral("李雷、王芳"), true },
        { QStringLiteral("李雷；王芳"), true },
        { QStringLiteral("李雷 & Wang Fang"), true },
        { QStringLiteral("李雷,王芳,王芳"), true },
        { QStringLiteral("王芳芳"), false },
        { QStringLiteral("李雷"), false },
        { QString(), false },
    };
    // Counts the matching rows, so that the table cannot lose a matching case without the check
    // after the loop noticing.
    int expected = 0;
    for (const auto& c : cases) {
        timetable.courses = { course(QStringLiteral("X1"), c.teacherText) };
        const auto evidence = TeacherReviewsSection::courseEvidence(teacher, timetable);
        EXPECT_EQ(evidence.size(), c.matches ? 1 : 0) << c.teacherText.toStdString();
        expected += c.matches ? 1 : 0;
    }
    EXPECT_EQ(expected, 5);
    EXPECT_TRUE(TeacherReviewsSection::courseEvidence(teacher, std::nullopt).isEmpty());

    timetable.courses.clear();
    for (int i = 0; i < 10; ++i) {
        timetable.courses.append(course(QStringLiteral("C") + QString::number(i), QStringLiteral("王芳")));
    }
    const auto evidence = TeacherReviewsSection::courseEvidence(teacher, timetable);
    // Ten courses match, C0 to C9, but at most eight are kept, in timetable order, so the last one
    // is C7.
    ASSERT_EQ(evidence.size(), 8);
    EXPECT_EQ(evidence.last().courseCode, QStringLiteral("C7"));
    EXPECT_EQ(evidence.first(),
        (TeacherReviewCourseEvidence {
            QStringLiteral("C0"), QStringLiteral("课程C0"), QStringLiteral("2026-1"), QStringLiteral("2026 秋季") }));
}

TEST_F(TeacherReviewsSectionTest, aNewReviewIsCheckedSavedAndTheSectionReloads)
{
    makers.reviews[key] = { review("r1", 5) };
    open(user);
    EXPECT_EQ(requests(minePath), 0); // never enrolled: nothing to ask
    click(QStringLiteral("teacher-review-edit-action"));
    ASSERT_TRUE(find(QStringLiteral("teacher-review-editor-modal")));
    auto* route = window.findChild<OrvuModalRoute*>();
    ASSERT_TRUE(route);
    EXPECT_EQ(route->presentation(), OrvuAdaptiveModalPresentation::dialog);
    EXPECT_EQ(route->wrapper()->accessibleName(), QStringLiteral("发表教师评价"));
    EXPECT_EQ(find<OrvuStatusBadge>(QStringLiteral("teacher-review-evidence-badge"))->labelText()->text(),
        QStringLiteral("未匹配课表"));
    EXPECT_EQ(textOf(QStringLiteral("teacher-review-overall-value")), QStringLiteral("—"));
    EXPECT_EQ(textOf(QStringLiteral("teacher-review-dimension-count")), QStringLiteral("0/4"));
    EXPECT_FALSE(find(QStringLiteral("teacher-review-incomplete"))->isVisible());

    // Incomplete: marked, nothing sent.
    click(QStringLiteral("teacher-review-save"));
    EXPECT_TRUE(find(QStringLiteral("teacher-review-incomplete"))->isVisible());
    EXPECT_EQ(requests(savePath, "PUT"), 0);
    // An unanswered question's title turns to the danger colour. QColor::fromRgba keeps the alpha
    // of the theme's value, which the plain QColor constructor would ignore.
    EXPECT_EQ(find<OrvuText>(QStringLiteral("teacher-review-course-workload-title"))->color(),
        QColor::fromRgba(orvuTheme(&window).danger));
    click(QStringLiteral("teacher-review-overall-4"));
    EXPECT_EQ(textOf(QStringLiteral("teacher-review-overall-value")), QStringLiteral("4/5"));
    click(QStringLiteral("teacher-review-teaching-engagement-5"));
    click(QStringLiteral("teacher-review-grading-generosity-3"));
    click(QStringLiteral("teacher-review-attendance-frequency-1"));
    // The overall rating is not one of the four dimensions. With it and three of them given, the
    // counter reads 3/4 and the warning stays until the last one is chosen.
    EXPECT_EQ(textOf(QStringLiteral("teacher-review-dimension-count")), QStringLiteral("3/4"));
    EXPECT_TRUE(find(QStringLiteral("teacher-review-incomplete"))->isVisible());
    click(QStringLiteral("teacher-review-course-workload-2"));
    // All five given: the markings go at once.
    EXPECT_FALSE(find(QStringLiteral("teacher-review-incomplete"))->isVisible());
    EXPECT_EQ(textOf(QStringLiteral("teacher-review-course-workload-value")), QStringLiteral("2/5"));
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("teacher-review-course-workload-2"))->isChecked());
    EXPECT_EQ(
        find(QStringLiteral("teacher-review-course-workload-2"))->accessibleName(), QStringLiteral("课程负担 2 分"));

    auto* comment = find<QPlainTextEdit>(QStringLiteral("teacher-review-comment"));
    comment->setFocus();
    // Commits the text the way an input method does, without key presses. The counter shows the
    // three blanks as typed, but the saved comment is empty, because blank text is trimmed away
    // before sending.
    QInputMethodEvent blank;
    blank.setCommitString(QStringLiteral("   "));
    QApplication::sendEvent(comment, &blank);
    EXPECT_EQ(textOf(QStringLiteral("teacher-review-comment-counter")), QStringLiteral("3/2000"));
    shot(&window, QStringLiteral("editor-dialog"));

    click(QStringLiteral("teacher-review-save"));
    ASSERT_TRUE(test::waitUntil([&] { return !find(QStringLiteral("teacher-review-editor-modal")); }));
    EXPECT_EQ(toastText(), QStringLiteral("评价已保存"));
    const QList<test::FakeRequest> puts = makers.server().requestsTo(savePath, "PUT");
    ASSERT_EQ(puts.size(), 1);
    const Json sent = puts.first().json();
    // Version 0 says that no review exists yet. An edit sends the version it loaded instead, so
    // that the server can notice a change made elsewhere.
    EXPECT_EQ(sent["expected_version"], 0);
    EXPECT_EQ(sent["comment"], "");
    EXPECT_EQ(sent["overall_rating"], 4);
    EXPECT_EQ(sent["course_workload"], 2);
    EXPECT_EQ(sent["course_evidence"], Json::array());
    settle();
    EXPECT_TRUE(find(QStringLiteral("teacher-review-mine")));
    EXPECT_EQ(requests(minePath), 1); // the reload after the save
    EXPECT_EQ(rows(), 2);
}

TEST_F(TeacherReviewsSectionTest, aReviewSavedFromTheKeyboardLeavesTheFocusOnItsEditButton)
{
    makers.reviews[key] = { review("r1", 5) };
    open(user);
    // Focuses the control as the Tab key would and then sends it the key, so the whole review is
    // written without the mouse. The focus this leaves behind is what the end of the test
    // examines.
    auto press = [&](const QString& name, Qt::Key key) {
        auto* control = find(name);
        ASSERT_TRUE(control) << name.toStdString();
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, key);
        test::spin(40ms);
    };
    press(QStringLiteral("teacher-review-edit-action"), Qt::Key_Return);
    ASSERT_TRUE(find(QStringLiteral("teacher-review-editor-modal"))) << "Enter on 评价 opens the editor";
    for (const char* choice :
        { "teacher-review-overall-4", "teacher-review-teaching-engagement-5", "teacher-review-grading-generosity-3",
            "teacher-review-attendance-frequency-1", "teacher-review-course-workload-2" }) {
        press(QLatin1String(choice), Qt::Key_Space);
    }
    press(QStringLiteral("teacher-review-save"), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !find(QStringLiteral("teacher-review-editor-modal")); }));
    // The focus may be read only after the reload, because that is when the button which opened
    // the editor disappears.
    settle();
    // "评价" made way for the own review's "编辑": the keyboard is there, not lost.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->objectName().toStdString(), "teacher-review-mine-edit-action");
    QTest::keyClick(focus, Qt::Key_Enter);
    test::spin(40ms);
    EXPECT_TRUE(find(QStringLiteral("teacher-review-editor-modal"))) << "and Enter on 编辑 opens it again";
}

TEST_F(TeacherReviewsSectionTest, editingAReviewWithoutWorkloadAsksForItAndAConflictKeepsTheEditorOpen)
{
    makers.reviews[key] = { review("r1", 5) };
    saveDirectly(user, key, 3);
    // The stored review as an older client left it: no workload.
    Json own = makers.ownReview(email, key);
    own["course_workload"] = nullptr;
    // Replaces the answer to the section's first request for the own review. The stored one has a
    // workload, since the direct save always sends it.
    makers.server().enqueue("GET", minePath,
        FakeResponse::json({ { "review", own }, { "suspended_until", nullptr }, { "can_review", true } }));
    TimetableData timetable;
    timetable.selectedSemesterId = QStringLiteral("2026-1");
    timetable.selectedSemesterName = QStringLiteral("2026 秋季");
    timetable.courses = { course(QStringLiteral("CS101"), QStringLiteral("李雷 / 王芳")) };
    // The width decides how the editor appears: a dialog at 900, as in the test for a new review,
    // and a bottom sheet at 600. It has to be set before the editor opens.
    show(600, 900);
    open(user, timetable);
    ASSERT_TRUE(section->mine() && section->mine()->review);
    EXPECT_FALSE(section->mine()->review->courseWorkload.has_value());
    click(QStringLiteral("teacher-review-mine-edit-action"));
    auto* route = window.findChild<OrvuModalRoute*>();
    ASSERT_TRUE(route);
    EXPECT_EQ(route->presentation(), OrvuAdaptiveModalPresentation::bottomSheet);
    EXPECT_EQ(route->wrapper()->accessibleName(), QStringLiteral("编辑教师评价"));
    EXPECT_EQ(find<OrvuStatusBadge>(QStringLiteral("teacher-review-evidence-badge"))->labelText()->text(),
        QStringLiteral("课表匹配"));
    EXPECT_EQ(textOf(QStringLiteral("teacher-review-overall-value")), QStringLiteral("3/5"));
    // Three of the four dimensions come from the saved review and the workload is missing, so the
    // editor starts at 3/4 and refuses to save until it is given.
    EXPECT_EQ(textOf(QStringLiteral("teacher-review-dimension-count")), QStringLiteral("3/4"));
    EXPECT_EQ(
        find<QPlainTextEdit>(QStringLiteral("teacher-review-comment"))->toPlainText(), QStringLiteral("我的看法"));
    shot(&window, QStringLiteral("editor-sheet"));
    click(QStringLiteral("teacher-review-save"));
    EXPECT_TRUE(find(QStringLiteral("teacher-review-incomplete"))->isVisible());
    EXPECT_EQ(requests(savePath, "PUT"), 1); // only the direct save before
    click(QStringLiteral("teacher-review-course-workload-4"));

    makers.server().enqueue("PUT", savePath, FakeResponse::json({ { "detail", "version_conflict" } }, 409));
    click(QStringLiteral("teacher-review-save"));
    ASSERT_TRUE(test::waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("评价已在其他设备修改，请刷新后重试。"));
    EXPECT_TRUE(find(QStringLiteral("teacher-review-editor-modal")));
    EXPECT_TRUE(find(QStringLiteral("teacher-review-save"))->isEnabled());
    const Json sent = makers.server().requestsTo(savePath, "PUT").last().json();
    // The loaded review has version 1, and the save names it as the one being replaced. The
    // refused save must leave the editor open and its button usable, so that the user's input is
    // not lost.
    EXPECT_EQ(sent["expected_version"], 1);
    EXPECT_EQ(sent["course_evidence"].size(), 1U);
    EXPECT_EQ(sent["course_evidence"][0]["course_code"], "CS101");
}

// The feed and the editor, built in the light theme and switched live to dark and back: every text
// stays readable and every rule, across and upright, takes the new border colour.
TEST_F(TeacherReviewsSectionTest, theFeedAndTheEditorTakeTheNewColoursBothWays)
{
    makers.reviews[key] = { review("r1", 5, true), review("r2", 3), review("r3", 4) };
    // A window that follows the application's theme, as the main window does.
    OrvuNavigator host;
    auto* area = new QScrollArea();
    area->setWidgetResizable(true);
    host.setRootPage(area);
    host.resize(900, 900);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    auto* feed = new TeacherReviewsSection(TeacherReviewsSectionInputs { teacher, user, std::nullopt },
        [this] { return std::unique_ptr<TeacherReviewService>(service()); });
    area->setWidget(feed);
    // settle() watches only the fixture's own section, so this one has to be waited for here.
    ASSERT_TRUE(test::waitUntil([&] { return !feed->isLoading(); }));
    // The steps build on each other in one window: the editor opens on top of the feed that the
    // first step has already checked.
    const struct {
        const char* name;
        std::function<void()> open;
    } steps[] = {
        { "feed", [] {} },
        { "editor",
            [&] {
                auto* edit = host.findChild<QWidget*>(QStringLiteral("teacher-review-edit-action"));
                ASSERT_TRUE(edit);
                QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
                test::spin(300ms);
                ASSERT_TRUE(host.findChild<QWidget*>(QStringLiteral("teacher-review-editor-modal")));
            } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        test::switchThemeLive(false);
        step.open();
        // Checks the colours straight after building, before any switch. Whatever is reported
        // later must then come from the switch and not from the way the widgets were built.
        const QStringList built = test::staleThemeColours(&host);
        ASSERT_TRUE(built.isEmpty()) << built.join(QStringLiteral("; ")).toStdString();
        // Goes to dark and back to light, because a colour fixed when the widget was built would
        // look right again in light and show up only in dark, while one that was changed only once
        // would show up on the way back.
        for (const bool dark : { true, false }) {
            test::switchThemeLive(dark);
            QImage image;
            const QStringList faults = test::staleThemeColours(&host, &image);
            const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
            // Saved before the check below, so the picture exists for a failing run too.
            image.save(test::screenshotPath(QStringLiteral("teacher_reviews"),
                QStringLiteral("live-%1-%2").arg(QString::fromLatin1(step.name), mode)));
            EXPECT_TRUE(faults.isEmpty())
                << mode.toStdString() << ": " << faults.join(QStringLiteral("; ")).toStdString();
        }
    }
}

} // namespace
} // namespace orvu
