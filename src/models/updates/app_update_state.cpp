/*
 * Supplies the platform strings for updates and the factories for update states. States without
 * data are built once and handed out again as the same pointer; available and failed build a new
 * object on each call, so equal releases still give different pointers.
 */
#include "models/updates/app_update_state.h"

namespace orvu {

namespace {

// Makes a new object on each call, so the result must be kept in a static for the state to stay
// shared. The retry action is just a filler for these kinds.
AppUpdateStatePtr shared(AppUpdateState::Kind kind)
{
    return std::make_shared<const AppUpdateState>(kind, std::nullopt, AppUpdateRetryAction::check);
}

} // namespace

QString appUpdatePlatformKey(AppUpdatePlatform platform)
{
    switch (platform) {
    case AppUpdatePlatform::android:
        return QStringLiteral("android");
    case AppUpdatePlatform::macos:
        return QStringLiteral("macos");
    case AppUpdatePlatform::windows:
        return QStringLiteral("windows");
    case AppUpdatePlatform::unknown:
        // Leaves the switch for the empty return below.
        break;
    }
    return {};
}

QString appUpdateDownloadSuffix(AppUpdatePlatform platform)
{
    switch (platform) {
    case AppUpdatePlatform::android:
        return QStringLiteral(".apk");
    case AppUpdatePlatform::macos:
        return QStringLiteral(".dmg");
    case AppUpdatePlatform::windows:
        return QStringLiteral(".exe");
    case AppUpdatePlatform::unknown:
        break;
    }
    return {};
}

AppUpdateStatePtr AppUpdateState::idle()
{
    // Initialised on the first call, which C++ makes thread-safe; later calls return the same
    // pointer.
    static const AppUpdateStatePtr state = shared(Kind::idle);
    return state;
}

AppUpdateStatePtr AppUpdateState::checking()
{
    static const AppUpdateStatePtr state = shared(Kind::checking);
    return state;
}

AppUpdateStatePtr AppUpdateState::upToDate()
{
    static const AppUpdateStatePtr state = shared(Kind::upToDate);
    return state;
}

AppUpdateStatePtr AppUpdateState::unsupported()
{
    static const AppUpdateStatePtr state = shared(Kind::unsupported);
    return state;
}

AppUpdateStatePtr AppUpdateState::available(AppUpdateRelease release)
{
    return std::make_shared<const AppUpdateState>(Kind::available, std::move(release), AppUpdateRetryAction::check);
}

AppUpdateStatePtr AppUpdateState::failed(std::optional<AppUpdateRelease> release, AppUpdateRetryAction retryAction)
{
    return std::make_shared<const AppUpdateState>(Kind::failed, std::move(release), retryAction);
}

} // namespace orvu
