/*
 * Records what a turn sends and answers it from functions supplied by the test. A chat, plan or
 * agent round is logged, announced through onRequest, matched with its script, and finally checked
 * against the caller's activity test, so a caller that has given up gets a cancellation instead of
 * the result. Chats and rounds can also wait on the delay before their script runs. The remaining
 * calls keep no record: most return default values, and the mail analysis throws.
 */
#pragma once

#include "services/assistant/ai_assistant_service.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace orvu::test {

// The assistant service as a turn sees it: every call is recorded, then answered by the script
// of its kind (which may report progress, wait on the delay or throw). Calls without a script
// fail, so a test notices a request it did not expect.
class ScriptedTurnService final : public AiAssistantService {
public:
    // Serves both kinds of chat; study tells them apart. The callbacks are kept so that a script
    // can report progress or ask whether the caller is still active.
    struct ChatCall {
        QString clientRequestId;
        AssistantContextPayload context;
        QList<AssistantConversationMessage> history;
        QString message;
        QString username;
        QList<AssistantInputAttachment> attachments;
        bool study = false;
        AssistantOperationActive isActive;
        AssistantProgressCallback onProgress;
    };
    struct PlanCall {
        QList<AssistantActionType> actions;
        QList<AssistantContextSource> sources;
        QString clientRequestId;
        QList<AssistantConversationMessage> history;
        QString message;
        QString username;
    };
    // One agent round as requested. Its position in roundCalls also selects the script that
    // answers it.
    struct RoundCall {
        int protocolVersion = 0;
        QString clientRequestId;
        QString conversationId;
        int maxOutputTokens = 0;
        AssistantThinkingMode thinkingMode = AssistantThinkingMode::medium;
        QString username;
        AssistantAgentTurnInput input;
        AssistantOperationActive isActive;
        AssistantProgressCallback onProgress;
    };

    // Answers study chats too, so a script that must distinguish them looks at the call's study
    // field.
    std::function<AssistantChatResult(const ChatCall&)> onChat;
    std::function<AssistantContextPlan(const PlanCall&)> onPlan;
    // One answer per round, taken in order.
    QList<std::function<AssistantAgentTurnResult(const RoundCall&)>> rounds;
    // Each round and chat first waits this long on the delay (which may move a clock).
    std::shared_ptr<Delay> delay;
    // Zero, or no delay object, means no wait at all. Plans do not wait in either case.
    std::chrono::milliseconds roundDuration { 0 };
    std::chrono::milliseconds chatDuration { 0 };
    // Runs when a call arrives, before it is answered (the history persisted by then, say).
    std::function<void()> onRequest;

    // Calls are added before their script is looked up, so an unscripted request is still found
    // here after it has failed.
    QList<ChatCall> chats;
    QList<PlanCall> plans;
    QList<RoundCall> roundCalls;

    // An agent round that asks for tools.
    static AssistantAgentTurnResult toolRound(QList<AssistantAgentToolCall> calls, const QString& token)
    {
        AssistantAgentTurnResult result;
        result.toolCalls = std::move(calls);
        // chatResult is left at its default here; this token and the tool calls are all that the
        // round carries.
        result.continuationToken = token;
        return result;
    }
    // An agent round that answers.
    static AssistantAgentTurnResult answerRound(const QString& answer)
    {
        AssistantAgentTurnResult result;
        // Only the answer text is filled in; the other four parts are empty, and so are the
        // round's tool calls.
        result.chatResult = AssistantChatResult { answer, {}, {}, {}, {} };
        return result;
    }
    // The default id is the same each time, so pass separate ids when one round asks for several
    // tools that must be told apart. The arguments are an empty JSON object.
    static AssistantAgentToolCall call(const QString& name, const QString& id = QStringLiteral("call"))
    {
        return AssistantAgentToolCall { id, name, Json::object() };
    }

    QCoro::Task<bool> isEnabled(QString) override { co_return true; }
    QCoro::Task<> setEnabled(QString, bool) override { co_return; }

    QCoro::Task<AssistantChatResult> chat(QString clientRequestId, AssistantContextPayload context,
        QList<AssistantConversationMessage> history, AssistantOperationActive isOperationActive, QString message,
        AssistantProgressCallback onProgress, QString username, QList<AssistantInputAttachment> attachments) override
    {
        // The values follow the field order of ChatCall, so reordering that struct means changing
        // this list and the one in studyChat.
        chats.append({ clientRequestId, context, history, message, username, attachments, false, isOperationActive,
            onProgress });
        co_return co_await _answerChat(chats.constLast());
    }
    QCoro::Task<AssistantChatResult> studyChat(QString clientRequestId, QList<AssistantConversationMessage> history,
        AssistantOperationActive isOperationActive, QString message, AssistantProgressCallback onProgress,
        QString username, QList<AssistantInputAttachment> attachments) override
    {
        // A study chat has no context, so an empty one is logged in its place, and study is set to
        // true.
        chats.append(
            { clientRequestId, {}, history, message, username, attachments, true, isOperationActive, onProgress });
        co_return co_await _answerChat(chats.constLast());
    }
    QCoro::Task<AssistantContextPlan> planContext(QList<AssistantActionType> actions,
        QList<AssistantContextSource> sources, QString clientRequestId, QList<AssistantConversationMessage> history,
        AssistantOperationActive isOperationActive, QString message, QString username) override
    {
        plans.append({ actions, sources, clientRequestId, history, message, username });
        _arrived();
        if (!onPlan) {
            throw std::logic_error("unscripted planContext");
        }
        AssistantContextPlan plan = onPlan(plans.constLast());
        // Checked after the script has run, so a script can itself end the caller's interest and
        // see its plan discarded.
        _checkActive(isOperationActive);
        co_return plan;
    }
    QCoro::Task<MailRadarRemoteAnalysis> analyzeMailRadar(
        AssistantOperationActive, MailRadarRemoteRequest, QString) override
    {
        // Without a co_return this is a plain function: it throws at the call, not when a task is
        // awaited.
        throw std::logic_error("unscripted analyzeMailRadar");
    }
    QCoro::Task<AssistantAgentTurnResult> runAgentTurn(int agentProtocolVersion, QString clientRequestId,
        QString conversationId, AssistantOperationActive isOperationActive, int maxOutputTokens,
        AssistantProgressCallback onProgress, AssistantThinkingMode thinkingMode, QString username,
        AssistantAgentTurnInput input) override
    {
        roundCalls.append({ agentProtocolVersion, clientRequestId, conversationId, maxOutputTokens, thinkingMode,
            username, input, isOperationActive, onProgress });
        _arrived();
        // Taken before the wait, so a round that arrives meanwhile cannot change which script
        // answers this one. With two scripts, the calls at index 0 and 1 are answered and the one
        // at index 2 throws.
        const qsizetype index = roundCalls.size() - 1;
        if (index >= rounds.size()) {
            throw std::logic_error("unscripted agent round");
        }
        if (delay && roundDuration.count() > 0) {
            co_await delay->wait(roundDuration);
        }
        // Both lists are indexed again after the wait rather than through a reference held across
        // it, since an append in the meantime may move their elements. Scripts stay in rounds
        // after use.
        AssistantAgentTurnResult result = rounds[index](roundCalls[index]);
        _checkActive(isOperationActive);
        co_return result;
    }

    QCoro::Task<AssistantQuota> loadQuota(QString) override { co_return AssistantQuota {}; }
    QCoro::Task<AssistantCapabilities> loadCapabilities(QString) override { co_return AssistantCapabilities {}; }
    QCoro::Task<AssistantMemorySnapshot> loadMemories(QString) override { co_return AssistantMemorySnapshot {}; }
    QCoro::Task<AssistantMemorySnapshot> saveMemories(QString, QList<AssistantMemoryEntry>, qint64) override
    {
        // The entries are dropped and a default snapshot comes back, so nothing saved here can be
        // loaded later. saveHistory does the same.
        co_return AssistantMemorySnapshot {};
    }
    QCoro::Task<AssistantHistorySnapshot> loadHistory(QString) override { co_return AssistantHistorySnapshot {}; }
    QCoro::Task<AssistantHistorySnapshot> saveHistory(QString, QList<AssistantConversation>, qint64) override
    {
        co_return AssistantHistorySnapshot {};
    }
    QCoro::Task<MailRadarSnapshot> loadMailRadar(QString) override { co_return MailRadarSnapshot {}; }
    QCoro::Task<MailRadarSnapshot> saveMailRadar(qint64, QList<MailRadarItem>, QString) override
    {
        co_return MailRadarSnapshot {};
    }
    QCoro::Task<> uploadStudyDocument(QByteArray, QString, QString, QString, QString) override { co_return; }
    QCoro::Task<std::optional<AssistantStudyDocumentCopy>> downloadStudyDocument(QString, QString) override
    {
        co_return std::nullopt;
    }
    void dispose() override { }

private:
    void _arrived()
    {
        if (onRequest) {
            onRequest();
        }
    }
    // A caller that lost interest gets the service's cancellation, as the real client does.
    static void _checkActive(const AssistantOperationActive& isActive)
    {
        // An empty callback counts as still active, so tests that do not care about cancellation
        // can pass none.
        if (isActive && !isActive()) {
            throw AiAssistantOperationCancelledException(QStringLiteral("本次Mirel请求已失效。"));
        }
    }
    // Takes the call by value: the coroutine keeps its own copy while it waits, even if another
    // chat is appended and the list moves its elements.
    QCoro::Task<AssistantChatResult> _answerChat(ChatCall call)
    {
        _arrived();
        // A missing script fails after the call has been logged and announced, but before any time
        // passes on the delay.
        if (!onChat) {
            throw std::logic_error("unscripted chat");
        }
        if (delay && chatDuration.count() > 0) {
            co_await delay->wait(chatDuration);
        }
        // The script runs even if the caller gave up during the wait; only its result is then
        // replaced by the cancellation.
        AssistantChatResult result = onChat(call);
        _checkActive(call.isActive);
        co_return result;
    }
};

} // namespace orvu::test
