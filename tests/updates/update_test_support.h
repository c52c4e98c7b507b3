#pragma once

#include "core/clock.h"
#include "core/instant.h"
#include "fakes/fake_update_site.h"
#include "platform/url_launcher.h"
#include "services/updates/app_update_driver.h"

#include <QList>
#include <QUrl>

#include <memory>
#include <optional>

namespace orvu::test {

// Records the links it is asked to open and answers as scripted (true, false, or a failure).
class RecordingUrlLauncher final : public UrlLauncher {
public:
    enum class Answer { opened, refused, fails };
    Answer answer = Answer::opened;
    QList<QUrl> launched;

    QCoro::Task<bool> launch(QUrl url) override
    {
        launched.append(url);
        if (answer == Answer::fails) {
            throw PlatformException(QStringLiteral("no_browser"), QStringLiteral("no browser"));
        }
        co_return answer == Answer::opened;
    }
};

// A website driver for macOS against the fake update site, with a scripted installed build.
inline std::unique_ptr<WebsiteAppUpdateDriver> websiteDriver(
    const FakeUpdateSite& site, std::shared_ptr<QString> installedBuild, std::shared_ptr<UrlLauncher> launcher)
{
    return std::make_unique<WebsiteAppUpdateDriver>(
        AppUpdatePlatform::macos,
        std::make_unique<AppVersionService>(AppVersionService::configuredManifestUrl(), site.client()),
        [installedBuild] {
            return AppPackageInfo { QStringLiteral("2.0.0"), *installedBuild };
        },
        std::move(launcher));
}

// When the update tests' clocks start.
inline const Instant kStart = *Instant::parseIso8601(u"2026-12-31T08:00:00Z");

// The fake update site, an installed build (30 until a test changes it), a recording launcher and
// a clock at kStart: what a driver or the controller of the update tests is built over.
struct UpdateSiteFixture {
    FakeUpdateSite site;
    std::shared_ptr<QString> installedBuild = std::make_shared<QString>(QStringLiteral("30"));
    std::shared_ptr<RecordingUrlLauncher> launcher = std::make_shared<RecordingUrlLauncher>();
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(kStart);

    [[nodiscard]] std::unique_ptr<WebsiteAppUpdateDriver> makeDriver() const
    {
        return websiteDriver(site, installedBuild, launcher);
    }
};

} // namespace orvu::test
