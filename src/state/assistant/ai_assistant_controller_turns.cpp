#include "state/assistant/ai_assistant_controller.h"

#include "services/assistant/ai_assistant_service.h"
#include "state/assistant/assistant_context_builder.h"
#include "state/assistant/assistant_turn_progress.h"
#include "state/assistant/assistant_turn_runner.h"
#include "state/session/app_session_controller.h"
#include "state/ta_courses/ta_course_controller.h"

namespace orvu {

// The controller as its turns see it. Holds it weakly: once it is gone, reads answer as nothing
// and the turn's own test fails, so a turn that outlives it writes nothing.
class AiAssistantControllerTurnHost final : public AssistantTurnHost {
public:
    explicit AiAssistantControllerTurnHost(AiAssistantController* controller)
        : _c(controller)
    {
    }

    std::optional<QString> owner() const override { return _c ? _c->_owner : std::nullopt; }
    qint64 generation() const override { return _c ? _c->_generation : -1; }
    std::optional<AssistantCapabilities> capabilities() const override { return _c ? _c->_capabilities : std::nullopt; }
    bool enabled() const override { return _c && _c->_enabled; }
    AssistantThinkingMode thinkingMode() const override
    {
        return _c ? _c->_thinkingMode : AssistantThinkingMode::medium;
    }
    std::optional<QString> currentConversationId() const override
    {
        return _c ? _c->_currentConversationId : std::nullopt;
    }
    std::optional<AssistantConversation> conversationById(const QString& id) const override
    {
        return _c ? _c->conversationById(id) : std::nullopt;
    }
    bool isConversationSending(const QString& id) const override { return _c && _c->isConversationSending(id); }
    Instant now() const override { return _c ? _c->_clock->now() : Instant::now(); }
    QString createRequestId() override { return _c ? _c->_createRequestId() : createAssistantClientRequestId(); }
    QString titleFor(const AssistantConversation& conversation, const QString& visibleText) const override
    {
        if (conversation.kind == AssistantConversationKind::study) {
            return conversation.studyDocument ? conversation.studyDocument->title : conversation.title;
        }
        return AiAssistantController::_conversationTitle(visibleText);
    }
    QString displayError(const std::exception_ptr& error) const override
    {
        return AiAssistantController::displayError(error);
    }
    AssistantBindingState bindingState() const override
    {
        AssistantBindingState state;
        state.owner = owner();
        state.now = now();
        if (_c && _c->_session) {
            state.courses = _c->_session->courses();
            state.timeline = _c->_session->timeline();
        }
        if (_c && _c->_taCourses) {
            state.taRevision = _c->_taCourses->revision();
            state.taEntries = _c->_taCourses->entries();
        }
        return state;
    }
    AssistantTurnServices services() const override
    {
        if (!_c) {
            return {};
        }
        return { _c->_service, _c->_contextBuilder, _c->_locationService, _c->_clock };
    }
    std::optional<QString> timetableError() const override
    {
        return _c && _c->_session ? _c->_session->timetableErrorMessage() : std::nullopt;
    }

    void showBanner(const QString& text) override
    {
        if (_c) {
            _c->_errorMessage = text;
            _c->_notify();
        }
    }
    void clearBannerQuietly() override
    {
        if (_c) {
            _c->_errorMessage.reset();
        }
    }
    void replaceConversation(const AssistantConversation& conversation) override
    {
        if (_c) {
            _c->_replaceConversation(conversation);
        }
    }
    void startPendingTurn(const QString& requestId, const QString& owner, const QString& conversationId,
        const QString& prompt, const QList<AssistantActivity>& activities) override
    {
        if (!_c) {
            return;
        }
        _c->_pendingTurns.append(AiAssistantPendingTurn { requestId, owner, conversationId, prompt, activities, 0 });
        _c->_errorMessage.reset();
        _c->_notify();
    }
    void setQuota(const AssistantQuota& quota) override
    {
        if (_c) {
            _c->_quota = quota;
        }
    }
    void notify() override
    {
        if (_c) {
            _c->_notify();
        }
    }
    QCoro::Task<> persistHistory() override
    {
        const QPointer<AiAssistantController> controller = _c;
        if (!controller || !controller->_owner) {
            co_return;
        }
        co_await controller->_persistHistory(*controller->_owner);
    }
    bool isActiveTurn(const QString& requestId, const QString& owner, qint64 generation) const override
    {
        return _c && _c->_isActiveTurn(requestId, owner, generation);
    }
    void updateProgress(const QString& requestId, const QString& text) override
    {
        if (_c) {
            _c->_updateProgress(requestId, text);
        }
    }
    void handleRemoteProgress(const QString& requestId, const QString& owner, qint64 generation,
        const AiAssistantRemoteProgress& progress) override
    {
        if (_c) {
            _c->_handleRemoteProgress(requestId, owner, generation, progress);
        }
    }
    QList<AssistantActivity> completedActivities(const QString& requestId) const override
    {
        return _c ? _c->_completedActivities(requestId) : QList<AssistantActivity>();
    }
    void removePendingTurn(const QString& requestId) override
    {
        if (_c) {
            _c->_removePendingTurn(requestId);
        }
    }

private:
    QPointer<AiAssistantController> _c;
};

QCoro::Task<> AiAssistantController::send(QString text, SendOptions options)
{
    // A window built without a backend has nobody to ask.
    if (!_service) {
        co_return;
    }
    AssistantSendOptions turn;
    turn.attachments = options.attachments;
    turn.conversationId = options.conversationId;
    turn.studyContext = options.studyContext;
    turn.visibleMessage = options.visibleMessage;
    if (options.replacingFailedMessage) {
        // By identity: the notice must be this conversation's own last message.
        const QString id = options.conversationId.value_or(_currentConversationId.value_or(QString()));
        const qsizetype index = _indexOfConversation(id);
        if (index < 0) {
            co_return;
        }
        const AssistantConversation& conversation = _conversations[index];
        if (_indexOfMessage(conversation, *options.replacingFailedMessage) != conversation.messages.size() - 1) {
            co_return;
        }
        turn.replacingFailedMessage = conversation.messages.constLast();
    }
    auto host = std::make_shared<AiAssistantControllerTurnHost>(this);
    co_await runAssistantTurn(std::move(host), std::move(text), std::move(turn));
}

QCoro::Task<> AiAssistantController::retryFailedMessage(const AssistantStoredMessage& message)
{
    if (!message.canRetry() || isSendingCurrentConversation()) {
        co_return;
    }
    SendOptions options;
    options.attachments = message.retryAttachments;
    options.replacingFailedMessage = &message;
    const QString text = message.retryMessage.value_or(QString());
    co_await send(text, std::move(options));
}

bool AiAssistantController::_isActiveTurn(const QString& requestId, const QString& owner, qint64 generation) const
{
    return _isCurrent(owner, generation) && _pendingTurnByOperationId(requestId) != nullptr;
}

const AiAssistantPendingTurn* AiAssistantController::_pendingTurnByOperationId(const QString& requestId) const
{
    for (const AiAssistantPendingTurn& turn : _pendingTurns) {
        if (turn.requestId == requestId) {
            return &turn;
        }
    }
    return nullptr;
}

void AiAssistantController::_updateProgress(const QString& requestId, const QString& text)
{
    for (AiAssistantPendingTurn& turn : _pendingTurns) {
        if (turn.requestId == requestId) {
            turn = turn.copyWith(nextAssistantActivities(turn.activities, text));
            _notify();
            return;
        }
    }
}

void AiAssistantController::_handleRemoteProgress(
    const QString& requestId, const QString& owner, qint64 generation, const AiAssistantRemoteProgress& progress)
{
    if (!_isActiveTurn(requestId, owner, generation)) {
        return;
    }
    for (AiAssistantPendingTurn& turn : _pendingTurns) {
        if (turn.requestId == requestId) {
            const std::optional<int> attempt
                = progress.attempt ? std::optional<int>(int(*progress.attempt)) : std::nullopt;
            turn = turn.copyWith(
                nextAssistantActivities(turn.activities, assistantProgressTextForRemoteStatus(progress)), attempt);
            _notify();
            return;
        }
    }
}

QList<AssistantActivity> AiAssistantController::_completedActivities(const QString& requestId) const
{
    const AiAssistantPendingTurn* turn = _pendingTurnByOperationId(requestId);
    return turn ? completedAssistantActivities(turn->activities) : QList<AssistantActivity>();
}

void AiAssistantController::_removePendingTurn(const QString& requestId)
{
    _pendingTurns.removeIf([&](const AiAssistantPendingTurn& turn) { return turn.requestId == requestId; });
}

} // namespace orvu
