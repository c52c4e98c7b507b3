/*
 * Tests the usage sync service together with its store, against a fake makers' server and
 * in-memory storage. A synchronize call turns the user name into a school address, checks the
 * consent, makes sure an installation id is stored and then enrols to get a device token.
 * Heartbeats and deletions use that token, and a heartbeat falls back to enrolment when the token
 * is missing or refused. The tests pin which answers are retried, what remains in the device
 * record after a failure and the exact message of each error.
 */
#include "services/session/usage_sync_service.h"

#include "fakes/fake_makers_service.h"
#include "services/session/installation_id.h"
#include "support/async_test.h"
#include "support/in_memory_preferences.h"
#include "support/in_memory_secure_storage.h"
#include "support/recording_delay.h"
#include "support/scoped_app_config.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::FakeFault;
using test::FakeResponse;

// The normalised form of the user name s2301 under the configured domain. The helpers below use it
// as the storage address, while the tests call the service with various spellings of the name.
const QString email = QStringLiteral("s2301@orvu.test");

// Turns the expected exception into its message for a plain comparison. A task that ends normally
// yields a marker, so a missing error fails the comparison, and exceptions of other types pass
// through.
QString usageSyncErrorOf(QCoro::Task<> task)
{
    try {
        await(std::move(task));
    } catch (const UsageSyncException& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

// Holds all the state a service works on, so a test can build the service at any point and look at
// storage, server and delays directly.
class UsageSyncTest : public ::testing::Test {
protected:
    // The settings are untidy on purpose: a trailing slash on the URL, and spaces and capitals in
    // the domain. Tests that expect clean values thereby check the normalisation too.
    UsageSyncTest()
        : config([this](AppConfigValues& values) {
            values.syncServiceBaseUrl = makers.baseUrl() + QStringLiteral("/");
            values.mailDomain = QStringLiteral(" ORVU.test ");
        })
    {
        // Created in the constructor body because storage and preferences are declared after
        // config and are not yet built in its initialiser.
        store = std::make_shared<SecureUsageSyncStore>(storage, preferences);
    }

    // The short timeout is for the test with a hanging server, which would otherwise take 12
    // seconds per attempt.
    std::unique_ptr<RemoteUsageSyncService> service(std::chrono::milliseconds attemptTimeout = 12s)
    {
        RemoteUsageSyncService::Options options;
        options.store = store;
        // Reads the package when it is called, so a test may change the version after the service
        // has been built.
        options.packageInfo = [this] { return package; };
        options.delay = retryDelayOf(delay);
        options.attemptTimeout = attemptTimeout;
        return std::make_unique<RemoteUsageSyncService>(std::move(options));
    }

    void consent() { ASSERT_TRUE(store->setSharingEnabled(email, true)); }
    // Reads through the store, so text that is not a valid record comes back as empty, the same as
    // no record.
    std::optional<UsageSyncDeviceRecord> record() { return await(store->loadDevice(email)); }
    // Seeds a record without enrolling and without consent. An empty token stands for a device
    // whose enrolment has not succeeded.
    void putRecord(const QString& id, std::optional<QString> token)
    {
        await(store->saveDevice(email, UsageSyncDeviceRecord { id, std::move(token) }));
    }

    // Must stay above config, whose initialiser asks this server for its URL.
    test::FakeMakersService makers;
    test::ScopedAppConfig config;
    std::shared_ptr<test::InMemorySecureStorage> storage = std::make_shared<test::InMemorySecureStorage>();
    std::shared_ptr<test::InMemoryPreferences> preferences = std::make_shared<test::InMemoryPreferences>();
    std::shared_ptr<SecureUsageSyncStore> store;
    std::shared_ptr<test::RecordingDelay> delay = std::make_shared<test::RecordingDelay>();
    // The surrounding spaces have to be trimmed before the two are joined, giving 1.4.0+58.
    AppPackageInfo package { QStringLiteral(" 1.4.0 "), QStringLiteral(" 58 ") };
    // As long as a generated installation id, so the record reads as valid.
    const QString longId = QString(43, QLatin1Char('A'));
};

TEST_F(UsageSyncTest, SchoolAddressFromUserName)
{
    struct Case {
        QString username;
        QString address; // empty: refused
    };
    // The part before the @ is trimmed and lower-cased, and whatever domain was typed is replaced
    // by the configured one. It may be up to 64 characters: one letter plus 63 passes, one plus 64
    // is refused. A leading dot or underscore, inner spaces, non-Latin letters and an empty name
    // are refused as well.
    const QList<Case> cases = {
        { QStringLiteral("  Zhang.San_01@Whatever.example "), QStringLiteral("zhang.san_01@orvu.test") },
        { QStringLiteral("S2301"), QStringLiteral("s2301@orvu.test") },
        { QStringLiteral("a-b@"), QStringLiteral("a-b@orvu.test") },
        { QStringLiteral("a") + QString(63, QLatin1Char('b')),
            QStringLiteral("a") + QString(63, QLatin1Char('b')) + "@orvu.test" },
        { QStringLiteral("a") + QString(64, QLatin1Char('b')), {} },
        { QStringLiteral(".abc"), {} },
        { QStringLiteral("_abc"), {} },
        { QStringLiteral("@orvu.test"), {} },
        { QStringLiteral("   "), {} },
        { QStringLiteral("张三"), {} },
        { QStringLiteral("a b"), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.username.toStdString());
        // The refusal is checked by hand because the message matters as well as the type.
        // ADD_FAILURE is reached if nothing is thrown.
        if (c.address.isEmpty()) {
            try {
                (void)schoolEmailForUsername(c.username);
                ADD_FAILURE() << "expected a refusal";
            } catch (const UsageSyncException& error) {
                EXPECT_EQ(error.message(), "无法从当前账号生成有效的学校邮箱。");
            }
        } else {
            EXPECT_EQ(schoolEmailForUsername(c.username), c.address);
        }
    }
}

TEST_F(UsageSyncTest, EnrolmentSendsTheMetadataAndKeepsTheToken)
{
    consent();
    auto sync = service();
    EXPECT_EQ(sync->baseUrl(), makers.baseUrl()); // normalised: no trailing slash
    await(sync->synchronize(QStringLiteral(" S2301@elsewhere ")));

    ASSERT_EQ(makers.server().requests().size(), 1);
    const auto& request = makers.server().requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/enrollment");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_FALSE(request.hasHeader("Authorization"));
    const Json body = request.json();
    // Collected in the order of the body. The expected list is not alphabetical, so the order in
    // which the service writes the fields is part of the check.
    std::vector<std::string> keys;
    for (const auto& item : body.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys,
        (std::vector<std::string> {
            "email", "device_installation_id", "device_label", "platform", "app_version", "consent_version" }));
    EXPECT_EQ(body["email"], "s2301@orvu.test");
    EXPECT_EQ(body["device_label"], "Mac device");
    EXPECT_EQ(body["platform"], "macos");
    EXPECT_EQ(body["app_version"], "1.4.0+58");
    EXPECT_EQ(body["consent_version"], "2026-07-20");
    // The id is created during this call, since no record existed. Its value is random, so the
    // length is checked here and the value is compared with the stored one below.
    const QString id = QString::fromStdString(body["device_installation_id"].get<std::string>());
    EXPECT_EQ(id.size(), 43);

    const auto stored = record();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->installationId, id);
    ASSERT_TRUE(stored->deviceToken.has_value());
    // Looking the device up by the stored token shows that the token kept is the one the server
    // issued.
    EXPECT_EQ(makers.deviceWithToken(*stored->deviceToken)->email, "s2301@orvu.test");
    // Reads the raw text, bypassing the store, to pin the format on disk. Records written by one
    // build have to be readable by the next.
    EXPECT_EQ(storage->value(SecureUsageSyncStore::deviceKey(email), AppConfig::secureStorageAccountName()),
        QStringLiteral(R"({"installation_id":"%1","device_token":"%2"})").arg(id, *stored->deviceToken));
}

TEST_F(UsageSyncTest, NothingIsSentWithoutConsent)
{
    auto sync = service();
    EXPECT_FALSE(sync->isSharingEnabled(QStringLiteral("s2301")));
    await(sync->synchronize(QStringLiteral("s2301")));
    await(sync->heartbeat(QStringLiteral("s2301")));
    EXPECT_TRUE(makers.server().requests().isEmpty());
    // Without consent not even an installation id may be created.
    EXPECT_FALSE(record().has_value());
}

TEST_F(UsageSyncTest, ConsentIsStoredPerAddressAndAFailedWriteIsReported)
{
    auto sync = service();
    sync->setSharingEnabled(QStringLiteral("S2301"), true);
    // Another spelling of the same user leads to the same address and so to the same consent.
    EXPECT_TRUE(sync->isSharingEnabled(QStringLiteral("s2301@x")));
    EXPECT_EQ(
        preferences->getBool(QStringLiteral("orvu.usage_sync.enabled.") + SecureUsageSyncStore::addressKey(email)),
        true);
    // Pins the key for a fixed input. If the key function changed, consents already saved would no
    // longer be found.
    EXPECT_EQ(SecureUsageSyncStore::addressKey(QStringLiteral("abc")),
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The write is made to fail while the consent is on. Switching off must then raise an error,
    // or the user would believe that sharing had ended.
    preferences->setFailWrites(true);
    try {
        sync->setSharingEnabled(QStringLiteral("s2301"), false);
        ADD_FAILURE() << "expected an error";
    } catch (const UsageSyncException& error) {
        EXPECT_EQ(error.message(), "无法保存使用状态共享偏好。");
    }
}

TEST_F(UsageSyncTest, EnrolmentAnswered503ThreeTimesKeepsTheInstallationId)
{
    consent();
    // Three answers for three attempts. A fourth attempt would get the server's normal answer and
    // succeed, so the error also shows where the retries stop.
    makers.server().enqueue("POST", "/v1/enrollment",
        { FakeResponse::withStatus(503), FakeResponse::withStatus(503), FakeResponse::withStatus(503) });
    auto sync = service();
    EXPECT_EQ(usageSyncErrorOf(sync->synchronize(QStringLiteral("s2301"))), "服务端登记失败（HTTP 503）。");
    EXPECT_EQ(makers.server().requestCount("/v1/enrollment"), 3);
    EXPECT_EQ(delay->waits, (QList<std::chrono::milliseconds> { 300ms, 900ms }));
    // The id is saved although the enrolment failed, with the token left empty. A later call can
    // then enrol under the same id instead of adding a second device.
    const auto stored = record();
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(stored->deviceToken.has_value());
    const auto ids = makers.server().requestsTo("/v1/enrollment");
    EXPECT_EQ(stored->installationId.toStdString(), ids.first().json()["device_installation_id"]);
    // Repeated attempts send the same id, so an enrolment that was processed but not answered is
    // not followed by one for a different device.
    EXPECT_EQ(ids.last().json()["device_installation_id"], ids.first().json()["device_installation_id"]);
}

TEST_F(UsageSyncTest, BadEnrolmentAnswers)
{
    struct Case {
        FakeResponse response;
        QString message;
    };
    // Just a 201 counts as enrolled, so a 200 fails even with a good token. The body must be a
    // JSON object whose device_token is a string beginning with odt_, which rules out tok_x, the
    // number 5 and a token under another name.
    const QList<Case> cases = {
        { FakeResponse::json({ { "device_token", "odt_x" } }, 200), QStringLiteral("服务端登记失败（HTTP 200）。") },
        { FakeResponse::withStatus(400), QStringLiteral("服务端登记失败（HTTP 400）。") },
        { FakeResponse::malformedJson(201), QStringLiteral("服务端登记响应格式无效。") },
        { FakeResponse::json(Json::array({ 1 }), 201), QStringLiteral("服务端登记响应格式无效。") },
        { FakeResponse::json({ { "device_token", "tok_x" } }, 201), QStringLiteral("服务端没有返回有效设备令牌。") },
        { FakeResponse::json({ { "device_token", 5 } }, 201), QStringLiteral("服务端没有返回有效设备令牌。") },
        { FakeResponse::json({ { "token", "odt_x" } }, 201), QStringLiteral("服务端没有返回有效设备令牌。") },
    };
    consent();
    auto sync = service();
    // One service serves all the rows. Since no row leaves a token behind, each call has to enrol
    // again and meets its own answer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        makers.server().enqueue("POST", "/v1/enrollment", c.response);
        EXPECT_EQ(usageSyncErrorOf(sync->synchronize(QStringLiteral("s2301"))), c.message);
        // The record itself exists, holding the installation id, so reading through the optional
        // is valid here.
        EXPECT_FALSE(record()->deviceToken.has_value());
    }
}

TEST_F(UsageSyncTest, VersionIsRequiredAndTheBuildNumberOptional)
{
    consent();
    package = { QStringLiteral("2.0.1"), QStringLiteral("  ") };
    auto sync = service();
    await(sync->synchronize(QStringLiteral("s2301")));
    // A blank build number is left out together with its plus sign.
    EXPECT_EQ(makers.server().lastRequest()->json()["app_version"], "2.0.1");
    package = { QStringLiteral("  "), QStringLiteral("7") };
    // Empties the log of the first enrolment, so the check below shows that the missing version
    // stopped the second call before anything was sent.
    makers.server().clearLog();
    EXPECT_EQ(usageSyncErrorOf(sync->synchronize(QStringLiteral("s2301"))), "无法读取当前 App 版本。");
    EXPECT_TRUE(makers.server().requests().isEmpty());
}

TEST_F(UsageSyncTest, TransportFailureThatSurvivesTheRetriesIsTheNetworkMessage)
{
    consent();
    // A route answers all requests to the path, so each attempt hangs until the 150 ms timeout
    // below ends it.
    makers.server().route("POST", "/v1/enrollment", FakeResponse::failure(FakeFault::hang));
    auto sync = service(150ms);
    EXPECT_EQ(usageSyncErrorOf(sync->synchronize(QStringLiteral("s2301"))), "服务端网络连接不稳定，请稍后重试。");
    EXPECT_EQ(makers.server().requestCount("/v1/enrollment"), 3);
}

TEST_F(UsageSyncTest, HeartbeatWithTokenAndAfter401)
{
    consent();
    auto sync = service();
    await(sync->synchronize(QStringLiteral("s2301")));
    // A copy from before the token is revoked, needed to compare the id and token afterwards.
    const auto enrolled = record();
    makers.server().clearLog();

    await(sync->heartbeat(QStringLiteral("s2301")));
    ASSERT_EQ(makers.server().requests().size(), 1);
    // Refers into the server's log and must not be used after the log is cleared further down.
    const auto& beat = makers.server().requests().first();
    EXPECT_EQ(beat.path, "/v1/devices/current/heartbeat");
    EXPECT_EQ(beat.header("Authorization"), "Bearer " + enrolled->deviceToken->toUtf8());
    EXPECT_EQ(beat.header("Content-Type"), "application/json");
    // Compared as raw text, so field order and the absence of an address or id in the body are
    // pinned too.
    EXPECT_EQ(beat.body, R"({"platform":"macos","app_version":"1.4.0+58"})");
    EXPECT_EQ(makers.devices().first().heartbeats, 1);

    makers.revokeTokens();
    makers.server().clearLog();
    await(sync->heartbeat(QStringLiteral("s2301")));
    // The refused heartbeat and then the enrolment. The heartbeat is not sent again, since the
    // enrolment has just reported the device.
    ASSERT_EQ(makers.server().requests().size(), 2);
    EXPECT_EQ(makers.server().requests()[1].path, "/v1/enrollment");
    EXPECT_EQ(makers.server().requests()[1].json()["device_installation_id"], enrolled->installationId.toStdString());
    const auto renewed = record();
    EXPECT_EQ(renewed->installationId, enrolled->installationId);
    // Same installation, new token: the server sees the known device again and the old token is
    // replaced in the record.
    EXPECT_NE(renewed->deviceToken, enrolled->deviceToken);
    EXPECT_TRUE(delay->waits.isEmpty()); // 401 is not retried
}

TEST_F(UsageSyncTest, HeartbeatFailuresAndMissingRecord)
{
    consent();
    auto sync = service();
    // No record: the heartbeat enrols.
    await(sync->heartbeat(QStringLiteral("s2301")));
    EXPECT_EQ(makers.server().requests().last().path, "/v1/enrollment");
    EXPECT_TRUE(record()->deviceToken.has_value());

    makers.server().enqueue("POST", "/v1/devices/current/heartbeat",
        { FakeResponse::withStatus(500), FakeResponse::withStatus(502), FakeResponse::withStatus(500) });
    // The 502 is retried like a 500, as the message would name 502 if the second answer were
    // final.
    EXPECT_EQ(usageSyncErrorOf(sync->heartbeat(QStringLiteral("s2301"))), "活跃状态同步失败（HTTP 500）。");
    // One answer is enough because a 403 is final. A retry would reach the normal answer and the
    // call would succeed.
    makers.server().enqueue("POST", "/v1/devices/current/heartbeat", FakeResponse::withStatus(403));
    EXPECT_EQ(usageSyncErrorOf(sync->heartbeat(QStringLiteral("s2301"))), "活跃状态同步失败（HTTP 403）。");
    // Of the refusals tested, a 401 leads to a new token, while a 403 or a server error leaves the
    // old one in place.
    EXPECT_TRUE(record()->deviceToken.has_value()); // kept
}

TEST_F(UsageSyncTest, ShortInstallationIdReadsAsNoRecord)
{
    consent();
    // One character below the minimum of 32. The record is dropped as a whole, so its token is not
    // used either.
    putRecord(QString(31, QLatin1Char('x')), QStringLiteral("odt_old"));
    EXPECT_FALSE(record().has_value());
    auto sync = service();
    await(sync->heartbeat(QStringLiteral("s2301")));
    ASSERT_EQ(makers.server().requests().size(), 1);
    EXPECT_EQ(makers.server().requests().first().path, "/v1/enrollment");
    // The heartbeat found no usable record and enrolled under a newly generated id.
    EXPECT_EQ(record()->installationId.size(), 43);
}

TEST_F(UsageSyncTest, DeviceRecordReading)
{
    // Exactly the shortest id accepted. The last row cuts it to 31 and gets no record.
    const QString id = QString(32, QLatin1Char('i'));
    struct Case {
        QString text;
        std::optional<UsageSyncDeviceRecord> expected;
    };
    // A token that is null or absent means the device is not enrolled, and the id is kept. A token
    // of the wrong type makes the whole record unreadable, as do broken JSON, a non-object and an
    // id that is not text.
    const QList<Case> cases = {
        { QStringLiteral(R"({"installation_id":"%1","device_token":"odt_t"})").arg(id),
            UsageSyncDeviceRecord { id, "odt_t" } },
        { QStringLiteral(R"({"installation_id":"%1","device_token":null})").arg(id), UsageSyncDeviceRecord { id, {} } },
        { QStringLiteral(R"({"installation_id":"%1"})").arg(id), UsageSyncDeviceRecord { id, {} } },
        { QString(), std::nullopt },
        { QStringLiteral("  "), std::nullopt },
        { QStringLiteral("not json"), std::nullopt },
        { QStringLiteral("[]"), std::nullopt },
        { QStringLiteral(R"({"installation_id":5})"), std::nullopt },
        { QStringLiteral(R"({"installation_id":"%1","device_token":7})").arg(id), std::nullopt },
        { QStringLiteral(R"({"installation_id":"%1"})").arg(id.left(31)), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(UsageSyncDeviceRecord::fromText(c.text), c.expected);
    }
}

TEST_F(UsageSyncTest, DeletionWithTokenRemovesTheRecord)
{
    consent();
    auto sync = service();
    await(sync->synchronize(QStringLiteral("s2301")));
    // Copied first, because the deletion removes the record it comes from.
    const QString token = *record()->deviceToken;
    await(sync->deleteRemoteData(QStringLiteral("s2301")));
    const auto& request = makers.server().requests().last();
    EXPECT_EQ(request.method, "DELETE");
    EXPECT_EQ(request.path, "/v1/me");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + token.toUtf8());
    EXPECT_TRUE(makers.devices().isEmpty());
    EXPECT_FALSE(record().has_value());
}

TEST_F(UsageSyncTest, DeletionFailuresKeepTheRecordAndAreNotRetried)
{
    struct Case {
        FakeResponse response;
        QString message; // empty: succeeds
    };
    // A 401 counts as done, since with a refused token there is nothing more the call could
    // delete. Other failures keep the record, whose token is needed to try again.
    const QList<Case> cases = {
        { FakeResponse::withStatus(500), QStringLiteral("远端数据删除失败（HTTP 500）。") },
        { FakeResponse::withStatus(503), QStringLiteral("远端数据删除失败（HTTP 503）。") },
        { FakeResponse::withStatus(401), QString() },
    };
    // No consent is given in this test. Deletion has to work without it, as it is what follows
    // switching the sharing off.
    auto sync = service();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // Written anew for each row, because a successful deletion removes it.
        putRecord(longId, QStringLiteral("odt_known"));
        makers.server().clearLog();
        makers.server().enqueue("DELETE", "/v1/me", c.response);
        if (c.message.isEmpty()) {
            await(sync->deleteRemoteData(QStringLiteral("s2301")));
            EXPECT_FALSE(record().has_value());
        } else {
            EXPECT_EQ(usageSyncErrorOf(sync->deleteRemoteData(QStringLiteral("s2301"))), c.message);
            EXPECT_TRUE(record().has_value());
        }
        // Unlike enrolment and heartbeat, a deletion is sent once even on a 503. Trying again is
        // left to the caller.
        EXPECT_EQ(makers.server().requestCount("/v1/me"), 1);
        EXPECT_TRUE(delay->waits.isEmpty());
    }
}

TEST_F(UsageSyncTest, DeletionTransportFailureKeepsTheRecord)
{
    putRecord(longId, QStringLiteral("odt_known"));
    // All connections to this path are reset, so retries inside the HTTP client cannot turn the
    // failure into a success.
    makers.server().route("DELETE", "/v1/me", FakeResponse::failure(FakeFault::reset));
    auto sync = service();
    EXPECT_EQ(
        usageSyncErrorOf(sync->deleteRemoteData(QStringLiteral("s2301"))), "远端数据删除网络连接不稳定，请稍后重试。");
    // Whether the server carried out the deletion is unknown after a reset, so the token is kept
    // for another try.
    EXPECT_TRUE(record().has_value());
    EXPECT_TRUE(delay->waits.isEmpty());
}

TEST_F(UsageSyncTest, DeletionWithoutTokenOnlyDeletesTheRecord)
{
    // An id without a token: the server cannot be asked to delete anything, so removing the local
    // record is all there is to do.
    putRecord(longId, std::nullopt);
    auto sync = service();
    await(sync->deleteRemoteData(QStringLiteral("s2301")));
    EXPECT_TRUE(makers.server().requests().isEmpty());
    EXPECT_FALSE(record().has_value());
}

TEST_F(UsageSyncTest, SecureStorageErrorsPassThrough)
{
    consent();
    // Makes a storage access fail. The error has to arrive as the platform's own exception, not
    // wrapped in a UsageSyncException, so that callers can tell a locked or missing key store from
    // a server problem.
    storage->addFailure({});
    auto sync = service();
    try {
        await(sync->synchronize(QStringLiteral("s2301")));
        ADD_FAILURE() << "expected a storage error";
    } catch (const PlatformException& error) {
        EXPECT_EQ(error.code(), secure_storage_error::unavailable);
    }
}

// Uses no fixture because it needs its own settings. The address is checked in the constructor, so
// a wrong setting shows up before any user data is handled.
TEST(UsageSyncConfig, MalformedBaseUrlFailsAtConstruction)
{
    test::ScopedAppConfig config([](AppConfigValues& values) { values.syncServiceBaseUrl = "http://plain.example"; });
    RemoteUsageSyncService::Options options;
    try {
        RemoteUsageSyncService service(std::move(options));
        ADD_FAILURE() << "expected a format error";
    } catch (const FormatException& error) {
        // The message starts with the name of the setting, which tells whoever configured the
        // build what to correct.
        EXPECT_TRUE(error.message().startsWith("SYNC_SERVICE_BASE_URL ")) << error.message().toStdString();
    }
}

TEST(InstallationId, IsRandomBase64UrlWithoutPadding)
{
    // 43 characters of 6 bits are what 32 bytes need in this encoding once the padding is left
    // off.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    // A set drops duplicates, so a size of 200 at the end means that no id was produced twice.
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = createInstallationId();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
}

} // namespace
} // namespace orvu
