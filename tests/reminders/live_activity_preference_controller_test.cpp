/*
 * Checks how the live activity settings are restored, normalised, announced and written. Each test
 * builds a controller over an in-memory store, given either directly or through a loader that
 * opens it late, and counts the changed signal with a spy. Restoring reads the store once it is
 * open, while setters take effect in memory at once and write behind. The tests with the slow
 * loader start several operations before awaiting them, because the order in which they start is
 * what matters there.
 */
#include "state/reminders/live_activity_preference_controller.h"

#include "core/exceptions.h"

#include "support/async_test.h"
#include "support/in_memory_preferences.h"

#include <QCoroTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace orvu;
using orvu::test::await;
using orvu::test::InMemoryPreferences;
using namespace std::chrono_literals;
using Controller = LiveActivityPreferenceController;

namespace {

// A store that takes a while to open, so setters can run while restore waits for it.
Controller::PreferencesLoader slowLoader(std::shared_ptr<InMemoryPreferences> preferences, bool fail = false)
{
    // The captures live in the closure and are read after the suspension, so the loader must
    // outlive the task it returns. Holding the shared pointer by value keeps the store alive with
    // it.
    return [preferences, fail]() -> QCoro::Task<std::shared_ptr<Preferences>> {
        co_await QCoro::sleepFor(10ms);
        // Thrown after the wait, so the failure arrives while the caller is already suspended on
        // the load.
        if (fail) {
            throw PlatformException(QStringLiteral("preferences"), QStringLiteral("偏好设置不可用"));
        }
        co_return preferences;
    };
}

TEST(LiveActivityPreferenceController, NothingStoredKeepsTheDefaultsQuietly)
{
    auto preferences = std::make_shared<InMemoryPreferences>();
    Controller controller(preferences);
    QSignalSpy changed(&controller, &Controller::changed);
    await(controller.restore());
    EXPECT_EQ(changed.count(), 0);
    // Comparing the text also fixes the member names and their order.
    EXPECT_EQ(dumpJsonText(controller.toJson()),
        QStringLiteral(R"({"enabled":true,"classLeadMinutes":10,"deadlineLeadMinutes":720})"));
}

TEST(LiveActivityPreferenceController, RestoreReadsValidValuesAndTheLegacyHours)
{
    struct Case {
        const char* what;
        QMap<QString, QString> stored;
        bool enabled;
        int classLead;
        int deadlineLead;
    };
    const QString on = Controller::enabledKey;
    const QString cls = Controller::classLeadMinutesKey;
    const QString ddl = Controller::deadlineLeadMinutesKey;
    const QString hours = Controller::legacyDeadlineLeadHoursKey;
    // Invalid values fall back to the default rather than to the nearest limit: a class lead of
    // 300 becomes 10, not 240. Legacy hours are converted to minutes and then checked the same
    // way, so 1 gives 60, while 100 would be 6000 and gives 720. The largest 64-bit number of
    // hours cannot be multiplied by 60 without overflow and also has to end at 720.
    const Case cases[] = {
        { "switched off", { { on, "false" } }, false, 10, 720 },
        { "class lead 0", { { cls, "0" } }, true, 0, 720 },
        { "class lead 5", { { cls, "5" } }, true, 10, 720 },
        { "class lead 300", { { cls, "300" } }, true, 10, 720 },
        { "class lead 240", { { cls, "240" } }, true, 240, 720 },
        { "legacy 12 hours", { { hours, "12" } }, true, 10, 720 },
        { "legacy 1 hour", { { hours, "1" } }, true, 10, 60 },
        { "legacy 100 hours", { { hours, "100" } }, true, 10, 720 },
        { "legacy 0 hours", { { hours, "0" } }, true, 10, 0 },
        { "legacy hours that overflow", { { hours, "9223372036854775807" } }, true, 10, 720 },
        { "minutes win over hours", { { ddl, "30" }, { hours, "1" } }, true, 10, 30 },
        { "deadline lead 3", { { ddl, "3" } }, true, 10, 720 },
        { "deadline lead 2880", { { ddl, "2880" } }, true, 10, 2880 },
        { "deadline lead 0", { { ddl, "0" } }, true, 10, 0 },
        { "not a number", { { ddl, "soon" } }, true, 10, 720 },
    };
    for (const auto& c : cases) {
        // A fresh store and controller per case, so no value or signal count carries over.
        auto preferences = std::make_shared<InMemoryPreferences>();
        for (auto it = c.stored.begin(); it != c.stored.end(); ++it) {
            preferences->seed(it.key(), it.value());
        }
        Controller controller(preferences);
        QSignalSpy changed(&controller, &Controller::changed);
        await(controller.restore());
        EXPECT_EQ(controller.enabled(), c.enabled) << c.what;
        EXPECT_EQ(controller.classLeadMinutes(), c.classLead) << c.what;
        EXPECT_EQ(controller.deadlineLeadMinutes(), c.deadlineLead) << c.what;
        // The signal is expected only when the result differs from the defaults. "legacy 12 hours"
        // is read successfully but equals 720 minutes, so it stays silent.
        const bool differs = !c.enabled || c.classLead != 10 || c.deadlineLead != 720;
        EXPECT_EQ(changed.count(), differs ? 1 : 0) << c.what;
    }
}

TEST(LiveActivityPreferenceController, SettersNormaliseNotifyOnChangeAndAlwaysWrite)
{
    auto preferences = std::make_shared<InMemoryPreferences>();
    Controller controller(preferences);
    QSignalSpy changed(&controller, &Controller::changed);

    // 3 is not an accepted lead and becomes 720; the normalised value is stored, not the one
    // passed in.
    await(controller.setDeadlineLeadMinutes(3));
    EXPECT_EQ(controller.deadlineLeadMinutes(), 720);
    EXPECT_EQ(preferences->values().value(Controller::deadlineLeadMinutesKey), QStringLiteral("720"));
    EXPECT_EQ(changed.count(), 0) << "720 is what it already had";
    EXPECT_EQ(preferences->writeCount(), 1);

    await(controller.setClassLeadMinutes(0));
    EXPECT_EQ(controller.classLeadMinutes(), 0);
    EXPECT_EQ(preferences->values().value(Controller::classLeadMinutesKey), QStringLiteral("0"));
    EXPECT_EQ(changed.count(), 1);

    await(controller.setClassLeadMinutes(241));
    EXPECT_EQ(controller.classLeadMinutes(), 10);
    await(controller.setDeadlineLeadMinutes(1440));
    await(controller.setEnabled(false));
    await(controller.setEnabled(false));
    // The class lead went 10 to 0 to 10, which is two changes; 1440 and the first switch-off add
    // two more. The repeated setEnabled(false) changes nothing but is still written, hence six
    // writes.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(preferences->writeCount(), 6);
    EXPECT_EQ(preferences->values().value(Controller::enabledKey), QStringLiteral("false"));
    // Setters write the minutes key and do not bring the legacy hours key into being.
    EXPECT_FALSE(preferences->containsKey(Controller::legacyDeadlineLeadHoursKey));
    EXPECT_EQ(dumpJsonText(controller.toJson()),
        QStringLiteral(R"({"enabled":false,"classLeadMinutes":10,"deadlineLeadMinutes":1440})"));
}

TEST(LiveActivityPreferenceController, ASetterDuringRestoreWins)
{
    auto preferences = std::make_shared<InMemoryPreferences>();
    // The stored values all differ from what is expected at the end, so a restore that still
    // applied any of them would show.
    preferences->seed(Controller::enabledKey, QStringLiteral("true"));
    preferences->seed(Controller::classLeadMinutesKey, QStringLiteral("60"));
    preferences->seed(Controller::deadlineLeadMinutesKey, QStringLiteral("2880"));
    Controller controller(slowLoader(preferences));
    QSignalSpy changed(&controller, &Controller::changed);

    auto restoring = controller.restore();
    // Runs while restore() is waiting for the store. It makes the restore drop everything it
    // reads, not just the switch, so the two leads stay at their defaults.
    auto write = controller.setEnabled(false);
    await(std::move(restoring));
    await(std::move(write));
    EXPECT_FALSE(controller.enabled());
    EXPECT_EQ(controller.classLeadMinutes(), 10);
    EXPECT_EQ(controller.deadlineLeadMinutes(), 720);
    // The one signal comes from the setter; the abandoned restore adds none.
    EXPECT_EQ(changed.count(), 1);
}

TEST(LiveActivityPreferenceController, WritesKeepTheirOrderAndAFailureReachesOnlyItsCaller)
{
    auto preferences = std::make_shared<InMemoryPreferences>();
    Controller controller(slowLoader(preferences));
    auto first = controller.setClassLeadMinutes(15);
    auto second = controller.setClassLeadMinutes(30);
    // Awaiting the second write first must not let it overtake the first; 30 has to be the value
    // that remains.
    await(std::move(second));
    await(std::move(first));
    EXPECT_EQ(preferences->values().value(Controller::classLeadMinutesKey), QStringLiteral("30"));

    preferences->setFailWrites(true);
    auto failing = controller.setEnabled(false);
    EXPECT_THROW(await(std::move(failing)), PlatformException);
    EXPECT_FALSE(controller.enabled()) << "the new value stays in memory";
    preferences->setFailWrites(false);
    // The failed write must not block the queue: the next one is carried out as usual.
    await(controller.setDeadlineLeadMinutes(60));
    EXPECT_EQ(preferences->values().value(Controller::deadlineLeadMinutesKey), QStringLiteral("60"));
}

TEST(LiveActivityPreferenceController, AnUnavailableStoreFailsRestoreAndKeepsTheDefaults)
{
    auto preferences = std::make_shared<InMemoryPreferences>();
    // Differs from the default, so a value that got through despite the failed load would be
    // noticed.
    preferences->seed(Controller::enabledKey, QStringLiteral("false"));
    Controller controller(slowLoader(preferences, true));
    EXPECT_THROW(await(controller.restore()), PlatformException);
    EXPECT_TRUE(controller.enabled());
    EXPECT_EQ(controller.deadlineLeadMinutes(), 720);
}

} // namespace
