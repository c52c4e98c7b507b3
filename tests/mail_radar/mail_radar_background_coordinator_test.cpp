/*
 * Takes the coordinator through the life of a session: a sign-in builds a controller for that
 * account, activation scans and starts inbox monitoring and a poll timer, and a sign-out, a
 * switch-off or a dispose takes these down again. The work runs in coroutines behind the session's
 * signals, so a test changes the session and then waits until the controller and the mailbox are
 * idle. Poll time moves only when a test advances the manual timers. Consent and the assistant's
 * switch are set separately, because background scans need both.
 */
#include "state/mail_radar/mail_radar_background_coordinator.h"

#include "remote_assistant_fixture.h"
#include "scripted_mail_radar_analyzer.h"

#include "fakes/scripted_mail_service.h"
#include "manual_delay.h"
#include "support/fake_session_owner_source.h"
#include "support/manual_timers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::await;

// The coordinator over a hand-driven session, a scripted mailbox, manual timers and the real
// assistant client against the fake backend (its switch decides whether background scans run).
class MailRadarCoordinatorTest : public test::RemoteAssistantTest {
protected:
    MailRadarCoordinatorTest()
    {
        MailRadarCoordinatorOptions options;
        options.mailService = [this] {
            auto service = std::make_unique<test::ScriptedMailService>();
            // The folder is empty, so a scan ends after a single listing and needs no analysis.
            service->onFetchFolder = [](const test::ScriptedMailService::Call&) {
                MailFolderSnapshot snapshot;
                snapshot.mailboxUidValidity = 9;
                return snapshot;
            };
            // The coordinator receives ownership of the service; the fixture keeps only this
            // pointer to script it and read its log. It is null until the coordinator has called
            // the factory.
            mail = service.get();
            return service;
        };
        options.timers = timers.factory();
        options.analyzer = [this] { return analyzer; };
        options.controller.store = store;
        options.controller.clock = radarClock;
        options.controller.delay = radarDelay;
        coordinator = std::make_unique<MailRadarBackgroundCoordinator>(
            service.get(), &session,
            [this]() -> QCoro::Task<std::optional<MailAccessCredentials>> {
                // The user is read before the wait, so a call that was held at the gate still
                // answers for the account it was started for, even if the session has moved on.
                const QString user = session.username();
                if (credentialsGate) {
                    // The future is kept in the coroutine, since a test may reset the gate as soon
                    // as it has completed it.
                    auto opened = credentialsGate->future();
                    co_await std::move(opened);
                }
                if (user.isEmpty() || missingCredentials) {
                    co_return std::nullopt;
                }
                co_return MailAccessCredentials::fromUserId(user, QStringLiteral("pw"));
            },
            std::move(options));
    }

    ~MailRadarCoordinatorTest() override
    {
        // A credentials call still held at the gate has to be released before the coordinator
        // goes. The short spin then lets remaining work finish while the fixture's members, which
        // the lambdas refer to, still exist.
        if (credentialsGate) {
            credentialsGate->complete(true);
        }
        coordinator.reset();
        test::spin(10ms);
    }

    // Writes the consent straight to the shared store. Tests do this before the sign-in, so that
    // the new controller finds the radar already on.
    void consent(const QString& user) { await(store->grantConsent(user)); }
    // Each scan of the empty folder lists one page, so this number is the number of scans.
    int listings() const
    {
        int count = 0;
        for (const auto& call : mail->calls()) {
            count += call.operation == QLatin1String("fetchFolder") ? 1 : 0;
        }
        return count;
    }
    int calls(const char* operation) const { return int(mail->operations().count(QLatin1String(operation))); }
    // Waits for the mailbox as well as the controller, because starting the inbox monitoring is a
    // mailbox call outside the scan. Gives false if the state is not reached in time.
    bool settled(const QString& user)
    {
        return test::waitUntil([&] {
            return coordinator->controller() && coordinator->controller()->username() == user
                && !coordinator->controller()->isLoading() && !coordinator->controller()->isScanning()
                && mail->running() == 0;
        });
    }

    test::FakeSessionOwnerSource session;
    test::ManualTimers timers;
    std::shared_ptr<test::InMemoryPreferences> radarPreferences = std::make_shared<test::InMemoryPreferences>();
    std::shared_ptr<const SharedPreferencesMailRadarStore> store
        = std::make_shared<SharedPreferencesMailRadarStore>(radarPreferences);
    std::shared_ptr<FixedClock> radarClock = std::make_shared<FixedClock>(test::radarNow);
    std::shared_ptr<test::ManualDelay> radarDelay = std::make_shared<test::ManualDelay>();
    std::shared_ptr<test::ScriptedAnalyzer> analyzer = std::make_shared<test::ScriptedAnalyzer>();
    std::optional<Completer<bool>> credentialsGate;
    bool missingCredentials = false;
    test::ScriptedMailService* mail = nullptr;
    std::unique_ptr<MailRadarBackgroundCoordinator> coordinator;
};

TEST_F(MailRadarCoordinatorTest, FollowsSignInAndSignOut)
{
    enable();
    consent(test::assistantUser);
    QSignalSpy notified(coordinator.get(), &MailRadarBackgroundCoordinator::changed);
    coordinator->start();
    // Starting without a signed-in user creates nothing; the coordinator waits for the session.
    EXPECT_FALSE(coordinator->controller());
    session.signIn(test::assistantUser);
    ASSERT_TRUE(settled(test::assistantUser));
    EXPECT_TRUE(coordinator->isActivated());
    EXPECT_TRUE(coordinator->isMonitoring());
    EXPECT_EQ(timers.activeCount(), 1);
    EXPECT_EQ(listings(), 1); // activation scans once
    // Creation, activation and the first scan together amount to one notification, so listeners
    // never see a half-installed controller announced separately.
    EXPECT_EQ(notified.count(), 1);
    MailRadarController* first = await(coordinator->ensureReady());
    EXPECT_EQ(first, coordinator->controller());

    // A notification that changes nothing leaves the controller alone.
    session.signIn(test::assistantUser);
    test::spin(10ms);
    EXPECT_EQ(coordinator->controller(), first);

    // Inbox changes and poll ticks scan.
    mail->emitInboxChange();
    ASSERT_TRUE(test::waitUntil([&] { return listings() == 2 && mail->running() == 0; }));
    // One poll interval. The scan from the inbox change has ended by now, so this tick causes a
    // listing of its own and does not join one that is running.
    timers.advance(120s);
    ASSERT_TRUE(test::waitUntil([&] { return listings() == 3 && mail->running() == 0; }));

    // A QPointer turns null when its object is destroyed, so the wait below proves that the old
    // controller was deleted and not just let go.
    const QPointer<MailRadarController> watched(first);
    session.signOut();
    ASSERT_TRUE(test::waitUntil([&] { return !coordinator->controller() && !watched; }));
    EXPECT_FALSE(coordinator->isActivated());
    EXPECT_FALSE(coordinator->isMonitoring());
    EXPECT_EQ(timers.activeCount(), 0);
    EXPECT_GE(calls("stopInboxMonitoring"), 1);
    EXPECT_EQ(await(coordinator->ensureReady()), nullptr);

    // The next sign-in gets a controller of its own, activated again.
    session.signIn(QStringLiteral(" S2301 "));
    // The blanks around the user name in the session are trimmed before the controller is made.
    ASSERT_TRUE(settled(QStringLiteral("S2301")));
    EXPECT_TRUE(coordinator->isActivated());
    EXPECT_EQ(timers.activeCount(), 1);
}

TEST_F(MailRadarCoordinatorTest, AnAccountChangeDuringCreationInstallsOnlyTheNewAccount)
{
    enable();
    credentialsGate.emplace();
    coordinator->start();
    // This creation stops at the credentials gate. The second sign-in arrives while it hangs, and
    // opening the gate then lets both go on.
    session.signIn(QStringLiteral("old"));
    test::spin(10ms);
    session.signIn(test::assistantUser);
    test::spin(10ms);
    credentialsGate->complete(true);
    credentialsGate.reset();
    ASSERT_TRUE(settled(test::assistantUser));
    // Gives the overtaken creation time to finish, so that a late install for the old account
    // would be caught below.
    test::spin(20ms);
    EXPECT_EQ(coordinator->controller()->username(), test::assistantUser);
    // Controllers are children of the coordinator, so a leftover one for the old account would
    // show up here even if controller() did not return it.
    EXPECT_EQ(coordinator->findChildren<MailRadarController*>().size(), 1);
}

TEST_F(MailRadarCoordinatorTest, NoControllerWithoutCredentials)
{
    missingCredentials = true;
    coordinator->start();
    session.signIn(test::assistantUser);
    EXPECT_EQ(await(coordinator->ensureReady()), nullptr);
    EXPECT_FALSE(coordinator->controller());
}

TEST_F(MailRadarCoordinatorTest, TheAssistantsOwnSwitchGatesBackgroundScans)
{
    consent(test::assistantUser); // the radar is on, the assistant is not
    coordinator->start();
    session.signIn(test::assistantUser);
    ASSERT_TRUE(settled(test::assistantUser));
    EXPECT_TRUE(coordinator->isActivated());
    timers.advance(120s);
    test::spin(20ms);
    // The coordinator is active and its timer has fired, yet nothing was listed: the assistant's
    // switch is asked at scan time. That is why enabling it below works on the next tick, without
    // a restart.
    EXPECT_EQ(listings(), 0);
    enable();
    timers.advance(120s);
    ASSERT_TRUE(test::waitUntil([&] { return listings() == 1; }));
}

TEST_F(MailRadarCoordinatorTest, MonitoringThatFailsIsRetriedOnTheNextTick)
{
    enable();
    consent(test::assistantUser);
    coordinator->start();
    // Set after start, when the mailbox exists, and before the sign-in that leads to the first
    // attempt.
    mail->failNext(QStringLiteral("startInboxMonitoring"), MailServiceException(QStringLiteral("IDLE 不可用")));
    session.signIn(test::assistantUser);
    ASSERT_TRUE(settled(test::assistantUser));
    EXPECT_TRUE(coordinator->isActivated());
    // Failing to monitor does not undo the activation. The poll timer keeps running and carries
    // the retry.
    EXPECT_FALSE(coordinator->isMonitoring());
    timers.advance(120s);
    ASSERT_TRUE(test::waitUntil([&] { return coordinator->isMonitoring(); }));
    EXPECT_EQ(calls("startInboxMonitoring"), 2);
}

TEST_F(MailRadarCoordinatorTest, SwitchingTheRadarOffAndOnStopsAndRestartsTheBackgroundWork)
{
    enable();
    consent(test::assistantUser);
    coordinator->start();
    session.signIn(test::assistantUser);
    ASSERT_TRUE(settled(test::assistantUser));
    MailRadarController* controller = coordinator->controller();
    bool stoppedInTheNotification = false;
    // Looks at the state from inside the signal: by the time a listener hears that the radar is
    // off, the timer and the activation must already be gone, not some turns of the event loop
    // later.
    QObject::connect(controller, &MailRadarController::changed, coordinator.get(), [&] {
        if (!controller->enabled()) {
            stoppedInTheNotification = timers.activeCount() == 0 && !coordinator->isActivated();
        }
    });
    await(controller->setEnabled(false));
    EXPECT_TRUE(stoppedInTheNotification);
    ASSERT_TRUE(test::waitUntil([&] { return calls("stopInboxMonitoring") == 1; }));
    EXPECT_FALSE(coordinator->isMonitoring());
    mail->emitInboxChange();
    test::spin(20ms);
    // Still the one scan from activation; the inbox change after the switch-off was ignored.
    EXPECT_EQ(listings(), 1);

    await(controller->setEnabled(true));
    ASSERT_TRUE(
        test::waitUntil([&] { return coordinator->isMonitoring() && listings() >= 2 && mail->running() == 0; }));
    EXPECT_EQ(timers.activeCount(), 1);
    EXPECT_EQ(calls("startInboxMonitoring"), 2);
}

TEST_F(MailRadarCoordinatorTest, AfterDisposeSessionChangesDoNothingAndTheMailboxIsClosed)
{
    enable();
    consent(test::assistantUser);
    coordinator->start();
    session.signIn(test::assistantUser);
    ASSERT_TRUE(settled(test::assistantUser));
    // Taken before dispose, because the coordinator no longer returns the controller afterwards.
    const QPointer<MailRadarController> controller(coordinator->controller());
    coordinator->dispose();
    EXPECT_TRUE(coordinator->isDisposed());
    ASSERT_TRUE(test::waitUntil([&] { return mail->closeCount() == 1 && !controller; }));
    EXPECT_EQ(timers.activeCount(), 0);
    // The session goes on after the coordinator is disposed, and its signals must neither build a
    // new controller nor reach the closed mailbox.
    session.signOut();
    session.signIn(QStringLiteral("other"));
    test::spin(20ms);
    EXPECT_FALSE(coordinator->controller());
    EXPECT_EQ(await(coordinator->ensureReady()), nullptr);
}

} // namespace
} // namespace orvu
