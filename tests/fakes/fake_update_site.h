#pragma once

#include "core/json.h"
#include "fakes/fake_http_server.h"
#include "services/net/http_client.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The makers' update site on the fake HTTPS server: "GET /updates/latest.json" on its own host name
// (reached through the server as a proxy, so the address has no port), answered with the manifest
// as JSON, or with whatever a test scripts through server().
//
//   FakeUpdateSite site;                       // also puts the site's host and address in force
//   site.manifest["build_number"] = 31;
//   AppVersionService service(AppVersionService::configuredManifestUrl(), site.client());
namespace orvu::test {

class ScopedAppConfig;

class FakeUpdateSite {
public:
    static inline const QString kHost = QStringLiteral("updates.campus.test");
    static inline const QString kManifestPath = QStringLiteral("/updates/latest.json");

    FakeUpdateSite();
    ~FakeUpdateSite();
    FakeUpdateSite(const FakeUpdateSite&) = delete;
    FakeUpdateSite& operator=(const FakeUpdateSite&) = delete;

    // A valid manifest for build 31 ("2.1.0") with entries for the three platforms and two notes.
    [[nodiscard]] static Json validManifest(const QString& version = QStringLiteral("2.1.0"), qint64 buildNumber = 31);
    // "https://updates.campus.test" + path.
    [[nodiscard]] static QString siteUrl(const QString& path);

    // Served as it is at the time of each request, unless rawBody is set.
    Json manifest = validManifest();
    // Bytes served instead of the manifest.
    std::optional<QByteArray> rawBody;

    // A plain client whose requests go through the fake server.
    [[nodiscard]] std::unique_ptr<BaseHttpClient> client() const;
    [[nodiscard]] FakeHttpServer& server() { return _server; }
    [[nodiscard]] int manifestRequests() const;

private:
    FakeHttpServer _server;
    std::unique_ptr<ScopedAppConfig> _config;
};

} // namespace orvu::test
