#pragma once

#include "core/json_view.h"
#include "models/moodle/timeline_item.h"

#include <QList>
#include <QtGlobal>

namespace orvu {

// One page of the learning site's timeline answer: the records of its events (at the top or under
// "data") and where the next page starts.
struct TimelinePage {
    QList<TimelineItem> events; // one per event that is an object, in the answer's order
    qint64 lastId = 0;
    qint64 lastEventId = 0;
    bool canLoadMore = false;

    [[nodiscard]] static TimelinePage fromMoodleJson(JsonView page);
};

} // namespace orvu
