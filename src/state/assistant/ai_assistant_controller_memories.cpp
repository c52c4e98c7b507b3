#include "state/assistant/ai_assistant_controller.h"

#include <algorithm>

namespace orvu {

QList<AssistantMemoryEntry> AiAssistantController::memories() const
{
    QList<AssistantMemoryEntry> live;
    for (const AssistantMemoryEntry& entry : _memoryEntries) {
        if (!entry.deleted) {
            live.append(entry);
        }
    }
    std::stable_sort(live.begin(), live.end(),
        [](const AssistantMemoryEntry& a, const AssistantMemoryEntry& b) { return a.updatedAt > b.updatedAt; });
    return live;
}

} // namespace orvu
