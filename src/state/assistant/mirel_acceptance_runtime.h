#pragma once

#include "core/json.h"
#include "services/assistant/mirel_acceptance_bridge.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvu {

class AiAssistantController;
class SessionOwnerSource;

// One message of a conversation as the bridge reports it.
struct MirelAcceptanceMessage {
    QString role; // "user", "assistant", …
    QString text;
    bool isError = false;
    bool compactError = false;
    // Each in the JSON form of a stored chat message.
    Json activities = Json::array();
    Json actions = Json::array();
    Json suggestions = Json::array();
    Json memorySuggestions = Json::array();
    QString createdAt; // ISO-8601, UTC
};

struct MirelAcceptanceConversation {
    QString id;
    QString title;
    QList<MirelAcceptanceMessage> messages;
};

// What a bridge turn needs of the window's assistant: the controller's operations, reached
// through this so the turn's rules hold whatever the controller's shape.
class MirelAcceptanceAssistant {
public:
    virtual ~MirelAcceptanceAssistant() = default;
    [[nodiscard]] virtual QCoro::Task<> initialize() = 0;
    [[nodiscard]] virtual bool enabled() const = 0;
    [[nodiscard]] virtual bool loading() const = 0;
    [[nodiscard]] virtual bool sending() const = 0;
    // The backend's capabilities are loaded and say the assistant is available.
    [[nodiscard]] virtual bool capabilitiesAvailable() const = 0;
    [[nodiscard]] virtual std::optional<QString> errorText() const = 0;
    [[nodiscard]] virtual QString thinkingMode() const = 0; // wire name
    [[nodiscard]] virtual QCoro::Task<> setThinkingMode(QString wireName) = 0;
    [[nodiscard]] virtual QCoro::Task<> startNewConversation() = 0;
    [[nodiscard]] virtual std::optional<MirelAcceptanceConversation> currentConversation() const = 0;
    [[nodiscard]] virtual std::optional<MirelAcceptanceConversation> conversationById(const QString& id) const = 0;
    [[nodiscard]] virtual QCoro::Task<> send(QString prompt, QString conversationId) = 0;
};

// The window's assistant controller as the bridge sees it.
class ControllerAcceptanceAssistant final : public MirelAcceptanceAssistant {
public:
    explicit ControllerAcceptanceAssistant(AiAssistantController* controller);

    [[nodiscard]] QCoro::Task<> initialize() override;
    [[nodiscard]] bool enabled() const override;
    [[nodiscard]] bool loading() const override;
    [[nodiscard]] bool sending() const override;
    [[nodiscard]] bool capabilitiesAvailable() const override;
    [[nodiscard]] std::optional<QString> errorText() const override;
    [[nodiscard]] QString thinkingMode() const override;
    [[nodiscard]] QCoro::Task<> setThinkingMode(QString wireName) override;
    [[nodiscard]] QCoro::Task<> startNewConversation() override;
    [[nodiscard]] std::optional<MirelAcceptanceConversation> currentConversation() const override;
    [[nodiscard]] std::optional<MirelAcceptanceConversation> conversationById(const QString& id) const override;
    [[nodiscard]] QCoro::Task<> send(QString prompt, QString conversationId) override;

private:
    QPointer<AiAssistantController> _controller;
};

// Status and turns of the bridge over the main window's session and assistant.
class AssistantAcceptanceRuntime final : public MirelAcceptanceRuntime {
public:
    AssistantAcceptanceRuntime(std::shared_ptr<MirelAcceptanceAssistant> assistant, SessionOwnerSource* session,
        std::function<QCoro::Task<>()> openAssistant, std::function<bool()> isPresented);

    [[nodiscard]] Json status() override;
    [[nodiscard]] QCoro::Task<Json> runTurn(MirelAcceptanceTurnRequest request) override;

private:
    std::shared_ptr<MirelAcceptanceAssistant> _assistant;
    QPointer<SessionOwnerSource> _session;
    std::function<QCoro::Task<>()> _openAssistant;
    std::function<bool()> _isPresented;
};

} // namespace orvu
