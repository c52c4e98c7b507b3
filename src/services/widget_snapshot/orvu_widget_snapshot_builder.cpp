/*
 * Builds the widget's data in two independent passes: course occurrences from the timetable and
 * the TA entries, then deadlines from the timeline. Dates are worked out on the campus clock and
 * converted to UTC instants at the end. Occurrences start at this week's Monday, so ones already
 * over stay in the list, whereas deadlines before now are dropped.
 */
#include "services/widget_snapshot/orvu_widget_snapshot_builder.h"

#include "models/timetable/campus_time.h"
#include "services/timetable/orvu_academic_calendar.h"

#include <algorithm>

namespace orvu {

namespace {

Instant campusInstant(QDate date, qint64 minutes)
{
    return orvuCampusClockToUtc(CampusDateTime::fromDate(date, int(minutes)));
}

} // namespace

OrvuWidgetSnapshot buildOrvuWidgetSnapshot(Instant now, const QList<TaCourseEntry>& taEntries,
    const QList<TimelineItem>& timelineItems, const std::optional<TimetableData>& timetable)
{
    const CampusDateTime campusNow = toOrvuCampusClock(now);
    // Weekdays count from 1 for Monday: a Wednesday (3) goes back 2 days, a Sunday (7) goes back
    // 6.
    const QDate monday = campusNow.date().addDays(-(campusNow.weekday() - 1));

    QList<OrvuWidgetCourseOccurrence> courses;
    if (timetable) {
        for (int i = 0; i < OrvuWidgetSnapshot::days; ++i) {
            const QDate day = monday.addDays(i);
            // The calendar says which weekday's classes the date follows, and this, not the date's
            // own weekday, selects the meetings. If it answers 1 for a Saturday, Monday's classes
            // appear there; no value means no classes that day.
            const std::optional<int> weekday = OrvuAcademicCalendar::classDayFor(*timetable, day).weekday;
            if (!weekday) {
                continue;
            }
            for (const TimetableCourse& course : timetable->courses) {
                for (const TimetableMeeting& meeting : course.meetings) {
                    if (meeting.weekday != *weekday) {
                        continue;
                    }
                    const QString name = course.name.trimmed();
                    courses.append(OrvuWidgetCourseOccurrence {
                        name.isEmpty() ? course.code.trimmed() : name,
                        course.code.trimmed(),
                        meeting.room.trimmed(),
                        course.teacher.trimmed(),
                        campusInstant(day, meeting.startMinutes),
                        campusInstant(day, meeting.endMinutes),
                        false,
                    });
                }
            }
        }
    }

    // TA sessions ignore the academic calendar: they happen on holidays too.
    for (int week = 0; week < OrvuWidgetSnapshot::days; week += 7) {
        // The loop steps by whole weeks, so 28 days give offsets 0, 7, 14 and 21.
        const QDate weekStart = monday.addDays(week);
        for (const TaCourseEntry& entry : taEntries) {
            if (!entry.appliesToWeek(QDateTime(weekStart, QTime(0, 0)))) {
                continue;
            }
            // An entry's weekday also counts from 1, so 1 lands on weekStart itself.
            const QDate day = weekStart.addDays(entry.weekday - 1);
            const QString title = entry.title.trimmed();
            courses.append(OrvuWidgetCourseOccurrence {
                title.isEmpty() ? QStringLiteral("TA课") : title,
                QStringLiteral("TA"),
                entry.location.trimmed(),
                QString(),
                campusInstant(day, entry.startMinutes),
                campusInstant(day, entry.endMinutes),
                true,
            });
        }
    }
    // Being stable, the sort leaves timetable classes ahead of TA sessions that start at the same
    // instant.
    std::stable_sort(
        courses.begin(), courses.end(), [](const auto& a, const auto& b) { return a.startsAt < b.startsAt; });

    QList<OrvuWidgetDeadline> deadlines;
    for (const TimelineItem& item : timelineItems) {
        // The missing time is tested first because the last test dereferences it. An item due
        // exactly now is kept.
        if (!item.time || item.overdue || *item.time < now) {
            continue;
        }
        deadlines.append(OrvuWidgetDeadline { item.name.trimmed(), item.courseName.trimmed(), *item.time });
    }
    std::stable_sort(
        deadlines.begin(), deadlines.end(), [](const auto& a, const auto& b) { return a.dueAt < b.dueAt; });
    // Cutting after the sort keeps the earliest deadlines. The size test matters because resize
    // would otherwise pad a short list with blank entries.
    if (deadlines.size() > OrvuWidgetSnapshot::maximumDeadlines) {
        deadlines.resize(OrvuWidgetSnapshot::maximumDeadlines);
    }
    return OrvuWidgetSnapshot { now, std::move(courses), std::move(deadlines) };
}

} // namespace orvu
