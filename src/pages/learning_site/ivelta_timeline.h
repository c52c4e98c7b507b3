#pragma once

#include "core/instant.h"
#include "models/moodle/timeline_item.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvu {

// The dashboard's date filter, stored by member name.
enum class TimelineDateFilter { all, overdue, next7Days, next30Days, next3Months, next6Months };
// The dashboard's order, stored by member name.
enum class TimelineSortMode { byDates, byCourses };

// One row of the dashboard's list: a group header or an item.
struct TimelineEntry {
    bool isHeader = false;
    QString label;
    TimelineItem item;
};

// Filter, order, groups and texts of the learning-site dashboard; "now" is always given.
namespace IveltaTimeline {

inline constexpr TimelineDateFilter kDateFilters[]
    = { TimelineDateFilter::all, TimelineDateFilter::overdue, TimelineDateFilter::next7Days,
          TimelineDateFilter::next30Days, TimelineDateFilter::next3Months, TimelineDateFilter::next6Months };
inline constexpr TimelineSortMode kSortModes[] = { TimelineSortMode::byDates, TimelineSortMode::byCourses };

[[nodiscard]] QString memberName(TimelineDateFilter filter);
[[nodiscard]] QString memberName(TimelineSortMode mode);
[[nodiscard]] QString label(TimelineDateFilter filter);
[[nodiscard]] QString label(TimelineSortMode mode);
// Exact member names only.
[[nodiscard]] std::optional<TimelineDateFilter> dateFilterNamed(const std::optional<QString>& name);
[[nodiscard]] std::optional<TimelineSortMode> sortModeNamed(const std::optional<QString>& name);

// Local midnight starting the day `months` calendar months after now's date; a day past the end of
// its month carries into the next one (31 January + 3 months is 1 May).
[[nodiscard]] Instant monthsBound(Instant now, int months);
[[nodiscard]] bool isBetween(const std::optional<Instant>& time, Instant start, Instant end);
[[nodiscard]] bool matchesDateFilter(const TimelineItem& item, TimelineDateFilter filter, Instant now);
[[nodiscard]] QList<TimelineItem> filteredTimeline(
    const QList<TimelineItem>& items, TimelineDateFilter filter, TimelineSortMode mode, Instant now);

[[nodiscard]] QString courseLabel(const TimelineItem& item);
[[nodiscard]] QList<TimelineEntry> buildDateEntries(const QList<TimelineItem>& sorted);
[[nodiscard]] QList<TimelineEntry> buildCourseEntries(const QList<TimelineItem>& sorted);
[[nodiscard]] QList<TimelineEntry> entries(
    const QList<TimelineItem>& items, TimelineDateFilter filter, TimelineSortMode mode, Instant now);

[[nodiscard]] bool countsAsOverdue(const TimelineItem& item, Instant now);
[[nodiscard]] QString dueHint(const TimelineItem& item, Instant now);
[[nodiscard]] QString typeKey(const TimelineItem& item);

} // namespace IveltaTimeline

} // namespace orvu
