/*
 * Puts a made-up update site in force for as long as one object lives. The constructor overrides
 * the app's update address and host, then routes the manifest path on the fake server to a handler
 * that reads the public fields at each request. A test changes those fields and fetches through
 * client(), whose proxy is that same server, so the site must outlive the requests.
 */
#include "fakes/fake_update_site.h"

#include "support/scoped_app_config.h"

namespace orvu::test {

FakeUpdateSite::FakeUpdateSite()
    : _config(std::make_unique<ScopedAppConfig>([](AppConfigValues& values) {
        values.updateBaseUrl = siteUrl(QStringLiteral("/updates/"));
        values.updateSiteHost = kHost;
    }))
{
    _server.hostRoute(kHost, "GET", kManifestPath, [this](const FakeRequest&) {
        if (rawBody) {
            return FakeResponse::ok(*rawBody, "application/json");
        }
        return FakeResponse::json(manifest);
    });
}

// Defined here because the header only forward-declares ScopedAppConfig, and unique_ptr needs the
// complete type to delete it.
FakeUpdateSite::~FakeUpdateSite() = default;

QString FakeUpdateSite::siteUrl(const QString& path) { return QStringLiteral("https://") + kHost + path; }

// The download file names keep 2.1.0 whatever version is passed.
Json FakeUpdateSite::validManifest(const QString& version, qint64 buildNumber)
{
    return Json {
        { "schema_version", 1 },
        { "version", version.toStdString() },
        { "build_number", buildNumber },
        { "published_at", "2026-12-20T08:00:00Z" },
        { "platforms",
            {
                { "android",
                    { { "download_url", siteUrl(QStringLiteral("/downloads/handsorvu-2.1.0.apk")).toStdString() } } },
                { "macos",
                    { { "download_url", siteUrl(QStringLiteral("/downloads/handsorvu-2.1.0.dmg")).toStdString() } } },
                { "windows",
                    { { "download_url", siteUrl(QStringLiteral("/downloads/handsorvu-2.1.0.exe")).toStdString() } } },
            } },
        { "release_notes", { "  课表同步更快 ", "修复了若干问题" } },
    };
}

std::unique_ptr<BaseHttpClient> FakeUpdateSite::client() const
{
    auto base = std::make_unique<BaseHttpClient>();
    base->manager().setProxy(_server.proxy());
    return base;
}

int FakeUpdateSite::manifestRequests() const { return _server.requestCount(kManifestPath, "GET"); }

} // namespace orvu::test
