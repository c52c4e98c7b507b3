/*
 * Builds the meetings, courses, timetables, deadlines and TA courses that schedule tests feed to
 * the page. Meetings go into a course and courses into one of two timetables, which set a
 * different semester id and name. Weekdays count from 1 for Monday, and start and end times are
 * minutes after midnight, so 600 is 10:00. Each call returns a fresh value, so changing one result
 * leaves the others alone.
 */
#pragma once

#include "models/moodle/timeline_item.h"
#include "models/ta_courses/ta_course_entry.h"
#include "models/timetable/campus_time.h"
#include "models/timetable/timetable_data.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

namespace orvu::test {

// A meeting as the timetable parser gives it.
inline TimetableMeeting scheduleMeeting(int weekday, int start, int end, const QString& room = {})
{
    static const QStringList days = { "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun" };
    TimetableMeeting meeting;
    meeting.weekday = weekday;
    // Weekday 1 reads index 0, "Mon". A weekday outside 1 to 7 gives an empty label instead of
    // failing.
    meeting.dayLabel = days.value(weekday - 1);
    meeting.startMinutes = start;
    meeting.endMinutes = end;
    meeting.startLabel = TaCourseEntry::formatMinutes(start);
    meeting.endLabel = TaCourseEntry::formatMinutes(end);
    meeting.room = room;
    return meeting;
}

inline TimetableCourse scheduleCourse(
    const QString& code, const QString& name, QList<TimetableMeeting> meetings, const QString& teacher = {})
{
    TimetableCourse course;
    course.code = code;
    course.name = name;
    course.teacher = teacher;
    course.meetings = std::move(meetings);
    return course;
}

// A timetable of the semester the built-in academic calendar knows (classes 2026-09-01 to 12-11).
inline TimetableData calendarSemesterTimetable(QList<TimetableCourse> courses = {})
{
    TimetableData timetable;
    timetable.selectedSemesterId = QStringLiteral("2026-27-1");
    timetable.selectedSemesterName = QStringLiteral("2026-27 Semester 1");
    timetable.courses = std::move(courses);
    return timetable;
}

// A timetable of another semester: every date teaches its own weekday.
inline TimetableData otherSemesterTimetable(QList<TimetableCourse> courses = {})
{
    TimetableData timetable;
    timetable.selectedSemesterId = QStringLiteral("2025-26-2");
    timetable.selectedSemesterName = QStringLiteral("2025-26 Semester 2");
    timetable.courses = std::move(courses);
    return timetable;
}

// A deadline due at a wall-clock time of the computer's own zone.
inline TimelineItem localDeadline(qint64 id, QDate date, QTime time, const QString& name = {})
{
    TimelineItem item;
    item.id = id;
    // An empty name is replaced by a numbered one, so unnamed deadlines with different ids can
    // still be told apart.
    item.name = name.isEmpty() ? QStringLiteral("作业 %1").arg(id) : name;
    item.courseName = QStringLiteral("Course");
    item.eventTypeText = QStringLiteral("即将截止");
    // The instant depends on the zone in force at this call, so a test that expects fixed times
    // must set its time zone first.
    item.time = Instant::fromDateTime(QDateTime(date, time, Qt::LocalTime));
    return item;
}

inline TaCourseEntry taEntry(const QString& id, int weekday, qint64 start, qint64 end,
    std::optional<QDate> singleWeek = std::nullopt, const QString& location = {})
{
    TaCourseEntry entry;
    entry.id = id;
    entry.title = QStringLiteral("TA ") + id;
    entry.location = location;
    entry.weekday = weekday;
    entry.startMinutes = start;
    entry.endMinutes = end;
    // Without a single week, the repeat type and week start keep the entry's own defaults.
    if (singleWeek) {
        entry.repeatType = TaCourseRepeatType::singleWeek;
        entry.weekStart = TaCourseEntry::normalizeWeekStart(QDateTime(*singleWeek, QTime(0, 0)));
    }
    return entry;
}

} // namespace orvu::test
