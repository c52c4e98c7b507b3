#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "core/periodic_timer.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace orvu {

class AppSessionController;
class LiveActivityPreferenceController;
class MethodChannelRegistry;
class TaCourseController;

// Where the snapshot text goes: the host writes it into the widget's file.
class WidgetSnapshotGateway {
public:
    virtual ~WidgetSnapshotGateway() = default;
    [[nodiscard]] virtual QCoro::Task<> update(QString json) = 0;
    [[nodiscard]] virtual QCoro::Task<> clear() = 0;
};

// The host's "ivelta/widget_snapshot" channel. A missing handler or an error reply of the host
// ends the call normally: the widget is a convenience, never a reason to fail.
class NativeWidgetSnapshotGateway final : public WidgetSnapshotGateway {
public:
    static inline const QString channelName = QStringLiteral("ivelta/widget_snapshot");

    explicit NativeWidgetSnapshotGateway(std::shared_ptr<MethodChannelRegistry> channels);

    [[nodiscard]] QCoro::Task<> update(QString json) override;
    [[nodiscard]] QCoro::Task<> clear() override;

private:
    [[nodiscard]] QCoro::Task<> _invoke(QString method, Json arguments);

    std::shared_ptr<MethodChannelRegistry> _channels;
};

// Keeps the widget's snapshot file equal to the latest data: rebuilds it 300 ms after the last
// change of the session, the TA courses or the live-activity settings, sends it only when its
// text changed, and asks for a clear while nobody is signed in.
class WidgetSnapshotCoordinator : public QObject {
    Q_OBJECT

public:
    static constexpr int debounceMilliseconds = 300;

    WidgetSnapshotCoordinator(AppSessionController* session, TaCourseController* taCourses,
        LiveActivityPreferenceController* liveActivity, std::shared_ptr<WidgetSnapshotGateway> gateway,
        std::shared_ptr<Clock> clock = Clock::system(), PeriodicTimerFactory timers = &makeEventLoopTimer,
        QObject* parent = nullptr);
    ~WidgetSnapshotCoordinator() override;

    void start();
    // Also called by the application root when the application returns to the foreground.
    void scheduleSync();
    void dispose();

    [[nodiscard]] bool isStarted() const { return _started; }
    [[nodiscard]] bool isDisposed() const { return _disposed; }
    [[nodiscard]] bool hasPendingSync() const { return _timer->isActive(); }
    [[nodiscard]] const std::optional<QString>& lastSentText() const { return _lastSentText; }

private:
    void _runTimedSync();
    [[nodiscard]] QCoro::Task<> _sync();

    QPointer<AppSessionController> _session;
    QPointer<TaCourseController> _taCourses;
    QPointer<LiveActivityPreferenceController> _liveActivity;
    std::shared_ptr<WidgetSnapshotGateway> _gateway;
    std::shared_ptr<Clock> _clock;
    std::unique_ptr<PeriodicTimer> _timer;
    std::optional<QString> _lastSentText;
    QList<QMetaObject::Connection> _listeners;
    bool _started = false;
    bool _disposed = false;
};

} // namespace orvu
