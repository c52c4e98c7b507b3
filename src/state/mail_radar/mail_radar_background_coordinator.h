#pragma once

#include "core/periodic_timer.h"
#include "core/shared_task.h"
#include "models/mail/mail_access_credentials.h"
#include "state/mail_radar/mail_radar_controller.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orvu {

class AiAssistantService;
class AppSessionController;
class MailService;
class MirelMailRadarAnalyzer;
class SessionOwnerSource;

struct MailRadarCoordinatorOptions {
    // The coordinator's own mail service; the platform's when none.
    std::function<std::unique_ptr<MailService>()> mailService;
    // The 120-second poll; event-loop timers when none.
    PeriodicTimerFactory timers;
    // The analyser of each controller; one over the assistant service and a fresh attachment
    // processor when none.
    std::function<std::shared_ptr<const MirelMailRadarAnalyzer>()> analyzer;
    MailRadarControllerOptions controller;
};

// Keeps the mail radar of whoever is signed in running, with or without the mail page: one
// controller per signed-in account, inbox monitoring on a mail service of its own, a scan on every
// inbox change and every 120 seconds while the radar is consented and switched on, each passing
// the assistant's own switch. Notifies whenever a controller is installed or dropped.
class MailRadarBackgroundCoordinator : public QObject {
    Q_OBJECT

public:
    using CredentialsLoader = std::function<QCoro::Task<std::optional<MailAccessCredentials>>()>;
    static constexpr std::chrono::milliseconds pollInterval { 120'000 };

    MailRadarBackgroundCoordinator(
        AiAssistantService* service, AppSessionController* session, MailRadarCoordinatorOptions options = {});
    // Over any session, with its mail credentials from the loader.
    MailRadarBackgroundCoordinator(AiAssistantService* service, SessionOwnerSource* session,
        CredentialsLoader credentials, MailRadarCoordinatorOptions options = {});
    ~MailRadarBackgroundCoordinator() override;

    virtual void start();
    virtual void dispose();
    [[nodiscard]] bool isStarted() const { return _started; }
    [[nodiscard]] bool isDisposed() const { return _disposed; }
    [[nodiscard]] bool isActivated() const { return _activated; }
    [[nodiscard]] bool isMonitoring() const { return _monitoring; }
    [[nodiscard]] MailService* mailService() const { return _mailService.get(); }

    // The radar of the signed-in account as far as it is known now.
    [[nodiscard]] virtual MailRadarController* controller() const { return _controller; }
    // The signed-in account's radar, created when needed; none when nobody is signed in or the
    // mail credentials are missing.
    [[nodiscard]] virtual QCoro::Task<MailRadarController*> ensureReady();
    // After the user consented: monitoring, polling and a scan.
    [[nodiscard]] virtual QCoro::Task<> activateAfterConsent();

Q_SIGNALS:
    void changed();

private:
    [[nodiscard]] bool _controllerMatchesSession() const;
    [[nodiscard]] bool _controllerReady() const;
    [[nodiscard]] QCoro::Task<MailRadarController*> _initialize(qint64 generation);
    void _handleSessionChanged();
    [[nodiscard]] QCoro::Task<> _restartForCurrentSession();
    [[nodiscard]] QCoro::Task<> _resetRuntime();
    [[nodiscard]] QCoro::Task<> _activateIfConsented();
    void _handleRadarChanged();
    void _startFallbackPolling();
    void _stopPolling();
    [[nodiscard]] QCoro::Task<> _ensureInboxMonitoring();
    [[nodiscard]] QCoro::Task<> _scanIfAllowed();
    void _dropController();

    AiAssistantService* _service;
    QPointer<SessionOwnerSource> _session;
    CredentialsLoader _credentials;
    MailRadarCoordinatorOptions _options;
    // Shared with the closing step of dispose, which may outlive the coordinator.
    std::shared_ptr<MailService> _mailService;
    QPointer<MailRadarController> _controller;
    std::unique_ptr<PeriodicTimer> _fallbackTimer;
    QMetaObject::Connection _inboxSubscription;
    QMetaObject::Connection _sessionSubscription;
    QMetaObject::Connection _radarSubscription;
    SharedTask<MailRadarController*> _initializing;
    QString _initializingAccount; // trimmed, lower case
    qint64 _generation = 0;
    bool _started = false;
    bool _activated = false;
    bool _monitoring = false;
    bool _disposed = false;
    Liveness _alive;
};

} // namespace orvu
