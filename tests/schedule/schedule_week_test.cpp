/*
 * Checks the date, slot and layout arithmetic behind the week view directly, without a page.
 * Timetable, deadlines and TA courses go into the week builders, whose blocks, slots and markers
 * are compared with values worked out by hand. Two clocks are kept apart: the week follows the
 * campus date, while deadlines are placed by the computer's own zone. Tests that depend on the
 * latter set a zone first, and must do so before they create a deadline.
 */
#include "schedule/schedule_fixtures.h"

#include "pages/schedule/schedule_week.h"
#include "support/qt_printers.h"
#include "support/scoped_time_zone.h"
#include "theme/orvu_theme_extension.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace test;

// Keeps the order, so the comparisons below check sorting as well as membership.
QList<int> ids(const QList<TimelineItem>& items)
{
    QList<int> result;
    for (const TimelineItem& item : items) {
        result.append(int(item.id));
    }
    return result;
}

TEST(ScheduleWeek, startOfWeekGivesTheMondayOfTheCampusDate)
{
    struct Case {
        QDate date;
        QDate monday;
    };
    const Case cases[] = {
        { { 2026, 12, 31 }, { 2026, 12, 28 } }, // Thursday across the year
        { { 2026, 9, 13 }, { 2026, 9, 7 } }, // a Sunday: the Monday before
        { { 2026, 9, 14 }, { 2026, 9, 14 } }, // a Monday: itself
        { { 2027, 3, 1 }, { 2027, 3, 1 } },
        { { 2027, 2, 28 }, { 2027, 2, 22 } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScheduleWeek::startOfWeek(c.date), c.monday) << c.date.toString(Qt::ISODate).toStdString();
    }
}

TEST(ScheduleWeek, aWeekAcrossTheYearHasSevenDatesAndItsRangeLabel)
{
    // The argument is a Thursday. The dates start at the Monday of its week, not at the date
    // given.
    const QList<QDate> dates = ScheduleWeek::weekDatesForStart({ 2026, 12, 31 });
    ASSERT_EQ(dates.size(), 7);
    EXPECT_EQ(dates.first(), QDate(2026, 12, 28));
    EXPECT_EQ(dates.last(), QDate(2027, 1, 3));
    EXPECT_EQ(ScheduleWeek::weekRangeLabel(dates.first()), QStringLiteral("12/28 - 1/3"));
    // The label, unlike the date list, counts six days on from the date it gets: 1 September is a
    // Tuesday and is not moved back to Monday.
    EXPECT_EQ(ScheduleWeek::weekRangeLabel({ 2026, 9, 1 }), QStringLiteral("9/1 - 9/7"));
}

TEST(ScheduleWeek, shiftingCarriesDaysIntoMonthsAndYears)
{
    EXPECT_EQ(ScheduleWeek::shiftedWeek({ 2026, 12, 28 }, 1), QDate(2027, 1, 4));
    EXPECT_EQ(ScheduleWeek::shiftedWeek({ 2027, 1, 4 }, -1), QDate(2026, 12, 28));
    EXPECT_EQ(ScheduleWeek::shiftedWeek({ 2026, 9, 14 }, 0), QDate(2026, 9, 14));
    // Fifty-two weeks are 364 days, one short of the year, so 14 September becomes 15 September
    // and stays a Monday.
    EXPECT_EQ(ScheduleWeek::shiftedWeek({ 2026, 9, 14 }, -52), QDate(2025, 9, 15));
}

TEST(ScheduleWeek, theCampusWeekFollowsTheCampusClockNotTheComputersZone)
{
    // Monday 00:30 on campus is still Sunday 2026-09-13 in Los Angeles.
    const ScopedTimeZone zone("America/Los_Angeles");
    const Instant now = orvuCampusClockToUtc(CampusDateTime::fromFields(2026, 9, 14, 0, 30));
    EXPECT_EQ(now.toLocalDateTime().date(), QDate(2026, 9, 13));
    // The conversion to the campus clock has to come before the week is taken. The local date,
    // Sunday the 13th, would give Monday the 7th.
    EXPECT_EQ(ScheduleWeek::startOfWeek(toOrvuCampusClock(now)), QDate(2026, 9, 14));
}

TEST(ScheduleWeek, deadlinesOfAWeekOnACampusZoneComputer)
{
    const ScopedTimeZone zone("Asia/Shanghai");
    const QDate monday(2026, 9, 14);
    TimelineItem overdue = localDeadline(1, { 2026, 9, 14 }, { 9, 0 });
    overdue.overdue = true;
    TimelineItem undated = localDeadline(6, { 2026, 9, 15 }, { 9, 0 });
    // A deadline without a time has no place in a week and is left out, whereas the overdue flag
    // above excludes nothing.
    undated.time.reset();
    const QList<TimelineItem> items = {
        localDeadline(4, { 2026, 9, 20 }, { 23, 59 }), // Sunday 23:59: this week
        localDeadline(5, { 2026, 9, 21 }, { 0, 0 }), // next Monday 00:00: next week
        overdue,
        localDeadline(3, { 2026, 9, 16 }, { 12, 0 }),
        localDeadline(7, { 2026, 9, 13 }, { 23, 59 }), // the Sunday before
        undated,
    };
    const QList<TimelineItem> week = ScheduleWeek::deadlinesForWeek(items, monday);
    // The week runs from Monday 00:00 up to, but not including, the next Monday 00:00. The input
    // is out of order, so 1, 3, 4 also shows sorting by time.
    EXPECT_EQ(ids(week), (QList<int> { 1, 3, 4 }));
    EXPECT_EQ(ids(ScheduleWeek::deadlinesOnDate(week, { 2026, 9, 20 })), QList<int> { 4 });
    EXPECT_EQ(ids(ScheduleWeek::deadlinesForWeek(items, { 2026, 9, 21 })), QList<int> { 5 });
}

TEST(ScheduleWeek, deadlinesArePlacedByTheComputersOwnZone)
{
    // A deadline at 23:30 local time belongs to that local day in every zone, whatever the campus
    // date of that instant.
    for (const char* name : { "America/Los_Angeles", "Pacific/Kiritimati", "Europe/London", "UTC" }) {
        // Set before the deadline is made, because its 23:30 is turned into an instant by the zone
        // in force at that moment.
        const ScopedTimeZone zone(name);
        const QList<TimelineItem> items = { localDeadline(1, { 2026, 9, 15 }, { 23, 30 }) };
        const QList<TimelineItem> week = ScheduleWeek::deadlinesForWeek(items, { 2026, 9, 14 });
        EXPECT_EQ(ids(ScheduleWeek::deadlinesOnDate(week, { 2026, 9, 15 })), QList<int> { 1 }) << name;
        // The next day stays empty too, so the deadline is neither moved nor shown twice.
        EXPECT_TRUE(ScheduleWeek::deadlinesOnDate(week, { 2026, 9, 16 }).isEmpty()) << name;
        EXPECT_EQ(ScheduleWeek::deadlineLabel(week.first()), QStringLiteral("9月15日 23:30")) << name;
    }
}

TEST(ScheduleWeek, deadlineLabelsWithoutATime)
{
    // With no time set, the label takes the first non-empty text: the formatted time, then the
    // course name, then a fixed phrase. Clearing one field after another walks down that order.
    TimelineItem item;
    item.formattedTime = QStringLiteral("明天");
    item.courseName = QStringLiteral("COMP1001");
    EXPECT_EQ(ScheduleWeek::deadlineLabel(item), QStringLiteral("明天"));
    item.formattedTime.clear();
    EXPECT_EQ(ScheduleWeek::deadlineLabel(item), QStringLiteral("COMP1001"));
    item.courseName.clear();
    EXPECT_EQ(ScheduleWeek::deadlineLabel(item), QStringLiteral("无时间信息"));
}

TEST(ScheduleWeek, examsOfAWeekEndBeforeTheNextMonday)
{
    TimetableData timetable = calendarSemesterTimetable();
    auto exam = [](const QString& code, QDate date) {
        ExamTimetableEntry entry;
        entry.courseCode = code;
        entry.date = date;
        return entry;
    };
    // The 14th and 20th are the first and last days of the week and count. The 13th and 21st lie
    // one day outside on either side.
    timetable.exams = { exam("B", { 2026, 12, 20 }), exam("A", { 2026, 12, 14 }), exam("N", { 2026, 12, 21 }),
        exam("P", { 2026, 12, 13 }) };
    const QList<ExamTimetableEntry> week = ScheduleWeek::examsForWeek(timetable, { 2026, 12, 14 });
    ASSERT_EQ(week.size(), 2);
    EXPECT_EQ(week[0].courseCode, QStringLiteral("B")); // stored order
    EXPECT_EQ(week[1].courseCode, QStringLiteral("A"));
}

TEST(ScheduleWeek, holidaysAreDaysWithoutClassesThatTheCalendarNames)
{
    const TimetableData timetable = calendarSemesterTimetable();
    EXPECT_EQ(ScheduleWeek::holidayLabelFor(timetable, { 2026, 10, 1 }), QStringLiteral("国庆假期"));
    EXPECT_EQ(ScheduleWeek::holidayLabelFor(timetable, { 2026, 9, 26 }), QStringLiteral("中秋假期"));
    EXPECT_EQ(ScheduleWeek::holidayLabelFor(timetable, { 2026, 10, 27 }), QStringLiteral("Reading Week 假期"));
    EXPECT_EQ(ScheduleWeek::holidayLabelFor(timetable, { 2026, 9, 20 }), std::nullopt); // make-up day
    EXPECT_EQ(ScheduleWeek::holidayLabelFor(timetable, { 2026, 8, 20 }), std::nullopt); // before the semester
    // The same 1 October has no label here, so the name comes from the calendar that fits the
    // timetable's semester and not from the date alone.
    EXPECT_EQ(ScheduleWeek::holidayLabelFor(otherSemesterTimetable(), { 2026, 10, 1 }), std::nullopt);
}

TEST(ScheduleWeek, narrowGridDaysFollowWhatTheWeekendShows)
{
    const ScopedTimeZone zone("Asia/Shanghai");
    const OrvuThemeExtension& theme = tokens::light;
    struct Case {
        const char* name;
        TimetableData timetable;
        QList<TimelineItem> timeline;
        QDate monday;
        bool showDeadlines;
        // Five days are Monday to Friday. The run has no holes, so something on Sunday brings an
        // empty Saturday with it and gives seven, not six.
        int days;
    };
    TimetableData withSundayExam = otherSemesterTimetable();
    ExamTimetableEntry exam;
    exam.courseCode = QStringLiteral("X");
    exam.date = QDate(2026, 9, 20);
    // An exam on its own does not widen the grid, unlike a class, a holiday or a shown deadline.
    withSundayExam.exams = { exam };
    const QList<TimelineItem> sundayDeadline = { localDeadline(1, { 2026, 9, 20 }, { 12, 0 }) };
    const Case cases[] = {
        { "empty week", otherSemesterTimetable(), {}, { 2026, 9, 14 }, true, 5 },
        { "Saturday class", otherSemesterTimetable({ scheduleCourse("C", "c", { scheduleMeeting(6, 540, 590) }) }), {},
            { 2026, 9, 14 }, true, 6 },
        { "Sunday holiday", calendarSemesterTimetable(), {}, { 2026, 9, 21 }, true, 7 },
        { "Sunday exam alone", withSundayExam, {}, { 2026, 9, 14 }, true, 5 },
        { "Sunday deadline shown", otherSemesterTimetable(), sundayDeadline, { 2026, 9, 14 }, true, 7 },
        { "Sunday deadline hidden", otherSemesterTimetable(), sundayDeadline, { 2026, 9, 14 }, false, 5 },
    };
    for (const Case& c : cases) {
        const ScheduleWeekData week = ScheduleWeek::buildWeekData(c.timetable, c.timeline, {}, theme, c.monday);
        // The week data holds the deadlines either way. Whether they are shown is decided only
        // here, which is why the last two cases differ in nothing else.
        const QList<QDate> days = ScheduleWeek::resolveVisibleDays(week, c.showDeadlines);
        EXPECT_EQ(days.size(), c.days) << c.name;
        EXPECT_EQ(days.first(), c.monday) << c.name;
    }
}

TEST(ScheduleWeek, lateDeadlinesAndTaCoursesAddSlots)
{
    const ScopedTimeZone zone("Asia/Shanghai");
    const QDate day(2026, 9, 15);
    struct Case {
        const char* name;
        QList<TimelineItem> deadlines;
        QList<TaCourseEntry> ta;
        // Slots expected after the fourteen regular ones, as start and end in minutes from
        // midnight.
        QList<ScheduleSlot> extra;
    };
    // 21:50 is minute 1310, the very end of the last regular slot, so it adds nothing. 22:55 is
    // 1375, past the usual end at 1370, so the slot is stretched to hold it. 23:59 needs both the
    // 22:00 and the 23:00 slot, and the second grows from 1430 to 1439. The TA course ends at
    // 1350, inside the unstretched 22:00 slot.
    const Case cases[] = {
        { "none", {}, {}, {} },
        { "21:50", { localDeadline(1, day, { 21, 50 }) }, {}, {} },
        { "22:00", { localDeadline(1, day, { 22, 0 }) }, {}, { { 1320, 1370 } } },
        { "22:55", { localDeadline(1, day, { 22, 55 }) }, {}, { { 1320, 1375 } } },
        { "23:59", { localDeadline(1, day, { 23, 59 }) }, {}, { { 1320, 1370 }, { 1380, 1439 } } },
        { "TA to 22:30", {}, { taEntry("a", 2, 1260, 1350) }, { { 1320, 1370 } } },
    };
    for (const Case& c : cases) {
        const QList<ScheduleSlot> timeSlots = ScheduleWeek::buildVisibleSlots(c.deadlines, c.ta);
        // Stops here on a wrong count, since the element reads below need at least fourteen slots.
        ASSERT_EQ(timeSlots.size(), 14 + c.extra.size()) << c.name;
        EXPECT_EQ(timeSlots.first(), (ScheduleSlot { 480, 530 })) << c.name;
        // Slots start an hour apart and last 50 minutes: the fourteenth starts at 480 + 13 * 60 =
        // 1260.
        EXPECT_EQ(timeSlots[13], (ScheduleSlot { 1260, 1310 })) << c.name;
        EXPECT_EQ(timeSlots.mid(14), c.extra) << c.name;
    }
    EXPECT_EQ(ScheduleSlot({ 1260, 1310 }).startLabel(), QStringLiteral("21:00"));
    EXPECT_EQ(ScheduleSlot({ 480, 530 }).startLabel(), QStringLiteral("8:00"));
}

TEST(ScheduleWeek, offsetsOnTheSlotsAndOnTheLinearScale)
{
    const QList<ScheduleSlot> timeSlots = ScheduleWeek::buildVisibleSlots({}, {});
    // The height of one slot row. On this scale a row stands for the 50 minutes of its slot, and
    // the ten-minute break after it takes no height.
    const double h = 72;
    struct Case {
        int minutes;
        double slotWise;
    };
    // For 8:25, 25 of 50 minutes give 25 / 50 * 72 = 36. Times before the first slot or after the
    // last are held at the top or bottom edge.
    const Case cases[] = {
        { 450, 0 }, // 7:30: the top
        { 480, 0 }, // 8:00
        { 505, 36 }, // 8:25: half of slot 1
        { 535, 72 }, // 8:55: the gap maps to slot 2's top
        { 540, 72 }, // 9:00
        { 1380, 14 * 72 }, // 23:00: the bottom
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ScheduleWeek::verticalOffsetForScheduleMinutes(timeSlots, c.minutes, h), c.slotWise)
            << c.minutes;
    }
    EXPECT_DOUBLE_EQ(ScheduleWeek::verticalOffsetForScheduleMinutes({}, 600, h), 0);
    // The linear scale spreads first start to last end evenly, breaks included. That span is 1310
    // - 480 = 830 minutes, so a height of 830 gives one unit per minute and 895 lands at 415.
    // Earlier times are held at 0.
    EXPECT_DOUBLE_EQ(ScheduleWeek::verticalOffsetForMinutes(timeSlots, 300, 830), 0);
    EXPECT_DOUBLE_EQ(ScheduleWeek::verticalOffsetForMinutes(timeSlots, 1310, 830), 830);
    EXPECT_DOUBLE_EQ(ScheduleWeek::verticalOffsetForMinutes(timeSlots, 895, 830), 415);
    EXPECT_DOUBLE_EQ(ScheduleWeek::verticalOffsetForMinutes(timeSlots, 895, 0), 0);
}

TEST(ScheduleWeek, meetingsFollowTheAcademicCalendar)
{
    const OrvuThemeExtension& theme = tokens::light;
    // The weekdays count from Monday as 1. The Friday course has one meeting a week, so any second
    // block of it has to come from a make-up day.
    const TimetableData timetable = calendarSemesterTimetable({
        scheduleCourse("FRI1", "Friday course", { scheduleMeeting(5, 540, 640, "T1-101") }),
        scheduleCourse("EARLY", "Early", { scheduleMeeting(1, 420, 470), scheduleMeeting(1, 450, 510) }),
    });
    // Week of 14 September: Sunday the 20th teaches Friday's timetable.
    const QList<ScheduleMeetingBlock> blocks
        = ScheduleWeek::buildMeetingBlocks(timetable, {}, {}, theme, { 2026, 9, 14 });
    // One early meeting on Monday, the Friday course, and the same course again on Sunday, in the
    // order of the days.
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].course.code, QStringLiteral("EARLY")); // 7:00-7:50 is left out, 7:30-8:30 stays
    // The start keeps its real value, although it lies before the first slot at 480.
    EXPECT_EQ(blocks[0].meeting.startMinutes, 450);
    EXPECT_EQ(blocks[1].meeting.weekday, 5);
    EXPECT_EQ(blocks[1].meeting.dayLabel, QStringLiteral("Fri"));
    EXPECT_EQ(blocks[2].meeting.weekday, 7);
    // The label names the day whose timetable is taught, while the weekday above is the day it
    // takes place, which decides the column.
    EXPECT_EQ(blocks[2].meeting.dayLabel, QStringLiteral("Sun（补Fri）"));
    EXPECT_EQ(blocks[2].meeting.room, QStringLiteral("T1-101"));
    EXPECT_TRUE(blocks[2].color.isValid());

    // Week of 21 September: Friday the 25th is a holiday.
    EXPECT_EQ(ScheduleWeek::buildMeetingBlocks(timetable, {}, {}, theme, { 2026, 9, 21 }).size(), 1);
    // Before the semester nothing of the timetable shows; TA courses still do.
    const QList<ScheduleMeetingBlock> before = ScheduleWeek::buildMeetingBlocks(
        timetable, { taEntry("a", 5, 360, 420, std::nullopt, "  Lab  ") }, {}, theme, { 2026, 8, 24 });
    ASSERT_EQ(before.size(), 1);
    // This one runs from 6:00 to 7:00. A timetable meeting that ends before 8:00 is dropped, but a
    // TA course is not.
    EXPECT_TRUE(before[0].isTaBlock());
    EXPECT_EQ(before[0].course.category, QStringLiteral("TA课"));
    EXPECT_EQ(before[0].course.teacher, QStringLiteral("TA课"));
    // The blanks around the place name are cut off, both here and in the course's room list.
    EXPECT_EQ(before[0].meeting.room, QStringLiteral("Lab"));
    EXPECT_EQ(before[0].course.rooms, QStringList { QStringLiteral("Lab") });
    EXPECT_EQ(before[0].meeting.timeLabel(), QStringLiteral("Fri 6:00-7:00"));
}

TEST(ScheduleWeek, taCoursesOfOneWeekAndBlockOrder)
{
    const OrvuThemeExtension& theme = tokens::light;
    // The later course is listed first, so the expected A before B can only come from sorting by
    // start time.
    const TimetableData timetable = otherSemesterTimetable({
        scheduleCourse("B", "Later", { scheduleMeeting(2, 600, 690) }),
        scheduleCourse("A", "Earlier", { scheduleMeeting(2, 480, 570) }),
    });
    // Both repeat on Monday and differ only in the week of their date. That date is a Wednesday:
    // it picks the week, and the weekday picks the day within it.
    const QList<TaCourseEntry> ta
        = { taEntry("single", 1, 1140, 1230, QDate(2026, 9, 16)), taEntry("other", 1, 1140, 1230, QDate(2026, 9, 23)) };
    const QList<ScheduleMeetingBlock> blocks
        = ScheduleWeek::buildMeetingBlocks(timetable, ta, {}, theme, { 2026, 9, 14 });
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].taEntry->id, QStringLiteral("single"));
    EXPECT_EQ(blocks[1].course.code, QStringLiteral("A"));
    EXPECT_EQ(blocks[2].course.code, QStringLiteral("B"));
    // The label gives the Monday of that week, the 14th, rather than the stored date of the 16th.
    EXPECT_EQ(ScheduleWeek::taCourseRepeatLabel(ta[0]), QStringLiteral("9/14 所在周"));
    TaCourseEntry weekly = taEntry("w", 1, 600, 650);
    EXPECT_EQ(ScheduleWeek::taCourseRepeatLabel(weekly), QStringLiteral("每周重复"));
    // A single-week entry without a date has no Monday to name, so the label falls back to general
    // wording.
    weekly.repeatType = TaCourseRepeatType::singleWeek;
    EXPECT_EQ(ScheduleWeek::taCourseRepeatLabel(weekly), QStringLiteral("单独一周"));
}

TEST(ScheduleWeek, deadlineMarkersStackDownwardsAndPileUpAtTheBottom)
{
    const ScopedTimeZone zone("Asia/Shanghai");
    const OrvuThemeExtension& theme = tokens::light;
    const QDate tuesday(2026, 9, 15);
    QList<TimelineItem> items;
    for (int i = 1; i <= 3; ++i) {
        // Three deadlines at the same minute would cover each other, so they must be stacked.
        items.append(localDeadline(i, tuesday, { 10, 0 }));
    }
    for (int i = 10; i < 14; ++i) {
        // Four at 21:50, the end of the last slot, leave no room below to stack into.
        items.append(localDeadline(i, tuesday.addDays(1), { 21, 50 }));
    }
    const ScheduleWeekData week
        = ScheduleWeek::buildWeekData(otherSemesterTimetable(), items, {}, theme, { 2026, 9, 14 });
    const QList<QDate> days = ScheduleWeek::resolveVisibleDays(week, true);
    // Marker height, gap between markers and grid height. Fourteen rows of 72 make 1008.
    const double d = 22, q = 4, height = 14 * 72;
    const QList<ScheduleDeadlineMarker> markers = ScheduleWeek::buildDeadlineMarkers(days, week, d, q, height);
    ASSERT_EQ(markers.size(), 7);
    // The scale is shortened by one marker, to 986, so that a marker at the very last minute still
    // fits. For 10:00 this gives 120 / 830 * 986, about 142.6, and the next two follow at steps of
    // 26.
    const double first = ScheduleWeek::verticalOffsetForMinutes(week.timeSlots, 600, height - d);
    // The index counts within the visible days, so Tuesday is 1 and Wednesday 2.
    EXPECT_EQ(markers[0].dayIndex, 1);
    EXPECT_DOUBLE_EQ(markers[0].top, first);
    EXPECT_DOUBLE_EQ(markers[1].top, first + d + q);
    EXPECT_DOUBLE_EQ(markers[2].top, first + 2 * (d + q));
    for (int i = 3; i < 7; ++i) {
        EXPECT_EQ(markers[i].dayIndex, 2);
        // The first of these already stands at 986. Stacking would push the others out of the
        // grid, so they stop at the same place and overlap.
        EXPECT_DOUBLE_EQ(markers[i].top, height - d);
    }
}

TEST(ScheduleWeek, teacherNamesAreSplitTrimmedAndKeptOnce)
{
    struct Case {
        QString text;
        QStringList names;
    };
    // Spaces and full stops do not separate, so "Dr. Li" stays whole. A repeated name keeps its
    // first place. The text that TA blocks carry as their teacher counts as no name, and parts
    // that are blank after trimming are dropped.
    const Case cases[] = {
        { QStringLiteral("A、B / A"), { QStringLiteral("A"), QStringLiteral("B") } },
        { QStringLiteral("Dr. Li ; Prof. Wang，Zhao&Qian"),
            { QStringLiteral("Dr. Li"), QStringLiteral("Prof. Wang"), QStringLiteral("Zhao"),
                QStringLiteral("Qian") } },
        { QStringLiteral("TA课"), {} },
        { QStringLiteral(" ; / 、 "), {} },
        { QString(), {} },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScheduleWeek::teacherNames(c.text), c.names) << c.text.toStdString();
    }
}

TEST(ScheduleWeek, labelsAndLayoutNames)
{
    EXPECT_EQ(ScheduleWeek::weekdayLabel(1), QStringLiteral("周一"));
    EXPECT_EQ(ScheduleWeek::weekdayLabel(7), QStringLiteral("周日"));
    EXPECT_EQ(ScheduleWeek::weekdayShortLabel(3), QStringLiteral("Wed"));
    EXPECT_EQ(ScheduleWeek::dateLabel({ 2026, 9, 7 }), QStringLiteral("9/7"));
    EXPECT_EQ(scheduleWeekLayoutModeFromName(QStringLiteral("list")), ScheduleWeekLayoutMode::list);
    EXPECT_EQ(scheduleWeekLayoutModeFromName(QStringLiteral("grid")), ScheduleWeekLayoutMode::grid);
    // Names match exactly, capitals included. An absent name gives an absent mode, so a stored
    // value can be passed on without checking it first.
    EXPECT_EQ(scheduleWeekLayoutModeFromName(QStringLiteral("List")), std::nullopt);
    EXPECT_EQ(scheduleWeekLayoutModeFromName(std::nullopt), std::nullopt);
    // The label is text for display and differs from the name "grid", which is what the parser
    // above accepts.
    EXPECT_EQ(scheduleWeekLayoutModeLabel(ScheduleWeekLayoutMode::grid), QStringLiteral("横表"));
}

} // namespace
} // namespace orvu
