#pragma once

#include "core/json.h"
#include "core/whitespace.h"
#include "models/timetable/exam_timetable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvu {

// Start and end are minutes after midnight on the campus clock, never instants.
struct TimetableMeeting {
    int weekday = 0; // 1 = Monday ... 7 = Sunday
    QString dayLabel; // "Mon" ... "Sun"
    QString startLabel;
    QString endLabel;
    int startMinutes = 0;
    int endMinutes = 0;
    QString room; // "" when the room cell has no line for this meeting

    // "Mon 8:00-9:50".
    [[nodiscard]] QString timeLabel() const { return dayLabel + u' ' + startLabel + u'-' + endLabel; }

    // A line such as "Mon 8:00-9:50"; nothing for any other line ("TBA", "mon 8:00-9:50", ...).
    [[nodiscard]] static std::optional<TimetableMeeting> tryParse(const QString& line, const QString& room);

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static TimetableMeeting fromJson(const Json& map);
    bool operator==(const TimetableMeeting&) const = default;
};

struct TimetableCourse {
    QString section;
    QString category;
    QString code;
    QString name;
    QString teacher;
    QList<TimetableMeeting> meetings;
    QStringList rooms;
    QString units;
    QString remark;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static TimetableCourse fromJson(const Json& map);
    bool operator==(const TimetableCourse&) const = default;
};

struct TimetableProfile {
    QString studentId;
    QString name;
    QString programme;
    QString year;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static TimetableProfile fromJson(const Json& map);
    bool operator==(const TimetableProfile&) const = default;
};

struct TimetableSemester {
    QString id;
    QString name;
    bool isSelected = false;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static TimetableSemester fromJson(const Json& map);
    bool operator==(const TimetableSemester&) const = default;
};

// The timetable of the selected semester. Shared read-only; a new timetable replaces it whole.
struct TimetableData {
    TimetableProfile profile;
    QList<TimetableSemester> semesters;
    QString selectedSemesterId;
    QString selectedSemesterName;
    QList<TimetableCourse> courses;
    ExamTimetableAvailability examAvailability = ExamTimetableAvailability::unavailable;
    QList<ExamTimetableEntry> exams;

    // The MIS timetable page. Never fails: missing elements give empty values.
    // Defined with the page parser in services/timetable_parser.cpp.
    [[nodiscard]] static TimetableData fromHtml(const QString& html);

    // The stored form of the timetable cache. Raises FormatException with "Invalid timetable cache
    // object.", "... list.", "... number." or the exam entry's message; the first fault met decides.
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static TimetableData fromJson(const Json& map);

    [[nodiscard]] TimetableData withExamTimetable(const ExamTimetableData& exam) const;

    // Page text as the parsers compare it: no-break spaces and every run of white space become one
    // blank, trimmed.
    [[nodiscard]] static QString normalize(QStringView text) { return collapseWhitespace(text); }

    bool operator==(const TimetableData&) const = default;
};

} // namespace orvu
