/*
 * Answers the home tab's questions by forwarding them to the session controller, and passes the
 * controller's change signal on as its own. The controller is held through a QPointer and may
 * disappear first; the getters then report logged out, not loading, or an empty value.
 */
#include "pages/home/home_session_source.h"

#include "state/session/app_session_controller.h"

namespace orvu {

AppSessionHomeSource::AppSessionHomeSource(AppSessionController* controller, QObject* parent)
    : HomeSessionSource(parent)
    , _controller(controller)
{
    if (controller) {
        connect(controller, &SessionOwnerSource::changed, this, &HomeSessionSource::changed);
    }
}

AppSessionController* AppSessionHomeSource::sessionController() const { return _controller; }

bool AppSessionHomeSource::isLoggedIn() const { return _controller && _controller->isLoggedIn(); }

QString AppSessionHomeSource::username() const { return _controller ? _controller->username() : QString(); }

QList<TimelineItem> AppSessionHomeSource::timeline() const
{
    return _controller ? _controller->timeline() : QList<TimelineItem> {};
}

bool AppSessionHomeSource::isLoadingTimeline() const { return _controller && _controller->isLoadingTimeline(); }

std::optional<TimetableData> AppSessionHomeSource::timetable() const
{
    return _controller ? _controller->timetable() : std::nullopt;
}

bool AppSessionHomeSource::isLoadingTimetable() const { return _controller && _controller->isLoadingTimetable(); }

std::optional<QString> AppSessionHomeSource::timetableErrorMessage() const
{
    return _controller ? _controller->timetableErrorMessage() : std::nullopt;
}

QCoro::Task<> AppSessionHomeSource::refreshTimeline()
{
    // This copy lives in the coroutine frame, so the source object itself is not needed once the
    // load has started. With no controller the task finishes at once without loading.
    QPointer<AppSessionController> controller = _controller;
    if (!controller) {
        co_return;
    }
    co_await controller->refreshTimeline();
}

QCoro::Task<> AppSessionHomeSource::refreshTimetable()
{
    // Follows the same pattern as refreshTimeline().
    QPointer<AppSessionController> controller = _controller;
    if (!controller) {
        co_return;
    }
    co_await controller->refreshTimetable();
}

} // namespace orvu
