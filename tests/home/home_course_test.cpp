/*
 * Checks which class the home tab names as current or next, and the label it puts on it. Small
 * timetables are built from weekday and minute fields, findNextCourseOccurrence() picks an
 * occurrence for a given instant, and courseStatusLabel() words it for that same instant. Expected
 * times are written as campus wall-clock fields and turned into instants by campus(), so the
 * results do not depend on the computer's time zone. The dates are in 2026 because the search also
 * follows that year's academic calendar.
 */
#include "home/home_timetable.h"
#include "services/home/home_overview.h"

#include <gtest/gtest.h>

#include <chrono>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::timetable;

// Campus wall-clock fields to the instant they name.
Instant campus(int month, int day, int hour, int minute, int second = 0)
{
    // The year is fixed, so the weekdays named in the tests hold: 14 October 2026 is a Wednesday.
    return orvuCampusClockToUtc(CampusDateTime::fromFields(2026, month, day, hour, minute, second));
}

// Start and end are minutes after midnight, so 8 * 60 is 08:00 and 9 * 60 + 50 is 09:50. Nothing
// here requires the end to follow the start; one case below relies on that.
TimetableMeeting meeting(
    int weekday, int startMinutes, int endMinutes, const QString& room = QStringLiteral("E11-1001"))
{
    TimetableMeeting m;
    m.weekday = weekday;
    m.startMinutes = startMinutes;
    m.endMinutes = endMinutes;
    m.room = room;
    return m;
}

// The code is what the cases compare, so it must differ between the courses of one timetable.
TimetableCourse course(const QString& code, QList<TimetableMeeting> meetings)
{
    TimetableCourse c;
    c.code = code;
    c.name = code + QStringLiteral(" 课程");
    c.meetings = std::move(meetings);
    return c;
}

// Weekdays count from Monday as 1; the bare 5 in a case below is Friday.
constexpr int kMonday = 1, kWednesday = 3, kThursday = 4;

TEST(HomeOverviewCourse, picksTheClassThatRunsNowOrStartsNext)
{
    // Wednesday 14 October 2026, 10:00 on the campus clock.
    const Instant now = campus(10, 14, 10, 0);
    // Without a code no occurrence is expected, and the remaining fields of that row are not read.
    struct Case {
        const char* name;
        TimetableData data;
        std::optional<QString> code;
        Instant startsAt;
        HomeCoursePhase phase;
        const char16_t* label;
    };
    // Two rows traced from 10:00. RUNS began at 09:30 and ends at 11:20, so it is chosen although
    // SOON starts in ten minutes. MANY meets next on Thursday 15 October at 14:00, which comes
    // before its Monday meeting on the 19th and before FRI on the 16th at 08:00.
    const Case cases[] = {
        { "a class over today moves to its next meeting",
            timetable({ course("OVER", { meeting(kWednesday, 8 * 60, 9 * 60 + 50) }) }), "OVER", campus(10, 21, 8, 0),
            HomeCoursePhase::future, u"周三" },
        { "a running class beats one starting sooner after it",
            timetable({ course("SOON", { meeting(kWednesday, 10 * 60 + 10, 12 * 60) }),
                course("RUNS", { meeting(kWednesday, 9 * 60 + 30, 11 * 60 + 20) }) }),
            "RUNS", campus(10, 14, 9, 30), HomeCoursePhase::inProgress, u"正在上课" },
        { "starting exactly now is in progress",
            timetable({ course("NOW", { meeting(kWednesday, 10 * 60, 11 * 60) }) }), "NOW", campus(10, 14, 10, 0),
            HomeCoursePhase::inProgress, u"正在上课" },
        { "exactly 30 minutes", timetable({ course("HALF", { meeting(kWednesday, 10 * 60 + 30, 11 * 60) }) }), "HALF",
            campus(10, 14, 10, 30), HomeCoursePhase::within30Minutes, u"30 分钟后" },
        { "31 minutes later the same campus day",
            timetable({ course("LATER", { meeting(kWednesday, 10 * 60 + 31, 11 * 60) }) }), "LATER",
            campus(10, 14, 10, 31), HomeCoursePhase::laterToday, u"今天稍后" },
        { "the next campus day", timetable({ course("TOMORROW", { meeting(kThursday, 8 * 60, 9 * 60) }) }), "TOMORROW",
            campus(10, 15, 8, 0), HomeCoursePhase::future, u"明天" },
        { "the earliest start of several meetings",
            timetable({ course("MANY", { meeting(kMonday, 8 * 60, 9 * 60), meeting(kThursday, 14 * 60, 15 * 60) }),
                course("FRI", { meeting(5, 8 * 60, 9 * 60) }) }),
            "MANY", campus(10, 15, 14, 0), HomeCoursePhase::future, u"明天" },
        { "a meeting whose end is not after its start is never chosen",
            timetable({ course("EMPTY", { meeting(kWednesday, 11 * 60, 11 * 60) }),
                course("BACK", { meeting(kWednesday, 12 * 60, 11 * 60) }),
                course("REAL", { meeting(kThursday, 8 * 60, 9 * 60) }) }),
            "REAL", campus(10, 15, 8, 0), HomeCoursePhase::future, u"明天" },
        { "only meetings that never end", timetable({ course("EMPTY", { meeting(kWednesday, 11 * 60, 11 * 60) }) }),
            std::nullopt, {}, {}, u"" },
        { "no meetings", timetable({ course("NONE", {}) }), std::nullopt, {}, {}, u"" },
    };
    for (const Case& c : cases) {
        const auto occurrence = findNextCourseOccurrence(c.data, now);
        // Fatal, since the checks below dereference both optionals. It ends the whole test, not
        // just this row.
        ASSERT_EQ(occurrence.has_value(), c.code.has_value()) << c.name;
        if (!occurrence) {
            continue;
        }
        EXPECT_EQ(occurrence->course.code, *c.code) << c.name;
        EXPECT_EQ(occurrence->startsAt, c.startsAt) << c.name;
        // The length must match the meeting that was chosen: RUNS, from 09:30 to 11:20, lasts 110
        // minutes.
        EXPECT_EQ(occurrence->endsAt - occurrence->startsAt,
            std::chrono::minutes(occurrence->meeting.endMinutes - occurrence->meeting.startMinutes))
            << c.name;
        EXPECT_EQ(occurrence->phase, c.phase) << c.name;
        // The label gets the same instant as the search; a later one could word the occurrence
        // differently from its phase.
        EXPECT_EQ(home_text::courseStatusLabel(*occurrence, now), QString::fromUtf16(c.label)) << c.name;
    }
    // No timetable at all is accepted and gives no occurrence, like an empty one.
    EXPECT_FALSE(findNextCourseOccurrence(std::nullopt, now));
}

// The countdown drops the started minute but does not go below one.
TEST(HomeOverviewCourse, minutesCountdownIsClampedToOneToThirty)
{
    const TimetableData data = timetable({ course("SOON", { meeting(kWednesday, 10 * 60 + 30, 11 * 60) }) });
    struct Case {
        Instant now;
        const char16_t* label;
    };
    // The class starts at 10:30. At 10:00:01 there are 29 minutes and 59 seconds left, shown as
    // 29; at 10:29:30 the 30 seconds left would give 0 and are shown as 1.
    const Case cases[] = {
        { campus(10, 14, 10, 0), u"30 分钟后" },
        { campus(10, 14, 10, 0, 1), u"29 分钟后" },
        { campus(10, 14, 10, 29, 30), u"1 分钟后" },
        { campus(10, 14, 10, 29, 59), u"1 分钟后" },
    };
    for (const Case& c : cases) {
        const auto occurrence = findNextCourseOccurrence(data, c.now);
        ASSERT_TRUE(occurrence);
        EXPECT_EQ(occurrence->phase, HomeCoursePhase::within30Minutes);
        EXPECT_EQ(home_text::courseStatusLabel(*occurrence, c.now), QString::fromUtf16(c.label));
    }
}

// A weekday alone does not decide when a class meets: holidays drop a day and a make-up day
// teaches another weekday's timetable.
TEST(HomeOverviewCourse, classDaysComeFromTheAcademicCalendar)
{
    // Wednesday 30 September, before the National Day holidays (1 to 7 October): Thursday's class
    // next meets on 8 October.
    auto occurrence = findNextCourseOccurrence(
        timetable({ course("THU", { meeting(kThursday, 8 * 60, 9 * 60) }) }), campus(9, 30, 12, 0));
    ASSERT_TRUE(occurrence);
    EXPECT_EQ(occurrence->startsAt, campus(10, 8, 8, 0));
    // The next day is 1 October, a holiday. The class is eight days off, so the label is the
    // weekday and not "明天".
    EXPECT_EQ(home_text::courseStatusLabel(*occurrence, campus(9, 30, 12, 0)), QStringLiteral("周四"));

    // Friday 9 October: Saturday 10 October teaches Monday's timetable.
    occurrence = findNextCourseOccurrence(
        timetable({ course("MON", { meeting(kMonday, 8 * 60, 9 * 60) }) }), campus(10, 9, 12, 0));
    ASSERT_TRUE(occurrence);
    // By weekday alone the answer would be Monday 12 October; the make-up Saturday comes two days
    // earlier.
    EXPECT_EQ(occurrence->startsAt, campus(10, 10, 8, 0));
    // The label goes by the date of the occurrence, so Monday's class taught on Saturday is "明天"
    // when seen on Friday.
    EXPECT_EQ(home_text::courseStatusLabel(*occurrence, campus(10, 9, 12, 0)), QStringLiteral("明天"));

    // After the last class day nothing of this semester meets again.
    EXPECT_FALSE(findNextCourseOccurrence(
        timetable({ course("MON", { meeting(kMonday, 8 * 60, 9 * 60) }) }), campus(12, 14, 12, 0)));
}

// "Tomorrow" and the hours shown must come from campus dates, not from UTC or the computer's zone.
TEST(HomeOverviewCourse, phasesAndTimesFollowTheCampusClock)
{
    // 23:00 on Wednesday campus time is 15:00 UTC, still Wednesday morning in Los Angeles; a class
    // at 08:00 on the campus Thursday is "明天" wherever this computer is.
    const Instant now = campus(10, 14, 23, 0);
    const auto occurrence
        = findNextCourseOccurrence(timetable({ course("EARLY", { meeting(kThursday, 8 * 60, 9 * 60 + 50) }) }), now);
    ASSERT_TRUE(occurrence);
    // Nine hours ahead but past campus midnight, so it is future and not laterToday.
    EXPECT_EQ(occurrence->phase, HomeCoursePhase::future);
    EXPECT_EQ(home_text::courseStatusLabel(*occurrence, now), QStringLiteral("明天"));
    // The campus accessors give back the meeting's own wall-clock times: 08:00 to 09:50 on the
    // 15th.
    EXPECT_EQ(occurrence->campusStartsAt().hour(), 8);
    EXPECT_EQ(occurrence->campusEndsAt().minutesAfterMidnight(), 9 * 60 + 50);
    EXPECT_EQ(occurrence->campusStartsAt().date(), QDate(2026, 10, 15));
}

} // namespace
} // namespace orvu
