#pragma once

#include "core/instant.h"
#include "models/moodle/timeline_item.h"
#include "models/ta_courses/ta_course_entry.h"
#include "models/timetable/timetable_data.h"
#include "models/widget_snapshot/orvu_widget_snapshot.h"

#include <QList>

#include <optional>

namespace orvu {

// Every class and TA occurrence of the 28 days from the current campus Monday, and the next 12
// open deadlines. Pure: reads nothing but its arguments.
[[nodiscard]] OrvuWidgetSnapshot buildOrvuWidgetSnapshot(Instant now, const QList<TaCourseEntry>& taEntries,
    const QList<TimelineItem>& timelineItems, const std::optional<TimetableData>& timetable);

} // namespace orvu
