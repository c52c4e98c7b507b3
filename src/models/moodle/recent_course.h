/*
 * A plain value record that two fromMoodleJson overloads fill, one from a Json and one from a
 * JsonView.
 */
#pragma once

#include "core/json.h"
#include "core/json_view.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvu {

// A recently accessed course.
struct RecentCourse {
    qint64 id = 0;
    QString fullName;
    QString shortName;
    QString viewUrl;
    QString courseImageUrl;
    qint64 lastAccessed = 0; // Unix seconds
    // Empty and 0 are different values here, and equality tells them apart.
    std::optional<qint64> progress;

    [[nodiscard]] static RecentCourse fromMoodleJson(const Json& course);
    [[nodiscard]] static RecentCourse fromMoodleJson(JsonView course);

    bool operator==(const RecentCourse&) const = default;
};

} // namespace orvu
