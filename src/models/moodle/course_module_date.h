#pragma once

#include "core/instant.h"
#include "core/json.h"
#include "core/json_view.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvu {

// A labelled date of a course module ("Opened:", "Due:").
struct CourseModuleDate {
    QString label;
    qint64 timestamp = 0; // Unix seconds
    QString dataId;

    [[nodiscard]] std::optional<Instant> dateTime() const;
    [[nodiscard]] static CourseModuleDate fromMoodleJson(const Json& date);
    [[nodiscard]] static CourseModuleDate fromMoodleJson(JsonView date);

    bool operator==(const CourseModuleDate&) const = default;
};

} // namespace orvu
