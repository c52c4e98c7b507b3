#pragma once

#include "models/assistant/assistant_conversation.h"
#include "services/assistant/ai_assistant_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace orvu {

// What one upload left behind: the backend's new version and, when a conflict made it merge, the
// merged list that replaces the local one.
template <typename Entry> struct AssistantSyncUpload {
    qint64 version = 0;
    std::optional<QList<Entry>> merged;
};

// Learns a version of the backend's snapshot; the caller applies it only while still current.
using AssistantSyncVersionSink = std::function<void(qint64 version)>;

// The JSON text of a list of conversations, as it is compared between devices.
[[nodiscard]] QByteArray assistantConversationListText(const QList<AssistantConversation>& conversations);

// Saves the snapshot against the known version. When another device wrote first: loads its
// history, merges, and saves the merge against the loaded version; a second conflict fails. None
// when the caller stopped being current after the conflict's load.
[[nodiscard]] QCoro::Task<std::optional<AssistantSyncUpload<AssistantConversation>>> saveSynchronizedHistory(
    AiAssistantService& service, QString owner, QList<AssistantConversation> snapshot, qint64 knownVersion,
    AssistantOperationActive isActive);

// The first synchronisation of an account's history. An empty backend (version 0) receives the
// local conversations and the local list stays; otherwise the merge (the backend's list when
// nothing is local) is uploaded when it differs from the backend's and becomes the list. Gives the
// new list, or none when the local list stays or the caller stopped being current.
[[nodiscard]] QCoro::Task<std::optional<QList<AssistantConversation>>> synchronizeHistorySnapshots(
    AiAssistantService& service, QString owner, QList<AssistantConversation> local, AssistantOperationActive isActive,
    AssistantSyncVersionSink setVersion);

} // namespace orvu
