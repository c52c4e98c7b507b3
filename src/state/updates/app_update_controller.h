#pragma once

#include "core/clock.h"
#include "core/liveness.h"
#include "core/shared_task.h"
#include "models/updates/app_update_state.h"
#include "services/updates/app_update_driver.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orvu {

// What the interface uses of the update check: the state, a manual or automatic check, and the
// download page. Created once by the application root.
class AppUpdateController : public QObject {
    Q_OBJECT
public:
    using DriverFactory = std::function<std::unique_ptr<AppUpdateDriver>()>;

    // A resume checks again only when the last automatic check that did not fail is this old.
    static constexpr std::chrono::hours automaticCheckInterval { 6 };

    explicit AppUpdateController(DriverFactory driverFactory = &AppUpdateController::_createDefaultDriver,
        std::shared_ptr<Clock> clock = Clock::system(), QObject* parent = nullptr);
    ~AppUpdateController() override;

    [[nodiscard]] const AppUpdateStatePtr& state() const { return _state; }
    [[nodiscard]] bool lastCheckWasManual() const { return _lastCheckWasManual; }
    [[nodiscard]] bool isBusy() const { return _state->kind() == AppUpdateState::Kind::checking; }
    [[nodiscard]] QString statusLabel() const;
    [[nodiscard]] AppUpdateDriver* driver() const { return _driver.get(); }
    [[nodiscard]] const std::optional<Instant>& lastAutomaticCheckAt() const { return _lastAutomaticCheckAt; }

    // Single flight: every call shares the first one's run (make the driver, then check automatically).
    [[nodiscard]] QCoro::Task<> initialize();
    [[nodiscard]] QCoro::Task<AppUpdateCheckOutcome> checkForUpdates(bool manual = true);
    [[nodiscard]] QCoro::Task<> checkAutomaticallyIfDue();
    // False without a driver or when opening failed.
    [[nodiscard]] QCoro::Task<bool> openDownloadPage();
    void dispose();

    [[nodiscard]] static QString statusLabelFor(const AppUpdateState& state);

Q_SIGNALS:
    void changed();

private:
    [[nodiscard]] static std::unique_ptr<AppUpdateDriver> _createDefaultDriver();
    QCoro::Task<> _initialize();
    void _setState(AppUpdateStatePtr state);
    void _copyDriverState();

    DriverFactory _driverFactory;
    std::shared_ptr<Clock> _clock;
    std::unique_ptr<AppUpdateDriver> _driver;
    AppUpdateStatePtr _state = AppUpdateState::idle();
    std::optional<Instant> _lastAutomaticCheckAt;
    SharedTask<> _initialization;
    bool _lastCheckWasManual = false;
    int _checksRunning = 0;
    bool _disposed = false;
    Liveness _alive;
};

} // namespace orvu
