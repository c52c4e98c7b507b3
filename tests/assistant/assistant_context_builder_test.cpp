/*
 * Checks how AssistantContextBuilder turns session data into the compact context payloads handed
 * to the assistant. The tests fill the fixture's fake session and pages with timetable, site
 * courses, timeline items and loader callbacks, then call the builder and compare what comes out.
 * Expected dates hang on the fixed moment from test::contextNow(), which falls on Wednesday 18
 * November 2026, so moving that moment shifts schedule, deadline and catalog expectations
 * together. Plain sections go through the synchronous build(), while catalog, activity, quiz and
 * calendar are tasks that the tests await. Much of the input is deliberately untidy, because
 * trimming, clamping and size bounds are part of what is checked.
 */
#include "assistant_context_test_support.h"

#include "fakes/fake_registry_site.h"
#include "support/error_message.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using S = AssistantContextSource;
using test::await;
using test::meeting;

// Instant counts microseconds, hence the factor of 1000 on Qt's milliseconds. Local times in this
// file are eight hours ahead: utc(2026, 11, 18, 2) is the 10:00 meeting of that Wednesday.
Instant utc(int y, int m, int d, int h, int min = 0)
{
    return Instant::fromMicroseconds(QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC).toMSecsSinceEpoch() * 1000);
}

// Shared timetable with one full course, one without code or name, and one with only a code. The
// stray spaces in the semester name and the programme are intended: the tests expect them
// collapsed or trimmed in the payload.
TimetableData timetable()
{
    TimetableData data;
    // Not the built-in calendar's semester: every week teaches its own weekdays.
    data.selectedSemesterId = QStringLiteral("2025-26-S2");
    data.selectedSemesterName = QStringLiteral("Semester 2,   2025-26");
    data.profile.programme = QStringLiteral(" CS ");
    data.profile.year = QStringLiteral("Year 2");
    TimetableCourse programming;
    programming.code = QStringLiteral("COMP1001");
    programming.name = QStringLiteral("Programming");
    // Mixes a full-width semicolon, a slash and a trailing newline as separators. Three names must
    // come out, with no empty fourth one for the newline.
    programming.teacher = QStringLiteral("王老师；Li Ming / 张三\n");
    // Arguments are weekday (1 is Monday), start and end in minutes after local midnight, and
    // room. The two Wednesday meetings lie on either side of the test moment: 8:00 to 9:00 is
    // over, 10:00 to 11:50 is running.
    programming.meetings = { meeting(3, 8 * 60, 9 * 60, QStringLiteral("E1")),
        meeting(3, 10 * 60, 11 * 60 + 50, QStringLiteral("N21")), meeting(5, 14 * 60, 15 * 60, QStringLiteral("S2")) };
    TimetableCourse nameless;
    TimetableCourse codeOnly;
    codeOnly.code = QStringLiteral("MATH2002");
    // The nameless course has to vanish from course lists, and the one with only a code appears
    // under that code, so three entries here give two in the payload.
    data.courses = { programming, nameless, codeOnly };
    return data;
}

// Builds an assignment of course 11. Pass std::nullopt for an item without a due time.
TimelineItem deadline(qint64 id, std::optional<Instant> time)
{
    TimelineItem item;
    item.id = id;
    // The double space is there to be collapsed: item 2 is expected as "Lab 2".
    item.name = QStringLiteral("Lab  ") + QString::number(id);
    item.courseName = QStringLiteral("Programming");
    item.activityType = QStringLiteral("assign");
    item.courseId = 11;
    // Zero stands for an unknown instance; the payload must show an empty string and not "0".
    item.instanceId = 0;
    // The id is appended to the digit 7, so item 2 has course module 72 and item 7 has 77. That
    // keeps module ids distinct from item ids in the expectations.
    item.url = QStringLiteral("https://lms.test/mod/assign/view.php?id=7") + QString::number(id);
    item.time = time;
    return item;
}

class ContextBuilderTest : public ::testing::Test, public test::ContextBuilderFixture {
protected:
    AssistantContextPayload build(QList<S> sources) { return builder->build(sources); }
};

// Covers the static text helpers, which need no session data.
TEST_F(ContextBuilderTest, TextsAreCutWithoutSplittingACharacter)
{
    // Runs of white space, including the ideographic space U+3000, become one space and the ends
    // are trimmed. The limit of 10 applies to the cleaned text, not to the longer raw input.
    EXPECT_EQ(AssistantContextBuilder::limit(QStringLiteral("  a \n\t b\u3000c  "), 10), QStringLiteral("a b c"));
    EXPECT_EQ(AssistantContextBuilder::limit(QStringLiteral("abcdef"), 3), QStringLiteral("abc"));
    // "a😀": a cut after two units would leave half the face.
    EXPECT_EQ(AssistantContextBuilder::limit(QStringLiteral("a\U0001F600b"), 2), QStringLiteral("a"));
    EXPECT_EQ(AssistantContextBuilder::teacherNames(QStringLiteral("A;;B/C；D、E\nF\r\nG;H;I;J")),
        (QStringList { "A", "B", "C", "D", "E", "F", "G", "H" }));
    // Blanks around the address and around the number are tolerated. A missing id, or one that is
    // not a number, gives an empty string.
    EXPECT_EQ(AssistantContextBuilder::courseModuleId(QStringLiteral(" https://lms.test/mod/quiz/view.php?id= 42 ")),
        QStringLiteral("42"));
    EXPECT_EQ(
        AssistantContextBuilder::courseModuleId(QStringLiteral("https://lms.test/course/view.php?x=1")), QString());
    EXPECT_EQ(AssistantContextBuilder::courseModuleId(QStringLiteral("https://lms.test/view.php?id=abc")), QString());
}

// Follows weekly meetings and TA classes to their next concrete dates over the coming seven days,
// in time order.
TEST_F(ContextBuilderTest, MeetingsAndTaClassesOfTheComingWeek)
{
    session->table = timetable();
    // The timetable has no site ids, so this course is what lets the "Programming" entries carry
    // courseId 11. The displayed name still comes from the timetable.
    session->siteCourses
        = { CourseSummary { 11, QStringLiteral("COMP1001 Programming"), QStringLiteral("COMP1001"), {}, {}, {}, {} } };
    // No title is set, so the entry is listed under the bare label "TA课"; the titled one below
    // gets its title after a prefix. Minutes 600 to 650 are 10:00 to 10:50 local time, or 02:00
    // UTC.
    TaCourseEntry weekly;
    weekly.id = QStringLiteral("ta-weekly");
    weekly.weekday = 4;
    weekly.startMinutes = 600;
    weekly.endMinutes = 650;
    weekly.location = QStringLiteral("Lab 3");
    addTaEntry(weekly);
    TaCourseEntry nextWeek = weekly;
    nextWeek.id = QStringLiteral("ta-next");
    nextWeek.title = QStringLiteral("答疑");
    nextWeek.weekday = 2;
    nextWeek.repeatType = TaCourseRepeatType::singleWeek;
    // A single-week class is dated from its week's Monday: weekday 2 in the week of 23 November is
    // Tuesday the 24th.
    nextWeek.weekStart = QDateTime(QDate(2026, 11, 23), QTime(0, 0));
    addTaEntry(nextWeek);
    TaCourseEntry thisWeek = nextWeek;
    thisWeek.id = QStringLiteral("ta-this");
    // The same Tuesday class one week earlier falls on 17 November, the day before the test
    // moment, so it must not be listed or rolled forward.
    thisWeek.weekStart = QDateTime(QDate(2026, 11, 16), QTime(0, 0));
    addTaEntry(thisWeek);

    const AssistantContextPayload payload = build({ S::schedule, S::termCourses });
    QStringList listed;
    for (const AssistantScheduleContext& item : payload.schedule) {
        // Name and start are joined in one string so that a single comparison checks selection,
        // order and the conversion to UTC.
        listed << item.courseName + u'@' + item.startsAt.toIso8601();
    }
    // The class running now keeps today's start; the one that ended an hour ago is next week's;
    // the single-week TA class of this week has passed, next week's is listed.
    EXPECT_EQ(listed,
        (QStringList { "Programming@2026-11-18T02:00:00.000Z", "TA课@2026-11-19T02:00:00.000Z",
            "Programming@2026-11-20T06:00:00.000Z", "TA：答疑@2026-11-24T02:00:00.000Z",
            "Programming@2026-11-25T00:00:00.000Z" }));
    EXPECT_EQ(payload.schedule[0].courseId, QStringLiteral("11"));
    EXPECT_EQ(payload.schedule[0].endsAt, utc(2026, 11, 18, 3, 50));
    // TA entries have no site course; the "ta:" prefix keeps their ids apart from numeric course
    // ids.
    EXPECT_EQ(payload.schedule[1].courseId, QStringLiteral("ta:ta-weekly"));
    EXPECT_EQ(payload.schedule[1].room, QStringLiteral("Lab 3"));

    ASSERT_EQ(payload.termCourses.size(), 2);
    // A meeting in progress still counts as the next one. Its room must come from the same
    // meeting, N21 and not E1 from earlier that day.
    EXPECT_EQ(payload.termCourses[0].nextStartsAt, utc(2026, 11, 18, 2));
    EXPECT_EQ(payload.termCourses[0].nextRoom, QStringLiteral("N21"));
    EXPECT_EQ(payload.termCourses[1].name, QStringLiteral("MATH2002"));
    EXPECT_FALSE(payload.termCourses[1].nextStartsAt);
    EXPECT_EQ(payload.term->label, QStringLiteral("Semester 2, 2025-26"));
    // Deadlines were not among the requested sources, so their section stays empty.
    EXPECT_TRUE(payload.deadlines.isEmpty());
}

// An item overdue by 59 minutes is kept and one overdue by 61 is dropped, as is the one without a
// time. The input is out of order to show that the result is sorted by due time.
TEST_F(ContextBuilderTest, DeadlinesFromAnHourAgo)
{
    const Instant now = test::contextNow();
    session->items
        = { deadline(3, now + 24h), deadline(1, now - 61min), deadline(2, now - 59min), deadline(4, std::nullopt) };
    const QList<AssistantDeadlineContext> items = build({ S::deadlines }).deadlines;
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].itemId, QStringLiteral("2"));
    EXPECT_EQ(items[0].title, QStringLiteral("Lab 2"));
    EXPECT_EQ(items[0].activityType, QStringLiteral("assign"));
    EXPECT_EQ(items[0].courseModuleId, QStringLiteral("72"));
    EXPECT_EQ(items[0].courseId, QStringLiteral("11"));
    EXPECT_EQ(items[0].instanceId, QString());
    EXPECT_EQ(items[1].itemId, QStringLiteral("3"));
}

// Site courses, once there are some, replace the timetable as the source of the list, but teachers
// are still filled in from the timetable.
TEST_F(ContextBuilderTest, CoursesFromTheSiteOrTheTimetable)
{
    session->table = timetable();
    // Without learning-site courses, names and teachers come from the timetable.
    QList<AssistantCourseListItem> courses = build({ S::courses }).courses;
    ASSERT_EQ(courses.size(), 2);
    const auto& first = std::get<AssistantCourseContext>(courses[0]);
    EXPECT_EQ(first.courseId, QString());
    EXPECT_EQ(first.name, QStringLiteral("Programming"));
    EXPECT_EQ(first.teachers, (QStringList { "王老师", "Li Ming", "张三" }));
    EXPECT_EQ(std::get<AssistantCourseContext>(courses[1]).name, QStringLiteral("MATH2002"));

    // The short name P1 does not match the timetable code and the full name has a year added, so
    // teachers are found only if the name match tolerates such a suffix. History has no timetable
    // counterpart and gets no teachers.
    session->siteCourses
        = { CourseSummary { 11, QStringLiteral("Programming (2026)"), QStringLiteral("P1"), {}, {}, {}, {} },
              CourseSummary { 12, QStringLiteral("History"), QStringLiteral("H"), {}, {}, {}, {} } };
    courses = build({ S::courses }).courses;
    ASSERT_EQ(courses.size(), 2);
    EXPECT_EQ(std::get<AssistantCourseContext>(courses[0]).courseId, QStringLiteral("11"));
    EXPECT_EQ(std::get<AssistantCourseContext>(courses[0]).teachers.size(), 3);
    EXPECT_TRUE(std::get<AssistantCourseContext>(courses[1]).teachers.isEmpty());
}

// Compares the sources offered without a user and with one. Planning sources are the available
// ones followed by those that are fetched on demand, in a fixed order that the lists compare
// exactly.
TEST_F(ContextBuilderTest, SectionsWithoutDataAndWhatIsAvailable)
{
    session->user.clear();
    AssistantContextPayload payload = build({ S::examTimetable, S::academicProfile, S::taCourses });
    // The exam section is present even without data and says so through its availability, whereas
    // the academic profile is left out altogether.
    EXPECT_EQ(payload.examTimetable->availability, QStringLiteral("unavailable"));
    EXPECT_EQ(payload.examTimetable->semesterName, QString());
    EXPECT_FALSE(payload.academicProfile);
    EXPECT_EQ(payload.taCourseCollectionRevision, 0);
    EXPECT_EQ(builder->availableSources(), (QList<S> { S::academicCalendar, S::taCourses }));
    EXPECT_EQ(builder->planningSources(), (QList<S> { S::academicCalendar, S::taCourses, S::currentLocation }));

    session->user = QStringLiteral("s2301");
    session->table = timetable();
    // An empty portal profile: programme and year are then taken from the timetable, and the field
    // between them stays empty.
    session->portal = PortalAccountProfile {};
    // This item has no due time. It is enough to offer iveltaActivity, but deadlines is not in the
    // expected list.
    session->items = { deadline(1, std::nullopt) };
    pages->canLoad = true;
    pages->pages.currentPage = AssistantCurrentPageContext { QStringLiteral("home"), QStringLiteral("首页"), {}, {} };
    payload = build({ S::academicProfile, S::currentPage });
    EXPECT_EQ(payload.academicProfile, (AssistantAcademicProfileContext { "CS", "", "Year 2" }));
    EXPECT_EQ(payload.currentPage->title, QStringLiteral("首页"));
    EXPECT_EQ(builder->availableSources(),
        (QList<S> { S::academicProfile, S::courses, S::termCourses, S::iveltaActivity, S::schedule, S::academicCalendar,
            S::examTimetable, S::mailSummaries, S::taCourses, S::currentPage }));
    EXPECT_EQ(builder->planningSources(),
        (QList<S> { S::academicProfile, S::courses, S::termCourses, S::iveltaActivity, S::schedule, S::academicCalendar,
            S::examTimetable, S::mailSummaries, S::taCourses, S::currentPage, S::iveltaCourseCatalog,
            S::iveltaQuizAttempt, S::currentLocation }));
}

// Shortens the catalog cases: both dates are optional, and names are UTF-8 literals.
CourseSummary siteCourse(
    qint64 id, const char* name, std::optional<Instant> start, std::optional<Instant> end, const char* shortName = "")
{
    return CourseSummary { id, QString::fromUtf8(name), QString::fromUtf8(shortName), {}, {}, start, end };
}

// Picks courses from the wording of a question, by year, short name, initials or relative term.
// Dated and undated courses are mixed because each rule treats them differently.
TEST_F(ContextBuilderTest, CatalogSelections)
{
    session->siteCourses = { siteCourse(1, "Algebra 2024-2025", {}, {}),
        siteCourse(2, "Physics", utc(2025, 9, 1, 0), utc(2026, 1, 10, 0)),
        siteCourse(3, "Chemistry", utc(2025, 2, 1, 0), utc(2025, 6, 1, 0)),
        siteCourse(4, "Biology", utc(2023, 9, 1, 0), utc(2024, 1, 10, 0)), siteCourse(5, "Other", {}, {}),
        siteCourse(6, "Data Structures", utc(2026, 9, 1, 0), utc(2026, 12, 20, 0), "CS201"),
        siteCourse(0, "No id", {}, {}) };
    // Reduces a selection to its ids, keeping the order, which is part of each expectation.
    const auto ids = [&](const char* question) {
        QList<qint64> out;
        for (const CourseSummary& course : builder->selectIveltaCourses(QString::fromUtf8(question))) {
            out << course.id;
        }
        return out;
    };
    // Asks for the courses of 2025. Chemistry and Physics overlap that year by their dates and
    // come in order of start; Algebra has no dates and qualifies through "2024-2025" in its name,
    // after the dated ones.
    EXPECT_EQ(ids("2025年的课程和老师"), (QList<qint64> { 3, 2, 1 }));
    // The short name matches regardless of case, and "DS" in the next question matches the
    // initials of Data Structures.
    EXPECT_EQ(ids("cs201 的课件"), (QList<qint64> { 6 }));
    EXPECT_EQ(ids("DS 的资料"), (QList<qint64> { 6 }));
    // Asks for last semester. Physics ended in January 2026, while Data Structures is still
    // running in November. The undated Algebra and Other are kept, since nothing places them in
    // another term.
    EXPECT_EQ(ids("上学期的课件"), (QList<qint64> { 2, 1, 5 }));
    // Asks for last year, which from 2026 means 2025, so the result equals that of the explicit
    // year.
    EXPECT_EQ(ids("去年的课"), (QList<qint64> { 3, 2, 1 }));
    // No course fits 2099, so the selection falls back to the whole list in site order. Course 0
    // is missing because it has no usable id.
    EXPECT_EQ(ids("2099 年"), (QList<qint64> { 1, 2, 3, 4, 5, 6 }));
}

// Exercises the limits on a detailed catalog: how many courses are loaded, how a single failure is
// counted, and how the result is cut to its byte bound.
TEST_F(ContextBuilderTest, CatalogWithDetails)
{
    for (qint64 id = 1; id <= 14; ++id) {
        session->siteCourses.append(siteCourse(id, "Course", {}, {}));
    }
    // Long file names in every module: the catalog grows past its byte bound.
    session->contents = [](qint64 id) {
        // A transport failure costs only this course: it is counted as failed and the others go on
        // loading.
        if (id == 2) {
            throw TransportError(TransportError::Kind::timeout, QStringLiteral("timed out"));
        }
        CourseContentSection section;
        section.id = id * 100;
        section.name = QStringLiteral("Week 1");
        for (int m = 0; m < 10; ++m) {
            CourseModule module;
            module.id = id * 1000 + m;
            module.name = QStringLiteral("Slides");
            module.modName = QStringLiteral("resource");
            for (int f = 0; f < 2; ++f) {
                CourseModuleContent file;
                // Longer than the 255 characters kept. Even cut, 20 such names take at least 255 *
                // 3 * 20 = 15300 bytes per course, so the eleven loaded courses cannot all fit
                // into 98304 bytes.
                file.fileName = QString(300, u'课');
                // A negative size is expected as 0 in the result.
                file.fileSize = -5;
                file.timeModified = 1790000000;
                module.contents.append(file);
            }
            section.modules.append(module);
        }
        return QList<CourseContentSection> { section };
    };
    session->teachers = [](qint64) { return QStringList { QStringLiteral("王老师") }; };
    const AssistantIveltaCourseCatalogContext catalog = await(builder->loadIveltaCourseCatalog(QStringLiteral("课件")));
    EXPECT_FALSE(catalog.complete);
    EXPECT_TRUE(catalog.truncated);
    EXPECT_EQ(catalog.failedCourseCount, 1);
    ASSERT_FALSE(catalog.courses.isEmpty());
    // Failed and omitted courses are counted apart. If six were left, omitted would be 2 + 5 = 7,
    // and 6 + 7 + 1 failed gives the 14 selected.
    EXPECT_LT(catalog.courses.size(), 11);
    // 14 selected, 12 taken, one failed: the rest of the eleven loaded went for the byte bound.
    EXPECT_EQ(catalog.omittedCourseCount, 2 + (11 - catalog.courses.size()));
    Json list = Json::array();
    for (const AssistantIveltaCourseContext& course : catalog.courses) {
        list.push_back(course.toJson());
    }
    // The bound is on serialized bytes, not characters, so the list is dumped again here with its
    // key.
    EXPECT_LE(dumpJson(Json { { "courses", list } }).size(), 98304);
    EXPECT_EQ(catalog.courses[0].teachers, QStringList { QStringLiteral("王老师") });
    const AssistantIveltaFileContext& file = catalog.courses[0].sections[0].modules[0].files[0];
    EXPECT_EQ(file.name.size(), 255);
    EXPECT_EQ(file.sizeBytes, 0);
    // Course 2 failed, so course 3 moves up into second place; the order is otherwise kept.
    EXPECT_EQ(catalog.courses[1].courseId, QStringLiteral("3"));

    // Without details nothing is loaded.
    const AssistantIveltaCourseCatalogContext plain
        = await(builder->loadIveltaCourseCatalog(QStringLiteral("课件"), false));
    // The cap of twelve applies to loading details only; a plain list keeps all fourteen and
    // counts as complete.
    EXPECT_EQ(plain.courses.size(), 14);
    EXPECT_TRUE(plain.complete);
    EXPECT_TRUE(plain.courses[0].sections.isEmpty());

    // A sign-in that went away fails the whole catalog.
    session->contents
        = [](qint64) -> QList<CourseContentSection> { throw MoodleApiException(QStringLiteral("请先登录 iVelta。")); };
    EXPECT_EQ(test::errorMessageOf<OrvuError>(
                  [&] { (void)await(builder->loadIveltaCourseCatalog(QStringLiteral("课件"), true)); }),
        QStringLiteral("请先登录 iVelta。"));
}

// Looks up single timeline items by id and checks the completed activity, the refusals and the cap
// on quiz fields.
TEST_F(ContextBuilderTest, OneActivityAndOneQuiz)
{
    TimelineItem quiz = deadline(5, test::contextNow() + 48h);
    quiz.activityType = QStringLiteral("quiz");
    quiz.url = QStringLiteral("https://lms.test/mod/quiz/view.php?id=75");
    TimelineItem twin = deadline(9, std::nullopt);
    // Item 9 is in the list twice on purpose, so its id no longer names exactly one activity.
    session->items = { deadline(7, test::contextNow()), quiz, twin, twin };
    session->detail = [](const TimelineItem& item) {
        TimelineDetailData detail;
        detail.item = item;
        // A blank title must not win: the activity then takes its title from the matching course
        // module.
        detail.title = QStringLiteral("  ");
        detail.introText = QStringLiteral("Write   a parser.");
        detail.maxFiles = 500;
        return detail;
    };
    session->contents = [](qint64) {
        CourseModule module;
        // Equals the id in item 7's address, which is how the module is found. It supplies the
        // instance id 8 that the item itself lacks.
        module.id = 77;
        module.instanceId = 8;
        module.name = QStringLiteral("Lab seven");
        module.modName = QStringLiteral("ASSIGN");
        CourseContentSection section;
        section.modules = { module };
        return QList<CourseContentSection> { section };
    };
    // The id is trimmed before the lookup.
    const AssistantIveltaActivityContext activity = await(builder->loadIveltaActivity(QStringLiteral(" 7 ")));
    EXPECT_EQ(activity.title, QStringLiteral("Lab seven"));
    EXPECT_EQ(activity.summary, QStringLiteral("Write a parser."));
    EXPECT_EQ(activity.courseModuleId, QStringLiteral("77"));
    EXPECT_EQ(activity.instanceId, QStringLiteral("8"));
    EXPECT_EQ(activity.activityType, QStringLiteral("assign"));
    EXPECT_EQ(activity.dueAt, test::contextNow());
    // The 500 files reported by the detail are clamped to 100.
    EXPECT_EQ(activity.maxFileSubmissions, 100);

    // Takes a function rather than a task, so that errors thrown while starting the load and while
    // awaiting it are both caught.
    const auto failure = [&](auto load) { return test::errorMessageOf<OrvuError>([&] { (void)await(load()); }); };
    // Two items share id 9, and the builder refuses instead of choosing one.
    EXPECT_EQ(failure([&] { return builder->loadIveltaActivity(QStringLiteral("9")); }),
        QStringLiteral("iVelta 活动稳定标识已失效。"));
    EXPECT_EQ(failure([&] { return builder->loadIveltaQuizAttempt(QStringLiteral("7")); }),
        QStringLiteral("该 iVelta 活动不是 Quiz。"));

    // Fifteen questions of twenty fields: the first 200 fields are kept.
    session->quiz = [](const TimelineItem&) {
        QuizAttemptSnapshot attempt;
        attempt.itemId = QStringLiteral("5");
        attempt.state = QStringLiteral("inprogress");
        for (int q = 1; q <= 15; ++q) {
            QuizQuestionData question;
            question.slot = q;
            for (int f = 0; f < 20; ++f) {
                QuizAnswerField field;
                field.name = QStringLiteral("q%1:%2").arg(q).arg(f);
                // A length of 0 is raised to 1 in the result.
                field.maxLength = 0;
                question.fields.append(field);
            }
            attempt.questions.append(question);
        }
        return attempt;
    };
    const AssistantIveltaQuizAttemptContext attempt = await(builder->loadIveltaQuizAttempt(QStringLiteral("5")));
    qsizetype fields = 0;
    for (const AssistantQuizQuestionContext& question : attempt.questions) {
        fields += question.fields.size();
    }
    // The budget of 200 is shared by the whole attempt: questions 1 to 10 use it up with 20 fields
    // each. Questions 11 to 15 stay in the list without fields, and truncated tells the reader so.
    EXPECT_EQ(fields, 200);
    EXPECT_EQ(attempt.questions.size(), 15);
    EXPECT_TRUE(attempt.questions.last().fields.isEmpty());
    EXPECT_EQ(attempt.questions[0].fields[0].maxLength, 1);
    EXPECT_TRUE(attempt.truncated);
}

// Uses a builder of its own whose calendar client talks to the fake site. The failing index page
// must not fail the load.
TEST_F(ContextBuilderTest, TheCalendarFallsBackToTheFixedDocuments)
{
    test::FakeRegistrySite site;
    // The answer has to be queued before the load asks for the index page.
    site.server().enqueue("GET", test::FakeRegistrySite::kIndexPath, test::FakeResponse::withStatus(500));
    AssistantContextBuilder::Options options;
    options.session = session;
    options.pages = pages;
    options.clock = clock;
    options.calendar.createClient = site.clientFactory();
    AssistantContextBuilder withSite(std::move(options));
    const AssistantAcademicCalendarContext calendar = await(withSite.loadAcademicCalendar());
    EXPECT_EQ(calendar.semesterTitle, QStringLiteral("Semester 1 of AY2026-27"));
    EXPECT_EQ(calendar.timezone, QStringLiteral("Asia/Shanghai"));
    EXPECT_FALSE(calendar.appliesToSelectedSemester);
    ASSERT_EQ(calendar.documents.size(), 2);
    EXPECT_EQ(calendar.documents[0].kind, QStringLiteral("academic_calendar"));
    // Only the end is compared, since the host belongs to the fake site.
    EXPECT_TRUE(calendar.documents[0].url.endsWith(test::FakeRegistrySite::kFallbackCalendarPath));
    EXPECT_EQ(calendar.documents[1].kind, QStringLiteral("class_schedule"));
    EXPECT_FALSE(calendar.events.isEmpty());
    EXPECT_LE(calendar.events.size(), 24);
}

} // namespace
} // namespace orvu
