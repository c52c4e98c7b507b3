#include "state/mail_radar/mail_radar_background_coordinator.h"

#include "state/mail_radar/mail_radar_controller.h"
#include "state/session/app_session_controller.h"

namespace orvu {

MailRadarBackgroundCoordinator::MailRadarBackgroundCoordinator(
    AiAssistantService* service, AppSessionController* session)
    : _service(service)
    , _session(session)
{
}

void MailRadarBackgroundCoordinator::start()
{
    if (!_disposed) {
        _started = true;
    }
}

void MailRadarBackgroundCoordinator::dispose()
{
    _started = false;
    _disposed = true;
}

QCoro::Task<MailRadarController*> MailRadarBackgroundCoordinator::ensureReady() { co_return nullptr; }

QCoro::Task<> MailRadarBackgroundCoordinator::activateAfterConsent() { co_return; }

} // namespace orvu
