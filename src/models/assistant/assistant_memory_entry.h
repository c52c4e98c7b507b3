#pragma once

#include "core/json.h"

namespace orvu {

// A stored memory of the assistant. Kept as the object it was read from until the memory store
// gives it fields of its own.
struct AssistantMemoryEntry {
    Json object = Json::object();

    [[nodiscard]] Json toJson() const { return object; }
    // FormatException "Mirel记忆格式无效。" for anything but an object.
    [[nodiscard]] static AssistantMemoryEntry fromJson(const Json& value);

    bool operator==(const AssistantMemoryEntry&) const = default;
};

} // namespace orvu
