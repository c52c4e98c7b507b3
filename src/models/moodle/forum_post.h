#pragma once

#include "core/instant.h"
#include "core/json.h"
#include "core/json_view.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvu {

struct ForumPost {
    QString subject;
    QString message; // plain text
    QString authorName;
    qint64 time = 0; // Unix seconds
    bool isPrivateReply = false;

    [[nodiscard]] std::optional<Instant> timeCreatedAt() const;
    [[nodiscard]] static ForumPost fromMoodleJson(const Json& post);
    [[nodiscard]] static ForumPost fromMoodleJson(JsonView post);

    bool operator==(const ForumPost&) const = default;
};

} // namespace orvu
