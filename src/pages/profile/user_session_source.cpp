/*
 * Adapts the session controller to the interface the user tab reads and keeps no session state of
 * its own. The getters forward to the controller and fall back to none, false or an empty name
 * when the guarded pointer is null. The setters and logout are coroutines that forward the request
 * and wait for it to end. The controller's change signal is passed on as this object's own, which
 * tells readers to query the getters again.
 */
#include "pages/profile/user_session_source.h"

#include "models/moodle/auth_session.h"
#include "state/session/app_session_controller.h"

namespace orvu {

AppSessionUserSource::AppSessionUserSource(AppSessionController* controller, QObject* parent)
    : UserSessionSource(parent)
    , _controller(controller)
{
    // A null controller is accepted: nothing is connected and the getters give their fallbacks.
    if (controller) {
        connect(controller, &SessionOwnerSource::changed, this, &UserSessionSource::changed);
    }
}

std::optional<QString> AppSessionUserSource::sessionDisplayName() const
{
    // hasSession() is built on this result, so a session whose name is an empty string must still
    // return a value.
    if (!_controller || !_controller->session()) {
        return std::nullopt;
    }
    return _controller->session()->displayName;
}

QString AppSessionUserSource::accountName() const { return _controller ? _controller->username() : QString(); }

std::optional<PortalAccountProfile> AppSessionUserSource::portalProfile() const
{
    return _controller ? _controller->portalProfile() : std::nullopt;
}

bool AppSessionUserSource::isLoadingPortalProfile() const
{
    return _controller && _controller->isLoadingPortalProfile();
}

std::optional<QString> AppSessionUserSource::errorMessage() const
{
    return _controller ? _controller->errorMessage() : std::nullopt;
}

std::optional<QString> AppSessionUserSource::usageDataSharingNotice() const
{
    return _controller ? _controller->usageDataSharingNotice() : std::nullopt;
}

bool AppSessionUserSource::deadlineRemindersEnabled() const
{
    return _controller && _controller->deadlineRemindersEnabled();
}

bool AppSessionUserSource::isLoadingDeadlineReminderPreference() const
{
    return _controller && _controller->isLoadingDeadlineReminderPreference();
}

bool AppSessionUserSource::isUpdatingDeadlineReminders() const
{
    return _controller && _controller->isUpdatingDeadlineReminders();
}

QCoro::Task<std::optional<QString>> AppSessionUserSource::setDeadlineReminderEnabled(bool enabled)
{
    QPointer<AppSessionController> controller = _controller;
    if (!controller) {
        co_return std::nullopt;
    }
    auto setting = controller->setDeadlineReminderEnabled(enabled);
    // Only locals are used after the wait, so the result does not depend on this object still
    // existing.
    std::optional<QString> message = co_await std::move(setting);
    co_return message;
}

bool AppSessionUserSource::usageDataSharingEnabled() const
{
    return _controller && _controller->usageDataSharingEnabled();
}

bool AppSessionUserSource::isLoadingUsageDataSharingPreference() const
{
    return _controller && _controller->isLoadingUsageDataSharingPreference();
}

bool AppSessionUserSource::isUpdatingUsageDataSharing() const
{
    return _controller && _controller->isUpdatingUsageDataSharing();
}

QCoro::Task<> AppSessionUserSource::setUsageDataSharingEnabled(bool enabled)
{
    QPointer<AppSessionController> controller = _controller;
    if (!controller) {
        co_return;
    }
    auto setting = controller->setUsageDataSharingEnabled(enabled);
    // Unlike the reminder setter, this hands back no text; the caller learns only that the wait is
    // over.
    co_await std::move(setting);
}

// Reads as idle without a controller, so a caller that checks it first may still reach logout(),
// which then ends at once.
bool AppSessionUserSource::isBusy() const { return _controller && _controller->isBusy(); }

QCoro::Task<> AppSessionUserSource::logout()
{
    QPointer<AppSessionController> controller = _controller;
    if (!controller) {
        co_return;
    }
    auto signingOut = controller->logout();
    co_await std::move(signingOut);
}

} // namespace orvu
