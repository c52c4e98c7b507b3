#pragma once

#include "core/instant.h"
#include "core/json.h"

#include <QString>

#include <optional>

namespace orvu {

// One remembered fact. A deleted memory stays as a tombstone (deleted, empty content) so that
// the deletion reaches the account's other devices.
struct AssistantMemoryEntry {
    QString id; // never empty; a version-4 UUID when made on this device
    QString content; // empty in a tombstone
    Instant createdAt;
    Instant updatedAt; // decides every merge
    bool deleted = false;
    QString memoryType = QStringLiteral("persona"); // "episodic", "instruction" or "persona"
    QString sourceId; // the suggestion's source; empty when the user wrote it

    // Keys in the order "id", "content", "created_at", "updated_at", "deleted", "memory_type",
    // "source_id"; instants in UTC.
    [[nodiscard]] Json toJson() const;
    // FormatException "Mirel记忆格式无效。" for a missing or empty id, a content that is not text, or a
    // time whose text form is not an ISO-8601 date-time. Lenient about the rest: only JSON true is
    // deleted, an unknown type is "persona", a non-text source is "".
    [[nodiscard]] static AssistantMemoryEntry fromJson(const Json& value);

    // New content and update time (and deleted flag when given); id, creation time, type and source kept.
    [[nodiscard]] AssistantMemoryEntry copyWith(
        QString newContent, Instant newUpdatedAt, std::optional<bool> newDeleted = std::nullopt) const;

    bool operator==(const AssistantMemoryEntry&) const = default;
};

} // namespace orvu
