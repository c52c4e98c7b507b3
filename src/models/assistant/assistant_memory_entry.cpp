#include "models/assistant/assistant_memory_entry.h"

#include "core/exceptions.h"

namespace orvu {

AssistantMemoryEntry AssistantMemoryEntry::fromJson(const Json& value)
{
    if (!value.is_object()) {
        throw FormatException(QStringLiteral("Mirel记忆格式无效。"));
    }
    return { value };
}

} // namespace orvu
