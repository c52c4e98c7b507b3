#pragma once

#include "core/json.h"
#include "models/updates/app_update_state.h"
#include "services/net/http_client.h"

#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace orvu {

// Reads the update site's "latest.json" and tells whether it offers a newer build for a platform.
// Every failure is a FormatException or TransportError; the application never downloads anything.
class AppVersionService {
public:
    static constexpr qint64 maxManifestBytes = 65536;
    static constexpr std::chrono::seconds defaultTimeout { 20 };

    // The manifest address from the configuration (empty when the configuration is malformed, which
    // every check then reports as an invalid address).
    [[nodiscard]] static QUrl configuredManifestUrl();

    // A plain client with default settings unless one is given (tests route it through a fake site).
    explicit AppVersionService(QUrl manifestUrl = configuredManifestUrl(), std::unique_ptr<BaseHttpClient> client = {},
        std::chrono::milliseconds timeout = defaultTimeout);
    ~AppVersionService();

    // The release when the manifest offers a build above the installed one; none otherwise.
    [[nodiscard]] QCoro::Task<std::optional<AppUpdateRelease>> check(
        qint64 installedBuildNumber, AppUpdatePlatform platform);

    // The release of a decoded manifest; raises FormatException with the rule's sentence.
    [[nodiscard]] static AppUpdateRelease readRelease(const Json& manifest, AppUpdatePlatform platform);

    [[nodiscard]] static bool isTrustedManifestUrl(const QUrl& url);
    [[nodiscard]] static bool isTrustedDownloadUrl(const QUrl& url, AppUpdatePlatform platform);

    [[nodiscard]] const QUrl& manifestUrl() const { return _manifestUrl; }
    void close();

private:
    QUrl _manifestUrl;
    HttpClient _client;
    std::chrono::milliseconds _timeout;
};

} // namespace orvu
