#pragma once

#include "core/json.h"
#include "models/timetable/campus_time.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace orvu {

// The member names are also the stored form.
enum class ExamTimetableAvailability { available, empty, unavailable };

[[nodiscard]] QString examTimetableAvailabilityName(ExamTimetableAvailability availability);
// Any other name gives unavailable.
[[nodiscard]] ExamTimetableAvailability examTimetableAvailabilityFromName(const QString& name);

struct ExamTimetableEntry {
    QString courseCode;
    QString courseName;
    QDate date; // the exam day on the campus calendar
    int startMinutes = 0;
    int endMinutes = 0;
    QString room;
    QString seat;
    QString remark;

    [[nodiscard]] CampusDateTime startsAt() const { return CampusDateTime::fromDate(date, startMinutes); }
    [[nodiscard]] CampusDateTime endsAt() const { return CampusDateTime::fromDate(date, endMinutes); }
    [[nodiscard]] QString displayName() const { return courseName.isEmpty() ? courseCode : courseName; }
    // "HH:MM-HH:MM".
    [[nodiscard]] QString timeLabel() const;
    // Two listings of the same exam share this key; the remark is not part of it.
    [[nodiscard]] QString identityKey() const;

    [[nodiscard]] Json toJson() const;
    // Raises FormatException "Invalid exam timetable cache entry." for a missing or unreadable date
    // or a minute value that is not a number.
    [[nodiscard]] static ExamTimetableEntry fromJson(const Json& map);

    // The exam page's date notations, tried in order: yyyy-MM-dd, yyyy/MM/dd, dd/MM/yyyy,
    // dd-MM-yyyy, "d MMM yyyy", "MMM d, yyyy" (English month abbreviations, exactly so).
    [[nodiscard]] static std::optional<QDate> parseDate(const QString& text);

    bool operator==(const ExamTimetableEntry&) const = default;
};

struct ExamTimetableData {
    ExamTimetableAvailability availability = ExamTimetableAvailability::unavailable;
    QList<ExamTimetableEntry> entries;

    // Never fails: a page without a usable exam table gives availability empty.
    // Defined with the page parser in services/exam_timetable_parser.cpp.
    [[nodiscard]] static ExamTimetableData fromHtml(const QString& html);

    // Merges listings of the same exam (a remark wins over none, keeping the first place) and
    // sorts by start, earliest first; exams starting together keep their order.
    [[nodiscard]] static QList<ExamTimetableEntry> deduplicateEntries(const QList<ExamTimetableEntry>& entries);

    bool operator==(const ExamTimetableData&) const = default;
};

} // namespace orvu
