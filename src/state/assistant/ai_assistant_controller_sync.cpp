#include "state/assistant/ai_assistant_controller.h"

namespace orvu {

// Synchronisation with the backend is not built yet: the hooks keep everything on this device.

void AiAssistantController::_enqueueHistorySync(const QString& owner, QList<AssistantConversation> conversations)
{
    Q_UNUSED(owner);
    Q_UNUSED(conversations);
}

void AiAssistantController::_enqueueMemorySync(const QString& owner, QList<AssistantMemoryEntry> entries)
{
    Q_UNUSED(owner);
    Q_UNUSED(entries);
}

QCoro::Task<> AiAssistantController::_synchronizeHistory(
    QString owner, qint64 generation, QList<AssistantConversation> localConversations)
{
    Q_UNUSED(owner);
    Q_UNUSED(generation);
    Q_UNUSED(localConversations);
    co_return;
}

QCoro::Task<> AiAssistantController::_synchronizeMemories(
    QString owner, qint64 generation, QList<AssistantMemoryEntry> localEntries)
{
    Q_UNUSED(owner);
    Q_UNUSED(generation);
    Q_UNUSED(localEntries);
    co_return;
}

bool AiAssistantController::memorySyncPending() const { return _memoryRunner != 0 || _pendingMemorySnapshot; }

bool AiAssistantController::memorySyncInProgress() const { return _firstMemorySyncRunning || memorySyncPending(); }

} // namespace orvu
