/*
 * Drives the reminder switch of a session controller: reading the stored preference at
 * construction, switching on and off, a second switch while one runs, and the failure messages.
 * The tests plant state or faults in the fixture's shared preference and notification doubles,
 * then read the outcome from the controller and from those doubles. A switch answers with an empty
 * optional on success and with a sentence for the user otherwise. Controllers made in a loop are
 * disposed and released before the next one, while the doubles live on for the whole test.
 */
#include "session/session_test_support.h"

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

using ReminderSettingsTest = SessionTest;

TEST_F(ReminderSettingsTest, TheStoredPreferenceIsReadAtConstructionInBothScopes)
{
    // Two scopes times two stored values give four controllers. The preference has to be written
    // before the constructor runs, because the controller starts reading it there.
    for (const AppSessionScope scope : { AppSessionScope::app, AppSessionScope::studyWindow }) {
        for (const bool stored : { true, false }) {
            SCOPED_TRACE(std::to_string(int(scope)) + (stored ? " on" : " off"));
            preferences->setBool(DeadlineReminderService::enabledKey, stored);
            controller = std::make_unique<AppSessionController>(services(), scope);
            await(controller->whenReminderPreferenceLoaded());
            EXPECT_FALSE(controller->isLoadingDeadlineReminderPreference());
            EXPECT_EQ(controller->deadlineRemindersEnabled(), stored);
            controller->dispose();
            controller.reset();
        }
    }
}

TEST_F(ReminderSettingsTest, SwitchingOnWithAnEmptyTimelineLoadsItFirst)
{
    // The sign-in runs against a site without events, so the controller ends up with an empty
    // timeline. Putting the events back afterwards means that just a new fetch by the switch can
    // find them.
    const auto deadlines = site.events;
    site.events.clear();
    AppSessionController& c = signedIn();
    ASSERT_TRUE(c.timeline().isEmpty());
    site.events = deadlines;
    // Taken after the sign-in's own loads, so a higher count later proves that the switch itself
    // asked the site.
    const qsizetype timelineCalls = site.calls(QStringLiteral("core_calendar_get_action_events_by_timesort")).size();

    EXPECT_EQ(await(c.setDeadlineReminderEnabled(true)), std::nullopt);
    EXPECT_TRUE(c.deadlineRemindersEnabled());
    EXPECT_FALSE(c.isUpdatingDeadlineReminders());
    EXPECT_EQ(c.timeline().size(), 1);
    EXPECT_GT(site.calls(QStringLiteral("core_calendar_get_action_events_by_timesort")).size(), timelineCalls);
    const QList<LocalNotificationRequest> pending = notifications->pendingRequests();
    ASSERT_FALSE(pending.isEmpty()) << "the loaded deadline got its reminders";
    for (const LocalNotificationRequest& request : pending) {
        EXPECT_EQ(request.payload, c.timeline().first().url);
    }
    EXPECT_EQ(preferences->getBool(DeadlineReminderService::enabledKey), std::optional<bool>(true));

    EXPECT_EQ(await(c.setDeadlineReminderEnabled(false)), std::nullopt);
    EXPECT_FALSE(c.deadlineRemindersEnabled());
    EXPECT_TRUE(notifications->pendingRequests().isEmpty());
}

TEST_F(ReminderSettingsTest, ASecondSwitchWhileOneRunsIsRefused)
{
    AppSessionController& c = signedIn();
    // Keeps the first switch suspended in the notification layer long enough for the second call
    // to meet it.
    notifications->delay = 50ms;
    auto first = c.setDeadlineReminderEnabled(true);
    // Holds without awaiting because a QCoro task runs at once up to its first suspension; the
    // flag is set in that stretch.
    EXPECT_TRUE(c.isUpdatingDeadlineReminders());
    EXPECT_EQ(await(c.setDeadlineReminderEnabled(false)),
        std::optional<QString>(QStringLiteral("DDL 提醒设置处理中，请稍后再试。")));
    EXPECT_EQ(await(std::move(first)), std::nullopt);
    EXPECT_TRUE(c.deadlineRemindersEnabled()) << "the refused call changed nothing";
}

TEST_F(ReminderSettingsTest, RefusalsAndFailuresOfTheSwitch)
{
    // The fault is a function rather than a value, so that it can be applied at a chosen moment
    // after the sign-in.
    const struct {
        const char* name;
        bool enable;
        std::function<void()> fault;
        QString result;
    } cases[] = {
        { "permission refused, its text unchanged", true, [this] { notifications->permissionAnswer = false; },
            QStringLiteral("未授予系统通知权限，DDL 提醒未开启。") },
        { "switching on fails", true, [this] { notifications->failing = QStringLiteral("permission"); },
            QStringLiteral("DDL 提醒开启失败，请稍后重试。") },
        { "switching off fails", false, [this] { preferences->setFailWrites(true); },
            QStringLiteral("DDL 提醒关闭失败，请稍后重试。") },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The doubles outlive the loop's controllers, so the previous case's fault has to be
        // lifted before the next sign-in.
        notifications->permissionAnswer = true;
        notifications->failing.clear();
        preferences->setFailWrites(false);
        AppSessionController& c = signedIn();
        // Switching off needs reminders that are on. This step writes the preference, so it has to
        // come before the fault that makes writes fail.
        if (!testCase.enable) {
            ASSERT_EQ(await(c.setDeadlineReminderEnabled(true)), std::nullopt);
        }
        testCase.fault();
        const std::optional<QString> result = await(c.setDeadlineReminderEnabled(testCase.enable));
        // A missing result becomes an empty string, which matches none of the three messages, so
        // an unexpected success fails here.
        EXPECT_EQ(result.value_or(QString()), testCase.result);
        if (testCase.enable) {
            EXPECT_FALSE(c.deadlineRemindersEnabled());
        }
        EXPECT_FALSE(c.isUpdatingDeadlineReminders());
        preferences->setFailWrites(false);
        controller->dispose();
        controller.reset();
    }
}

} // namespace
} // namespace orvu::test
