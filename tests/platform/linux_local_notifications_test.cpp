/*
 * Tests scheduled notifications against a fake notification server on the session bus and a store
 * file in a temporary folder. Scheduling writes an entry to the file, a due entry is sent over the
 * bus and then leaves the file, and a new object on the same path plays the part of a restarted
 * app. Where the timing over a restart matters, a fixed clock that the test moves by hand replaces
 * the real one. Tests that only look at the stored list use a service name that nobody owns.
 */
#include "platform/linux_local_notifications.h"

#include "core/exceptions.h"
#include "core/json.h"

#include "fakes/recording_notification_server.h"
#include "support/async_test.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

using namespace orvu;
using orvu::test::await;
using orvu::test::RecordingNotificationServer;
using namespace std::chrono_literals;

namespace {

const NotificationChannel kChannel { QStringLiteral("ddl_reminders"), QStringLiteral("DDL reminders"),
    QStringLiteral("Upcoming iVelta deadline reminders"), true, true, false };

// Builds a request that differs between tests mainly in id and due time. The payload contains the
// id, so a stored entry can be matched to its request: id 3 gives a payload ending in "id=3".
LocalNotificationRequest request(
    int id, Instant fireAt, QString title = QStringLiteral("作业一"), QString body = QStringLiteral("课程 · 1h 后截止"))
{
    LocalNotificationRequest r;
    r.id = id;
    r.title = std::move(title);
    r.body = std::move(body);
    r.payload = QStringLiteral("https://ivelta.campus.test/mod/assign/view.php?id=%1").arg(id);
    r.channel = kChannel;
    r.fireAt = fireAt;
    r.timeZone = QTimeZone("Asia/Shanghai");
    return r;
}

// Gives the permission bits without the file type bits, or -1 if stat fails, a value that no real
// mode can equal.
int modeOf(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

class LinuxLocalNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected()) {
            // Ends SetUp here, and GoogleTest then does not run the test body.
            GTEST_SKIP() << "needs a session bus (scripts/test runs one)";
        }
        ASSERT_TRUE(_dir.isValid());
    }

    // Nothing in the fixture creates the "user" folder, so the first write has to make it. That
    // lets a test check the folder's mode as well.
    [[nodiscard]] QString storePath() const { return _dir.filePath(QStringLiteral("user/local-notifications.json")); }

    // Objects made with the same fixture share one store path, which is how a second one sees what
    // the first one saved. Tests that pass no clock set their due times from Instant::now().
    std::unique_ptr<LinuxLocalNotifications> make(const QString& serviceName, std::shared_ptr<Clock> clock = {})
    {
        LinuxLocalNotifications::Options options;
        options.storePath = storePath();
        options.serviceName = serviceName;
        options.clock = std::move(clock);
        return std::make_unique<LinuxLocalNotifications>(options);
    }

    // Reads the file itself rather than asking the object, so it shows what a restart would find.
    [[nodiscard]] Json storedPending() const
    {
        QFile file(storePath());
        if (!file.open(QIODevice::ReadOnly)) {
            return Json();
        }
        return parseJson(file.readAll())["pending"];
    }

    QTemporaryDir _dir;
};

TEST_F(LinuxLocalNotificationsTest, ShowsADueNotificationThroughTheService)
{
    struct Case {
        QStringList capabilities;
        QString expectedBody;
    };
    // A server that reads markup gets the body escaped; one that shows plain text gets it as is.
    const Case cases[] = {
        { { QStringLiteral("body"), QStringLiteral("body-markup") },
            QStringLiteral("A &lt;b&gt; &amp; C · 1h 后截止\n截止时间 03-05 09:00") },
        { { QStringLiteral("body") }, QStringLiteral("A <b> & C · 1h 后截止\n截止时间 03-05 09:00") },
    };
    for (const auto& c : cases) {
        RecordingNotificationServer server(c.capabilities);
        ASSERT_TRUE(server.start());
        // The previous case used the same path, and a list left there would be loaded by the next
        // object.
        QFile::remove(storePath());
        auto notifications = make(server.serviceName());
        await(notifications->schedule(request(7, Instant::now().addMilliseconds(150), QStringLiteral("实验报告"),
            QStringLiteral("A <b> & C · 1h 后截止\n截止时间 03-05 09:00"))));
        // Has to run within the 150 ms before the entry is due, as does the check that nothing was
        // shown yet.
        EXPECT_EQ(await(notifications->pendingIds()), QList<int> { 7 });
        EXPECT_TRUE(server.received().isEmpty()) << "shown before it was due";

        // Runs the event loop while it waits, which both the timer and the bus messages need.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.received().isEmpty(); }, 5000));
        const auto& shown = server.received().first();
        EXPECT_EQ(shown.appName, QStringLiteral("掌上ORVU"));
        EXPECT_EQ(shown.summary, QStringLiteral("实验报告"));
        EXPECT_EQ(shown.body, c.expectedBody);
        EXPECT_EQ(shown.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("orvu"));
        EXPECT_TRUE(shown.hints.contains(QStringLiteral("sound-name")));
        // In the desktop notification protocol -1 leaves the display time to the server.
        EXPECT_EQ(shown.expireTimeout, -1);
        EXPECT_TRUE(await(notifications->pendingIds()).isEmpty());
        EXPECT_TRUE(storedPending().empty()) << "a shown entry stays in the stored list";
        // Allows time for a second copy to arrive, so that the count of one below means something.
        QTest::qWait(100);
        EXPECT_EQ(server.received().size(), 1);
    }
}

TEST_F(LinuxLocalNotificationsTest, RestartDropsEntriesThatCameDueWhileNotRunning)
{
    RecordingNotificationServer server;
    ASSERT_TRUE(server.start());
    const Instant start = Instant::fromUnixSeconds(1767225600);
    auto clock = std::make_shared<FixedClock>(start);
    {
        // The scope destroys the first object before the clock moves, as if the app had quit.
        auto notifications = make(server.serviceName(), clock);
        await(notifications->schedule(request(1, start.addSeconds(10))));
        await(notifications->schedule(request(2, start.addSeconds(3600))));
        await(notifications->schedule(request(3, start.addSeconds(1800))));
        // Ordered by due time, not by id or by order of scheduling: 10 s, 1800 s, 3600 s gives 1,
        // 3, 2.
        EXPECT_EQ(await(notifications->pendingIds()), (QList<int> { 1, 3, 2 }));
    }
    // Exactly the due time of entry 3. An entry due at this very moment counts as missed on
    // loading, so 1 and 3 go and only 2, due at 3600 s, is left.
    clock->set(start.addSeconds(1800));
    auto restarted = make(server.serviceName(), clock);
    EXPECT_EQ(await(restarted->pendingIds()), QList<int> { 2 });
    // The dropped entries must leave the file too, not just the list in memory.
    ASSERT_EQ(storedPending().size(), 1u);
    EXPECT_EQ(storedPending()[0]["id"], 2);
    QTest::qWait(200);
    EXPECT_TRUE(server.received().isEmpty()) << "a missed entry was shown late";
}

TEST_F(LinuxLocalNotificationsTest, AnEntryStillAheadFiresAfterARestart)
{
    RecordingNotificationServer server;
    ASSERT_TRUE(server.start());
    // The clock stands still over the restart, so a slow start cannot make the entry look missed.
    const Instant start = Instant::fromUnixSeconds(1767225600);
    auto clock = std::make_shared<FixedClock>(start);
    // The temporary object lives until the end of this statement, so the entry is saved before the
    // object goes away.
    await(make(server.serviceName(), clock)
              ->schedule(request(
                  11, start.addMilliseconds(300), QStringLiteral("期末论文"), QStringLiteral("写作课 · 5min 后截止"))));
    auto restarted = make(server.serviceName(), clock);
    EXPECT_EQ(await(restarted->pendingIds()), QList<int> { 11 });
    // Moves the clock to the due time only after the restarted object has loaded the entry as
    // pending. Moved earlier, it would make the entry a missed one.
    clock->set(start.addMilliseconds(300));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.received().isEmpty(); }, 5000));
    EXPECT_EQ(server.received().first().summary, QStringLiteral("期末论文"));
    EXPECT_EQ(server.received().first().body, QStringLiteral("写作课 · 5min 后截止"));
}

TEST_F(LinuxLocalNotificationsTest, ScheduleReplacesCancelRemovesAndTheListIsKept)
{
    const Instant start = Instant::now();
    // The due times are at least 50 s ahead, so nothing comes due while the test runs and no
    // server is needed.
    auto notifications = make(RecordingNotificationServer::unusedServiceName());
    await(notifications->schedule(request(1, start.addSeconds(100))));
    await(notifications->schedule(request(2, start.addSeconds(200))));
    await(notifications->schedule(request(3, start.addSeconds(300))));
    // The same id again replaces the pending entry, here with an earlier time.
    await(notifications->schedule(request(3, start.addSeconds(50))));
    // Entry 3 moved from 300 s to 50 s and now comes first. Had the old entry stayed, its id would
    // be listed twice.
    EXPECT_EQ(await(notifications->pendingIds()), (QList<int> { 3, 1, 2 }));
    await(notifications->cancel(1));
    // An id that is not pending is accepted without an error and changes nothing.
    await(notifications->cancel(99));
    EXPECT_EQ(await(notifications->pendingIds()), (QList<int> { 3, 2 }));
    // A second object sees the same order, so replacing and cancelling both reached the file.
    EXPECT_EQ(await(make(RecordingNotificationServer::unusedServiceName())->pendingIds()), (QList<int> { 3, 2 }));

    const Json stored = storedPending();
    // The size is asserted first because the lines below index into the list. The file keeps the
    // order of due times, so the first element is entry 3.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["title"], "作业一");
    EXPECT_EQ(stored[0]["channel"]["id"], "ddl_reminders");
    EXPECT_EQ(stored[0]["timeZone"], "Asia/Shanghai");
    EXPECT_EQ(stored[0]["payload"], "https://ivelta.campus.test/mod/assign/view.php?id=3");

    await(notifications->cancelAll());
    EXPECT_TRUE(await(notifications->pendingIds()).isEmpty());
    // A new object finds nothing either, so cancelAll cleared the file as well as the memory.
    EXPECT_TRUE(await(make(RecordingNotificationServer::unusedServiceName())->pendingIds()).isEmpty());
}

TEST_F(LinuxLocalNotificationsTest, TheListIsPrivateToTheUser)
{
    auto notifications = make(RecordingNotificationServer::unusedServiceName());
    await(notifications->schedule(request(1, Instant::now().addSeconds(100))));
    // Only the owner may read or write the file, and only the owner may enter the folder.
    EXPECT_EQ(modeOf(storePath()), 0600);
    EXPECT_EQ(modeOf(QFileInfo(storePath()).absolutePath()), 0700);
    // A file that someone widened is narrowed again at the next write.
    QFile::setPermissions(storePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    await(notifications->schedule(request(2, Instant::now().addSeconds(100))));
    EXPECT_EQ(modeOf(storePath()), 0600);
}

TEST_F(LinuxLocalNotificationsTest, AnUnreadableListIsSetAsideAndAFailedWriteChangesNothing)
{
    // Opening a QFile for writing does not create missing folders, so the folder is made by hand
    // here.
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    {
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"pending\": [truncated");
    }
    auto notifications = make(RecordingNotificationServer::unusedServiceName());
    EXPECT_TRUE(await(notifications->pendingIds()).isEmpty());
    // The broken file is kept under another name instead of being overwritten, and the original
    // path is free for a new list.
    EXPECT_TRUE(QFile::exists(storePath() + QStringLiteral(".unreadable")));
    await(notifications->schedule(request(5, Instant::now().addSeconds(100))));
    EXPECT_EQ(await(notifications->pendingIds()), QList<int> { 5 });

    // The directory replaced by a plain file: the write fails, and the pending list stays as it was.
    const QString dir = QFileInfo(storePath()).absolutePath();
    ASSERT_TRUE(QDir(dir).removeRecursively());
    {
        // Opening for writing creates an empty file under the folder's name, so neither the folder
        // nor a file inside it can be made.
        QFile blocker(dir);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_THROW(await(notifications->schedule(request(6, Instant::now().addSeconds(100)))), PlatformException);
    // Cancelling has to save the shorter list, so it fails in the same way as scheduling.
    EXPECT_THROW(await(notifications->cancel(5)), PlatformException);
    // Shows that memory is not changed ahead of the file: entry 6 was not added and entry 5 was
    // not removed.
    EXPECT_EQ(await(notifications->pendingIds()), QList<int> { 5 });
}

TEST_F(LinuxLocalNotificationsTest, PermissionFollowsTheServiceOnTheBus)
{
    RecordingNotificationServer server;
    ASSERT_TRUE(server.start());
    const NotificationPermissionRequest alertAndSound { true, true, false, false, false };
    // The answer depends on whether the service name has an owner on the bus. Without one it is a
    // definite false, not an empty optional.
    EXPECT_EQ(await(make(server.serviceName())->requestPermission(alertAndSound)), std::optional<bool>(true));
    EXPECT_EQ(await(make(RecordingNotificationServer::unusedServiceName())->requestPermission(alertAndSound)),
        std::optional<bool>(false));
}

TEST_F(LinuxLocalNotificationsTest, TheLocalZoneNameIsAKnownZone)
{
    const QString name = await(make(RecordingNotificationServer::unusedServiceName())->localTimeZoneName());
    // QTimeZone takes the zone id as bytes. Zone ids are plain ASCII, so the conversion loses
    // nothing.
    EXPECT_TRUE(QTimeZone(name.toLatin1()).isValid()) << name.toStdString();
}

} // namespace
