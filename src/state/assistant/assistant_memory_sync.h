#pragma once

#include "models/assistant/assistant_memory_entry.h"
#include "services/assistant/ai_assistant_service.h"
#include "state/assistant/assistant_history_sync.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace orvu {

// Live memories an account keeps, and tombstones beside them.
inline constexpr qsizetype kAssistantLiveMemoryLimit = 50;
inline constexpr qsizetype kAssistantMemoryTombstoneLimit = 50;
// UTF-16 units of a memory made or edited on this device.
inline constexpr qsizetype kAssistantMemoryTextLimit = 1000;

// The first 1,000 units of a memory's text, one fewer when the cut would split a character.
[[nodiscard]] QString assistantMemoryText(const QString& text);

// Newest first: the 50 newest live entries, then the 50 newest tombstones.
[[nodiscard]] QList<AssistantMemoryEntry> boundedMemories(QList<AssistantMemoryEntry> entries);

// One entry per id, the later change winning and a tombstone winning a tie; then bounded.
[[nodiscard]] QList<AssistantMemoryEntry> mergeMemorySnapshots(
    const QList<AssistantMemoryEntry>& local, const QList<AssistantMemoryEntry>& remote);

// The JSON text of a memory list, as it is compared with the backend's.
[[nodiscard]] QByteArray assistantMemoryListText(const QList<AssistantMemoryEntry>& entries);

// The memory counterpart of saveSynchronizedHistory.
[[nodiscard]] QCoro::Task<std::optional<AssistantSyncUpload<AssistantMemoryEntry>>> saveSynchronizedMemories(
    AiAssistantService& service, QString owner, QList<AssistantMemoryEntry> snapshot, qint64 knownVersion,
    AssistantOperationActive isActive);

// The first synchronisation of an account's memories: the merge is uploaded when the backend is
// empty or holds something else, and becomes the list. None when the caller stopped being current.
[[nodiscard]] QCoro::Task<std::optional<QList<AssistantMemoryEntry>>> synchronizeMemorySnapshots(
    AiAssistantService& service, QString owner, QList<AssistantMemoryEntry> local, AssistantOperationActive isActive,
    AssistantSyncVersionSink setVersion);

} // namespace orvu
