/*
 * Runs update checks through a driver made on first use and copies the driver's state for the
 * interface. The driver's signal and the end of a driver call lead to _copyDriverState and on to
 * _setState, which decides whether changed is emitted. Calls that find no driver wait for the
 * shared start-up run, except openDownloadPage, which just returns false. Coroutines that touch
 * members after a wait take a liveness token first, because the controller can be disposed or
 * destroyed meanwhile.
 */
#include "state/updates/app_update_controller.h"

namespace orvu {

AppUpdateController::AppUpdateController(DriverFactory driverFactory, std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent)
    , _driverFactory(std::move(driverFactory))
    , _clock(std::move(clock))
{
}

AppUpdateController::~AppUpdateController() { dispose(); }

std::unique_ptr<AppUpdateDriver> AppUpdateController::_createDefaultDriver()
{
    // The desktop build takes the macOS entry of the manifest.
    return std::make_unique<WebsiteAppUpdateDriver>(AppUpdatePlatform::macos, std::make_unique<AppVersionService>());
}

QString AppUpdateController::statusLabel() const { return statusLabelFor(*_state); }

QString AppUpdateController::statusLabelFor(const AppUpdateState& state)
{
    switch (state.kind()) {
    case AppUpdateState::Kind::idle:
        return QStringLiteral("自动检查");
    case AppUpdateState::Kind::checking:
        return QStringLiteral("检查中");
    case AppUpdateState::Kind::upToDate:
        return QStringLiteral("已是最新");
    case AppUpdateState::Kind::available:
        return QStringLiteral("有新版本");
    case AppUpdateState::Kind::failed:
        return state.retryAction() == AppUpdateRetryAction::openWebsite ? QStringLiteral("打开官网失败")
                                                                        : QStringLiteral("检查失败");
    case AppUpdateState::Kind::unsupported:
        return QStringLiteral("当前平台不支持");
    }
    return {};
}

// Pointers are compared, not contents, so two separately built states with the same data still
// count as a change.
void AppUpdateController::_setState(AppUpdateStatePtr state)
{
    // The data-less states are shared constants: the same one again is no change.
    if (state == _state) {
        return;
    }
    _state = std::move(state);
    Q_EMIT changed();
}

void AppUpdateController::_copyDriverState()
{
    if (_driver) {
        _setState(_driver->state());
    }
}

QCoro::Task<> AppUpdateController::initialize()
{
    if (!_initialization.isValid()) {
        _initialization = SharedTask<>(_initialize());
    }
    const SharedTask<> initialization = _initialization;
    co_await initialization;
}

QCoro::Task<> AppUpdateController::_initialize()
{
    const LivenessToken alive = _alive.token();
    try {
        _driver = _driverFactory();
        if (!_driver) {
            throw std::runtime_error("no update driver");
        }
        connect(_driver.get(), &AppUpdateDriver::changed, this, &AppUpdateController::_copyDriverState);
        co_await _driver->initialize();
        // alive is asked first: once the controller is gone, _disposed can no longer be read.
        if (!alive || _disposed) {
            co_return;
        }
        _copyDriverState();
        // _driver is set by now, so checkForUpdates goes straight to the check; awaiting
        // initialize from here would wait for the very run this belongs to.
        const AppUpdateCheckOutcome outcome = co_await checkForUpdates(false);
        (void)outcome;
    } catch (const std::exception&) {
        if (alive && !_disposed) {
            _setState(AppUpdateState::failed(std::nullopt, AppUpdateRetryAction::check));
        }
    }
}

QCoro::Task<AppUpdateCheckOutcome> AppUpdateController::checkForUpdates(bool manual)
{
    const LivenessToken alive = _alive.token();
    // A manual first call leads to two checks: the automatic one inside initialize, then its own
    // below.
    if (!_driver) {
        co_await initialize();
        if (!alive || _disposed || !_driver) {
            co_return AppUpdateCheckOutcome::failed;
        }
    }
    _lastCheckWasManual = manual;
    // A count rather than a flag, since checks may overlap: when one of two ends, 1 is left and
    // checkAutomaticallyIfDue still holds back.
    ++_checksRunning;
    const AppUpdateCheckOutcome outcome = co_await _driver->check();
    if (!alive) {
        co_return outcome;
    }
    --_checksRunning;
    if (_disposed) {
        co_return outcome;
    }
    // A failed automatic check does not count, so the next resume checks again.
    if (!manual && outcome != AppUpdateCheckOutcome::failed) {
        _lastAutomaticCheckAt = _clock->now();
    }
    _copyDriverState();
    co_return outcome;
}

QCoro::Task<> AppUpdateController::checkAutomaticallyIfDue()
{
    const LivenessToken alive = _alive.token();
    co_await initialize();
    if (!alive || _disposed) {
        co_return;
    }
    // With the last counted check at 08:00, a call at 13:59 does nothing and one at 14:00 checks,
    // as exactly six hours is no longer less than the interval. Manual checks do not move this
    // time.
    if (_lastAutomaticCheckAt && _clock->now() - *_lastAutomaticCheckAt < automaticCheckInterval) {
        co_return;
    }
    if (_checksRunning > 0) {
        co_return;
    }
    const AppUpdateCheckOutcome outcome = co_await checkForUpdates(false);
    (void)outcome;
}

QCoro::Task<bool> AppUpdateController::openDownloadPage()
{
    if (!_driver || _disposed) {
        co_return false;
    }
    const LivenessToken alive = _alive.token();
    co_await _driver->openDownloadPage();
    if (!alive || _disposed) {
        co_return false;
    }
    _copyDriverState();
    co_return _state->kind() != AppUpdateState::Kind::failed;
}

void AppUpdateController::dispose()
{
    if (_disposed) {
        return;
    }
    _disposed = true;
    if (_driver) {
        // Disconnected first, so a state change during the driver's own disposal is not passed on.
        // The driver object stays until the controller is destroyed.
        disconnect(_driver.get(), nullptr, this, nullptr);
        _driver->dispose();
    }
}

} // namespace orvu
