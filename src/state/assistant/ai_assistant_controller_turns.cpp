#include "state/assistant/ai_assistant_controller.h"

#include "models/assistant/assistant_chat_records.h"
#include "services/assistant/ai_assistant_service.h"
#include "state/assistant/assistant_context_builder.h"

namespace orvu {

// A plain question and answer: the routes, progress and action binding of a full turn are not
// built yet, so a reply's proposed actions are never offered.

QCoro::Task<> AiAssistantController::send(QString text, SendOptions options)
{
    const QString prompt = text.trimmed();
    const QString conversationId = options.conversationId.value_or(_currentConversationId.value_or(QString()));
    const qsizetype index = _indexOfConversation(conversationId);
    if (prompt.isEmpty() || !_owner || index < 0 || !_capabilities || !_enabled || !_service
        || isConversationSending(conversationId)) {
        co_return;
    }
    if (!_capabilities->available) {
        _errorMessage = QStringLiteral("Mirel暂未配置完成。");
        _notify();
        co_return;
    }
    const QString owner = *_owner;
    const qint64 generation = _generation;
    const LivenessToken alive = _liveness.token();
    const QString requestId = _createRequestId();
    const QString visible = options.visibleMessage && !options.visibleMessage->trimmed().isEmpty()
        ? options.visibleMessage->trimmed()
        : prompt;

    const AssistantConversation conversation = _conversations.at(index);
    QList<AssistantConversationMessage> history;
    for (const AssistantStoredMessage& message : conversation.messages) {
        if (!message.isError) {
            history.append({ message.role, message.content });
        }
    }
    AssistantStoredMessage asked;
    asked.role = QStringLiteral("user");
    asked.content = visible;
    asked.createdAt = _clock->now();
    asked.studyContext = options.studyContext;
    QList<AssistantStoredMessage> messages = conversation.messages;
    messages.append(asked);
    AssistantConversationChanges changes;
    changes.updatedAt = _clock->now();
    if (conversation.messages.isEmpty()) {
        changes.title = conversation.kind == AssistantConversationKind::study
            ? (conversation.studyDocument ? conversation.studyDocument->title : conversation.title)
            : _conversationTitle(visible);
    }
    _replaceConversation(conversation.copyWith(messages, changes));
    _pendingTurns.append({ requestId, owner, conversationId, prompt,
        { AssistantActivity { QStringLiteral("Mirel正在分析需要哪些技能"), false, false } }, 0 });
    _errorMessage.reset();
    _notify();

    const auto active = [this, alive, owner, generation, requestId] {
        if (!alive.alive() || !_isCurrent(owner, generation)) {
            return false;
        }
        for (const AiAssistantPendingTurn& turn : _pendingTurns) {
            if (turn.requestId == requestId) {
                return true;
            }
        }
        return false;
    };
    QCoro::Task<> persisting = _persistHistory(owner);
    co_await std::move(persisting);
    if (!active()) {
        co_return;
    }

    AssistantStoredMessage reply;
    reply.role = QStringLiteral("assistant");
    reply.studyContext = options.studyContext;
    try {
        AssistantChatResult result;
        if (options.studyContext) {
            QCoro::Task<AssistantChatResult> asking
                = _service->studyChat(requestId, history, active, prompt, {}, owner, std::move(options.attachments));
            result = co_await std::move(asking);
        } else {
            QCoro::Task<AssistantChatResult> asking = _service->chat(requestId, _contextBuilder->build({}), history,
                active, prompt, {}, owner, std::move(options.attachments));
            result = co_await std::move(asking);
        }
        reply.content = result.answer;
        if (!options.studyContext) {
            reply.suggestions = result.suggestions;
            reply.memorySuggestions = result.memorySuggestions;
        }
    } catch (...) {
        reply.content = displayError(std::current_exception());
        reply.isError = true;
        reply.retryMessage = prompt;
    }
    if (!active()) {
        co_return;
    }
    reply.createdAt = _clock->now();
    _pendingTurns.removeIf([&requestId](const AiAssistantPendingTurn& turn) { return turn.requestId == requestId; });
    // The conversation may have been removed meanwhile; then the answer has nowhere to go.
    const qsizetype now = _indexOfConversation(conversationId);
    if (now >= 0) {
        const AssistantConversation answered = _conversations.at(now);
        QList<AssistantStoredMessage> withReply = answered.messages;
        withReply.append(reply);
        AssistantConversationChanges updated;
        updated.updatedAt = reply.createdAt;
        _replaceConversation(answered.copyWith(withReply, updated));
    }
    _notify();
    QCoro::Task<> storing = _persistHistory(owner);
    co_await std::move(storing);
}

QCoro::Task<> AiAssistantController::retryFailedMessage(const AssistantStoredMessage& message)
{
    if (!message.isError || !message.retryMessage) {
        co_return;
    }
    const QString prompt = *message.retryMessage;
    QCoro::Task<> asking = send(prompt);
    co_await std::move(asking);
}

} // namespace orvu
