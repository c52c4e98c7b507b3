/*
 * Tests the update check at two levels against a fake update site: the driver, which compares the
 * installed build with the manifest and opens the download page, and the controller, which creates
 * the driver when first needed, passes its state on and schedules the automatic checks. A test
 * steers the outcome through the installed build, a queued server answer, the launcher's answer or
 * the clock. A queued answer serves one request, after which the site returns its usual manifest
 * again. The results are read from the state, the number of manifest requests and the launched
 * URLs.
 */
#include "state/updates/app_update_controller.h"

#include "support/async_test.h"
#include "update_test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::FakeUpdateSite;
using test::RecordingUrlLauncher;
using Kind = AppUpdateState::Kind;

using test::kStart;

// The driver is a member of the derived struct, so the site, launcher and clock of the base exist
// before makeDriver runs and outlive the driver.
struct DriverFixture : test::UpdateSiteFixture {
    std::unique_ptr<WebsiteAppUpdateDriver> driver = makeDriver();
};

TEST(WebsiteAppUpdateDriver, checkOutcomesAndStates)
{
    DriverFixture f;
    QSignalSpy changes(f.driver.get(), &AppUpdateDriver::changed);
    EXPECT_EQ(f.driver->state()->kind(), Kind::idle);

    // The site offers build 31, and the installed build of the fixture is lower, so a plain check
    // finds a release.
    EXPECT_EQ(test::await(f.driver->check()), AppUpdateCheckOutcome::available);
    EXPECT_EQ(f.driver->state()->kind(), Kind::available);
    ASSERT_TRUE(f.driver->state()->release());
    EXPECT_EQ(f.driver->state()->release()->versionLabel(), QStringLiteral("2.1.0+31"));
    EXPECT_EQ(changes.count(), 2); // checking, then available

    // A failure keeps the remembered release but does not show it.
    f.site.server().enqueue("GET", FakeUpdateSite::kManifestPath, test::FakeResponse::withStatus(503));
    EXPECT_EQ(test::await(f.driver->check()), AppUpdateCheckOutcome::failed);
    EXPECT_EQ(f.driver->state()->kind(), Kind::failed);
    EXPECT_EQ(f.driver->state()->retryAction(), AppUpdateRetryAction::check);
    // The release sits in two places: the state, which a failed check leaves without one, and
    // rememberedRelease, which survives the failure.
    EXPECT_FALSE(f.driver->state()->release());
    EXPECT_TRUE(f.driver->rememberedRelease());

    // Up to date forgets it.
    *f.installedBuild = QStringLiteral("31");
    EXPECT_EQ(test::await(f.driver->check()), AppUpdateCheckOutcome::upToDate);
    EXPECT_EQ(f.driver->state(), AppUpdateState::upToDate());
    EXPECT_FALSE(f.driver->rememberedRelease());
}

TEST(WebsiteAppUpdateDriver, aBuildNumberThatIsNoIntegerIsUnsupportedWithoutFetching)
{
    // The whole text has to be an integer; "31a" is not read as 31, nor "3.1" as 3.
    for (const char* build : { "", "31a", "3.1", "abc" }) {
        DriverFixture f;
        *f.installedBuild = QString::fromLatin1(build);
        EXPECT_EQ(test::await(f.driver->check()), AppUpdateCheckOutcome::unsupported) << build;
        EXPECT_EQ(f.driver->state(), AppUpdateState::unsupported()) << build;
        // The build number is examined before the request goes out, so an unsupported build costs
        // no network traffic.
        EXPECT_EQ(f.site.manifestRequests(), 0) << build;
    }
}

TEST(WebsiteAppUpdateDriver, openingTheDownloadPage)
{
    DriverFixture f;
    // Nothing to open before a release was found.
    test::await(f.driver->openDownloadPage());
    EXPECT_TRUE(f.launcher->launched.isEmpty());
    EXPECT_EQ(f.driver->state()->kind(), Kind::idle);

    (void)test::await(f.driver->check());
    // A copy is taken because the state is replaced with each attempt below, and the release has
    // to be compared across all of them.
    const AppUpdateRelease release = *f.driver->state()->release();
    struct Case {
        RecordingUrlLauncher::Answer answer;
        Kind kind;
    };
    // The order matters: the successful attempt stands between two failures, so it also shows that
    // opening the page turns a failed state back into an available one. A launcher that refuses
    // and one that fails end in the same state.
    for (const Case c : { Case { RecordingUrlLauncher::Answer::refused, Kind::failed },
             Case { RecordingUrlLauncher::Answer::opened, Kind::available },
             Case { RecordingUrlLauncher::Answer::fails, Kind::failed } }) {
        f.launcher->answer = c.answer;
        test::await(f.driver->openDownloadPage());
        EXPECT_EQ(f.driver->state()->kind(), c.kind);
        // Unlike a failed check, a failed launch keeps the release in the state, so that a retry
        // still knows what to open.
        EXPECT_EQ(f.driver->state()->release(), release);
        if (c.kind == Kind::failed) {
            EXPECT_EQ(f.driver->state()->retryAction(), AppUpdateRetryAction::openWebsite);
        }
    }
    // The failed attempts count too: each of the three calls reached the launcher with the same
    // download URL.
    EXPECT_EQ(f.launcher->launched, (QList<QUrl>(3, release.downloadUrl)));
}

// Hands the controller a factory instead of a driver, and counts its calls to show when and how
// often a driver is made. The factory captures this, so the fixture has to stay where it was
// built.
struct ControllerFixture : test::UpdateSiteFixture {
    int driversMade = 0;
    AppUpdateController controller { [this] {
                                        ++driversMade;
                                        return std::unique_ptr<AppUpdateDriver>(makeDriver());
                                    },
        clock };
};

TEST(AppUpdateController, initializationIsSingleFlightAndChecksAutomatically)
{
    ControllerFixture f;
    auto first = f.controller.initialize();
    auto second = f.controller.initialize();
    // The second call is awaited first, so it has to complete by itself by joining the run that
    // the first one started. The third call comes after completion and must start nothing.
    test::await(std::move(second));
    test::await(std::move(first));
    test::await(f.controller.initialize());
    EXPECT_EQ(f.driversMade, 1);
    EXPECT_EQ(f.site.manifestRequests(), 1);
    EXPECT_EQ(f.controller.state()->kind(), Kind::available);
    EXPECT_FALSE(f.controller.lastCheckWasManual());
    // The clock has not moved, so the time of the automatic check is exactly the start time.
    EXPECT_EQ(f.controller.lastAutomaticCheckAt(), kStart);
}

TEST(AppUpdateController, aCheckBeforeInitializationInitializesFirst)
{
    ControllerFixture f;
    EXPECT_EQ(test::await(f.controller.checkForUpdates()), AppUpdateCheckOutcome::available);
    EXPECT_EQ(f.driversMade, 1);
    // The initial automatic check, then the manual one.
    EXPECT_EQ(f.site.manifestRequests(), 2);
    EXPECT_TRUE(f.controller.lastCheckWasManual());
}

TEST(AppUpdateController, aFactoryThatFailsLeavesAFailedStateAndNoDriver)
{
    AppUpdateController controller(
        []() -> std::unique_ptr<AppUpdateDriver> { throw FormatException(QStringLiteral("x")); });
    test::await(controller.initialize());
    EXPECT_EQ(controller.state()->kind(), Kind::failed);
    EXPECT_EQ(controller.state()->retryAction(), AppUpdateRetryAction::check);
    // Without a driver a check reports failure but leaves the state as it was, so the state from
    // before is kept for comparison.
    const AppUpdateStatePtr before = controller.state();
    EXPECT_EQ(test::await(controller.checkForUpdates()), AppUpdateCheckOutcome::failed);
    EXPECT_EQ(controller.state(), before);
    EXPECT_FALSE(test::await(controller.openDownloadPage()));
}

TEST(AppUpdateController, notifiesOnlyForANewState)
{
    ControllerFixture f;
    *f.installedBuild = QStringLiteral("31");
    test::await(f.controller.initialize());
    ASSERT_EQ(f.controller.state(), AppUpdateState::upToDate());
    // The spy is attached after initialization, so the signals of the first automatic check are
    // not counted.
    QSignalSpy changes(&f.controller, &AppUpdateController::changed);
    (void)test::await(f.controller.checkForUpdates());
    // Checking, then up to date again: two changes, and no more for the repeated copies.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(f.controller.state(), AppUpdateState::upToDate());
}

TEST(AppUpdateController, automaticChecksAreDueSixHoursAfterTheLastOneThatDidNotFail)
{
    ControllerFixture f;
    test::await(f.controller.initialize());
    ASSERT_EQ(f.site.manifestRequests(), 1);

    // Seen from the start, the checks run as follows: none at 5h, a manual one at 5h, automatic
    // ones at 7h and 13h, a failing one at 19h and a successful one a minute later. With the
    // initial check that makes six requests.
    f.clock->advance(5h);
    test::await(f.controller.checkAutomaticallyIfDue());
    EXPECT_EQ(f.site.manifestRequests(), 1);

    // A manual check does not move the automatic schedule.
    (void)test::await(f.controller.checkForUpdates(true));
    EXPECT_EQ(f.controller.lastAutomaticCheckAt(), kStart);

    // It is now 7h since the last automatic check but just 2h since the manual one; a schedule
    // that counted manual checks would skip this one.
    f.clock->advance(2h);
    test::await(f.controller.checkAutomaticallyIfDue());
    EXPECT_EQ(f.site.manifestRequests(), 3);
    EXPECT_EQ(f.controller.lastAutomaticCheckAt(), kStart + 7h);

    // Exactly six hours later it is due again.
    f.clock->advance(6h);
    test::await(f.controller.checkAutomaticallyIfDue());
    EXPECT_EQ(f.site.manifestRequests(), 4);

    // A failed automatic check does not count: the next resume checks at once.
    f.site.server().enqueue("GET", FakeUpdateSite::kManifestPath, test::FakeResponse::withStatus(500));
    f.clock->advance(6h);
    test::await(f.controller.checkAutomaticallyIfDue());
    EXPECT_EQ(f.controller.state()->kind(), Kind::failed);
    f.clock->advance(1min);
    test::await(f.controller.checkAutomaticallyIfDue());
    // Requests five and six are the failed check and its repeat after one minute. Had the failure
    // been recorded as the last check, the repeat would have waited for six more hours.
    EXPECT_EQ(f.site.manifestRequests(), 6);
    EXPECT_EQ(f.controller.state()->kind(), Kind::available);
}

TEST(AppUpdateController, anAutomaticCheckSkipsWhileACheckRuns)
{
    ControllerFixture f;
    test::await(f.controller.initialize());
    // Seven hours make the automatic check due, so the running manual check is the one reason left
    // to skip it.
    f.clock->advance(7h);
    // The delay of 200ms keeps the manual check running while the automatic one is asked for; an
    // immediate answer could finish first and hide the overlap.
    f.site.server().enqueue(
        "GET", FakeUpdateSite::kManifestPath, test::FakeResponse::json(FakeUpdateSite::validManifest()).after(200ms));
    auto manual = f.controller.checkForUpdates(true);
    test::await(f.controller.checkAutomaticallyIfDue());
    EXPECT_EQ(f.controller.state()->kind(), Kind::checking);
    EXPECT_TRUE(f.controller.isBusy());
    EXPECT_EQ(test::await(std::move(manual)), AppUpdateCheckOutcome::available);
    // One request from initialization and one from the manual check: the automatic call sent none
    // and did not wait for the other either.
    EXPECT_EQ(f.site.manifestRequests(), 2);
}

TEST(AppUpdateController, openDownloadPage)
{
    ControllerFixture f;
    EXPECT_FALSE(test::await(f.controller.openDownloadPage())); // no driver yet

    *f.installedBuild = QStringLiteral("31");
    test::await(f.controller.initialize());
    // No release: nothing is opened and nothing changes.
    EXPECT_TRUE(test::await(f.controller.openDownloadPage()));
    EXPECT_TRUE(f.launcher->launched.isEmpty());
    EXPECT_EQ(f.controller.state(), AppUpdateState::upToDate());

    *f.installedBuild = QStringLiteral("30");
    (void)test::await(f.controller.checkForUpdates());
    f.launcher->answer = RecordingUrlLauncher::Answer::refused;
    EXPECT_FALSE(test::await(f.controller.openDownloadPage()));
    EXPECT_EQ(f.controller.statusLabel(), QStringLiteral("打开官网失败"));
    f.launcher->answer = RecordingUrlLauncher::Answer::opened;
    EXPECT_TRUE(test::await(f.controller.openDownloadPage()));
    EXPECT_EQ(f.controller.state()->kind(), Kind::available);
    // The refused attempt and the successful one both reached the launcher.
    EXPECT_EQ(f.launcher->launched.size(), 2);

    // A failed check, then opening without a release in the state: still failed, so false.
    *f.installedBuild = QStringLiteral("31");
    (void)test::await(f.controller.checkForUpdates());
    f.site.server().enqueue("GET", FakeUpdateSite::kManifestPath, test::FakeResponse::withStatus(500));
    (void)test::await(f.controller.checkForUpdates());
    // The check that found the app up to date dropped the release, so the failure after it leaves
    // nothing to open and the failed state stands.
    EXPECT_FALSE(test::await(f.controller.openDownloadPage()));
}

TEST(AppUpdateController, statusLabels)
{
    const AppUpdateRelease release { QStringLiteral("2.1.0"), 31, QUrl(), {} };
    struct Case {
        AppUpdateStatePtr state;
        const char16_t* label;
    };
    // A failed state has two labels, chosen by its retry action: opening the website or checking
    // again.
    const Case cases[] = {
        { AppUpdateState::idle(), u"自动检查" },
        { AppUpdateState::checking(), u"检查中" },
        { AppUpdateState::upToDate(), u"已是最新" },
        { AppUpdateState::available(release), u"有新版本" },
        { AppUpdateState::failed(release, AppUpdateRetryAction::openWebsite), u"打开官网失败" },
        { AppUpdateState::failed(std::nullopt, AppUpdateRetryAction::check), u"检查失败" },
        { AppUpdateState::unsupported(), u"当前平台不支持" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppUpdateController::statusLabelFor(*c.state), QString::fromUtf16(c.label));
    }
}

TEST(AppUpdateController, disposingClosesTheDriversClient)
{
    ControllerFixture f;
    test::await(f.controller.initialize());
    f.controller.dispose();
    // Opening the page after dispose has to report false, not run into the closed driver.
    EXPECT_EQ(test::await(f.controller.openDownloadPage()), false);
    // The driver's version service is closed: a check fails without reaching the site.
    EXPECT_EQ(test::await(f.controller.driver()->check()), AppUpdateCheckOutcome::failed);
    EXPECT_EQ(f.site.manifestRequests(), 1);
}

} // namespace
} // namespace orvu
