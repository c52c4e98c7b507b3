/*
 * Turns changes in the session, the TA courses and the live-activity settings into one JSON text
 * and hands it to the desktop widget host. Signals lead to scheduleSync, whose timer delays _sync;
 * _sync then chooses between a clear, an update and doing nothing. The native gateway turns the
 * first two into method channel calls and logs a missing handler or a refusal. Nothing is observed
 * before start, and dispose is final: later calls of start or scheduleSync return at once.
 */
#include "state/widget_snapshot/widget_snapshot_coordinator.h"

#include "core/exceptions.h"
#include "core/json.h"
#include "platform/method_channel_registry.h"
#include "services/widget_snapshot/orvu_widget_snapshot_builder.h"
#include "state/reminders/live_activity_preference_controller.h"
#include "state/session/app_session_controller.h"
#include "state/ta_courses/ta_course_controller.h"
#include "state/widget_snapshot/widget_snapshot_logging.h"

#include <QCoroTask>

#include <exception>

namespace orvu {

NativeWidgetSnapshotGateway::NativeWidgetSnapshotGateway(std::shared_ptr<MethodChannelRegistry> channels)
    : _channels(std::move(channels))
{
}

QCoro::Task<> NativeWidgetSnapshotGateway::update(QString json)
{
    // Built outside the await: g++ 12 rejects brace-initialised JSON inside a coroutine's await.
    Json arguments = Json::object();
    arguments["json"] = json.toStdString();
    auto call = _invoke(QStringLiteral("updateWidgetSnapshot"), std::move(arguments));
    co_await call;
}

QCoro::Task<> NativeWidgetSnapshotGateway::clear()
{
    auto call = _invoke(QStringLiteral("clearWidgetSnapshot"), nullptr);
    co_await call;
}

QCoro::Task<> NativeWidgetSnapshotGateway::_invoke(QString method, Json arguments)
{
    if (!_channels) {
        co_return;
    }
    // Only these two exception types end here; others pass through _sync to the catch in
    // _runTimedSync.
    try {
        auto call = _channels->invoke(channelName, method, std::move(arguments));
        co_await call;
    } catch (const MissingPluginException&) {
        qCDebug(lcWidgetSnapshot) << "no desktop widget host answers" << method;
    } catch (const PlatformException& error) {
        qCInfo(lcWidgetSnapshot) << "the desktop widget host refused" << method << error.code() << error.message();
    }
}

// An empty timers factory falls back to the event loop timer. A given one must return a timer,
// since scheduleSync, dispose and hasPendingSync use _timer unchecked.
WidgetSnapshotCoordinator::WidgetSnapshotCoordinator(AppSessionController* session, TaCourseController* taCourses,
    LiveActivityPreferenceController* liveActivity, std::shared_ptr<WidgetSnapshotGateway> gateway,
    std::shared_ptr<Clock> clock, PeriodicTimerFactory timers, QObject* parent)
    : QObject(parent)
    , _session(session)
    , _taCourses(taCourses)
    , _liveActivity(liveActivity)
    , _gateway(std::move(gateway))
    , _clock(std::move(clock))
    , _timer(timers ? timers() : makeEventLoopTimer())
{
}

WidgetSnapshotCoordinator::~WidgetSnapshotCoordinator() { dispose(); }

void WidgetSnapshotCoordinator::start()
{
    if (_started || _disposed) {
        return;
    }
    _started = true;
    if (_session) {
        _listeners << connect(_session, &AppSessionController::changed, this, &WidgetSnapshotCoordinator::scheduleSync);
    }
    if (_taCourses) {
        _listeners << connect(_taCourses, &TaCourseController::changed, this, &WidgetSnapshotCoordinator::scheduleSync);
    }
    if (_liveActivity) {
        _listeners << connect(
            _liveActivity, &LiveActivityPreferenceController::changed, this, &WidgetSnapshotCoordinator::scheduleSync);
    }
    // The signals report later changes only, so the data already present at the start needs its
    // own sync.
    scheduleSync();
}

void WidgetSnapshotCoordinator::scheduleSync()
{
    // Changes at 0, 100 and 250 ms give one sync at 550 ms. During a session restore nothing is
    // scheduled, so a later signal or call has to bring the sync.
    if (_disposed || (_session && _session->isRestoringSession())) {
        return;
    }
    // Restarting the timer is the debounce; the first tick stops it, so it fires once.
    _timer->start(std::chrono::milliseconds(debounceMilliseconds), [this] {
        _timer->stop();
        _runTimedSync();
    });
}

void WidgetSnapshotCoordinator::dispose()
{
    if (_disposed) {
        return;
    }
    _disposed = true;
    _timer->stop();
    for (const auto& listener : std::as_const(_listeners)) {
        disconnect(listener);
    }
    _listeners.clear();
}

// The pointer is passed as a parameter because a coroutine copies its parameters into its frame,
// while a capture would vanish with the temporary lambda.
void WidgetSnapshotCoordinator::_runTimedSync()
{
    // Nobody awaits the timer's sync: a failed host call only means the next sync offers the text again.
    [](QPointer<WidgetSnapshotCoordinator> self) -> QCoro::Task<> {
        try {
            auto sync = self->_sync();
            co_await sync;
        } catch (const std::exception& error) {
            qWarning("widget snapshot sync failed: %s", error.what());
        }
    }(this);
}

QCoro::Task<> WidgetSnapshotCoordinator::_sync()
{
    QPointer<WidgetSnapshotCoordinator> self(this);
    // Tested again because things may have changed during the delay. Missing live-activity
    // settings stop the sync, whereas missing TA courses only give an empty list below.
    if (_disposed || !_session || !_liveActivity || _session->isRestoringSession()) {
        co_return;
    }
    const std::shared_ptr<WidgetSnapshotGateway> gateway = _gateway;
    if (!_session->isLoggedIn()) {
        // Forgotten before the clear, so that signing in again sends the snapshot even if its text
        // is the same as before.
        _lastSentText.reset();
        auto clearing = gateway->clear();
        co_await clearing;
        co_return;
    }
    const auto& timetable = _session->timetable();
    const auto& timeline = _session->timeline();
    // Signed in but without any timetable data, the host keeps the snapshot it has instead of
    // getting an empty one.
    if (!timetable && timeline.isEmpty()) {
        co_return;
    }
    const QList<TaCourseEntry> taEntries = _taCourses ? _taCourses->entries() : QList<TaCourseEntry> {};
    Json map = buildOrvuWidgetSnapshot(_clock->now(), taEntries, timeline, timetable).toJson();
    // Part of the compared text, so a change of these settings alone is enough for a new update.
    map["liveActivity"] = _liveActivity->toJson();
    const QString text = dumpJsonText(map);
    if (_lastSentText == text) {
        co_return;
    }
    auto sending = gateway->update(text);
    co_await sending;
    // Reached only when the gateway's task ended without an exception; otherwise the old text
    // stays and the next sync sends again. The coordinator may have been destroyed during the
    // wait, hence self.
    if (self) {
        _lastSentText = text;
    }
}

} // namespace orvu
