#pragma once

#include "models/timetable/campus_time.h"
#include "models/timetable/timetable_data.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace orvu {

enum class OrvuCalendarEventKind {
    term,
    registration,
    makeUpClass,
    holiday,
    readingWeek,
    teaching,
    exam,
    administrative
};

// The form in which a kind leaves the application ("make_up_class", ...).
[[nodiscard]] QString orvuCalendarEventKindWireName(OrvuCalendarEventKind kind);

struct OrvuCalendarEvent {
    OrvuCalendarEventKind kind;
    QString name; // "English / 中文"
    QDate start;
    QDate end; // the start day for one-day events
    QString reason;
    std::optional<int> sourceWeekday; // for a make-up day: whose timetable is taught

    [[nodiscard]] bool contains(QDate date) const { return date >= start && date <= end; }
    bool operator==(const OrvuCalendarEvent&) const = default;
};

struct OrvuClassDay {
    QDate date;
    std::optional<int> weekday; // the weekday whose timetable is taught; none without classes
    std::optional<QString> label; // holidays and make-up days
    bool operator==(const OrvuClassDay&) const = default;
};

struct OrvuAcademicCalendarContext {
    QString timezone;
    bool appliesToSelectedSemester = false;
    QDate semesterStarts;
    QDate lastClassDay;
    QList<OrvuCalendarEvent> events;
};

// The built-in calendar of Semester 1, 2026-27: which campus dates have classes and on which
// weekday's timetable. It is used only for timetables of that semester.
class OrvuAcademicCalendar {
public:
    OrvuAcademicCalendar() = delete;

    [[nodiscard]] static const QList<OrvuCalendarEvent>& events();
    [[nodiscard]] static QDate semesterStarts();
    [[nodiscard]] static QDate lastClassDay();

    [[nodiscard]] static bool appliesTo(const TimetableData& timetable);
    [[nodiscard]] static OrvuClassDay classDayFor(const TimetableData& timetable, CampusDateTime date);
    [[nodiscard]] static OrvuClassDay classDayFor(const TimetableData& timetable, QDate date);
    // The next date from `from` (that day included, within 371 days) that teaches the meeting's weekday.
    [[nodiscard]] static std::optional<QDate> nextMeetingDate(
        CampusDateTime from, const TimetableMeeting& meeting, const TimetableData& timetable);
    [[nodiscard]] static OrvuAcademicCalendarContext contextFor(const TimetableData* timetable);

private:
    [[nodiscard]] static OrvuClassDay _classDay(bool applies, QDate date);
};

} // namespace orvu
