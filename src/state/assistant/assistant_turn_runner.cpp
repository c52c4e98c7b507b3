/*
 * Runs one turn from the given text to the stored answer or failure notice. runAssistantTurn reads
 * the host, records the question and a pending turn, saves the history, then awaits one of three
 * routes and writes the outcome back through the host. The host's state may change during every
 * co_await, so request id, owner and generation are fixed at the start and checked again after
 * waiting. A retry enters the same path with the failed notice it is to replace.
 */
#include "state/assistant/assistant_turn_runner.h"

#include "core/failure_text.h"
#include "models/assistant/assistant_logging.h"
#include "services/assistant/assistant_tool_planner.h"
#include "state/assistant/assistant_agent_loop.h"
#include "state/assistant/assistant_planned_turn.h"
#include "state/assistant/assistant_turn_entry.h"
#include "state/assistant/assistant_turn_failure.h"

namespace orvu {

namespace {

// The turn's fixed identity, which every step checks against the controller.
struct TurnIdentity {
    QString requestId;
    QString owner;
    qint64 generation = 0;
    // Not part of the active check. It keeps the answer going to the conversation the turn began
    // in, even if another one becomes current meanwhile.
    QString conversationId;
};

// Each hook holds its own copy of the host pointer and, where it needs it, of the identity. The
// hooks can therefore be copied freely and keep the host alive for as long as they exist.
AssistantTurnHooks hooksFor(const std::shared_ptr<AssistantTurnHost>& host, const TurnIdentity& turn)
{
    AssistantTurnHooks hooks;
    hooks.isActive = [host, turn] { return host->isActiveTurn(turn.requestId, turn.owner, turn.generation); };
    hooks.updateProgress = [host, turn](const QString& text) { host->updateProgress(turn.requestId, text); };
    hooks.remoteProgress = [host, turn](const AiAssistantRemoteProgress& progress) {
        host->handleRemoteProgress(turn.requestId, turn.owner, turn.generation, progress);
    };
    hooks.updateQuota = [host](const AssistantQuota& quota) {
        host->setQuota(quota);
        host->notify();
    };
    hooks.createRequestId = [host] { return host->createRequestId(); };
    return hooks;
}

// host may be a reference because the callers await this at once and own the pointer in their own
// frame.
QCoro::Task<> persist(const std::shared_ptr<AssistantTurnHost>& host)
{
    try {
        co_await host->persistHistory();
    } catch (const std::exception& error) {
        // The history write reports its own failures; anything else must not fail the turn.
        qCWarning(lcAssistant) << "history write after a turn failed:" << failureText(error);
    }
}

// Appends message to the turn's conversation, which a pending turn keeps from going away.
bool appendToConversation(
    const std::shared_ptr<AssistantTurnHost>& host, const QString& conversationId, AssistantStoredMessage message)
{
    // Read afresh, because the copy taken when the turn began may be out of date after the waits,
    // and writing it back would undo later changes.
    const std::optional<AssistantConversation> conversation = host->conversationById(conversationId);
    if (!conversation) {
        return false;
    }
    QList<AssistantStoredMessage> messages = conversation->messages;
    messages.append(std::move(message));
    host->replaceConversation(conversation->copyWith(std::move(messages), { .updatedAt = host->now() }));
    return true;
}

} // namespace

// The parameters are taken by value so that the coroutine frame owns them; the caller's objects
// may be gone after the first suspension.
QCoro::Task<> runAssistantTurn(std::shared_ptr<AssistantTurnHost> host, QString text, AssistantSendOptions options)
{
    // Entry: everything the turn needs is taken now.
    const QList<AssistantInputAttachment> attachments = options.attachments;
    const AssistantTurnAttachments split = splitAssistantTurnAttachments(attachments);
    const QString prompt = assistantTurnPrompt(text, split);
    const QString visibleGiven = options.visibleMessage.value_or(QString()).trimmed();
    // visible is what the conversation shows and prompt is what is sent. A blank visible message
    // falls back to the prompt.
    const QString visible = visibleGiven.isEmpty() ? prompt : visibleGiven;
    const std::optional<QString> owner = host->owner();
    const QString conversationId
        = options.conversationId ? *options.conversationId : host->currentConversationId().value_or(QString());
    const std::optional<AssistantConversation> conversation = host->conversationById(conversationId);
    const std::optional<AssistantCapabilities> offered = host->capabilities();
    // These cases end without a banner and before anything is written to the host. The last one
    // keeps a conversation to one turn at a time.
    if (prompt.isEmpty() || !owner || owner->isEmpty() || !conversation || !offered || !host->enabled()
        || host->isConversationSending(conversationId)) {
        co_return;
    }
    const std::optional<AssistantStudyMessageContext> studyContext = options.studyContext;
    const bool study = studyContext.has_value();
    if (const std::optional<QString> refusal = assistantTurnRefusal(*offered, split, study)) {
        host->showBanner(*refusal);
        co_return;
    }
    const AssistantCapabilities capabilities = *offered;
    const QString question = assistantAgentQuestion(prompt, split.assignmentFiles);
    // No co_await lies between reading the owner and this line, so owner and generation belong to
    // the same moment.
    const TurnIdentity turn { host->createRequestId(), *owner, host->generation(), conversationId };
    const AssistantThinkingMode thinkingMode = host->thinkingMode();

    // The user message, or the failed notice it replaces.
    QList<AssistantStoredMessage> messages = conversation->messages;
    QList<AssistantStoredMessage> earlier;
    if (!options.replacingFailedMessage) {
        // Taken before the question is added: the question travels separately as the prompt and
        // would otherwise be sent twice.
        earlier = messages;
        AssistantStoredMessage user;
        user.role = QStringLiteral("user");
        user.content = assistantUserMessageContent(visible, attachments, study);
        user.createdAt = host->now();
        user.studyContext = studyContext;
        messages.append(std::move(user));
    } else {
        const qsizetype last = messages.size() - 1;
        // The notice must still be the last message and follow a user message directly; if the
        // conversation has moved on, the retry ends without changing it. Testing last first keeps
        // both indexes in range.
        if (last < 1 || !(messages[last] == *options.replacingFailedMessage) || messages[last].role != u"assistant"
            || !messages[last].isError || !messages[last - 1].isUser()) {
            co_return;
        }
        messages.removeLast();
        // With four messages last is 3: the notice at 3 is removed, the question at 2 stays
        // visible but goes out as the prompt, and only 0 and 1 become history.
        earlier = messages.mid(0, last - 1);
    }

    // The title, the pending turn, and the question saved before any request leaves.
    const QString title
        = conversation->messages.isEmpty() ? host->titleFor(*conversation, visible) : conversation->title;
    host->replaceConversation(conversation->copyWith(messages, { .title = title, .updatedAt = host->now() }));
    // The pending turn must be started before the wait below, since the check after it asks the
    // host for this request id.
    host->startPendingTurn(turn.requestId, turn.owner, turn.conversationId, prompt,
        { AssistantActivity { QStringLiteral("Mirel正在分析需要哪些技能"), false, false } });
    co_await persist(host);
    // The owner or the generation may have changed during the write; then no request leaves.
    if (!host->isActiveTurn(turn.requestId, turn.owner, turn.generation)) {
        co_return;
    }

    const QList<AssistantConversationMessage> history = assistantTurnHistory(earlier, studyContext);
    const AssistantTurnHooks hooks = hooksFor(host, turn);
    const AssistantTurnServices services = host->services();
    std::optional<AssistantTurnAnswer> outcome;
    // A catch handler cannot contain co_await, and the failure path awaits a history write, so the
    // exception is kept and handled after the try.
    std::exception_ptr failure;
    bool studyAnswer = false;
    try {
        const AssistantTurnRoute route = assistantTurnRoute(capabilities, !split.toRead.isEmpty(), study);
        if (route == AssistantTurnRoute::study) {
            studyAnswer = true;
            hooks.updateProgress(assistantStudyProgressLine(*studyContext));
            AssistantChatResult answer = co_await services.service->studyChat(
                turn.requestId, history, hooks.isActive, prompt, hooks.remoteProgress, turn.owner, attachments);
            outcome = AssistantTurnAnswer { AssistantContextPayload {}, std::move(answer) };
        } else {
            QList<AssistantContextSource> planningSources;
            const QList<AssistantContextSource> offeredSources = assistantOfferedSources(capabilities);
            // Keeps the builder's order and drops what the backend does not offer, so the local
            // plan starts from sources both can handle.
            for (const AssistantContextSource source : services.builder->planningSources()) {
                if (offeredSources.contains(source)) {
                    planningSources.append(source);
                }
            }
            const QList<AssistantActionType> offeredActions = assistantOfferedActions(capabilities);
            const AssistantToolPlan localPlan = AssistantToolPlanner::plan(prompt, planningSources);
            // The bare prompt is enough here. Assignment files never reach this route, because the
            // refusal turns them away both next to files to read and for any protocol version
            // other than 1.
            if (route == AssistantTurnRoute::planned) {
                AssistantPlannedTurnRequest request { turn.requestId, turn.owner, prompt, history, split.toRead,
                    offeredActions, planningSources, localPlan, capabilities };
                AssistantPlannedTurn planned(services, hooks, [host] { return host->timetableError(); });
                outcome = co_await planned.run(std::move(request));
            } else {
                AssistantAgentLoopRequest request;
                request.protocolVersion = int(capabilities.agentProtocolVersion);
                request.locationRequested = localPlan.locationRequested;
                request.offeredActions = offeredActions;
                // The sources the local plan picked for this prompt, not the whole planningSources
                // list.
                request.allowedSources = localPlan.sources;
                request.timeBudget
                    = assistantAgentTimeBudget(request.protocolVersion, capabilities.agentExecutionBudgetSeconds);
                request.history = history;
                request.maxOutputTokens = int(capabilities.agentMaxOutputTokens);
                // Unlike the planned route this sends the question with its note on assignment
                // files; without such files it equals the prompt.
                request.question = question;
                request.requestId = turn.requestId;
                request.owner = turn.owner;
                request.thinkingMode = thinkingMode;
                AssistantAgentLoop loop(services, hooks);
                outcome = co_await loop.run(std::move(request));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested before the failure is looked at, so the error of a dropped turn is not shown either.
    // Nothing suspends between here and the final history write, so the updates below are made in
    // one go.
    if (!hooks.isActive()) {
        // Dropped (sign-out, switch-off, dispose): a cancellation or a late result leaves no trace.
        co_return;
    }

    if (failure) {
        // Built while the turn is still pending, since its progress lines are looked up by request
        // id.
        const AssistantTurnFailureNotice notice = assistantTurnFailureNotice(
            failure, host->displayError(failure), host->completedActivities(turn.requestId), prompt);
        try {
            // Rethrown only to reach the text for the log; the conversation gets the host's
            // display text instead.
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            qCInfo(lcAssistant) << "turn failed:" << failureText(error);
        } catch (...) {
            qCInfo(lcAssistant) << "turn failed with an unknown error";
        }
        host->removePendingTurn(turn.requestId);
        AssistantStoredMessage message;
        message.role = QStringLiteral("assistant");
        message.content = notice.content;
        message.createdAt = host->now();
        message.isError = true;
        message.compactError = notice.compact;
        message.retryMessage = notice.retryMessage;
        // Stored with the retry text because retryAssistantFailedMessage rebuilds the send options
        // from this message alone.
        message.retryAttachments = attachments;
        message.activities = notice.activities;
        message.studyContext = studyContext;
        appendToConversation(host, turn.conversationId, std::move(message));
        host->clearBannerQuietly();
        // Called after the other changes, so whoever it reaches finds the pending turn removed,
        // the notice added and the banner cleared.
        host->notify();
        co_await persist(host);
        co_return;
    }
    if (!outcome) {
        co_return;
    }

    // The answer, its actions bound to what this turn sent.
    AssistantStoredMessage message;
    message.role = QStringLiteral("assistant");
    message.content = outcome->answer.answer;
    message.createdAt = host->now();
    // A study turn carries an empty context payload, so there is nothing to bind actions to, and
    // its suggestions are left out as well.
    if (!studyAnswer) {
        message.actions = actionsBoundToContext(
            outcome->answer.actions, outcome->payload, split.assignmentFiles, host->bindingState());
        message.suggestions = outcome->answer.suggestions;
        message.memorySuggestions = outcome->answer.memorySuggestions;
    }
    // Must be read before removePendingTurn below, as in the failure path.
    message.activities = host->completedActivities(turn.requestId);
    message.studyContext = studyContext;
    appendToConversation(host, turn.conversationId, std::move(message));
    host->setQuota(outcome->answer.quota);
    host->removePendingTurn(turn.requestId);
    host->notify();
    co_await persist(host);
}

QCoro::Task<> retryAssistantFailedMessage(std::shared_ptr<AssistantTurnHost> host, AssistantStoredMessage message)
{
    const std::optional<QString> current = host->currentConversationId();
    // A message that cannot be retried, or a current conversation that is already sending, makes
    // the call do nothing.
    if (!message.canRetry() || (current && host->isConversationSending(*current))) {
        co_return;
    }
    AssistantSendOptions options;
    options.attachments = message.retryAttachments;
    // The whole message is handed over and not its position, because the run compares it with the
    // last message before replacing it.
    options.replacingFailedMessage = message;
    // No conversation id is set in the options, so the retry runs in the current conversation, the
    // one checked above.
    co_await runAssistantTurn(std::move(host), message.retryMessage.value_or(QString()), std::move(options));
}

} // namespace orvu
