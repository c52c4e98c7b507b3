#pragma once

#include "core/instant.h"
#include "core/json.h"
#include "core/json_view.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvu {

// One file of a course module.
struct CourseModuleContent {
    QString fileName;
    QString fileUrl;
    qint64 fileSize = 0;
    QString mimeType;
    qint64 timeModified = 0; // Unix seconds
    qint64 sortOrder = 0;
    QString author;

    [[nodiscard]] std::optional<Instant> timeModifiedAt() const;
    [[nodiscard]] static CourseModuleContent fromMoodleJson(const Json& content);
    [[nodiscard]] static CourseModuleContent fromMoodleJson(JsonView content);

    bool operator==(const CourseModuleContent&) const = default;
};

} // namespace orvu
