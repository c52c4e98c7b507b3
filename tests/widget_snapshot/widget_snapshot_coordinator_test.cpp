/*
 * Tests when the coordinator sends the widget's snapshot, clears it or stays silent, and how the
 * native gateway passes both calls over a method channel. The fixture connects a signed-in
 * session, the TA courses and the live activity preference to a coordinator whose gateway merely
 * records calls. Timers and clock are separate and moved by hand: advancing the timers lets a
 * debounced sync run, while advancing the clock changes generatedAt and with it the text. Tests
 * therefore follow one pattern: cause a change, call settle(), then count the recorded calls.
 */
#include "state/widget_snapshot/widget_snapshot_coordinator.h"

#include "../session/session_test_support.h"
#include "core/exceptions.h"
#include "platform/method_channel_registry.h"
#include "services/ta_courses/shared_preferences_ta_course_store.h"
#include "state/reminders/live_activity_preference_controller.h"
#include "state/ta_courses/ta_course_controller.h"
#include "support/async_test.h"
#include "support/in_memory_preferences.h"
#include "support/manual_timers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orvu::test {
namespace {

class RecordingGateway final : public WidgetSnapshotGateway {
public:
    QCoro::Task<> update(QString json) override
    {
        calls << QStringLiteral("update");
        texts << json;
        // The call is recorded before the throw, so a failed send still counts in `calls`. The
        // flag resets itself, so one failure is followed by success. As this is a coroutine, the
        // exception reaches the caller when it awaits the task.
        if (failNext) {
            failNext = false;
            throw std::runtime_error("host gone");
        }
        co_return;
    }
    QCoro::Task<> clear() override
    {
        calls << QStringLiteral("clear");
        co_return;
    }

    QStringList calls;
    QStringList texts;
    bool failNext = false;
};

class WidgetSnapshotCoordinatorTest : public SessionTest {
protected:
    // Takes things down in the reverse order of started(): the coordinator was given raw pointers
    // to the TA courses and the session, so it must go first, and the base fixture last. The null
    // checks cover tests that never called started().
    void TearDown() override
    {
        if (coordinator) {
            coordinator->dispose();
            coordinator.reset();
        }
        if (taCourses) {
            taCourses->dispose();
            taCourses.reset();
        }
        SessionTest::TearDown();
    }

    // Call it once per test, after signing in. A second call would replace taCourses while the
    // earlier coordinator was built with a pointer to it. start() already schedules a first sync,
    // so settle() is enough to see it.
    WidgetSnapshotCoordinator& started(AppSessionController& session)
    {
        taCourses = std::make_unique<TaCourseController>(
            &session, std::make_shared<SharedPreferencesTaCourseStore>([prefs = taPreferences] { return prefs; }));
        coordinator = std::make_unique<WidgetSnapshotCoordinator>(
            &session, taCourses.get(), &liveActivity, gateway, clock, timers.factory());
        coordinator->start();
        return *coordinator;
    }

    // Moves the timers past the debounce so the timer's sync has run.
    void settle() { timers.advance(std::chrono::milliseconds(WidgetSnapshotCoordinator::debounceMilliseconds)); }

    ManualTimers timers;
    std::shared_ptr<RecordingGateway> gateway = std::make_shared<RecordingGateway>();
    // Midnight UTC on 1 January 2026. It stands still unless a test advances it, so equal data
    // gives equal text.
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(Instant::fromMicroseconds(1'767'225'600'000'000));
    std::shared_ptr<InMemoryPreferences> taPreferences = std::make_shared<InMemoryPreferences>();
    LiveActivityPreferenceController liveActivity { std::make_shared<InMemoryPreferences>() };
    std::unique_ptr<TaCourseController> taCourses;
    std::unique_ptr<WidgetSnapshotCoordinator> coordinator;
};

TEST_F(WidgetSnapshotCoordinatorTest, ABurstOfChangesSendsOnceAfterTheLastAndTheSameTextIsNotResent)
{
    AppSessionController& session = signedIn();
    ASSERT_FALSE(session.timeline().isEmpty());
    WidgetSnapshotCoordinator& c = started(session);
    settle();
    ASSERT_EQ(gateway->calls, QStringList { QStringLiteral("update") });

    // Each change comes 200 ms after the one before, inside the 300 ms wait, and starts that wait
    // afresh. After the loop 200 ms have passed since the last change, so 99 more make 299 and the
    // next one completes the wait.
    for (int i = 0; i < 5; ++i) {
        await(liveActivity.setClassLeadMinutes(20 + i));
        timers.advance(std::chrono::milliseconds(200));
    }
    timers.advance(std::chrono::milliseconds(99));
    EXPECT_EQ(gateway->calls.size(), 1) << "nothing is sent before the burst has been quiet for 300 ms";
    timers.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(gateway->calls.size(), 2);
    EXPECT_FALSE(c.hasPendingSync());
    timers.advance(std::chrono::seconds(5));
    EXPECT_EQ(gateway->calls.size(), 2) << "the debounce fires once, it does not repeat";
    const Json sent = parseJson(gateway->texts.last().toUtf8());
    // The last change set 20 + 4 = 24; the four values before it were never sent.
    EXPECT_EQ(sent["liveActivity"]["classLeadMinutes"], 24);
    // The order of keys is part of the text: the version comes first and the live activity
    // settings come after everything the builder wrote.
    EXPECT_EQ(sent.items().begin().key(), "schemaVersion");
    EXPECT_EQ((--sent.end()).key(), "liveActivity");
    EXPECT_EQ(c.lastSentText(), gateway->texts.last());

    c.scheduleSync();
    settle();
    EXPECT_EQ(gateway->calls.size(), 2) << "same clock, same data: same text, not sent again";

    clock->advance(std::chrono::seconds(1));
    c.scheduleSync();
    settle();
    EXPECT_EQ(gateway->calls.size(), 3) << "a new generatedAt makes a new text";
}

TEST_F(WidgetSnapshotCoordinatorTest, NothingIsSentWithoutATimetableOrDeadlines)
{
    // Has to happen before signing in, as the events would otherwise be loaded into the timeline.
    site.events.clear();
    AppSessionController& session = signedIn();
    ASSERT_TRUE(session.timeline().isEmpty());
    ASSERT_FALSE(session.timetable().has_value());
    started(session);
    settle();
    // With nothing to show the coordinator neither updates nor clears: a clear belongs to being
    // signed out, not to being signed in without data.
    EXPECT_TRUE(gateway->calls.isEmpty());
}

TEST_F(WidgetSnapshotCoordinatorTest, SignedOutClearsAtEverySyncAndTheNextSignInSendsAgain)
{
    AppSessionController& session = signedIn();
    WidgetSnapshotCoordinator& c = started(session);
    settle();
    ASSERT_EQ(gateway->calls, QStringList { QStringLiteral("update") });
    const QString before = gateway->texts.last();

    await(session.logout());
    settle();
    // Signing out may cause more than one sync, so the exact number is left open and only the last
    // call is fixed.
    ASSERT_GE(gateway->calls.size(), 2);
    EXPECT_EQ(gateway->calls.last(), QStringLiteral("clear"));
    // Forgetting the sent text on a clear is what allows the same text to go out again later. If
    // it were kept, the next sign-in would look like a repeat and the widget would stay empty.
    EXPECT_FALSE(c.lastSentText().has_value());
    const auto clears = gateway->calls.size();
    c.scheduleSync();
    settle();
    EXPECT_EQ(gateway->calls.size(), clears + 1) << "a clear at every sync while signed out";

    await(session.login(kUser, kPassword));
    // The data has to be loaded before the timers move, or the sync would run on an unfinished
    // session.
    ASSERT_TRUE(waitUntil([&] { return !session.isBusy(); }));
    settle();
    EXPECT_EQ(gateway->calls.last(), QStringLiteral("update"));
    EXPECT_EQ(gateway->texts.last(), before) << "the same text is sent after a new sign-in";
}

TEST_F(WidgetSnapshotCoordinatorTest, AFailedSendIsOfferedAgainAndDisposeStopsEverything)
{
    AppSessionController& session = signedIn();
    gateway->failNext = true;
    WidgetSnapshotCoordinator& c = started(session);
    settle();
    ASSERT_EQ(gateway->calls.size(), 1);
    // A text is remembered after it was sent successfully, so a failed one is not mistaken for a
    // repeat. The second attempt comes with the next sync.
    EXPECT_FALSE(c.lastSentText().has_value());

    c.scheduleSync();
    settle();
    ASSERT_EQ(gateway->calls.size(), 2) << "the same text goes again after a failure";
    EXPECT_TRUE(c.lastSentText().has_value());

    c.dispose();
    // Makes the text differ from the one last sent, so the silence that follows is due to
    // dispose() and not to the check for repeated text.
    clock->advance(std::chrono::seconds(5));
    c.scheduleSync();
    await(liveActivity.setEnabled(false));
    settle();
    EXPECT_EQ(gateway->calls.size(), 2);
    c.start();
    EXPECT_FALSE(c.hasPendingSync()) << "a disposed coordinator cannot be restarted";
}

TEST(NativeWidgetSnapshotGatewayTest, SendsTheTextAndIgnoresAMissingHostOrItsErrorReplies)
{
    auto channels = std::make_shared<MethodChannelRegistry>();
    NativeWidgetSnapshotGateway gateway(channels);
    // No handler is registered yet, as on a platform without a widget host. Both calls must finish
    // without an error.
    await(gateway.update(QStringLiteral("{}")));
    await(gateway.clear());

    QStringList seen;
    QString mode = QStringLiteral("ok");
    channels->setHandler(
        NativeWidgetSnapshotGateway::channelName, [&](QString method, Json arguments) -> QCoro::Task<Json> {
            // The snapshot travels as a string inside the "json" argument, not as nested JSON,
            // which is why its quotes appear escaped in the expected text. A clear sends null.
            seen << method + QLatin1Char(' ') + dumpJsonText(arguments);
            if (mode == QLatin1String("platform")) {
                throw PlatformException(QStringLiteral("WRITE_FAILED"), QStringLiteral("disk full"));
            }
            if (mode == QLatin1String("other")) {
                throw std::runtime_error("codec broke");
            }
            co_return true;
        });
    await(gateway.update(QStringLiteral("{\"a\":1}")));
    await(gateway.clear());
    EXPECT_EQ(seen,
        (QStringList { QStringLiteral("updateWidgetSnapshot {\"json\":\"{\\\"a\\\":1}\"}"),
            QStringLiteral("clearWidgetSnapshot null") }));

    // An error reply from the host is swallowed by the gateway, while other exceptions pass
    // through to the caller. The coordinator can then treat such a send as failed.
    mode = QStringLiteral("platform");
    await(gateway.update(QStringLiteral("{}")));
    mode = QStringLiteral("other");
    EXPECT_THROW(await(gateway.update(QStringLiteral("{}"))), std::runtime_error);
}

} // namespace
} // namespace orvu::test
