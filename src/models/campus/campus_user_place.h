#pragma once

#include "core/instant.h"
#include "core/json.h"

#include <QString>

#include <optional>

namespace orvu {

// A point the user marked on the campus map, with a name and a note. Exactly one coordinate pair
// is set: longitude and latitude, or (places of older versions) a relative position on the map.
struct CampusUserPlace {
    static constexpr int kMaxIdLength = 96;
    static constexpr int kMaxNameLength = 60;
    static constexpr int kMaxNoteLength = 160;

    QString id;
    QString name;
    QString note;
    std::optional<double> longitude;
    std::optional<double> latitude;
    std::optional<double> mapX;
    std::optional<double> mapY;
    Instant createdAt;
    Instant updatedAt;

    // Raises FormatException naming the first key that is wrong ("id is invalid", "map_y must be
    // a finite number", "exactly one coordinate pair must be provided" …).
    [[nodiscard]] static CampusUserPlace fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] CampusUserPlace copyWith(const QString& name, const QString& note, Instant updatedAt) const;
    // An empty query, or one the name or the note contains (ignoring case).
    [[nodiscard]] bool matches(const QString& query) const;

    friend bool operator==(const CampusUserPlace&, const CampusUserPlace&) = default;
};

// What the place editor gives back: name and note, trimmed.
struct CampusUserPlaceDraft {
    QString name;
    QString note;
};

} // namespace orvu
