#pragma once

#include "core/instant.h"
#include "core/json.h"
#include "core/json_view.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvu {

// One action event (deadline) of the learning site's timeline. Items that pages build for
// course modules themselves carry negative ids.
struct TimelineItem {
    qint64 id = 0;
    QString name;
    QString eventTypeText;
    QString activityType;
    QString moduleName;
    QString description; // plain text
    QString courseName;
    qint64 courseId = 0;
    qint64 instanceId = 0;
    QString url;
    std::optional<Instant> time; // UTC, none when the site gives no time
    QString formattedTime; // HTML as the site sends it
    bool overdue = false;

    [[nodiscard]] static TimelineItem fromMoodleJson(const Json& event);
    [[nodiscard]] static TimelineItem fromMoodleJson(JsonView event);

    bool operator==(const TimelineItem&) const = default;
};

} // namespace orvu
