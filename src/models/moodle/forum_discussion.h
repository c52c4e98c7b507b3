#pragma once

#include "core/json.h"
#include "core/json_view.h"

#include <QString>
#include <QtGlobal>

namespace orvu {

struct ForumDiscussion {
    qint64 id = 0;
    QString subject;
    QString message; // plain text
    QString authorName;
    qint64 time = 0; // Unix seconds
    qint64 replyCount = 0;
    bool pinned = false;
    bool locked = false;

    [[nodiscard]] static ForumDiscussion fromMoodleJson(const Json& discussion);
    [[nodiscard]] static ForumDiscussion fromMoodleJson(JsonView discussion);

    bool operator==(const ForumDiscussion&) const = default;
};

} // namespace orvu
