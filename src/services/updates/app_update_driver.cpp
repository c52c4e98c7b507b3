#include "services/updates/app_update_driver.h"

namespace orvu {

void AppUpdateDriver::setState(AppUpdateStatePtr state)
{
    _state = std::move(state);
    Q_EMIT changed();
}

WebsiteAppUpdateDriver::WebsiteAppUpdateDriver(AppUpdatePlatform platform,
    std::unique_ptr<AppVersionService> versionService, PackageInfoReader packageInfo,
    std::shared_ptr<UrlLauncher> urlLauncher, QObject* parent)
    : AppUpdateDriver(parent)
    , _platform(platform)
    , _versionService(std::move(versionService))
    , _packageInfo(std::move(packageInfo))
    , _urlLauncher(std::move(urlLauncher))
{
}

WebsiteAppUpdateDriver::~WebsiteAppUpdateDriver() = default;

QCoro::Task<> WebsiteAppUpdateDriver::initialize() { co_return; }

QCoro::Task<AppUpdateCheckOutcome> WebsiteAppUpdateDriver::check()
{
    const LivenessToken alive = _alive.token();
    setState(AppUpdateState::checking());
    try {
        const QString buildText = _packageInfo().buildNumber.trimmed();
        bool isInteger = false;
        const qint64 installedBuild = buildText.toLongLong(&isInteger);
        if (!isInteger) {
            setState(AppUpdateState::unsupported());
            co_return AppUpdateCheckOutcome::unsupported;
        }
        std::optional<AppUpdateRelease> release = co_await _versionService->check(installedBuild, _platform);
        if (!alive) {
            co_return AppUpdateCheckOutcome::failed;
        }
        if (!release) {
            _release.reset();
            setState(AppUpdateState::upToDate());
            co_return AppUpdateCheckOutcome::upToDate;
        }
        _release = release;
        setState(AppUpdateState::available(std::move(*release)));
        co_return AppUpdateCheckOutcome::available;
    } catch (const std::exception&) {
        // The message is not kept: the state only says that the check failed.
    }
    if (alive) {
        setState(AppUpdateState::failed(std::nullopt, AppUpdateRetryAction::check));
    }
    co_return AppUpdateCheckOutcome::failed;
}

QCoro::Task<> WebsiteAppUpdateDriver::openDownloadPage()
{
    if (!_release) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    const AppUpdateRelease release = *_release;
    bool opened = false;
    try {
        opened = co_await _urlLauncher->launch(release.downloadUrl);
    } catch (const std::exception&) {
        opened = false;
    }
    if (!alive) {
        co_return;
    }
    setState(opened ? AppUpdateState::available(release)
                    : AppUpdateState::failed(release, AppUpdateRetryAction::openWebsite));
}

void WebsiteAppUpdateDriver::dispose() { _versionService->close(); }

} // namespace orvu
