#pragma once

#include <QPointer>

#include <QCoroTask>

namespace orvu {

class AiAssistantService;
class AppSessionController;
class MailRadarController;

// Watches the signed-in account's mail for the assistant. This build has no mail radar: there is
// never a controller, so ensureReady gives none and activation does nothing.
class MailRadarBackgroundCoordinator {
public:
    MailRadarBackgroundCoordinator(AiAssistantService* service, AppSessionController* session);
    virtual ~MailRadarBackgroundCoordinator() = default;

    virtual void start();
    virtual void dispose();
    [[nodiscard]] bool isStarted() const { return _started; }
    [[nodiscard]] bool isDisposed() const { return _disposed; }

    // The radar of the signed-in account as far as it is known now (none while not created).
    [[nodiscard]] virtual MailRadarController* controller() const { return nullptr; }
    // The signed-in account's radar, created when needed, or none when the radar cannot run.
    [[nodiscard]] virtual QCoro::Task<MailRadarController*> ensureReady();
    // Starts the background work after the user consented; awaited before a scan.
    [[nodiscard]] virtual QCoro::Task<> activateAfterConsent();

private:
    AiAssistantService* _service;
    QPointer<AppSessionController> _session;
    bool _started = false;
    bool _disposed = false;
};

} // namespace orvu
