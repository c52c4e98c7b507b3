#pragma once

#include "core/instant.h"
#include "core/json.h"
#include "core/json_view.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvu {

// A course the user is enrolled in.
struct CourseSummary {
    qint64 id = 0;
    QString fullName;
    QString shortName;
    QString categoryName;
    std::optional<qint64> progress; // percent, none when the site tracks none
    std::optional<Instant> startDate;
    std::optional<Instant> endDate;

    [[nodiscard]] static CourseSummary fromMoodleJson(const Json& course);
    [[nodiscard]] static CourseSummary fromMoodleJson(JsonView course);

    bool operator==(const CourseSummary&) const = default;
};

} // namespace orvu
