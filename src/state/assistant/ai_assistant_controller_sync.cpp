/*
 * Exchanges conversations and memories with the remote service and takes over the merged results.
 * Local changes enter through the enqueue methods, whose runners call the _saveSynchronized
 * methods with a snapshot and the last known version; the _synchronize methods instead reconcile a
 * whole local list and learn the version through a callback. Both paths write merged data to the
 * local store as well as to memory. After each wait the coroutines check that the controller is
 * alive and that owner and generation still match, and stop quietly if not.
 */
#include "state/assistant/ai_assistant_controller.h"

#include "services/assistant/ai_assistant_service.h"
#include "services/assistant/assistant_history_store.h"
#include "services/assistant/assistant_memory_store.h"
#include "state/assistant/assistant_history_sync.h"
#include "state/assistant/assistant_memory_sync.h"

#include <algorithm>
#include <utility>

namespace orvu {

namespace {

// The failure banners are built from these two texts, and a later success recognises its banner by
// the matching prefix below. Change a text and its prefix together, or the banner will outlive the
// failure.
const QString kHistoryFailureText = QStringLiteral("对话已保存在本机，跨设备同步暂时失败，将自动重试");
const QString kMemoryFailureText = QStringLiteral("记忆已保存在本机，跨设备同步暂时失败，将自动重试");
// A success clears only its own kind's failure banner.
const QString kHistoryBannerPrefix = QStringLiteral("对话已保存在本机，跨设备同步");
const QString kMemoryBannerPrefix = QStringLiteral("记忆已保存在本机");

AiAssistantService& serviceOf(AiAssistantService* service)
{
    // Turns a null service into an ordinary failure. The calls sit inside coroutine bodies, so the
    // exception surfaces where the task is awaited.
    if (service == nullptr) {
        throw AiAssistantException(QStringLiteral("Mirel暂时不可用。"));
    }
    return *service;
}

} // namespace

bool AiAssistantController::memorySyncInProgress() const { return _firstMemorySyncRunning || memorySyncPending(); }

// Asking for the state does not create the runner; before the first upload is queued there is none
// and the answer is false.
bool AiAssistantController::memorySyncPending() const { return _memorySync && _memorySync->busy(); }

AssistantSyncRunner<QList<AssistantConversation>>& AiAssistantController::_historySyncRunner()
{
    // The runner is created on first use and then kept. Its hooks capture this, so they may only
    // run while the controller exists.
    if (!_historySync) {
        AssistantSyncRunnerHooks<QList<AssistantConversation>> hooks;
        hooks.isCurrent = [this](const QString& owner, qint64 generation) { return _isCurrent(owner, generation); };
        // Looser than isCurrent: the same owner passes even if the generation has moved on.
        hooks.isCurrentOwner = [this](const QString& owner) { return !_disposed && _owner == owner; };
        hooks.generation = [this] { return _generation; };
        hooks.upload = [this](QString owner, QList<AssistantConversation> snapshot) {
            return _saveSynchronizedHistory(std::move(owner), std::move(snapshot));
        };
        hooks.succeeded = [this] {
            _historySyncFailures = 0;
            // Listeners are notified only when a history banner really goes away; an error of
            // another kind stays on display.
            if (_errorMessage && _errorMessage->startsWith(kHistoryBannerPrefix)) {
                _errorMessage.reset();
                _notify();
            }
        };
        hooks.failed = [this](const std::exception_ptr& error) {
            ++_historySyncFailures;
            _errorMessage = assistantSyncFailureText(kHistoryFailureText, error);
            _notify();
            // The hook returns the number of failures in a row, since a success resets it: fail,
            // fail, success, fail returns 1, 2 and then 1.
            return _historySyncFailures;
        };
        hooks.delay = _delay;
        _historySync = std::make_unique<AssistantSyncRunner<QList<AssistantConversation>>>(std::move(hooks));
    }
    return *_historySync;
}

AssistantSyncRunner<QList<AssistantMemoryEntry>>& AiAssistantController::_memorySyncRunner()
{
    if (!_memorySync) {
        AssistantSyncRunnerHooks<QList<AssistantMemoryEntry>> hooks;
        hooks.isCurrent = [this](const QString& owner, qint64 generation) { return _isCurrent(owner, generation); };
        hooks.isCurrentOwner = [this](const QString& owner) { return !_disposed && _owner == owner; };
        hooks.generation = [this] { return _generation; };
        hooks.upload = [this](QString owner, QList<AssistantMemoryEntry> snapshot) {
            return _saveSynchronizedMemories(std::move(owner), std::move(snapshot));
        };
        hooks.succeeded = [this] {
            _memorySyncFailures = 0;
            if (_errorMessage && _errorMessage->startsWith(kMemoryBannerPrefix)) {
                _errorMessage.reset();
            }
            // Unlike the history hook, this one notifies even when there was no banner to clear.
            _notify();
        };
        hooks.failed = [this](const std::exception_ptr& error) {
            ++_memorySyncFailures;
            _errorMessage = assistantSyncFailureText(kMemoryFailureText, error);
            _notify();
            return _memorySyncFailures;
        };
        // The memories dialog shows whether a runner is busy.
        hooks.runnerChanged = [this] { _notify(); };
        hooks.delay = _delay;
        _memorySync = std::make_unique<AssistantSyncRunner<QList<AssistantMemoryEntry>>>(std::move(hooks));
    }
    return *_memorySync;
}

void AiAssistantController::_enqueueHistorySync(const QString& owner, QList<AssistantConversation> conversations)
{
    _historySyncRunner().enqueue(owner, std::move(conversations));
}

void AiAssistantController::_enqueueMemorySync(const QString& owner, QList<AssistantMemoryEntry> entries)
{
    _memorySyncRunner().enqueue(owner, std::move(entries));
}

void AiAssistantController::_takeSynchronizedConversations(QList<AssistantConversation> merged)
{
    // A conversation whose turn is still running stays, so its answer has somewhere to land.
    for (const AiAssistantPendingTurn& turn : std::as_const(_pendingTurns)) {
        // merged is searched afresh for each turn, so two turns in one conversation add it once.
        // With A and B merged and a turn running in C, the list becomes A, B, C before sorting.
        // The local copy has to be fetched here, before _conversations is overwritten below.
        const bool kept = std::any_of(merged.cbegin(), merged.cend(),
            [&](const AssistantConversation& conversation) { return conversation.id == turn.conversationId; });
        const std::optional<AssistantConversation> running = conversationById(turn.conversationId);
        if (!kept && running) {
            merged.append(*running);
        }
    }
    // The user is never left without a conversation: an empty merge gets a new one.
    if (merged.isEmpty()) {
        merged.append(_createConversation());
    }
    // Sorting comes before trimming so that the trim receives the newest conversations first,
    // including those appended above.
    std::stable_sort(merged.begin(), merged.end(),
        [](const AssistantConversation& a, const AssistantConversation& b) { return a.updatedAt > b.updatedAt; });
    _conversations = _trimConversationHistory(std::move(merged));
}

QCoro::Task<> AiAssistantController::_saveSynchronizedHistory(QString owner, QList<AssistantConversation> snapshot)
{
    const LivenessToken alive = _liveness.token();
    const qint64 generation = _generation;
    const AssistantOperationActive active
        = [this, alive, owner, generation] { return alive && _isCurrent(owner, generation); };
    // The upload is based on _historyVersion, the version learned from the previous exchange. The
    // generation is taken when this upload starts, not when the snapshot was queued.
    QCoro::Task<std::optional<AssistantSyncUpload<AssistantConversation>>> uploading
        = saveSynchronizedHistory(serviceOf(_service), owner, std::move(snapshot), _historyVersion, active);
    const std::optional<AssistantSyncUpload<AssistantConversation>> upload = co_await std::move(uploading);
    if (!upload || !active()) {
        co_return;
    }
    _historyVersion = upload->version;
    // Without a merged list there is nothing to adopt; the new version is all that has to be
    // remembered.
    if (!upload->merged) {
        co_return;
    }
    const std::shared_ptr<AssistantHistoryStore> store = _historyStore;
    // The store is written before memory changes, so a save that throws leaves the conversations
    // on screen as they were. The local shared_ptr keeps the store alive if the controller goes
    // away during the wait.
    QCoro::Task<> storing = store->save(owner, *upload->merged);
    co_await std::move(storing);
    if (!active()) {
        co_return;
    }
    _takeSynchronizedConversations(*upload->merged);
    // The open conversation may be missing from the merged list, and its id would then point at
    // nothing. Only in that case is another one selected.
    const bool currentKept = _currentConversationId && conversationById(*_currentConversationId).has_value();
    if (!currentKept) {
        _ensureCurrentGeneralConversation();
    }
    _notify();
}

QCoro::Task<> AiAssistantController::_saveSynchronizedMemories(QString owner, QList<AssistantMemoryEntry> snapshot)
{
    const LivenessToken alive = _liveness.token();
    const qint64 generation = _generation;
    // alive must stay the left operand: once the controller is destroyed, the short circuit keeps
    // _isCurrent from being called through a dangling this.
    const AssistantOperationActive active
        = [this, alive, owner, generation] { return alive && _isCurrent(owner, generation); };
    QCoro::Task<std::optional<AssistantSyncUpload<AssistantMemoryEntry>>> uploading
        = saveSynchronizedMemories(serviceOf(_service), owner, std::move(snapshot), _memoryVersion, active);
    const std::optional<AssistantSyncUpload<AssistantMemoryEntry>> upload = co_await std::move(uploading);
    if (!upload || !active()) {
        co_return;
    }
    _memoryVersion = upload->version;
    if (!upload->merged) {
        co_return;
    }
    const std::shared_ptr<AssistantMemoryStore> store = _memoryStore;
    QCoro::Task<> storing = store->save(owner, *upload->merged);
    co_await std::move(storing);
    // The save is another suspension, so the earlier check no longer holds; without this one, a
    // previous user's memories could land in the new session.
    if (!active()) {
        co_return;
    }
    _memoryEntries = *upload->merged;
    _notify();
}

QCoro::Task<> AiAssistantController::_synchronizeHistory(
    QString owner, qint64 generation, QList<AssistantConversation> localConversations)
{
    const LivenessToken alive = _liveness.token();
    // The generation comes from the caller rather than from _generation, which ties the work to
    // the session the local list belongs to even if that session has already ended.
    const AssistantOperationActive active
        = [this, alive, owner, generation] { return alive && _isCurrent(owner, generation); };
    // The callback runs in the middle of the exchange, so it does its own check and ignores a
    // version that arrives after the session has changed.
    const AssistantSyncVersionSink setVersion = [this, active](qint64 version) {
        if (active()) {
            _historyVersion = version;
        }
    };
    QCoro::Task<std::optional<QList<AssistantConversation>>> synchronizing
        = synchronizeHistorySnapshots(serviceOf(_service), owner, std::move(localConversations), active, setVersion);
    const std::optional<QList<AssistantConversation>> merged = co_await std::move(synchronizing);
    if (!merged || !active()) {
        co_return;
    }
    // Here memory is updated before the store, so a failing save still leaves the merged
    // conversations in use. The exception goes to the caller and the notification at the end is
    // skipped.
    _takeSynchronizedConversations(*merged);
    _ensureCurrentGeneralConversation();
    const std::shared_ptr<AssistantHistoryStore> store = _historyStore;
    // Stores the merged list itself, not _conversations, which may also hold a conversation kept
    // for a running turn or one created for an empty merge.
    QCoro::Task<> storing = store->save(owner, *merged);
    co_await std::move(storing);
    if (!active()) {
        co_return;
    }
    _notify();
}

QCoro::Task<> AiAssistantController::_synchronizeMemories(
    QString owner, qint64 generation, QList<AssistantMemoryEntry> localEntries)
{
    const LivenessToken alive = _liveness.token();
    const AssistantOperationActive active
        = [this, alive, owner, generation] { return alive && _isCurrent(owner, generation); };
    const AssistantSyncVersionSink setVersion = [this, active](qint64 version) {
        if (active()) {
            _memoryVersion = version;
        }
    };
    QCoro::Task<std::optional<QList<AssistantMemoryEntry>>> synchronizing
        = synchronizeMemorySnapshots(serviceOf(_service), owner, std::move(localEntries), active, setVersion);
    const std::optional<QList<AssistantMemoryEntry>> merged = co_await std::move(synchronizing);
    if (!merged || !active()) {
        co_return;
    }
    // As with the history, the merged entries take effect before they are stored, while listeners
    // are told only after the save.
    _memoryEntries = *merged;
    const std::shared_ptr<AssistantMemoryStore> store = _memoryStore;
    QCoro::Task<> storing = store->save(owner, *merged);
    co_await std::move(storing);
    if (!active()) {
        co_return;
    }
    _notify();
}

} // namespace orvu
