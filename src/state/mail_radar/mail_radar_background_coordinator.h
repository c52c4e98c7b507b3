#pragma once

#include <QPointer>

namespace orvu {

class AiAssistantService;
class AppSessionController;

// Watches the signed-in account's mail for the assistant. This build has no mail radar: starting
// and disposing only record the state.
class MailRadarBackgroundCoordinator {
public:
    MailRadarBackgroundCoordinator(AiAssistantService* service, AppSessionController* session);
    virtual ~MailRadarBackgroundCoordinator() = default;

    virtual void start();
    virtual void dispose();
    [[nodiscard]] bool isStarted() const { return _started; }
    [[nodiscard]] bool isDisposed() const { return _disposed; }

private:
    AiAssistantService* _service;
    QPointer<AppSessionController> _session;
    bool _started = false;
    bool _disposed = false;
};

} // namespace orvu
