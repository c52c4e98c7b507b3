#pragma once

#include <QStringList>

#include <optional>
#include <utility>

namespace orvu {

// Where each wanted column sits in a header row (zero-based cell positions), found from the
// wording of the headers in English or Chinese.
struct ExamTimetableColumns {
    std::optional<qsizetype> courseCode;
    std::optional<qsizetype> courseName;
    std::optional<qsizetype> date;
    std::optional<qsizetype> time;
    std::optional<qsizetype> room;
    std::optional<qsizetype> seat;
    std::optional<qsizetype> remark;

    // The first header (left to right) that matches a column's wording gives its index; one header
    // may serve several columns ("Room/Seat").
    [[nodiscard]] static ExamTimetableColumns fromHeaders(const QStringList& headers);
    [[nodiscard]] bool isHeaderRow() const { return date && time && (courseCode || courseName); }

    bool operator==(const ExamTimetableColumns&) const = default;
};

// "9:30", "09:30 PM", "12:00am": minutes after midnight, or nothing.
[[nodiscard]] std::optional<int> parseExamClockMinutes(const QString& text);
// "9:30 AM - 11:30 AM", "09:30–11:30", "9:30 to 11:30": start and end minutes, start before end.
[[nodiscard]] std::optional<std::pair<int, int>> parseExamTimeRange(const QString& text);

} // namespace orvu
