#pragma once

#include "core/instant.h"
#include "models/assistant/assistant_backend_records.h"
#include "models/assistant/assistant_conversation.h"
#include "models/assistant/assistant_models.h"
#include "state/assistant/assistant_action_binding.h"
#include "state/assistant/assistant_turn_steps.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace orvu {

// How a question is sent; every field may stay unset.
struct AssistantSendOptions {
    QList<AssistantInputAttachment> attachments {};
    // Default: the current conversation.
    std::optional<QString> conversationId {};
    // Retries this failed notice in place; it must be the conversation's last message.
    std::optional<AssistantStoredMessage> replacingFailedMessage {};
    // Makes it a study turn.
    std::optional<AssistantStudyMessageContext> studyContext {};
    // What the conversation shows when it differs from the text sent.
    std::optional<QString> visibleMessage {};
};

// What a turn reads and changes of the assistant controller. Every method is safe to call after
// the controller is gone: reads answer as nothing, changes do nothing, the turn test fails.
class AssistantTurnHost {
public:
    virtual ~AssistantTurnHost() = default;

    [[nodiscard]] virtual std::optional<QString> owner() const = 0;
    [[nodiscard]] virtual qint64 generation() const = 0;
    [[nodiscard]] virtual std::optional<AssistantCapabilities> capabilities() const = 0;
    [[nodiscard]] virtual bool enabled() const = 0;
    [[nodiscard]] virtual AssistantThinkingMode thinkingMode() const = 0;
    [[nodiscard]] virtual std::optional<QString> currentConversationId() const = 0;
    [[nodiscard]] virtual std::optional<AssistantConversation> conversationById(const QString& id) const = 0;
    [[nodiscard]] virtual bool isConversationSending(const QString& id) const = 0;
    [[nodiscard]] virtual Instant now() const = 0;
    [[nodiscard]] virtual QString createRequestId() = 0;
    // The title of a conversation's first message: its study document's, or one made of the text.
    [[nodiscard]] virtual QString titleFor(
        const AssistantConversation& conversation, const QString& visibleText) const = 0;
    [[nodiscard]] virtual QString displayError(const std::exception_ptr& error) const = 0;
    [[nodiscard]] virtual AssistantBindingState bindingState() const = 0;
    [[nodiscard]] virtual AssistantTurnServices services() const = 0;
    [[nodiscard]] virtual std::optional<QString> timetableError() const = 0;

    // The banner: set and notified.
    virtual void showBanner(const QString& text) = 0;
    virtual void clearBannerQuietly() = 0;
    // Puts the changed conversation in place of the one with its id (not notified).
    virtual void replaceConversation(const AssistantConversation& conversation) = 0;
    // Stores a pending turn with retry count 0 under its conversation, clears the banner, notifies.
    virtual void startPendingTurn(const QString& requestId, const QString& owner, const QString& conversationId,
        const QString& prompt, const QList<AssistantActivity>& activities)
        = 0;
    virtual void setQuota(const AssistantQuota& quota) = 0;
    virtual void notify() = 0;
    // The history write; its own failure goes to the banner, so it does not fail.
    [[nodiscard]] virtual QCoro::Task<> persistHistory() = 0;

    // The turn's own record among the pending turns.
    [[nodiscard]] virtual bool isActiveTurn(
        const QString& requestId, const QString& owner, qint64 generation) const = 0;
    virtual void updateProgress(const QString& requestId, const QString& text) = 0;
    virtual void handleRemoteProgress(
        const QString& requestId, const QString& owner, qint64 generation, const AiAssistantRemoteProgress& progress)
        = 0;
    [[nodiscard]] virtual QList<AssistantActivity> completedActivities(const QString& requestId) const = 0;
    virtual void removePendingTurn(const QString& requestId) = 0;
};

// One turn from the user's message to its answer or failure notice; never fails.
[[nodiscard]] QCoro::Task<> runAssistantTurn(
    std::shared_ptr<AssistantTurnHost> host, QString text, AssistantSendOptions options);

// Sends a failed turn's question again in place of its notice, in the current conversation.
[[nodiscard]] QCoro::Task<> retryAssistantFailedMessage(
    std::shared_ptr<AssistantTurnHost> host, AssistantStoredMessage message);

} // namespace orvu
