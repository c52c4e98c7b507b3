/*
 * Tests how buildOrvuWidgetSnapshot() expands a weekly timetable, TA sessions and deadlines into
 * the dated lists the widget reads. Small helpers make the inputs, each with stray spaces or blank
 * names where trimming and fallbacks matter, and the results are compared as UTC instants. `now`
 * is passed in, and the calendar test repeats under several computer zones, because the four-week
 * window must follow the campus day wherever the program runs. The last test fixes the exact bytes
 * of the JSON.
 */
#include "services/widget_snapshot/orvu_widget_snapshot_builder.h"

#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::ScopedTimeZone;

namespace {

// The text must be a valid instant, since the parsed optional is dereferenced without a check.
Instant at(const char* text) { return *Instant::parseIso8601(QString::fromLatin1(text)); }

// start and end are minutes after midnight in campus time, and weekday 1 is Monday. For example 8
// * 60 is 08:00, which appears as 00:00 UTC in the expected values.
TimetableMeeting meeting(int weekday, int start, int end, const char* room)
{
    TimetableMeeting m;
    m.weekday = weekday;
    m.startMinutes = start;
    m.endMinutes = end;
    m.room = QString::fromUtf8(room);
    return m;
}

TimetableData semesterOne()
{
    TimetableData t;
    t.selectedSemesterId = QStringLiteral("2261");
    t.selectedSemesterName = QStringLiteral("2026-27 Semester 1");
    TimetableCourse math;
    math.code = QStringLiteral(" MATH1001 ");
    math.name = QStringLiteral(" 高等数学 ");
    math.teacher = QStringLiteral(" 李老师 ");
    math.meetings = { meeting(1, 8 * 60, 9 * 60 + 50, " T2-201 ") };
    TimetableCourse english;
    english.code = QStringLiteral("ENG1001");
    // Spaces alone must count as no name, so the course falls back to its code.
    english.name = QStringLiteral("   ");
    english.meetings = { meeting(5, 10 * 60, 11 * 60 + 50, "") };
    t.courses = { math, english };
    return t;
}

// Sessions run from 19:00 to 20:30 on campus, so they start at 11:00 UTC. Without singleWeek the
// entry keeps its default repeat type, which the tests expect to yield one session a week.
TaCourseEntry ta(const char* title, int weekday, std::optional<QDate> singleWeek = std::nullopt)
{
    TaCourseEntry e;
    e.id = QString::fromLatin1(title);
    e.title = QString::fromUtf8(title);
    e.location = QStringLiteral(" B2 ");
    e.weekday = weekday;
    e.startMinutes = 19 * 60;
    e.endMinutes = 20 * 60 + 30;
    if (singleWeek) {
        e.repeatType = TaCourseRepeatType::singleWeek;
        // This is midnight in the computer's zone, so it is a different instant under each zone
        // the calendar test sets. The session must still land in the same campus week, which means
        // the calendar date counts, not the instant.
        e.weekStart = QDateTime(*singleWeek, QTime(0, 0));
    }
    return e;
}

TimelineItem deadline(const char* name, std::optional<Instant> time, bool overdue = false)
{
    TimelineItem item;
    item.name = QString::fromUtf8(name);
    item.courseName = QStringLiteral(" 高等数学 ");
    item.time = time;
    item.overdue = overdue;
    return item;
}

// Keeps the order of the snapshot, so comparing with a list also checks that the occurrences are
// sorted by time.
QStringList startsOf(const OrvuWidgetSnapshot& snapshot, const QString& code)
{
    QStringList starts;
    for (const auto& course : snapshot.courses) {
        if (course.code == code) {
            starts.append(course.startsAt.toIso8601());
        }
    }
    return starts;
}

} // namespace

TEST(WidgetSnapshotBuilder, FourWeeksFromTheCampusMondayFollowTheCalendar)
{
    // Campus Sunday evening; on the US west coast it is still Sunday morning, in Samoa already Monday.
    for (const char* zone : { "UTC", "America/Los_Angeles", "Pacific/Apia" }) {
        // `now` is 12:00 UTC: 05:00 on Sunday in Los Angeles but 01:00 on Monday in Apia. Taking
        // the week from the computer's date would start Apia's window on 21 September instead of
        // the 14th. The window covers 14 September to 11 October and keeps classes that are
        // already past.
        ScopedTimeZone scoped(zone);
        const Instant now = at("2026-09-20T20:00:00+08:00");
        // The second session is for Tuesday in the week of 21 September, so it appears on the 22nd
        // and in no other week.
        const OrvuWidgetSnapshot snapshot
            = buildOrvuWidgetSnapshot(now, { ta("答疑", 3), ta("", 2, QDate(2026, 9, 21)) }, {}, semesterOne());

        // Mondays from 14 September; 5 October falls in the National Day holidays; 10 October makes up Monday.
        EXPECT_EQ(startsOf(snapshot, QStringLiteral("MATH1001")),
            (QStringList { "2026-09-14T00:00:00.000Z", "2026-09-21T00:00:00.000Z", "2026-09-28T00:00:00.000Z",
                "2026-10-10T00:00:00.000Z" }))
            << zone;
        // Fridays, the Sunday that makes up Friday, and no class in the two holidays.
        EXPECT_EQ(startsOf(snapshot, QStringLiteral("ENG1001")),
            (QStringList { "2026-09-18T02:00:00.000Z", "2026-09-20T02:00:00.000Z", "2026-10-09T02:00:00.000Z" }))
            << zone;
        // TA sessions ignore holidays (7 October), and a single-week one appears once.
        EXPECT_EQ(startsOf(snapshot, QStringLiteral("TA")),
            (QStringList { "2026-09-16T11:00:00.000Z", "2026-09-22T11:00:00.000Z", "2026-09-23T11:00:00.000Z",
                "2026-09-30T11:00:00.000Z", "2026-10-07T11:00:00.000Z" }))
            << zone;
    }
}

TEST(WidgetSnapshotBuilder, OccurrenceFieldsAreTrimmedAndSorted)
{
    const OrvuWidgetSnapshot snapshot
        = buildOrvuWidgetSnapshot(at("2026-09-20T20:00:00+08:00"), { ta("", 1) }, {}, semesterOne());
    // Stops the test before the first element is read if the list is too short.
    ASSERT_GE(snapshot.courses.size(), 3);
    const auto& first = snapshot.courses[0];
    EXPECT_EQ(first.title, QStringLiteral("高等数学"));
    EXPECT_EQ(first.code, QStringLiteral("MATH1001"));
    EXPECT_EQ(first.room, QStringLiteral("T2-201"));
    EXPECT_EQ(first.teacher, QStringLiteral("李老师"));
    // The class ends at 9 * 60 + 50 = 590 minutes, 09:50 on campus, which is 01:50 UTC.
    EXPECT_EQ(first.endsAt.toIso8601(), QStringLiteral("2026-09-14T01:50:00.000Z"));
    const auto english = std::find_if(snapshot.courses.begin(), snapshot.courses.end(),
        [](const auto& c) { return c.code == QLatin1String("ENG1001"); });
    EXPECT_EQ(english->title, QStringLiteral("ENG1001")); // a blank name falls back to the code
    const auto session
        = std::find_if(snapshot.courses.begin(), snapshot.courses.end(), [](const auto& c) { return c.isTaCourse; });
    // A TA session without a title gets this fixed one, and having no teacher it carries an empty
    // string.
    EXPECT_EQ(session->title, QStringLiteral("TA课"));
    EXPECT_EQ(session->room, QStringLiteral("B2"));
    EXPECT_EQ(session->teacher, QString());
    EXPECT_TRUE(std::is_sorted(snapshot.courses.begin(), snapshot.courses.end(),
        [](const auto& a, const auto& b) { return a.startsAt < b.startsAt; }));
}

TEST(WidgetSnapshotBuilder, WithoutATimetableOnlyTaSessions)
{
    const OrvuWidgetSnapshot snapshot
        = buildOrvuWidgetSnapshot(at("2026-09-20T20:00:00+08:00"), { ta("答疑", 3) }, {}, std::nullopt);
    // One Wednesday in each of the four weeks: 16, 23 and 30 September and 7 October.
    EXPECT_EQ(snapshot.courses.size(), 4);
    for (const auto& course : snapshot.courses) {
        EXPECT_TRUE(course.isTaCourse);
    }
}

TEST(WidgetSnapshotBuilder, KeepsTheNextTwelveOpenDeadlines)
{
    const Instant now = at("2026-09-20T12:00:00Z");
    // The first three must be dropped, each for its own reason: flagged overdue although its time
    // is still ahead, no time at all, and past by one second. The fourth is due exactly now and
    // stays.
    QList<TimelineItem> items = {
        deadline("过期标记", now.addSeconds(60), true),
        deadline("没有时间", std::nullopt),
        deadline("一秒之前", now.addSeconds(-1)),
        deadline(" 正好现在 ", now),
    };
    // Added from the latest to the earliest, so the builder has to sort before it cuts to twelve.
    // Cutting first would keep the wrong ones.
    for (int i = 13; i >= 1; --i) {
        items.append(deadline(QStringLiteral("作业 %1").arg(i).toUtf8().constData(), now.addSeconds(i * 3600)));
    }
    const OrvuWidgetSnapshot snapshot = buildOrvuWidgetSnapshot(now, {}, items, std::nullopt);
    ASSERT_EQ(snapshot.deadlines.size(), 12);
    EXPECT_EQ(snapshot.deadlines[0].title, QStringLiteral("正好现在"));
    EXPECT_EQ(snapshot.deadlines[0].courseName, QStringLiteral("高等数学"));
    EXPECT_EQ(snapshot.deadlines[1].title, QStringLiteral("作业 1"));
    // Fourteen deadlines qualify: the one due now and 13 at hourly steps. The one due now takes
    // index 0, so number i sits at index i, and numbers 12 and 13 fall off the end.
    EXPECT_EQ(snapshot.deadlines[11].title, QStringLiteral("作业 11"));
}

TEST(WidgetSnapshotFormat, CompactJsonInTheFilesKeyOrder)
{
    OrvuWidgetSnapshot snapshot;
    // The odd microseconds show that the fraction grows to six digits when needed; the
    // whole-second instants below are written with three.
    snapshot.generatedAt = Instant::fromMicroseconds(1789903800123456);
    snapshot.courses = { OrvuWidgetCourseOccurrence { QStringLiteral("答疑"), QStringLiteral("TA"), QString(),
        QString(), at("2026-09-16T11:00:00Z"), at("2026-09-16T12:30:00Z"), true } };
    snapshot.deadlines = { OrvuWidgetDeadline { QStringLiteral("Essay"), QString(), at("2026-09-21T15:59:00Z") } };
    // Compared byte for byte, so key order, the lack of spaces, unescaped Chinese text and empty
    // strings for missing values are all part of the format. The version and the campus zone come
    // from the snapshot's defaults, as nothing here sets them.
    EXPECT_EQ(dumpJson(snapshot.toJson()),
        QByteArray(
            R"({"schemaVersion":1,"generatedAt":"2026-09-20T11:30:00.123456Z","campusTimeZone":"Asia/Shanghai",)"
            R"("courses":[{"title":"答疑","code":"TA","room":"","teacher":"","startsAt":"2026-09-16T11:00:00.000Z",)"
            R"("endsAt":"2026-09-16T12:30:00.000Z","isTaCourse":true}],)"
            R"("deadlines":[{"title":"Essay","courseName":"","dueAt":"2026-09-21T15:59:00.000Z"}]})"));
}
