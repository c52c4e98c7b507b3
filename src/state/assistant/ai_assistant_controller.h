#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvu {

class AiAssistantService;
class AppSessionController;
class AssistantContextCoordinator;
class TaCourseController;

// The turn of the current conversation that waits for its reply.
struct AssistantPendingTurn {
    QString requestId;
    QString conversationId;
};

// What the shell reads of a conversation: its id and the roles of its messages, in order.
struct AssistantConversationSummary {
    QString id;
    QStringList messageRoles;
};

// The window's assistant. This build has no assistant subsystem: the controller holds no
// conversations and sends nothing; switching it off and reported errors are kept and notified,
// so the pages around it behave as they will with the real one.
class AiAssistantController : public QObject {
    Q_OBJECT
public:
    AiAssistantController(AssistantContextCoordinator* contextCoordinator, AiAssistantService* service,
        AppSessionController* session, TaCourseController* taCourses, QObject* parent = nullptr);

    [[nodiscard]] virtual QCoro::Task<> initialize();
    virtual void disableAssistant();
    // Shows a message in the assistant.
    virtual void reportError(const QString& text);
    virtual void dispose();

    [[nodiscard]] virtual bool assistantEnabled() const { return _enabled; }
    [[nodiscard]] virtual std::optional<AssistantPendingTurn> pendingTurn() const { return std::nullopt; }
    [[nodiscard]] bool sending() const { return pendingTurn().has_value(); }
    [[nodiscard]] virtual QList<AssistantConversationSummary> conversations() const { return {}; }
    [[nodiscard]] const std::optional<QString>& reportedError() const { return _reportedError; }

Q_SIGNALS:
    void changed();

private:
    QPointer<AssistantContextCoordinator> _contextCoordinator;
    AiAssistantService* _service;
    QPointer<AppSessionController> _session;
    QPointer<TaCourseController> _taCourses;
    bool _enabled = true;
    std::optional<QString> _reportedError;
    bool _disposed = false;
};

} // namespace orvu
