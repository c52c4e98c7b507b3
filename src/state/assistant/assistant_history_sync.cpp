/*
 * Keeps the local conversations and the backend's history in step through version numbers: each
 * save names the version it builds on, and a conflict leads to a load, a merge and one more save.
 * One coroutine does the first synchronisation, the other the later uploads. Both ask isActive()
 * after a load, before they write on its basis.
 */
#include "state/assistant/assistant_history_sync.h"

#include "core/json.h"
#include "models/assistant/assistant_logging.h"
#include "state/assistant/assistant_sync_merge.h"

namespace orvu {

QByteArray assistantConversationListText(const QList<AssistantConversation>& conversations)
{
    Json list = Json::array();
    for (const AssistantConversation& conversation : conversations) {
        list.push_back(conversation.toJson());
    }
    return dumpJson(list);
}

// The service is held by reference and must outlive the task; the other arguments are stored in
// the coroutine itself.
QCoro::Task<std::optional<AssistantSyncUpload<AssistantConversation>>> saveSynchronizedHistory(
    AiAssistantService& service, QString owner, QList<AssistantConversation> snapshot, qint64 knownVersion,
    AssistantOperationActive isActive)
{
    // C++ forbids co_await inside a handler, so the catch only leaves saved empty and the merge
    // runs below. Other exceptions end the upload.
    std::optional<AssistantHistorySnapshot> saved;
    try {
        QCoro::Task<AssistantHistorySnapshot> saving = service.saveHistory(owner, snapshot, knownVersion);
        saved = co_await std::move(saving);
    } catch (const AiAssistantHistoryConflictException&) {
        qCInfo(lcAssistant) << "history changed on another device; merging before the upload";
    }
    if (saved) {
        co_return AssistantSyncUpload<AssistantConversation> { saved->version, std::nullopt };
    }
    if (!isActive()) {
        co_return std::nullopt;
    }
    QCoro::Task<AssistantHistorySnapshot> loading = service.loadHistory(owner);
    const AssistantHistorySnapshot loaded = co_await std::move(loading);
    if (!isActive()) {
        co_return std::nullopt;
    }
    // If the known version is 4 and the backend is at 6, the first save conflicts, the load gives
    // 6 and the merge is saved against 6.
    QList<AssistantConversation> merged
        = mergeConversationSnapshots(snapshot, conversationsWithMessages(loaded.conversations));
    // A second conflict is not resolved again: it fails this upload and the runner retries later.
    QCoro::Task<AssistantHistorySnapshot> resaving = service.saveHistory(owner, merged, loaded.version);
    const AssistantHistorySnapshot resaved = co_await std::move(resaving);
    co_return AssistantSyncUpload<AssistantConversation> { resaved.version, std::move(merged) };
}

QCoro::Task<std::optional<QList<AssistantConversation>>> synchronizeHistorySnapshots(AiAssistantService& service,
    QString owner, QList<AssistantConversation> local, AssistantOperationActive isActive,
    AssistantSyncVersionSink setVersion)
{
    QCoro::Task<AssistantHistorySnapshot> loading = service.loadHistory(owner);
    const AssistantHistorySnapshot loaded = co_await std::move(loading);
    const QList<AssistantConversation> localWithMessages = conversationsWithMessages(local);
    const QList<AssistantConversation> remoteWithMessages = conversationsWithMessages(loaded.conversations);
    if (!isActive()) {
        co_return std::nullopt;
    }
    // This branch saves even an empty local list, and the result is none because the local list
    // already is the current one.
    if (loaded.version == 0) {
        QCoro::Task<AssistantHistorySnapshot> saving = service.saveHistory(owner, localWithMessages, 0);
        const AssistantHistorySnapshot saved = co_await std::move(saving);
        if (isActive()) {
            setVersion(saved.version);
        }
        co_return std::nullopt;
    }
    // Reported before the merge is uploaded, so the caller knows the loaded version even if that
    // save throws.
    setVersion(loaded.version);
    QList<AssistantConversation> merged = localWithMessages.isEmpty()
        ? remoteWithMessages
        : mergeConversationSnapshots(localWithMessages, remoteWithMessages);
    // The comparison is on JSON text, so a different order of conversations also counts as a
    // change. With nothing local, merged is the backend's own list and no save is needed.
    if (!localWithMessages.isEmpty()
        && assistantConversationListText(merged) != assistantConversationListText(remoteWithMessages)) {
        QCoro::Task<AssistantHistorySnapshot> saving = service.saveHistory(owner, merged, loaded.version);
        const AssistantHistorySnapshot saved = co_await std::move(saving);
        if (!isActive()) {
            co_return std::nullopt;
        }
        setVersion(saved.version);
    }
    co_return merged;
}

} // namespace orvu
