/*
 * Keeps a mail radar controller for the signed-in account and runs its scans in the background.
 * Callers of ensureReady share one running creation, and a generation number makes a creation
 * overtaken by an account change throw its result away. Once the radar is consented and enabled, a
 * poll timer and inbox notifications both lead to _scanIfAllowed; when either condition ends, they
 * are stopped. An account change tears all this down before it builds anew. Most work is detached,
 * so a coroutine has to test its liveness token after a wait before it touches a member.
 */
#include "state/mail_radar/mail_radar_background_coordinator.h"

#include "core/detach.h"
#include "core/failure_text.h"
#include "services/assistant/ai_assistant_service.h"
#include "services/mail/mail_service.h"
#include "services/mail/mail_service_factory.h"
#include "services/mail_radar/mail_radar_analyzer.h"
#include "services/mail_radar/mail_radar_attachment_processor.h"
#include "services/mail_radar/mail_radar_logging.h"
#include "state/session/app_session_controller.h"

namespace orvu {

namespace {

// Makes names comparable: " Ab12 " and "ab12" are the same account.
QString accountKey(const QString& username) { return username.trimmed().toLower(); }

// For callers that do not wait: a failed creation is logged and the next trigger tries again.
QCoro::Task<> ensureQuietly(QPointer<MailRadarBackgroundCoordinator> self)
{
    if (!self) {
        co_return;
    }
    try {
        auto ensuring = self->ensureReady();
        (void)co_await std::move(ensuring);
    } catch (const std::exception& error) {
        qCWarning(lcMailRadar) << "the mail radar could not be prepared:" << failureText(error);
    }
}

} // namespace

MailRadarBackgroundCoordinator::MailRadarBackgroundCoordinator(
    AiAssistantService* service, AppSessionController* session, MailRadarCoordinatorOptions options)
    : MailRadarBackgroundCoordinator(
        service, static_cast<SessionOwnerSource*>(session),
        [session = QPointer<AppSessionController>(session)]() -> QCoro::Task<std::optional<MailAccessCredentials>> {
            // The session is held weakly; once it is gone there are no credentials, and
            // _initialize then ends without a controller.
            if (!session) {
                co_return std::nullopt;
            }
            auto loading = session->loadMailAccessCredentials();
            co_return co_await std::move(loading);
        },
        std::move(options))
{
}

MailRadarBackgroundCoordinator::MailRadarBackgroundCoordinator(AiAssistantService* service, SessionOwnerSource* session,
    CredentialsLoader credentials, MailRadarCoordinatorOptions options)
    : _service(service)
    , _session(session)
    , _credentials(std::move(credentials))
    , _options(std::move(options))
{
    // Shared ownership lets the detached stop and close steps outlive the coordinator. An account
    // change stops the monitoring but keeps this service.
    _mailService
        = std::shared_ptr<MailService>(_options.mailService ? _options.mailService() : createPlatformMailService());
    if (!_options.timers) {
        _options.timers = [] { return makeEventLoopTimer(); };
    }
}

MailRadarBackgroundCoordinator::~MailRadarBackgroundCoordinator() { dispose(); }

// A missing session compares as an empty name, so a named controller does not match it.
bool MailRadarBackgroundCoordinator::_controllerMatchesSession() const
{
    if (!_controller) {
        return false;
    }
    const QString session = _session ? _session->username() : QString();
    return accountKey(_controller->username()) == accountKey(session);
}

// Consent and the enabled switch are both needed; activation, inbox monitoring and the stop in
// _handleRadarChanged all go by this one test.
bool MailRadarBackgroundCoordinator::_controllerReady() const
{
    return _controller && _controller->consented() && _controller->enabled();
}

void MailRadarBackgroundCoordinator::start()
{
    if (_started || _disposed) {
        return;
    }
    _started = true;
    // Subscribed before the first creation starts, so that an account change during that creation
    // is noticed.
    if (_session) {
        _sessionSubscription = connect(
            _session, &SessionOwnerSource::changed, this, &MailRadarBackgroundCoordinator::_handleSessionChanged);
    }
    detach(ensureQuietly(this));
}

// Gives the installed controller if it fits the session, and otherwise joins the running creation
// or starts one. The result is null when disposed, when nobody is logged in, or when the creation
// was overtaken; a failed creation throws.
QCoro::Task<MailRadarController*> MailRadarBackgroundCoordinator::ensureReady()
{
    if (_disposed || !_session || !_session->isLoggedIn()) {
        co_return nullptr;
    }
    if (_controllerMatchesSession()) {
        co_return _controller.data();
    }
    if (!_initializing.isRunning()) {
        // Recorded with the creation so that _handleSessionChanged can tell whom it is for while
        // no controller is installed yet.
        _initializingAccount = accountKey(_session->username());
        _initializing = SharedTask<MailRadarController*>(_initialize(_generation));
    }
    // The copy keeps this caller on the creation it joined, even if the member is replaced during
    // the wait.
    const SharedTask<MailRadarController*> creating = _initializing;
    const LivenessToken alive = _alive.token();
    MailRadarController* controller = co_await creating;
    if (alive && _initializing.isDone()) {
        // Only the creation that ended is cleared; a newer one stays.
        _initializing.reset();
    }
    co_return controller;
}

// The generation is the one current at the start. If an account change raises it from 3 to 4
// during a wait, the comparison fails and nothing is installed.
QCoro::Task<MailRadarController*> MailRadarBackgroundCoordinator::_initialize(qint64 generation)
{
    const LivenessToken alive = _alive.token();
    const QString username = _session ? _session->username().trimmed() : QString();
    std::optional<MailAccessCredentials> credentials;
    if (_credentials) {
        auto loading = _credentials();
        credentials = co_await std::move(loading);
    }
    // The token is tested first because the other conditions read members, which may be gone after
    // the wait.
    if (!alive || _disposed || generation != _generation || username.isEmpty() || !credentials) {
        co_return nullptr;
    }
    const std::shared_ptr<const MirelMailRadarAnalyzer> analyzer = _options.analyzer
        ? _options.analyzer()
        : std::make_shared<const MirelMailRadarAnalyzer>(
            _service, std::make_shared<const MailRadarAttachmentProcessor>());
    auto* controller = new MailRadarController(
        analyzer, *credentials, _mailService.get(), _service, username, _options.controller, this);
    // The controller may be deleted during the wait, so the cleanup below goes through this weak
    // pointer.
    const QPointer<MailRadarController> created(controller);
    // The exception is kept and not passed on at once, so that failed and overtaken creations
    // share one cleanup.
    std::exception_ptr failure;
    try {
        auto initializeTask = controller->initialize();
        co_await std::move(initializeTask);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (!alive || _disposed || generation != _generation || failure) {
        if (created) {
            created->dispose();
            created->deleteLater();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return nullptr;
    }
    // Must be installed before the activation below: its scan calls ensureReady, which can then
    // return this controller at once and need not join, and wait for, the very creation that is
    // still running here.
    _controller = controller;
    _radarSubscription = connect(
        controller, &MailRadarController::changed, this, &MailRadarBackgroundCoordinator::_handleRadarChanged);
    // Connected once and kept until _resetRuntime clears it, so one inbox change does not start
    // several scans.
    if (!_inboxSubscription) {
        _inboxSubscription = connect(_mailService.get(), &MailService::inboxChanges, this, [this] {
            // The pointer is passed as a parameter because parameters are copied into the
            // coroutine frame, while captures would end with the temporary lambda. The other
            // detached lambdas here do the same.
            detach([](QPointer<MailRadarBackgroundCoordinator> self) -> QCoro::Task<> {
                if (self) {
                    auto scanIfAllowedTask = self->_scanIfAllowed();
                    co_await std::move(scanIfAllowedTask);
                }
            }(this));
        });
    }
    Q_EMIT changed();
    auto activateIfConsentedTask = _activateIfConsented();
    co_await std::move(activateIfConsentedTask);
    if (!alive) {
        co_return nullptr;
    }
    // Read again after the wait: if the controller was dropped during the activation, this gives
    // null and not a stale pointer.
    co_return _controller.data();
}

void MailRadarBackgroundCoordinator::_handleSessionChanged()
{
    if (_disposed) {
        return;
    }
    const bool signedIn = _session && _session->isLoggedIn();
    // A creation still running for the previous account is an account change too: it must not
    // be joined by the new account, or the old account's radar would be installed for it.
    const bool creatingForAnother
        = _initializing.isRunning() && _initializingAccount != accountKey(_session ? _session->username() : QString());
    // Signing out, an installed controller of another account, or a creation for another account
    // each force a restart. Any other change, such as a repeated notice for the same account, only
    // makes sure that a controller exists.
    if (!signedIn || (_controller && !_controllerMatchesSession()) || creatingForAnother) {
        // Raised before the restart begins, so that a creation already under way fails its
        // generation check whenever it resumes.
        ++_generation;
        detach(_restartForCurrentSession());
        return;
    }
    detach(ensureQuietly(this));
}

QCoro::Task<> MailRadarBackgroundCoordinator::_restartForCurrentSession()
{
    const LivenessToken alive = _alive.token();
    auto resetRuntimeTask = _resetRuntime();
    co_await std::move(resetRuntimeTask);
    if (!alive) {
        co_return;
    }
    // The overtaken creation has to end first; otherwise ensureReady would join it and get its
    // null instead of starting one for the new account.
    if (_initializing.isRunning()) {
        const SharedTask<MailRadarController*> creating = _initializing;
        try {
            (void)co_await creating;
        } catch (const std::exception& error) {
            qCInfo(lcMailRadar) << "an overtaken radar creation failed:" << failureText(error);
        }
        if (!alive) {
            co_return;
        }
    }
    // Checked again because the user may have signed out during the waits; in that case the
    // coordinator stays empty.
    if (!_disposed && _session && _session->isLoggedIn()) {
        auto ensureQuietlyTask = ensureQuietly(this);
        co_await std::move(ensureQuietlyTask);
    }
}

QCoro::Task<> MailRadarBackgroundCoordinator::_resetRuntime()
{
    const LivenessToken alive = _alive.token();
    // The old timer and inbox subscription end before the wait below, so neither sets off a scan
    // while the monitoring is being stopped.
    _stopPolling();
    _activated = false;
    _monitoring = false;
    disconnect(_inboxSubscription);
    _inboxSubscription = {};
    try {
        auto stopInboxMonitoringTask = _mailService->stopInboxMonitoring();
        co_await std::move(stopInboxMonitoringTask);
    } catch (const std::exception& error) {
        // A failed stop is only logged, so the old account's controller is still dropped below.
        qCInfo(lcMailRadar) << "inbox monitoring did not stop cleanly:" << failureText(error);
    }
    if (!alive) {
        co_return;
    }
    _dropController();
    Q_EMIT changed();
}

void MailRadarBackgroundCoordinator::_dropController()
{
    // Disconnected and cleared before dispose(), so that a change signalled from there does not
    // come back to _handleRadarChanged. The deletion is deferred because this can run while the
    // controller's own code is still on the stack.
    disconnect(_radarSubscription);
    _radarSubscription = {};
    if (_controller) {
        MailRadarController* controller = _controller.data();
        _controller.clear();
        controller->dispose();
        controller->deleteLater();
    }
}

QCoro::Task<> MailRadarBackgroundCoordinator::_activateIfConsented()
{
    if (!_controllerReady() || _disposed || _activated) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    // Set before the first wait, so that a second call during it returns early and does not start
    // the polling again.
    _activated = true;
    // Polling comes first, so a tick can retry the monitoring if its start below fails.
    _startFallbackPolling();
    auto ensureInboxMonitoringTask = _ensureInboxMonitoring();
    co_await std::move(ensureInboxMonitoringTask);
    if (!alive) {
        co_return;
    }
    auto scanIfAllowedTask = _scanIfAllowed();
    co_await std::move(scanIfAllowedTask);
}

// Also works when no controller exists yet, since ensureReady creates one. If that creation has
// already activated the radar, the second activation does nothing.
QCoro::Task<> MailRadarBackgroundCoordinator::activateAfterConsent()
{
    const LivenessToken alive = _alive.token();
    auto ensuring = ensureReady();
    MailRadarController* controller = co_await std::move(ensuring);
    if (!alive || !controller || !_controllerReady()) {
        co_return;
    }
    auto activateIfConsentedTask = _activateIfConsented();
    co_await std::move(activateIfConsentedTask);
}

// Reacts only when readiness and activation differ. Becoming ready activates, losing consent or
// the enabled switch stops the triggers, and other changes pass without effect. The controller
// stays installed in both cases, so switching on again needs no new creation.
void MailRadarBackgroundCoordinator::_handleRadarChanged()
{
    if (_disposed || !_controller) {
        return;
    }
    if (_controllerReady() && !_activated) {
        detach(_activateIfConsented());
        return;
    }
    if (!_controllerReady() && _activated) {
        _stopPolling();
        _activated = false;
        _monitoring = false;
        // The stop works on its own reference to the mail service and needs the token only to
        // decide whether a failure is still logged.
        detach([](std::shared_ptr<MailService> mail, LivenessToken alive) -> QCoro::Task<> {
            try {
                auto stopInboxMonitoringTask = mail->stopInboxMonitoring();
                co_await std::move(stopInboxMonitoringTask);
            } catch (const std::exception& error) {
                if (alive) {
                    qCInfo(lcMailRadar) << "inbox monitoring did not stop cleanly:" << failureText(error);
                }
            }
        }(_mailService, _alive.token()));
    }
}

void MailRadarBackgroundCoordinator::_startFallbackPolling()
{
    // Any earlier timer is ended first, so at most one is running.
    _stopPolling();
    _fallbackTimer = _options.timers();
    const QPointer<MailRadarBackgroundCoordinator> self(this);
    _fallbackTimer->start(pollInterval, [self] {
        detach([](QPointer<MailRadarBackgroundCoordinator> self) -> QCoro::Task<> {
            if (!self) {
                co_return;
            }
            // Each tick first retries monitoring that is not running. A failure there is caught
            // inside, so the scan still follows.
            auto ensureInboxMonitoringTask = self->_ensureInboxMonitoring();
            co_await std::move(ensureInboxMonitoringTask);
            if (self) {
                auto scanIfAllowedTask = self->_scanIfAllowed();
                co_await std::move(scanIfAllowedTask);
            }
        }(self));
    });
}

void MailRadarBackgroundCoordinator::_stopPolling()
{
    if (_fallbackTimer) {
        _fallbackTimer->stop();
        _fallbackTimer.reset();
    }
}

QCoro::Task<> MailRadarBackgroundCoordinator::_ensureInboxMonitoring()
{
    if (_monitoring || _disposed || !_controllerReady()) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    // Copied, because the controller may be dropped while the monitoring starts.
    const MailAccessCredentials credentials = _controller->credentials();
    try {
        auto startInboxMonitoringTask = _mailService->startInboxMonitoring(credentials);
        co_await std::move(startInboxMonitoringTask);
        if (alive) {
            // Set only after a successful start; after a failure it stays false, which is what
            // lets the next tick try again.
            _monitoring = true;
        }
    } catch (const std::exception& error) {
        // The next poll tick tries again.
        qCInfo(lcMailRadar) << "inbox monitoring could not start:" << failureText(error);
    }
}

// The common end of poll ticks, inbox changes and activation. It needs a consented and enabled
// radar, a username, and the assistant switched on for that user. Failures are logged here, so
// detached callers have nothing to handle.
QCoro::Task<> MailRadarBackgroundCoordinator::_scanIfAllowed()
{
    const LivenessToken alive = _alive.token();
    try {
        auto ensuring = ensureReady();
        // Held weakly because an account change can drop the controller while the service is being
        // asked; the test after that wait then ends the scan.
        QPointer<MailRadarController> controller = co_await std::move(ensuring);
        if (!alive || !controller || !controller->consented() || !controller->enabled()) {
            co_return;
        }
        const QString username = controller->username().trimmed();
        if (username.isEmpty() || !_service) {
            co_return;
        }
        auto asking = _service->isEnabled(username);
        const bool assistantOn = co_await std::move(asking);
        if (!alive || !controller || !assistantOn) {
            co_return;
        }
        auto scanTask = controller->scan();
        co_await std::move(scanTask);
    } catch (const std::exception& error) {
        qCInfo(lcMailRadar) << "a background scan did not run:" << failureText(error);
    }
}

void MailRadarBackgroundCoordinator::dispose()
{
    if (_disposed) {
        return;
    }
    // Set first, so that handlers and coroutines reached during the teardown see it and return
    // early. The destructor calls this too, and a second call does nothing.
    _disposed = true;
    _started = false;
    disconnect(_sessionSubscription);
    _stopPolling();
    disconnect(_inboxSubscription);
    _activated = false;
    _monitoring = false;
    if (_mailService) {
        // Stopped and closed without waiting; the closing step keeps the service until it is done.
        detach([](std::shared_ptr<MailService> mail) -> QCoro::Task<> {
            try {
                auto stopInboxMonitoringTask = mail->stopInboxMonitoring();
                co_await std::move(stopInboxMonitoringTask);
                auto closeTask = mail->close();
                co_await std::move(closeTask);
            } catch (const std::exception& error) {
                qCInfo(lcMailRadar) << "the radar's mail connection did not close cleanly:" << failureText(error);
            }
        }(_mailService));
    }
    _dropController();
    // From here on every waiting coroutine finds its token dead when it resumes, and leaves
    // without touching the members.
    _alive.kill();
}

} // namespace orvu
