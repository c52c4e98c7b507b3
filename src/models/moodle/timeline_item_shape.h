#pragma once

#include "core/json_shape.h"

namespace orvu {

// The members of a learning-site event that TimelineItem::fromMoodleJson reads.
[[nodiscard]] const JsonShape& timelineItemMoodleShape();

} // namespace orvu
