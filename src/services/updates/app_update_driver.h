#pragma once

#include "core/liveness.h"
#include "models/updates/app_update_state.h"
#include "platform/app_package_info.h"
#include "platform/url_launcher.h"
#include "services/updates/app_version_service.h"

#include <QObject>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace orvu {

// One way of learning about and getting new builds. Emits changed() on every state change.
class AppUpdateDriver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] const AppUpdateStatePtr& state() const { return _state; }

    [[nodiscard]] virtual QCoro::Task<> initialize() = 0;
    [[nodiscard]] virtual QCoro::Task<AppUpdateCheckOutcome> check() = 0;
    [[nodiscard]] virtual QCoro::Task<> openDownloadPage() = 0;
    virtual void dispose() { }

Q_SIGNALS:
    void changed();

protected:
    void setState(AppUpdateStatePtr state);

private:
    AppUpdateStatePtr _state = AppUpdateState::idle();
};

// Checks the update site's manifest against the installed build and opens the download page of a
// newer one in the external browser.
class WebsiteAppUpdateDriver final : public AppUpdateDriver {
    Q_OBJECT
public:
    using PackageInfoReader = std::function<AppPackageInfo()>;

    WebsiteAppUpdateDriver(AppUpdatePlatform platform, std::unique_ptr<AppVersionService> versionService,
        PackageInfoReader packageInfo = &AppPackageInfo::current,
        std::shared_ptr<UrlLauncher> urlLauncher = UrlLauncher::system(), QObject* parent = nullptr);
    ~WebsiteAppUpdateDriver() override;

    [[nodiscard]] AppUpdatePlatform platform() const { return _platform; }
    [[nodiscard]] const std::optional<AppUpdateRelease>& rememberedRelease() const { return _release; }

    [[nodiscard]] QCoro::Task<> initialize() override;
    [[nodiscard]] QCoro::Task<AppUpdateCheckOutcome> check() override;
    [[nodiscard]] QCoro::Task<> openDownloadPage() override;
    // Closes the version service's client.
    void dispose() override;

private:
    AppUpdatePlatform _platform;
    std::unique_ptr<AppVersionService> _versionService;
    PackageInfoReader _packageInfo;
    std::shared_ptr<UrlLauncher> _urlLauncher;
    std::optional<AppUpdateRelease> _release;
    Liveness _alive;
};

} // namespace orvu
