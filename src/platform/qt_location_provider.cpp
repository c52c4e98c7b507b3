/*
 * Answers location requests from Qt's default position source, creating a new source for each call
 * that needs one. currentPosition ties the source's two signals and a timer to one shared
 * UpdateOutcome, asks for a single update and suspends. The first of the three to settle the
 * outcome queues the coroutine's continuation, which returns a fix or throws a
 * LocationProviderException whose kind tells the cause.
 */
#include "platform/location_provider.h"

#include <QCoreApplication>
#include <QGeoPositionInfoSource>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <optional>

namespace orvu {

namespace {

Q_LOGGING_CATEGORY(lcLocation, "orvu.platform.location")

using Kind = LocationProviderException::Kind;

struct SourceDeleter {
    // Deletion waits for the event loop, so events or signal code still using the source can
    // finish. A null source never gets here, because unique_ptr skips the deleter.
    void operator()(QGeoPositionInfoSource* source) const { source->deleteLater(); }
};
using Source = std::unique_ptr<QGeoPositionInfoSource, SourceDeleter>;

Source defaultSource() { return Source(QGeoPositionInfoSource::createDefaultSource(nullptr)); }

// The end of one update request: a position or an error, whichever the source reports first.
struct UpdateOutcome {
    std::optional<QGeoPositionInfo> position;
    std::optional<QGeoPositionInfoSource::Error> error;
    // Empty until the coroutine suspends.
    std::coroutine_handle<> waiter;
    bool settled = false;

    void settle()
    {
        // A coroutine may be resumed only once per suspension, so later reports must not queue
        // another resume.
        if (settled) {
            return;
        }
        settled = true;
        // With no waiter the report came before co_await; await_ready then finds settled true and
        // the coroutine goes on without suspending.
        if (waiter) {
            // Resumed from the event loop, never inside the source's own signal.
            const std::coroutine_handle<> handle = waiter;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }
};

struct UpdateAwaiter {
    std::shared_ptr<UpdateOutcome> outcome;
    [[nodiscard]] bool await_ready() const noexcept { return outcome->settled; }
    void await_suspend(std::coroutine_handle<> handle) const noexcept { outcome->waiter = handle; }
    void await_resume() const noexcept { }
};

class QtLocationProvider final : public LocationProvider {
public:
    // Qt 6.4 has no permission API: a missing or closed source reads as the service being off,
    // and a refusal shows only when a fix is asked for.
    QCoro::Task<bool> isServiceEnabled() override
    {
        // Creates a source only to inspect it; no update is requested.
        const Source source = defaultSource();
        co_return source && source->supportedPositioningMethods() != QGeoPositionInfoSource::NoPositioningMethods
            && source->error() != QGeoPositionInfoSource::ClosedError;
    }

    // Both answers are fixed; a refusal reaches the caller as permissionDenied from
    // currentPosition.
    QCoro::Task<LocationPermission> checkPermission() override { co_return LocationPermission::granted; }
    QCoro::Task<LocationPermission> requestPermission() override { co_return LocationPermission::granted; }

    QCoro::Task<LocationFix> currentPosition(std::chrono::milliseconds timeLimit) override
    {
        const Source source = defaultSource();
        if (!source) {
            throw LocationProviderException(Kind::serviceDisabled, QStringLiteral("no position source"));
        }
        source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
        // Shared because the signal lambdas belong to the source's connections, not to this
        // coroutine's frame.
        auto outcome = std::make_shared<UpdateOutcome>();
        QObject::connect(source.get(), &QGeoPositionInfoSource::positionUpdated, source.get(),
            [outcome](const QGeoPositionInfo& info) {
                outcome->position = info;
                outcome->settle();
            });
        // Both signals are connected before requestUpdate, so a report sent during that call is
        // not lost.
        QObject::connect(source.get(), &QGeoPositionInfoSource::errorOccurred, source.get(),
            [outcome](QGeoPositionInfoSource::Error error) {
                outcome->error = error;
                outcome->settle();
            });
        // Our own limit too, in case a backend never answers its own.
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [outcome] {
            outcome->error = QGeoPositionInfoSource::UpdateTimeoutError;
            outcome->settle();
        });
        // The extra second lets the source's own timeout come first: for a limit of 10000 ms the
        // source gets 10 s and this timer fires at 11 s. Both end as UpdateTimeoutError.
        limit.start(timeLimit + std::chrono::seconds(1));
        source->requestUpdate(int(timeLimit.count()));
        co_await UpdateAwaiter { outcome };
        limit.stop();
        // Cuts the lambdas off, so a late report cannot change the outcome while it is read.
        source->disconnect();
        // A position wins over an error, so one that arrives between the timeout and the queued
        // resume is still used. An invalid position counts as none and falls through to the
        // errors.
        if (outcome->position && outcome->position->isValid()) {
            const QGeoPositionInfo& info = *outcome->position;
            LocationFix fix;
            fix.latitude = info.coordinate().latitude();
            fix.longitude = info.coordinate().longitude();
            // -1 marks an unknown accuracy, which 0 would present as a perfect one.
            fix.accuracyMeters = info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)
                ? info.attribute(QGeoPositionInfo::HorizontalAccuracy)
                : -1;
            // Qt gives milliseconds, so 1500 ms becomes 1500000 microseconds.
            fix.timestamp = Instant::fromMicroseconds(info.timestamp().toMSecsSinceEpoch() * 1000);
            co_return fix;
        }
        // With no error recorded, as after an invalid position, the unknown error leads to the
        // default case and Kind::unavailable.
        switch (outcome->error.value_or(QGeoPositionInfoSource::UnknownSourceError)) {
        case QGeoPositionInfoSource::AccessError:
            throw LocationProviderException(Kind::permissionDenied, QStringLiteral("position access refused"));
        case QGeoPositionInfoSource::ClosedError:
            throw LocationProviderException(Kind::serviceDisabled, QStringLiteral("position source closed"));
        case QGeoPositionInfoSource::UpdateTimeoutError:
            throw LocationProviderException(Kind::timeout, QStringLiteral("no position in time"));
        default:
            qCInfo(lcLocation) << "the position source failed:"
                               << int(outcome->error.value_or(QGeoPositionInfoSource::UnknownSourceError));
            throw LocationProviderException(Kind::unavailable, QStringLiteral("no position"));
        }
    }
};

} // namespace

// Each call makes a new provider; it has no fields, so separate instances behave alike.
std::shared_ptr<LocationProvider> LocationProvider::system() { return std::make_shared<QtLocationProvider>(); }

} // namespace orvu
