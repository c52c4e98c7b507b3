/*
 * Checks how the session controller handles a user's consent to share usage data, with the real
 * sync service talking to a fake makers' server. The fixture and the service share one usage
 * store, so a test can set the consent before the sign-in reads it and inspect the device record
 * afterwards. Enrolment after a sign-in runs in the background, which is why many tests wait for
 * the server to see the device or the request before going on. The rest pins how the switch,
 * heartbeats, sign-out and disposal behave around such running calls.
 */
#include "session/session_test_support.h"

#include "fakes/fake_makers_service.h"
#include "services/session/usage_sync_service.h"
#include "services/session/usage_sync_store.h"
#include "support/scoped_app_config.h"

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

const QString kRegistered = QStringLiteral("学校邮箱与最近活跃时间已登记；不会上传密码、token、Cookie 或邮件内容。");
const QString kHeartbeatFailed = QStringLiteral("最近活跃时间同步失败；学校功能和本地登录不受影响。");

// The real usage-sync service against the fake makers' service.
class UsageSharingTest : public SessionTest {
protected:
    // Keeps the base fixture's services and replaces just the usage sync. Its retry pauses go to
    // the recording delay.
    AppSessionServices services() override
    {
        AppSessionServices s = SessionTest::services();
        RemoteUsageSyncService::Options options;
        options.store = usageStore;
        options.delay = retryDelayOf(delay);
        s.usageSync = std::make_shared<RemoteUsageSyncService>(std::move(options));
        return s;
    }

    // Writes the consent straight to the store, as if given in an earlier run. It has to come
    // before the sign-in, which is when the controller reads it.
    void consent() { ASSERT_TRUE(usageStore->setSharingEnabled(kAddress, true)); }
    [[nodiscard]] int requestsTo(const QString& path) { return makers.server().requestCount(path); }
    // Has to equal the address the service derives from kUser and the mail domain configured
    // below, or the consent would be stored under a key that is not looked up.
    static inline const QString kAddress = QStringLiteral("20230001@orvu.test");
    // Declared ahead of config because members are built in declaration order and the override
    // reads this server's address.
    FakeMakersService makers;
    ScopedAppConfig config { [this](AppConfigValues& values) {
        values.syncServiceBaseUrl = makers.baseUrl();
        values.mailDomain = QStringLiteral("orvu.test");
    } };
    // The same object is handed to the service, so both sides see one consent and one device
    // record.
    std::shared_ptr<SecureUsageSyncStore> usageStore
        = std::make_shared<SecureUsageSyncStore>(secureStorage, preferences);
};

TEST_F(UsageSharingTest, SignInReadsTheConsentAndEnrolsOnlyWithIt)
{
    AppSessionController& c = signedIn();
    EXPECT_FALSE(c.usageDataSharingEnabled());
    EXPECT_FALSE(c.isLoadingUsageDataSharingPreference());
    EXPECT_FALSE(c.usageDataSharingNotice());
    EXPECT_TRUE(makers.server().requests().isEmpty());
    await(c.sendUsageHeartbeat());
    EXPECT_TRUE(makers.server().requests().isEmpty()) << "no heartbeat without consent";
    await(c.logout());

    // The consent is given while signed out, so the second sign-in has to read the preference anew
    // to find it.
    consent();
    await(c.login(kUser, kPassword));
    EXPECT_TRUE(c.usageDataSharingEnabled());
    // The login returns without waiting for the enrolment.
    ASSERT_TRUE(waitUntil([&] { return makers.devices().size() == 1; }));
    EXPECT_EQ(makers.devices().front().email, kAddress);
    EXPECT_FALSE(c.usageDataSharingNotice());
}

TEST_F(UsageSharingTest, AFailedEnrolmentAfterSignInLeavesItsNotice)
{
    consent();
    // A 400 is final, so this one answer makes the enrolment fail. The sign-in itself must still
    // succeed.
    makers.server().enqueue("POST", QStringLiteral("/v1/enrollment"), { FakeResponse::withStatus(400) });
    AppSessionController& c = signedIn();
    ASSERT_TRUE(waitUntil([&] { return c.usageDataSharingNotice().has_value(); }));
    EXPECT_EQ(
        *c.usageDataSharingNotice(), QStringLiteral("学校功能登录成功，但邮箱和最近活跃时间暂未同步到开发者服务。"));
    EXPECT_TRUE(c.session()) << "the school functions stay signed in";
}

TEST_F(UsageSharingTest, SwitchingOnRegistersAndSwitchingOffDeletes)
{
    AppSessionController& c = signedIn();
    // Expects at least two signals, one when the switch starts and one when it ends, so that a
    // view can disable its control in between.
    QSignalSpy changes(&c, &AppSessionController::changed);
    auto switching = c.setUsageDataSharingEnabled(true);
    EXPECT_TRUE(c.isUpdatingUsageDataSharing());
    await(c.setUsageDataSharingEnabled(false)); // ignored while the first runs
    await(std::move(switching));
    EXPECT_FALSE(c.isUpdatingUsageDataSharing());
    EXPECT_TRUE(c.usageDataSharingEnabled());
    EXPECT_EQ(c.usageDataSharingNotice().value_or(QString()), kRegistered);
    EXPECT_EQ(makers.devices().size(), 1);
    EXPECT_TRUE(usageStore->isSharingEnabled(kAddress));
    // No deletion was requested, which proves that the call to switch off was dropped and not
    // queued behind the first.
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/me")), 0);
    EXPECT_GE(changes.count(), 2);

    await(c.setUsageDataSharingEnabled(false));
    EXPECT_FALSE(c.usageDataSharingEnabled());
    EXPECT_FALSE(usageStore->isSharingEnabled(kAddress));
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/me")), 1);
    EXPECT_EQ(c.usageDataSharingNotice().value_or(QString()),
        QStringLiteral("使用状态共享已关闭，远端用户、设备和操作记录已请求删除。"));
}

TEST_F(UsageSharingTest, SwitchFailuresNameTheServiceError)
{
    AppSessionController& c = signedIn();
    makers.server().enqueue("POST", QStringLiteral("/v1/enrollment"), { FakeResponse::withStatus(400) });
    await(c.setUsageDataSharingEnabled(true));
    EXPECT_TRUE(c.usageDataSharingEnabled()) << "the consent is kept";
    EXPECT_EQ(c.usageDataSharingNotice().value_or(QString()),
        QStringLiteral("共享偏好已开启，但服务端登记失败（HTTP 400）。"));

    // Switching on again while already on is not a no-op: it repeats the failed enrolment. The
    // deletion below needs the token this brings.
    await(c.setUsageDataSharingEnabled(true));
    ASSERT_EQ(makers.devices().size(), 1);
    makers.server().enqueue("DELETE", QStringLiteral("/v1/me"), { FakeResponse::withStatus(500) });
    // The switch ends up off even though the remote deletion failed, and the notice says that the
    // data is still there.
    await(c.setUsageDataSharingEnabled(false));
    EXPECT_FALSE(c.usageDataSharingEnabled());
    EXPECT_EQ(c.usageDataSharingNotice().value_or(QString()),
        QStringLiteral("后续上传已停止，但远端数据删除失败（HTTP 500）。请稍后重新开启再关闭以重试删除。"));
}

TEST_F(UsageSharingTest, SwitchingOffWhileTheSignInEnrolsDeletesTheDeviceItRegistered)
{
    consent();
    // The prefix is required, since the service refuses a device token that does not begin with
    // it.
    const QString token = QString::fromLatin1(usageSyncDeviceTokenPrefix) + QStringLiteral("late");
    makers.server().enqueue("POST", QStringLiteral("/v1/enrollment"),
        { FakeResponse::json({ { "device_token", token.toStdString() }, { "device_id", 7 } }, 201).after(300ms) });
    AppSessionController& c = signedIn();
    // The enrolment is now on its way but has no token yet. Deleting at this moment without
    // waiting would find nothing to delete and leave the new device registered.
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("/v1/enrollment")) == 1; }));
    await(c.setUsageDataSharingEnabled(false));

    ASSERT_EQ(requestsTo(QStringLiteral("/v1/me")), 1) << "the deletion waits for the enrolment's token";
    // The deletion carries the token that arrived 300 ms late, so it reaches the very device the
    // sign-in registered.
    EXPECT_EQ(makers.server().requests().last().header("Authorization"), "Bearer " + token.toUtf8());
    EXPECT_FALSE(await(usageStore->loadDevice(kAddress))) << "no token is left behind the switch-off";
    EXPECT_EQ(c.usageDataSharingNotice().value_or(QString()),
        QStringLiteral("使用状态共享已关闭，远端用户、设备和操作记录已请求删除。"));
}

TEST_F(UsageSharingTest, AHeartbeatFailureShowsItsNoticeUntilTheNextOneSucceeds)
{
    consent();
    AppSessionController& c = signedIn();
    ASSERT_TRUE(waitUntil([&] { return makers.devices().size() == 1; }));
    // The service has the device before the sign-in's enrolment has stored its token: the heartbeat
    // waits for that enrolment instead of enrolling again.
    makers.server().enqueue("POST", QStringLiteral("/v1/devices/current/heartbeat"), { FakeResponse::withStatus(400) });
    await(c.sendUsageHeartbeat());
    EXPECT_EQ(c.usageDataSharingNotice().value_or(QString()), kHeartbeatFailed);
    await(c.sendUsageHeartbeat());
    EXPECT_FALSE(c.usageDataSharingNotice());
    // The refused heartbeat is not counted by the server, so one remains from the two calls.
    EXPECT_EQ(makers.devices().front().heartbeats, 1);

    await(c.logout());
    const int before = makers.server().requests().size();
    await(c.sendUsageHeartbeat());
    EXPECT_EQ(makers.server().requests().size(), before) << "signed out: nothing is sent";
}

TEST_F(UsageSharingTest, ADisposedControllerEndsItsRunningCallAndSendsNothingMore)
{
    consent();
    AppSessionController& c = signedIn();
    ASSERT_TRUE(waitUntil([&] { return makers.devices().size() == 1; }));
    // The answer is ten seconds away, longer than the test will wait, so the call cannot end by
    // being answered.
    makers.server().enqueue("DELETE", QStringLiteral("/v1/me"), { FakeResponse::withStatus(204).after(10s) });
    auto switching = c.setUsageDataSharingEnabled(false);
    // Disposal has to meet a request that is really running, not one still to be sent.
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("/v1/me")) == 1; }));
    c.dispose();
    // Far sooner than the service would have answered.
    await(std::move(switching), 5s);

    const int before = makers.server().requests().size();
    await(c.sendUsageHeartbeat());
    // Leaves time for a request sent late to arrive before the counts are compared.
    spin(50ms);
    EXPECT_EQ(makers.server().requests().size(), before);
}

} // namespace
} // namespace orvu::test
