/*
 * Checks the calendar built for the first semester of 2026-27: whether it applies to a timetable,
 * which weekday's classes a date teaches, and when a meeting next takes place. The selected
 * semester's id and name decide whether the calendar applies; if it does not, dates simply teach
 * their own weekday. Holidays and make-up days therefore matter only for a matching semester. The
 * event list and the context object are checked last, against the same semester bounds.
 */
#include "services/timetable/orvu_academic_calendar.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

TimetableData semester(const char* id, const char* name)
{
    TimetableData data;
    data.selectedSemesterId = QString::fromUtf8(id);
    data.selectedSemesterName = QString::fromUtf8(name);
    return data;
}

// The calendar applies to the first of these and not to the second, so one date can be asked about
// with and without it.
const TimetableData current = semester("2026-27-1", "2026-27 Semester 1");
const TimetableData other = semester("2025-26-1", "2025-26 Semester 1");

// Only the weekday is set, so the expected dates below do not rest on a meeting time.
TimetableMeeting meetingOn(int weekday)
{
    TimetableMeeting meeting;
    meeting.weekday = weekday;
    return meeting;
}

TEST(OrvuAcademicCalendar, appliesToTheSelectedSemester)
{
    // Both a year and a semester mark must match. A year pair outranks 2026 standing alone:
    // "2024-25 2026 S1" is refused, and so is id 2026 beside a 2025-26 name. The year may not be
    // part of a longer number such as 12026, and the mark has to be complete, so "Semester 11" and
    // "Semester II" do not pass as semester 1. A no-break space counts as a space.
    const std::tuple<const char*, const char*, bool> cases[] = {
        { "", "2026-27 Semester 1", true },
        { "", "AY2026/2027 S1", true },
        { "", "2026-2027学年第一学期", true },
        { "", "2026-2027学年 第 1 学期", true },
        { "", "Sem I 2026", true },
        { "2026-27-1", "SEMESTER\u00a0I, AY 2026 - 27", true },
        { "20261", "2026 s1", true },
        { "", "2025-26 Semester 1", false },
        { "", "2026-27 Semester 2", false },
        { "", "Semester 1", false },
        { "2026", "2025-26 Semester 1", false },
        { "", "2026-28 Semester 1", false },
        // Not year pairs at all, so 2026 counts as standing alone.
        { "", "2026-2127 Semester 1", true },
        { "", "2026-271 Semester 1", true },
        { "", "2026-2027 2024-25 S1", true },
        { "", "2024-25 2026 S1", false },
        { "", "12026 Semester 1", false },
        { "", "2026 Semesters 1", false },
        { "", "2026 Semester 11", false },
        { "", "2026 Semester II", false },
        { "", "2026 Session 1", false },
        { "", "2026-27 Summer Term", false },
        { "", "2026-27 第二学期", false },
        { "", "", false },
    };
    for (const auto& [id, name, expected] : cases)
        EXPECT_EQ(OrvuAcademicCalendar::appliesTo(semester(id, name)), expected) << id << " " << name;
}

TEST(OrvuAcademicCalendar, classDays)
{
    // Each row holds a date, the weekday whose classes are taught and a label. An empty weekday
    // means no classes. Sunday 20 September teaches Friday (5) and carries a label, while Sunday 1
    // November is an ordinary 7 without one. Before 1 September and after 11 December both values
    // are empty.
    const std::tuple<QDate, std::optional<int>, std::optional<QString>> cases[] = {
        { QDate(2026, 8, 31), std::nullopt, std::nullopt },
        { QDate(2026, 9, 1), 2, std::nullopt },
        { QDate(2026, 9, 19), 6, std::nullopt },
        { QDate(2026, 9, 20), 5, QString("补周五课程") },
        { QDate(2026, 9, 24), 4, std::nullopt },
        { QDate(2026, 9, 25), std::nullopt, QString("中秋假期") },
        { QDate(2026, 9, 27), std::nullopt, QString("中秋假期") },
        { QDate(2026, 9, 28), 1, std::nullopt },
        { QDate(2026, 10, 1), std::nullopt, QString("国庆假期") },
        { QDate(2026, 10, 7), std::nullopt, QString("国庆假期") },
        { QDate(2026, 10, 10), 1, QString("补周一课程") },
        { QDate(2026, 10, 25), std::nullopt, QString("Reading Week 假期") },
        { QDate(2026, 10, 31), std::nullopt, QString("Reading Week 假期") },
        { QDate(2026, 11, 1), 7, std::nullopt },
        { QDate(2026, 12, 11), 5, std::nullopt },
        { QDate(2026, 12, 12), std::nullopt, std::nullopt },
        { QDate(2027, 1, 1), std::nullopt, std::nullopt },
    };
    for (const auto& [date, weekday, label] : cases) {
        EXPECT_EQ(OrvuAcademicCalendar::classDayFor(current, date), (OrvuClassDay { date, weekday, label }))
            << date.toString(Qt::ISODate).toStdString();
        // Without the calendar every date teaches its own weekday, holidays included.
        EXPECT_EQ(
            OrvuAcademicCalendar::classDayFor(other, date), (OrvuClassDay { date, date.dayOfWeek(), std::nullopt }));
    }
    // The time of day does not matter.
    EXPECT_EQ(OrvuAcademicCalendar::classDayFor(current, CampusDateTime::fromFields(2026, 9, 20, 23, 59)).weekday, 5);
}

TEST(OrvuAcademicCalendar, nextMeetingDate)
{
    // The late hour shows that the search goes by date: a meeting on the starting day is still
    // found at 23:59.
    const auto from = [](int y, int m, int d) { return CampusDateTime::fromFields(y, m, d, 23, 59); };
    // Monday 5 October is a National Day holiday: the Saturday make-up day teaches Monday.
    EXPECT_EQ(OrvuAcademicCalendar::nextMeetingDate(from(2026, 9, 29), meetingOn(1), current), QDate(2026, 10, 10));
    // 25 September and 2 October fall in holidays; the make-up on 20 September is already past.
    EXPECT_EQ(OrvuAcademicCalendar::nextMeetingDate(from(2026, 9, 21), meetingOn(5), current), QDate(2026, 10, 9));
    // One day earlier than the make-up Sunday, so that Sunday is the next day with Friday classes.
    EXPECT_EQ(OrvuAcademicCalendar::nextMeetingDate(from(2026, 9, 19), meetingOn(5), current), QDate(2026, 9, 20));
    // The day asked about counts.
    EXPECT_EQ(OrvuAcademicCalendar::nextMeetingDate(from(2026, 12, 11), meetingOn(5), current), QDate(2026, 12, 11));
    // Before the semester the first class day comes; after its last class day nothing does.
    EXPECT_EQ(OrvuAcademicCalendar::nextMeetingDate(from(2026, 8, 20), meetingOn(1), current), QDate(2026, 9, 7));
    EXPECT_EQ(OrvuAcademicCalendar::nextMeetingDate(from(2026, 12, 12), meetingOn(5), current), std::nullopt);
    // The search ahead is limited. Sunday 6 September is 279 days away and is found; in the next
    // check Tuesday 1 September is 396 days away and is not.
    EXPECT_EQ(OrvuAcademicCalendar::nextMeetingDate(from(2025, 12, 1), meetingOn(7), current), QDate(2026, 9, 6));
    EXPECT_EQ(OrvuAcademicCalendar::nextMeetingDate(from(2025, 8, 1), meetingOn(2), current), std::nullopt);
    // Without the calendar: within six days.
    EXPECT_EQ(OrvuAcademicCalendar::nextMeetingDate(from(2026, 12, 12), meetingOn(5), other), QDate(2026, 12, 18));
    // 2 October is a holiday in the calendar, but for the other semester it is a plain Friday and
    // counts at once.
    EXPECT_EQ(OrvuAcademicCalendar::nextMeetingDate(from(2026, 10, 2), meetingOn(5), other), QDate(2026, 10, 2));
    // Weekdays run from 1 to 7, so 8 matches no date and the result is empty.
    EXPECT_EQ(OrvuAcademicCalendar::nextMeetingDate(from(2026, 10, 2), meetingOn(8), other), std::nullopt);
}

TEST(OrvuAcademicCalendar, eventsAndContext)
{
    const auto& events = OrvuAcademicCalendar::events();
    // An assertion that stops the test, since the checks below index up to 20.
    ASSERT_EQ(events.size(), 21);
    EXPECT_EQ(events[5].name,
        QString::fromUtf8("Make-up for Friday\u2019s class / All Staff on Duty / 周五课程补课及全体教职员上班"));
    EXPECT_EQ(events[5].reason, "按周五课表补课；全体教职员上班");
    // This is the weekday that classDayFor gives for 20 September.
    EXPECT_EQ(events[5].sourceWeekday, 5);
    // The end date is inclusive: it is the make-up day itself.
    EXPECT_EQ(events[5].end, QDate(2026, 9, 20));
    EXPECT_EQ(events[20].name,
        QString::fromUtf8("Chinese New Year holidays (University closed) / 春节假期\uFF08大学关闭\uFF09"));
    EXPECT_EQ(events[20].end, QDate(2027, 1, 31));
    // Two separate events share a name, so a name cannot serve as a unique key.
    EXPECT_EQ(events[14].name, events[16].name);
    EXPECT_EQ(events[0].reason, "");
    EXPECT_EQ(events[0].sourceWeekday, std::nullopt);
    EXPECT_EQ(OrvuAcademicCalendar::semesterStarts(), QDate(2026, 9, 1));
    EXPECT_EQ(OrvuAcademicCalendar::lastClassDay(), QDate(2026, 12, 11));

    // Joining the names checks the kind and position of all 21 events in one comparison.
    QStringList wire;
    for (const auto& event : events)
        wire.append(orvuCalendarEventKindWireName(event.kind));
    EXPECT_EQ(wire.join(','),
        "term,registration,registration,term,registration,make_up_class,holiday,holiday,"
        "make_up_class,reading_week,teaching,exam,exam,exam,term,holiday,term,administrative,"
        "administrative,term,holiday");

    // Without a timetable the dates and events are still filled in; only the flag saying that the
    // calendar applies is false.
    const auto none = OrvuAcademicCalendar::contextFor(nullptr);
    EXPECT_EQ(none.timezone, "Asia/Shanghai");
    EXPECT_FALSE(none.appliesToSelectedSemester);
    EXPECT_EQ(none.semesterStarts, QDate(2026, 9, 1));
    EXPECT_EQ(none.lastClassDay, QDate(2026, 12, 11));
    EXPECT_EQ(none.events, events);
    EXPECT_TRUE(OrvuAcademicCalendar::contextFor(&current).appliesToSelectedSemester);
    EXPECT_FALSE(OrvuAcademicCalendar::contextFor(&other).appliesToSelectedSemester);
}

} // namespace
} // namespace orvu
