#pragma once

#include "models/moodle/timeline_item.h"
#include "models/ta_courses/ta_course_entry.h"
#include "models/timetable/campus_time.h"
#include "models/timetable/exam_timetable.h"
#include "models/timetable/timetable_data.h"

#include "theme/orvu_theme_extension.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace orvu {

// The two ways the schedule shows a week; the names are also the stored preference text.
enum class ScheduleWeekLayoutMode { grid, list };

[[nodiscard]] QString scheduleWeekLayoutModeName(ScheduleWeekLayoutMode mode);
// "横表" or "竖表".
[[nodiscard]] QString scheduleWeekLayoutModeLabel(ScheduleWeekLayoutMode mode);
// Any other text gives nothing.
[[nodiscard]] std::optional<ScheduleWeekLayoutMode> scheduleWeekLayoutModeFromName(const std::optional<QString>& name);

// One visible time slot of the week grid, in campus minutes after midnight.
struct ScheduleSlot {
    int startMinutes = 0;
    int endMinutes = 0;

    [[nodiscard]] QString startLabel() const { return TaCourseEntry::formatMinutes(startMinutes); }
    [[nodiscard]] QString endLabel() const { return TaCourseEntry::formatMinutes(endMinutes); }
    bool operator==(const ScheduleSlot&) const = default;
};

// A course meeting placed on one day of the week: a timetable meeting (or its make-up copy on a day
// that follows another weekday's timetable) or a teaching-assistant course as a pseudo-course.
struct ScheduleMeetingBlock {
    QColor color;
    TimetableCourse course;
    TimetableMeeting meeting;
    std::optional<TaCourseEntry> taEntry;

    [[nodiscard]] bool isTaBlock() const { return taEntry.has_value(); }
    // The room, or the teacher text when the room is empty.
    [[nodiscard]] QString secondLine() const;
};

// A deadline marker of the grid: the day's index among the visible days and its top in the grid.
struct ScheduleDeadlineMarker {
    TimelineItem item;
    int dayIndex = 0;
    double top = 0;
    double size = 0;
};

// Everything the week shows of one weekday.
struct ScheduleDayData {
    QDate date;
    QList<TimelineItem> deadlines; // all of the day's deadlines, in due order
    QList<ExamTimetableEntry> exams;
    std::optional<QString> holidayLabel;
    QList<ScheduleMeetingBlock> meetings; // in block order
};

// The week's derived data, assembled anew on every build.
struct ScheduleWeekData {
    QDate monday;
    std::array<ScheduleDayData, 7> days; // Monday first
    QList<TimelineItem> deadlines; // the week's, in due order
    QList<ExamTimetableEntry> exams; // the week's, in stored order
    QList<ScheduleSlot> timeSlots;
    QList<ScheduleMeetingBlock> meetings;

    [[nodiscard]] const ScheduleDayData& day(int weekday) const { return days[std::size_t(weekday - 1)]; }
};

// The week arithmetic and selection rules of the schedule. Weeks and their dates follow the campus
// clock; deadlines stay instants and are placed by the computer's own time zone.
namespace ScheduleWeek {

// Monday of the week of a campus date (a Sunday gives the Monday six days earlier).
[[nodiscard]] QDate startOfWeek(QDate date);
[[nodiscard]] inline QDate startOfWeek(CampusDateTime time) { return startOfWeek(time.date()); }
[[nodiscard]] QList<QDate> weekDatesForStart(QDate date);
// The Monday n weeks after (before, for negative n) the week of monday.
[[nodiscard]] QDate shiftedWeek(QDate monday, int weeks);

// Items with a due time from local Monday 00:00 (the week's wall-clock fields) for 604,800 seconds,
// earliest first. Overdue items are kept.
[[nodiscard]] QList<TimelineItem> deadlinesForWeek(const QList<TimelineItem>& items, QDate monday);
// Those whose due time falls on the date in the computer's own time zone.
[[nodiscard]] QList<TimelineItem> deadlinesOnDate(const QList<TimelineItem>& weekDeadlines, QDate date);
[[nodiscard]] QList<ExamTimetableEntry> examsForWeek(const TimetableData& timetable, QDate monday);
// The label of a day without classes that the calendar names (a holiday); none otherwise.
[[nodiscard]] std::optional<QString> holidayLabelFor(const TimetableData& timetable, QDate date);

// Monday to Friday always, Saturday when Saturday or Sunday has something to show, Sunday when
// Sunday has. Meetings, shown deadlines and holidays count; exams do not.
[[nodiscard]] QList<QDate> resolveVisibleDays(const ScheduleWeekData& week, bool showDeadlines);

// At least the fourteen base timeSlots 8:00 to 21:50; later deadlines of the week (shown or not) and TA
// courses of the week add hourly timeSlots up to their end.
[[nodiscard]] QList<ScheduleSlot> buildVisibleSlots(
    const QList<TimelineItem>& weekDeadlines, const QList<TaCourseEntry>& weekTaEntries);
// Slot-wise: minutes before a slot map to its top, minutes inside it proportionally.
[[nodiscard]] double verticalOffsetForScheduleMinutes(
    const QList<ScheduleSlot>& timeSlots, int minutes, double slotHeight);
// Linear from the first slot's start to the last slot's end over height.
[[nodiscard]] double verticalOffsetForMinutes(const QList<ScheduleSlot>& timeSlots, int minutes, double height);

// The week's meeting blocks sorted by weekday and start: timetable meetings on the class days of the
// academic calendar (make-up days included), then the TA entries that apply to the week.
[[nodiscard]] QList<ScheduleMeetingBlock> buildMeetingBlocks(const TimetableData& timetable,
    const QList<TaCourseEntry>& taEntries, const QHash<QString, QColor>& palette, const OrvuThemeExtension& theme,
    QDate monday);
// Markers of the visible days, stacked downwards so the markers of one day never overlap while
// there is room.
[[nodiscard]] QList<ScheduleDeadlineMarker> buildDeadlineMarkers(
    const QList<QDate>& visibleDays, const ScheduleWeekData& week, double markerSize, double gap, double gridHeight);

[[nodiscard]] ScheduleWeekData buildWeekData(const TimetableData& timetable, const QList<TimelineItem>& timeline,
    const QList<TaCourseEntry>& taEntries, const OrvuThemeExtension& theme, QDate monday);

// "周一" ... "周日".
[[nodiscard]] QString weekdayLabel(int weekday);
// "Mon" ... "Sun".
[[nodiscard]] QString weekdayShortLabel(int weekday);
// "9/7".
[[nodiscard]] QString dateLabel(QDate date);
// "9/1 - 9/7".
[[nodiscard]] QString weekRangeLabel(QDate monday);
// "9月7日 23:59" in the computer's own zone; without a due time the site's text, the course name
// or "无时间信息".
[[nodiscard]] QString deadlineLabel(const TimelineItem& item);
// The names of a teacher text, each once, without "TA课".
[[nodiscard]] QStringList teacherNames(const QString& teacherText);
// "每周重复", "单独一周" or "9/14 所在周".
[[nodiscard]] QString taCourseRepeatLabel(const TaCourseEntry& entry);
// Local midnight of a Monday, as the TA entries compare weeks.
[[nodiscard]] QDateTime localWeekStart(QDate monday);

} // namespace ScheduleWeek

} // namespace orvu
