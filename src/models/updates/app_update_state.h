#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace orvu {

// `unknown` is a platform the manifest has no entry for. This desktop build checks as `macos`.
enum class AppUpdatePlatform { android, macos, windows, unknown };
enum class AppUpdateRetryAction { check, openWebsite };
enum class AppUpdateCheckOutcome { available, upToDate, unsupported, failed };

// The manifest's key for the platform ("android", "macos", "windows"); empty for unknown.
[[nodiscard]] QString appUpdatePlatformKey(AppUpdatePlatform platform);
// The file ending of the platform's download (".apk", ".dmg", ".exe"); empty for unknown.
[[nodiscard]] QString appUpdateDownloadSuffix(AppUpdatePlatform platform);

struct AppUpdateRelease {
    QString version; // trimmed
    qint64 buildNumber = 0; // > 0
    QUrl downloadUrl;
    QStringList releaseNotes; // trimmed, at most 8

    // "2.1.0+31".
    [[nodiscard]] QString versionLabel() const { return version + u'+' + QString::number(buildNumber); }
    bool operator==(const AppUpdateRelease&) const = default;
};

// One state of the update check. The data-less kinds are shared constants, so whoever holds the
// state can tell "the same state again" from a new one by identity.
class AppUpdateState {
public:
    enum class Kind { idle, checking, upToDate, unsupported, available, failed };

    [[nodiscard]] static std::shared_ptr<const AppUpdateState> idle();
    [[nodiscard]] static std::shared_ptr<const AppUpdateState> checking();
    [[nodiscard]] static std::shared_ptr<const AppUpdateState> upToDate();
    [[nodiscard]] static std::shared_ptr<const AppUpdateState> unsupported();
    [[nodiscard]] static std::shared_ptr<const AppUpdateState> available(AppUpdateRelease release);
    [[nodiscard]] static std::shared_ptr<const AppUpdateState> failed(
        std::optional<AppUpdateRelease> release, AppUpdateRetryAction retryAction);

    [[nodiscard]] Kind kind() const { return _kind; }
    // Set for available, optional for failed, none otherwise.
    [[nodiscard]] const std::optional<AppUpdateRelease>& release() const { return _release; }
    // Meaningful for failed only.
    [[nodiscard]] AppUpdateRetryAction retryAction() const { return _retryAction; }

    AppUpdateState(Kind kind, std::optional<AppUpdateRelease> release, AppUpdateRetryAction retryAction)
        : _kind(kind)
        , _release(std::move(release))
        , _retryAction(retryAction)
    {
    }

private:
    Kind _kind;
    std::optional<AppUpdateRelease> _release;
    AppUpdateRetryAction _retryAction;
};

using AppUpdateStatePtr = std::shared_ptr<const AppUpdateState>;

} // namespace orvu
