/*
 * Plays a backend that holds one history and one memory snapshot, each with its own version. Calls
 * that are answered go through _answer, apart from planContext: it runs the test's hook and then
 * raises the next scripted error, if one is queued. Saves may first wait in a queue, and chats
 * always do, until the test releases the oldest. Since the version is compared only after the wait
 * and the hook, a change made in between turns a save into a conflict.
 */
#include "assistant/scripted_snapshot_service.h"

#include "core/json.h"

#include <stdexcept>

namespace orvu::test {

namespace {

// An empty list gives the text of an empty JSON array, whereas calls that carry no list are logged
// with no bytes at all.
template <typename Entry> QByteArray listText(const QList<Entry>& entries)
{
    Json list = Json::array();
    for (const Entry& entry : entries) {
        list.push_back(entry.toJson());
    }
    return dumpJson(list);
}

// Callers that hold nothing but this call are not coroutines, so the exception leaves the call
// directly instead of being stored in a task. The noreturn mark lets them go without a return
// statement.
[[noreturn]] void unscripted(const char* operation)
{
    throw std::logic_error(std::string("ScriptedSnapshotService does not answer ") + operation);
}

} // namespace

// History and memory saves share one queue, so this releases whichever arrived first. It returns
// false when none is waiting.
bool ScriptedSnapshotService::releaseSave()
{
    if (_held.isEmpty()) {
        return false;
    }
    _held.takeFirst().complete(true);
    return true;
}

QList<ScriptedSnapshotService::Call> ScriptedSnapshotService::callsOf(const QString& operation) const
{
    QList<Call> result;
    for (const Call& call : calls) {
        if (call.operation == operation) {
            result.append(call);
        }
    }
    return result;
}

void ScriptedSnapshotService::_answer(const QString& operation)
{
    // The hook runs first, so it can still change a snapshot or queue an error for this very call.
    if (onCall) {
        onCall(operation);
    }
    QList<std::exception_ptr>& scripted = failures[operation];
    if (!scripted.isEmpty()) {
        // An error is removed as it is raised: with two queued, the next two calls fail and the
        // third is answered.
        std::rethrow_exception(scripted.takeFirst());
    }
}

QCoro::Task<> ScriptedSnapshotService::_holdIfAsked()
{
    // Read once, when the save arrives. Clearing the flag later does not free saves already held;
    // those need releaseSave.
    if (!holdSaves) {
        co_return;
    }
    Completer<bool> gate;
    // The queue gets a copy while the coroutine awaits the local one, which relies on copies of a
    // Completer sharing their state.
    _held.append(gate);
    co_await gate.future();
}

QCoro::Task<AssistantHistorySnapshot> ScriptedSnapshotService::loadHistory(QString username)
{
    // -1 stands for a call that has no expected version.
    calls.append({ QStringLiteral("loadHistory"), username, -1, {} });
    _answer(QStringLiteral("loadHistory"));
    co_return AssistantHistorySnapshot(history);
}

QCoro::Task<AssistantHistorySnapshot> ScriptedSnapshotService::saveHistory(
    QString username, QList<AssistantConversation> conversations, qint64 expectedVersion)
{
    // Logged before the hold, so a waiting save can already be inspected.
    calls.append({ QStringLiteral("saveHistory"), username, expectedVersion, listText(conversations) });
    co_await _holdIfAsked();
    _answer(QStringLiteral("saveHistory"));
    // With the snapshot at version 3, a save expecting 3 stores its list as version 4. If the hook
    // has moved the snapshot to 4 meanwhile, 3 no longer matches, the save throws and the stored
    // list stays untouched.
    if (expectedVersion != history.version) {
        throw AiAssistantHistoryConflictException(QStringLiteral("Mirel对话已在另一台设备更新，正在合并最新内容。"));
    }
    history = { history.version + 1, conversations };
    co_return AssistantHistorySnapshot(history);
}

QCoro::Task<AssistantMemorySnapshot> ScriptedSnapshotService::loadMemories(QString username)
{
    calls.append({ QStringLiteral("loadMemories"), username, -1, {} });
    _answer(QStringLiteral("loadMemories"));
    co_return AssistantMemorySnapshot(memories);
}

QCoro::Task<AssistantMemorySnapshot> ScriptedSnapshotService::saveMemories(
    QString username, QList<AssistantMemoryEntry> entries, qint64 expectedVersion)
{
    calls.append({ QStringLiteral("saveMemories"), username, expectedVersion, listText(entries) });
    co_await _holdIfAsked();
    _answer(QStringLiteral("saveMemories"));
    if (expectedVersion != memories.version) {
        throw AiAssistantMemoryConflictException(QStringLiteral("Mirel记忆已在另一台设备更新，正在合并最新内容。"));
    }
    memories = { memories.version + 1, entries };
    co_return AssistantMemorySnapshot(memories);
}

QCoro::Task<bool> ScriptedSnapshotService::isEnabled(QString username)
{
    calls.append({ QStringLiteral("isEnabled"), username, -1, {} });
    _answer(QStringLiteral("isEnabled"));
    co_return bool(enabled);
}

QCoro::Task<> ScriptedSnapshotService::setEnabled(QString username, bool on)
{
    calls.append({ QStringLiteral("setEnabled"), username, -1, {} });
    _answer(QStringLiteral("setEnabled"));
    // Reached only when no error was scripted, so a failed change keeps the earlier consent.
    enabled = on;
    co_return;
}
bool ScriptedSnapshotService::releaseChat()
{
    if (_heldChats.isEmpty()) {
        return false;
    }
    _heldChats.takeFirst().complete(true);
    return true;
}

QCoro::Task<AssistantChatResult> ScriptedSnapshotService::chat(QString, AssistantContextPayload,
    QList<AssistantConversationMessage>, AssistantOperationActive, QString, AssistantProgressCallback, QString username,
    QList<AssistantInputAttachment>)
{
    calls.append({ QStringLiteral("chat"), username, -1, {} });
    Completer<bool> gate;
    _heldChats.append(gate);
    // Unlike saves, a chat waits whatever holdSaves says, and finishes only after releaseChat.
    // Errors and the answer text are looked up after that.
    co_await gate.future();
    _answer(QStringLiteral("chat"));
    AssistantChatResult result;
    result.answer = answer;
    co_return result;
}
QCoro::Task<AssistantChatResult> ScriptedSnapshotService::studyChat(QString, QList<AssistantConversationMessage>,
    AssistantOperationActive, QString, AssistantProgressCallback, QString, QList<AssistantInputAttachment>)
{
    unscripted("studyChat");
}
QCoro::Task<AssistantContextPlan> ScriptedSnapshotService::planContext(QList<AssistantActionType>,
    QList<AssistantContextSource>, QString, QList<AssistantConversationMessage>, AssistantOperationActive, QString,
    QString)
{
    // Neither logged nor open to scripted errors; the empty plan lets the turn move on to its
    // chat.
    co_return AssistantContextPlan {};
}
QCoro::Task<MailRadarRemoteAnalysis> ScriptedSnapshotService::analyzeMailRadar(
    AssistantOperationActive, MailRadarRemoteRequest, QString)
{
    unscripted("analyzeMailRadar");
}
QCoro::Task<AssistantAgentTurnResult> ScriptedSnapshotService::runAgentTurn(int, QString, QString,
    AssistantOperationActive, int, AssistantProgressCallback, AssistantThinkingMode, QString, AssistantAgentTurnInput)
{
    unscripted("runAgentTurn");
}
QCoro::Task<AssistantQuota> ScriptedSnapshotService::loadQuota(QString username)
{
    calls.append({ QStringLiteral("loadQuota"), username, -1, {} });
    _answer(QStringLiteral("loadQuota"));
    co_return AssistantQuota(quota);
}

QCoro::Task<AssistantCapabilities> ScriptedSnapshotService::loadCapabilities(QString username)
{
    calls.append({ QStringLiteral("loadCapabilities"), username, -1, {} });
    _answer(QStringLiteral("loadCapabilities"));
    co_return AssistantCapabilities(capabilities);
}
QCoro::Task<MailRadarSnapshot> ScriptedSnapshotService::loadMailRadar(QString) { unscripted("loadMailRadar"); }
QCoro::Task<MailRadarSnapshot> ScriptedSnapshotService::saveMailRadar(qint64, QList<MailRadarItem>, QString)
{
    unscripted("saveMailRadar");
}
QCoro::Task<> ScriptedSnapshotService::uploadStudyDocument(QByteArray, QString, QString, QString, QString)
{
    unscripted("uploadStudyDocument");
}
QCoro::Task<std::optional<AssistantStudyDocumentCopy>> ScriptedSnapshotService::downloadStudyDocument(QString, QString)
{
    unscripted("downloadStudyDocument");
}

} // namespace orvu::test
