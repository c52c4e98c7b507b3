/*
 * Checks which deadline and assistant reminders the service leaves scheduled, and with what ids,
 * texts and times. The fixture builds one service over fake notifications, in-memory preferences
 * and a fixed clock, and keeps its own handles to all three. A test seeds or breaks these fakes,
 * awaits the service's coroutines, then reads back the pending requests, the stored switch and the
 * log of operations. Both kinds of reminder share one pending set and are told apart by a bit in
 * the id. Synchronising schedules nothing unless the switch is stored as true, so tests that need
 * deadline reminders turn it on first.
 */
#include "services/reminders/deadline_reminder_service.h"

#include "core/exceptions.h"

#include "support/async_test.h"
#include "support/fake_local_notifications.h"
#include "support/in_memory_preferences.h"
#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace orvu;
using orvu::test::await;
using orvu::test::FakeLocalNotifications;
using orvu::test::InMemoryPreferences;
using namespace std::chrono_literals;

namespace {

// 2026-03-05 07:00 on campus (UTC+8).
const Instant kNow = Instant::fromUnixSeconds(1772665200);
// Both are in seconds; cases that work in microseconds multiply by a further 1000000. As qint64
// they keep such products in 64 bits: 366 * kDay * 1000000 is 31622400000000, far beyond 32 bits.
constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;

// Name and course are parameters so that padded and blank texts can be tried. The url is built
// from the id and later compared with a reminder's payload. A nullopt due time makes an item
// without a deadline.
TimelineItem deadline(qint64 id, std::optional<Instant> due, QString name = QStringLiteral("实验报告"),
    QString course = QStringLiteral("数据结构"))
{
    TimelineItem item;
    item.id = id;
    item.name = std::move(name);
    item.courseName = std::move(course);
    item.courseId = 7;
    item.instanceId = 99;
    item.url = QStringLiteral("https://ivelta.campus.test/mod/assign/view.php?id=%1").arg(id);
    item.time = due;
    return item;
}

// Takes everything after the first " · " and cuts it off before " 后截止", so "数据结构 · 1h 后截止" gives
// "1h". A course name that itself contained " · " would make the cut start too early.
QString leadLabel(const QString& body)
{
    return body.section(QStringLiteral(" · "), 1).section(QStringLiteral(" 后截止"), 0, 0);
}

class DeadlineReminderServiceTest : public ::testing::Test {
protected:
    DeadlineReminderServiceTest()
        : notifications(std::make_shared<FakeLocalNotifications>())
        , preferences(std::make_shared<InMemoryPreferences>())
        , clock(std::make_shared<FixedClock>(kNow))
        , service(notifications, preferences, clock)
    {
    }

    // Seeds the stored switch directly instead of calling enable(), so the permission request and
    // the service's own write stay out of the test.
    void switchOn() { preferences->seed(DeadlineReminderService::enabledKey, QStringLiteral("true")); }

    // Ascending fire times put the longest lead of an item first, which is the order of the
    // expected labels. Requests with equal times keep the order the fake returned them in.
    [[nodiscard]] QList<LocalNotificationRequest> byFireTime() const
    {
        auto requests = notifications->pendingRequests();
        std::stable_sort(
            requests.begin(), requests.end(), [](const auto& a, const auto& b) { return a.fireAt < b.fireAt; });
        return requests;
    }

    // The ids come in the order of keys(); callers that compare the whole list against a sorted
    // one rely on that order being ascending.
    [[nodiscard]] QList<int> deadlineIds() const
    {
        QList<int> ids;
        for (const int id : notifications->pending.keys()) {
            if ((id & DeadlineReminderService::assistantIdBit) == 0) {
                ids.append(id);
            }
        }
        return ids;
    }

    // Declared first, so the zone is in force before the other members are constructed and is
    // released after them. Expected campus times, such as 09:00 for two hours after kNow, depend
    // on it.
    orvu::test::ScopedTimeZone zone { "Asia/Shanghai" };
    std::shared_ptr<FakeLocalNotifications> notifications;
    std::shared_ptr<InMemoryPreferences> preferences;
    std::shared_ptr<FixedClock> clock;
    // Declared last because it is constructed from the three pointers above, and members are
    // initialised in declaration order.
    DeadlineReminderService service;
};

TEST_F(DeadlineReminderServiceTest, SchedulesTheLeadsThatAreStillAhead)
{
    // The due time is an offset from kNow in microseconds, fine enough to hit both sides of a
    // boundary. The labels are listed longest lead first, as byFireTime() yields them.
    struct Case {
        const char* what;
        qint64 dueInUs;
        QStringList labels;
    };
    const qint64 s = 1000000;
    // A lead is kept only if its fire time lies strictly after now. Due in exactly 300 s, the 5min
    // reminder would fire at now and is dropped; one microsecond more keeps it. In the same way,
    // exactly three days ahead loses "3 days" and keeps the eight shorter leads.
    const Case cases[] = {
        { "two hours ahead", 2 * kHour * s, { "1h", "30min", "15min", "5min" } },
        { "four minutes ahead", 240 * s, {} },
        { "exactly now", 0, {} },
        { "past", -kHour * s, {} },
        { "five minutes and a microsecond ahead", 300 * s + 1, { "5min" } },
        { "exactly five minutes ahead", 300 * s, {} },
        { "exactly three days ahead", 3 * kDay * s, { "24h", "12h", "6h", "3h", "1h", "30min", "15min", "5min" } },
        { "a week ahead", 7 * kDay * s, { "3 days", "24h", "12h", "6h", "3h", "1h", "30min", "15min", "5min" } },
    };
    switchOn();
    for (const auto& c : cases) {
        const Instant due = kNow.addMicroseconds(c.dueInUs);
        // One service and one item id run through all cases, so each call must also clear what the
        // previous one left: "four minutes ahead" expects nothing right after a case with four
        // reminders.
        await(service.synchronize({ deadline(1, due) }));
        QStringList labels;
        for (const auto& request : byFireTime()) {
            labels.append(leadLabel(request.body));
            // Looks the label up in the service's own table, so that the wording and the fire time
            // are shown to belong to the same lead.
            const auto spec = std::find_if(DeadlineReminderService::reminderSpecs.begin(),
                DeadlineReminderService::reminderSpecs.end(),
                [&](const auto& r) { return QString::fromUtf8(r.label) == labels.last(); });
            // Must stop the test here, since the next line dereferences the iterator.
            ASSERT_NE(spec, DeadlineReminderService::reminderSpecs.end()) << c.what;
            EXPECT_EQ(request.fireAt, due.addSeconds(-spec->leadSeconds)) << c.what;
        }
        EXPECT_EQ(labels, c.labels) << c.what;
    }
}

TEST_F(DeadlineReminderServiceTest, RemindersCarryTheirIdTitleBodyAndPayload)
{
    switchOn();
    const Instant due = kNow.addSeconds(2 * kHour); // 09:00 on campus
    // The padding shows that both texts are trimmed: the title and body expected below have none.
    TimelineItem item = deadline(42, due, QStringLiteral("  实验报告 "), QStringLiteral(" 数据结构 "));
    item.overdue = true; // the site's flag is not consulted, only the due time
    await(service.synchronize({ item }));

    const auto requests = byFireTime();
    ASSERT_EQ(requests.size(), 4);
    const auto& oneHour = requests.first();
    // A literal id pins the derivation itself. The loop below computes its expected ids with the
    // service's function and would not notice if the formula changed.
    EXPECT_EQ(oneHour.id, 268388972);
    EXPECT_EQ(oneHour.title, QStringLiteral("实验报告"));
    EXPECT_EQ(oneHour.body, QStringLiteral("数据结构 · 1h 后截止\n截止时间 03-05 09:00"));
    EXPECT_EQ(oneHour.payload, item.url);
    EXPECT_EQ(oneHour.channel.id, QStringLiteral("ddl_reminders"));
    EXPECT_EQ(oneHour.channel.name, QStringLiteral("DDL reminders"));
    EXPECT_EQ(oneHour.channel.description, QStringLiteral("Upcoming iVelta deadline reminders"));
    EXPECT_TRUE(oneHour.channel.alert && oneHour.channel.sound && !oneHour.channel.badge);
    EXPECT_EQ(oneHour.timeZone.id(), QByteArray("Asia/Shanghai"));
    for (int i = 0; i < int(requests.size()); ++i) {
        EXPECT_EQ(requests[i].id & DeadlineReminderService::assistantIdBit, 0) << requests[i].id;
        // The second argument is the position of the lead, counted from 0. Two hours ahead drops
        // the first five leads (3 days to 3h), so the first request, 1h, has position 5 and the
        // last, 5min, has position 8.
        EXPECT_EQ(requests[i].id, DeadlineReminderService::notificationIdFor(item, i + 5));
    }
    // The same item and due time give the same ids; another due time gives new ones.
    EXPECT_EQ(DeadlineReminderService::notificationIdFor(deadline(42, due), 5), 268388972);
    EXPECT_NE(DeadlineReminderService::notificationIdFor(deadline(42, due.addSeconds(60)), 5), 268388972);

    // Replaces the reminders of item 42, so the four found next belong to item 1. Its name of
    // spaces and its null course bring in the fallback texts.
    await(service.synchronize({ deadline(1, due, QStringLiteral("   "), QString()), deadline(2, std::nullopt) }));
    const auto blank = byFireTime();
    ASSERT_EQ(blank.size(), 4) << "an item without a due time gets no reminders";
    EXPECT_EQ(blank.first().title, QStringLiteral("DDL 即将截止"));
    EXPECT_EQ(blank.first().body, QStringLiteral("iVelta · 1h 后截止\n截止时间 03-05 09:00"));
}

TEST_F(DeadlineReminderServiceTest, TheDueTimeIsWrittenInTheComputersZone)
{
    // Overrides the fixture's Asia/Shanghai zone for this test. The same instant that reads 09:00
    // there must read 01:00 here.
    orvu::test::ScopedTimeZone london("Europe/London");
    // 2026-03-05 01:00 UTC is 01:00 in London in winter.
    EXPECT_EQ(DeadlineReminderService::formatDue(kNow.addSeconds(2 * kHour)), QStringLiteral("截止时间 03-05 01:00"));
    // One minute before the start of 2026 in UTC, so the text must show the last day of the old
    // year; in Shanghai it would already be 01-01.
    EXPECT_EQ(DeadlineReminderService::formatDue(Instant::fromUnixSeconds(1767225600 - 60)),
        QStringLiteral("截止时间 12-31 23:59"));
}

TEST_F(DeadlineReminderServiceTest, ResynchronisingReplacesTheDeadlineRemindersAndKeepsTheAssistants)
{
    switchOn();
    const Instant due = kNow.addSeconds(2 * kHour);
    EXPECT_EQ(await(service.scheduleAssistantReminder(
                  QStringLiteral("交作业"), kNow.addSeconds(kHour), QStringLiteral("别忘了"))),
        std::nullopt);
    await(service.synchronize({ deadline(1, due), deadline(2, due) }));
    // Two items with four leads each; the assistant's reminder is filtered out by its id bit.
    EXPECT_EQ(deadlineIds().size(), 8);

    // Item 1 vanished and item 2 moved by a day: only the new reminders of item 2 remain.
    const TimelineItem moved = deadline(2, due.addSeconds(kDay));
    await(service.synchronize({ moved }));
    QList<int> expected;
    // Computes the expected ids without touching the notifications, from the same item and the
    // same now that the service sees.
    for (const auto& reminder : DeadlineReminderService::buildPendingReminders({ moved }, kNow)) {
        expected.append(reminder.id);
    }
    std::sort(expected.begin(), expected.end());
    // The moved item is due in 26 hours, so every lead from 24h down to 5min is still ahead and
    // only "3 days" is not. The count equals the one before the move, so it is the comparison of
    // ids that proves the replacement.
    EXPECT_EQ(expected.size(), 8);
    EXPECT_EQ(deadlineIds(), expected);
    EXPECT_TRUE(notifications->pending.contains(
        DeadlineReminderService::assistantNotificationId(kNow.addSeconds(kHour), QStringLiteral("交作业"))));
}

TEST_F(DeadlineReminderServiceTest, SwitchedOffSynchronisingNeitherCancelsNorSchedules)
{
    LocalNotificationRequest leftOver;
    leftOver.id = 5;
    // Put straight into the fake's pending set, which leaves the operations log empty; the check
    // below can then show that synchronising made no logged call at all.
    notifications->pending.insert(5, leftOver);
    await(service.synchronize({ deadline(1, kNow.addSeconds(2 * kHour)) }));
    EXPECT_EQ(notifications->pending.keys(), QList<int> { 5 });
    EXPECT_TRUE(notifications->operations().isEmpty()) << notifications->operations().join(u',').toStdString();
    EXPECT_FALSE(await(service.loadEnabled()));
}

TEST_F(DeadlineReminderServiceTest, DisablingCancelsOnlyTheDeadlineRemindersAndSignOutCancelsAll)
{
    // enable() answers with a message for the user when it is refused; nullopt means it went
    // through.
    EXPECT_EQ(await(service.enable()), std::nullopt);
    EXPECT_TRUE(await(service.loadEnabled()));
    EXPECT_EQ(await(service.scheduleAssistantReminder(
                  QStringLiteral("交作业"), kNow.addSeconds(kHour), QStringLiteral("别忘了"))),
        std::nullopt);
    await(service.synchronize({ deadline(1, kNow.addSeconds(2 * kHour)) }));
    // Four leads for the item due in two hours, plus the assistant's reminder.
    EXPECT_EQ(notifications->pending.size(), 5);

    await(service.disable());
    EXPECT_FALSE(await(service.loadEnabled()));
    // Disabling stores an explicit "false" rather than removing the key.
    EXPECT_EQ(preferences->values().value(DeadlineReminderService::enabledKey), QStringLiteral("false"));
    ASSERT_EQ(notifications->pending.size(), 1);
    EXPECT_EQ(notifications->pendingRequests().first().channel.id, QStringLiteral("mirel_reminders"));

    // Unlike disable(), this also takes the assistant's reminder that was just seen to survive.
    await(service.cancelAll());
    EXPECT_TRUE(notifications->pending.isEmpty());
    // Initialised once, asking nothing at that point; permission asked for alert and sound only.
    ASSERT_EQ(notifications->initializations.size(), 1);
    const auto& asked = notifications->initializations.first().requestOnInitialize;
    EXPECT_FALSE(asked.alert || asked.sound || asked.badge || asked.provisional || asked.critical);
    ASSERT_FALSE(notifications->permissionRequests.isEmpty());
    const auto& permission = notifications->permissionRequests.first();
    EXPECT_TRUE(permission.alert && permission.sound);
    EXPECT_FALSE(permission.badge || permission.provisional || permission.critical);
}

TEST_F(DeadlineReminderServiceTest, ARefusedPermissionStoresFalse)
{
    switchOn();
    await(service.synchronize({ deadline(1, kNow.addSeconds(2 * kHour)) }));
    EXPECT_EQ(deadlineIds().size(), 4);
    // Refused only after four reminders are pending, so that the following enable() has something
    // to cancel.
    notifications->permissionAnswer = false;

    EXPECT_EQ(await(service.enable()), QStringLiteral("未授予系统通知权限，DDL 提醒未开启。"));
    EXPECT_EQ(preferences->values().value(DeadlineReminderService::enabledKey), QStringLiteral("false"));
    EXPECT_TRUE(deadlineIds().isEmpty());
    // The assistant path asks for permission too, but answers with its own text and schedules
    // nothing.
    EXPECT_EQ(await(service.scheduleAssistantReminder(QStringLiteral("交作业"), kNow.addSeconds(kHour), QString())),
        QStringLiteral("未授予系统通知权限，本地提醒未开启。"));
    EXPECT_TRUE(notifications->pending.isEmpty());

    // A platform without such a request does not answer: that is no refusal.
    notifications->permissionAnswer = std::nullopt;
    EXPECT_EQ(await(service.enable()), std::nullopt);
    EXPECT_TRUE(await(service.loadEnabled()));
}

TEST_F(DeadlineReminderServiceTest, AssistantRemindersMustLieInTheirWindow)
{
    struct Case {
        const char* what;
        qint64 aheadUs;
        std::optional<QString> message;
    };
    const qint64 s = 1000000;
    // The window is open at the near end and closed at the far end: exactly 60 s is refused and 60
    // s plus one microsecond accepted, while exactly 366 days is accepted and one microsecond more
    // refused.
    const Case cases[] = {
        { "in the past", -10 * s, QStringLiteral("提醒时间必须至少晚于现在 1 分钟。") },
        { "exactly a minute ahead", 60 * s, QStringLiteral("提醒时间必须至少晚于现在 1 分钟。") },
        { "a minute and a microsecond ahead", 60 * s + 1, std::nullopt },
        { "exactly 366 days ahead", 366 * kDay * s, std::nullopt },
        { "366 days and a microsecond ahead", 366 * kDay * s + 1, QStringLiteral("提醒时间不能超过未来 366 天。") },
    };
    for (const auto& c : cases) {
        // Both lists are emptied for each case, since the checks below count what this one call
        // added.
        notifications->pending.clear();
        notifications->permissionRequests.clear();
        const Instant at = kNow.addMicroseconds(c.aheadUs);
        EXPECT_EQ(await(service.scheduleAssistantReminder(QStringLiteral("交作业"), at, QStringLiteral("第三章习题"))),
            c.message)
            << c.what;
        // A time outside the window is turned down before the permission question, so the user is
        // not asked for nothing.
        if (c.message) {
            EXPECT_TRUE(notifications->pending.isEmpty()) << c.what;
            EXPECT_TRUE(notifications->permissionRequests.isEmpty()) << c.what << ": asked although refused";
            continue;
        }
        ASSERT_EQ(notifications->pending.size(), 1) << c.what;
        const auto request = notifications->pendingRequests().first();
        EXPECT_EQ(request.fireAt, at);
        EXPECT_EQ(request.title, QStringLiteral("交作业"));
        EXPECT_EQ(request.body, QStringLiteral("第三章习题"));
        EXPECT_EQ(request.channel.id, QStringLiteral("mirel_reminders"));
        EXPECT_EQ(request.channel.name, QStringLiteral("Mirel提醒"));
        EXPECT_EQ(request.channel.description, QStringLiteral("由你确认后创建的Mirel本地提醒"));
        EXPECT_NE(request.id & DeadlineReminderService::assistantIdBit, 0);
        // The payload repeats the request's own id, so the id has to be known before the request
        // is complete.
        EXPECT_EQ(request.payload, QStringLiteral("assistant-reminder:%1").arg(request.id));
    }
    EXPECT_EQ(DeadlineReminderService::assistantNotificationId(kNow.addSeconds(2 * kHour), QStringLiteral("交作业")),
        1657050204);
    // The same title and time give the same id: scheduling it twice keeps one request.
    notifications->pending.clear();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(await(service.scheduleAssistantReminder(QStringLiteral("交作业"), kNow.addSeconds(kHour), QString())),
            std::nullopt);
    }
    EXPECT_EQ(notifications->pending.size(), 1);
}

TEST_F(DeadlineReminderServiceTest, OperationsRunOneAfterAnotherWhateverTheirOutcome)
{
    switchOn();
    // Makes the fake's calls take time, so two operations started together would interleave if the
    // service did not queue them.
    notifications->delay = 2ms;
    // Started together, not awaited in turn: the disable must not be overtaken by the scheduling.
    auto sync
        = service.synchronize({ deadline(1, kNow.addSeconds(2 * kHour)), deadline(2, kNow.addSeconds(3 * kHour)) });
    auto off = service.disable();
    // Awaited in the opposite order to the start, to show that the starting order decides which
    // runs first.
    await(std::move(off));
    await(std::move(sync));
    EXPECT_TRUE(notifications->pending.isEmpty());
    const auto log = notifications->operations();
    // Stays -1 if nothing was scheduled; the assertion after the loop then fails instead of
    // letting the order check pass without meaning.
    qsizetype lastSchedule = -1;
    for (qsizetype i = 0; i < log.size(); ++i) {
        if (log[i].startsWith(u"schedule")) {
            lastSchedule = i;
        }
    }
    ASSERT_GE(lastSchedule, 0);
    // The disable has to list the pending reminders after the last one was scheduled; listing
    // earlier would miss some and leave them behind.
    EXPECT_GT(log.lastIndexOf(QStringLiteral("pending")), lastSchedule) << log.join(u',').toStdString();

    // A failure reaches its caller and the next operation still runs.
    notifications->failing = QStringLiteral("pending");
    // The disable above stored "false". Without turning the switch on again, synchronising would
    // do nothing and never reach the failing call.
    switchOn();
    auto failing = service.synchronize({ deadline(1, kNow.addSeconds(2 * kHour)) });
    auto next = service.scheduleAssistantReminder(QStringLiteral("交作业"), kNow.addSeconds(kHour), QString());
    EXPECT_THROW(await(std::move(failing)), PlatformException);
    EXPECT_EQ(await(std::move(next)), std::nullopt);
    // Only the assistant's reminder is there; the failed synchronisation added none.
    EXPECT_EQ(notifications->pending.size(), 1);
}

TEST_F(DeadlineReminderServiceTest, AnUnknownZoneFallsBackToUtcWithTheSameInstants)
{
    struct Case {
        QString zoneName;
        QString failing;
        QByteArray expectedZone;
    };
    // A name that resolves to no zone and a failing zone query both end in UTC, without an error
    // for the caller.
    const Case cases[] = {
        { QStringLiteral("Asia/Shanghai"), QString(), "Asia/Shanghai" },
        { QStringLiteral("Nowhere/Atlantis"), QString(), "UTC" },
        { QStringLiteral("Asia/Shanghai"), QStringLiteral("timeZone"), "UTC" },
    };
    for (const auto& c : cases) {
        // The zone is read during initialisation, which runs once per service, so each case needs
        // a new fake and a new service.
        auto fake = std::make_shared<FakeLocalNotifications>();
        fake->timeZoneName = c.zoneName;
        fake->failing = c.failing;
        DeadlineReminderService fresh(fake, preferences, clock);
        const Instant at = kNow.addSeconds(kHour);
        EXPECT_EQ(await(fresh.scheduleAssistantReminder(QStringLiteral("交作业"), at, QString())), std::nullopt);
        ASSERT_EQ(fake->pending.size(), 1);
        EXPECT_EQ(fake->pendingRequests().first().timeZone.id(), c.expectedZone) << c.zoneName.toStdString();
        // The request holds an instant, so falling back to UTC does not shift when it fires.
        EXPECT_EQ(fake->pendingRequests().first().fireAt, at);
    }
}

TEST_F(DeadlineReminderServiceTest, FailuresOfTheStoreAndOfInitialisationReachTheCaller)
{
    preferences->setFailWrites(true);
    EXPECT_THROW(await(service.enable()), PlatformException);
    EXPECT_THROW(await(service.disable()), PlatformException);
    preferences->setFailWrites(false);

    // Initialisation runs once per service: a failed one is not repeated.
    auto fake = std::make_shared<FakeLocalNotifications>();
    fake->failing = QStringLiteral("initialize");
    DeadlineReminderService fresh(fake, preferences, clock);
    EXPECT_THROW(await(fresh.cancelAll()), PlatformException);
    // The fake would now succeed, yet the second call still throws, because the service keeps the
    // first failure.
    fake->failing.clear();
    EXPECT_THROW(await(fresh.cancelAll()), PlatformException);
    // Two calls but one zone query: the second did not start the initialisation again.
    EXPECT_EQ(fake->operations().count(QStringLiteral("timeZone")), 1);
}

} // namespace
