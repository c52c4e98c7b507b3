/*
 * Drives the assistant service against a fake HTTP backend and checks enrolment, token repair,
 * consent, cancellation, switching off, reading limits and the texts of errors. A test scripts the
 * server with queued one-off answers or a lasting route, runs the coroutine through await or
 * failureOf, then looks at the request log and the stored device record. Some tests call the
 * static functions of Impl directly to reach a step below the public service. Steps within a test
 * depend on their order, since consent, the record, the log and queued answers carry over until
 * they are changed or cleared.
 */
#include "remote_assistant_fixture.h"

#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::errorMessageOf;
using test::failureOf;
using test::FakeFault;
using test::FakeResponse;
using test::Impl;
using test::RemoteAssistantTest;

// Service calls take the user, while the consent key and the usage sharing flag are looked up by
// the email.
const QString user = test::assistantUser;
const QString email = test::assistantEmail;

// Enabling has to enrol by itself, and the later quota call has to reuse the stored token, so the
// count stays at one.
TEST_F(RemoteAssistantTest, TurningOnEnrolsOnceAndKeepsTheDeviceToken)
{
    EXPECT_FALSE(await(service->isEnabled(user)));
    enable();
    EXPECT_TRUE(await(service->isEnabled(user)));
    ASSERT_EQ(enrolments(), 1);
    const test::FakeRequest sent = backend.server().requestsTo(QStringLiteral("/v1/enrollment")).first();
    const Json body = sent.json();
    std::string keys;
    // Joins the keys in iteration order, which pins the set of fields and their order. The
    // expected string is not alphabetical, so Json has to keep the order in which the fields were
    // sent.
    for (const auto& [key, value] : body.items()) {
        keys += key + ",";
    }
    EXPECT_EQ(keys, "email,device_installation_id,device_label,platform,app_version,consent_version,");
    EXPECT_EQ(body["email"], "s2301@orvu.test");
    EXPECT_EQ(body["device_installation_id"].get<std::string>().size(), 43u);
    EXPECT_EQ(body["device_label"], "Mac device");
    EXPECT_EQ(body["platform"], "macos");
    EXPECT_EQ(body["app_version"], "1.4.0+58");
    EXPECT_EQ(body["consent_version"], "2026-07-28-ai-history-sync-v1");
    // Enrolment is the step that yields the device token, so there is none to send with it.
    EXPECT_FALSE(sent.hasHeader("Authorization"));
    // An ASSERT, because the lines below dereference both the record and its token.
    ASSERT_TRUE(record() && record()->deviceToken);
    EXPECT_TRUE(record()->deviceToken->startsWith(QLatin1String("dev_")));

    (void)await(service->loadQuota(user));
    EXPECT_EQ(enrolments(), 1);
    EXPECT_EQ(backend.server().lastRequest()->header("Authorization"), "Bearer " + record()->deviceToken->toUtf8());
}

// A stored token that lacks the dev_ prefix counts as no token. The service enrols first and sends
// the installation id already on record, so the device keeps its identity.
TEST_F(RemoteAssistantTest, ATokenOfAnotherKindIsReplacedBeforeTheFirstRequest)
{
    consentOnly();
    putRecord(QString(43, QLatin1Char('A')), QStringLiteral("odt_usage"));
    (void)await(service->loadQuota(user));
    EXPECT_EQ(enrolments(), 1);
    // The count alone would also pass if the quota request had gone out first with the wrong
    // token; the head of the log shows that it did not.
    EXPECT_EQ(backend.server().requests().first().path, QStringLiteral("/v1/enrollment"));
    EXPECT_EQ(backend.server().requests().first().json()["device_installation_id"], std::string(43, 'A'));
}

// Both tasks are started before either is awaited, so the second operation begins while the first
// one's enrolment is still running and has to join it.
TEST_F(RemoteAssistantTest, OperationsStartingTogetherShareOneEnrolment)
{
    consentOnly();
    auto first = service->loadQuota(user);
    auto second = service->loadCapabilities(user);
    (void)await(std::move(first));
    (void)await(std::move(second));
    EXPECT_EQ(enrolments(), 1);
    // The table holds enrolments in flight, so it has to be empty again once both operations are
    // done.
    EXPECT_TRUE(service->impl()->enrolments.isEmpty());
}

// A failed enrolment must leave a record that has an installation id but no token, so that a later
// attempt presents the same device.
TEST_F(RemoteAssistantTest, FailedEnrolmentsLeaveTheAssistantOffAndKeepTheInstallationId)
{
    // The first case carries a token with the right prefix and still fails, because the status has
    // to be 201. The others have the right status with an unusable body, or no success at all.
    struct Case {
        const char* what;
        FakeResponse answer;
        QString expected;
    } cases[] = {
        { "200 instead of 201", FakeResponse::json({ { "device_token", "dev_x" } }, 200),
            QStringLiteral("启用Mirel失败（HTTP 200）。") },
        { "another kind of token", FakeResponse::json({ { "device_token", "odt_x" } }, 201),
            QStringLiteral("服务端没有返回有效设备身份。") },
        { "no token", FakeResponse::json(Json::object(), 201), QStringLiteral("服务端没有返回有效设备身份。") },
        { "not JSON", FakeResponse::withStatus(201, "ok"), QStringLiteral("Mirel服务响应格式无效。") },
        { "503", FakeResponse::withStatus(503), QStringLiteral("Mirel暂未配置完成，请稍后再试。") },
    };
    // Empty in the first round, so comparing starts with the second case. Each round compares with
    // the one before, which ties them all to the first id.
    std::optional<QString> installationId;
    for (const Case& c : cases) {
        backend.server().enqueue("POST", QStringLiteral("/v1/enrollment"), c.answer);
        EXPECT_EQ(failureOf<AiAssistantException>(service->setEnabled(user, true)), c.expected) << c.what;
        EXPECT_FALSE(await(service->isEnabled(user))) << c.what;
        ASSERT_TRUE(record()) << c.what;
        EXPECT_FALSE(record()->deviceToken) << c.what;
        if (installationId) {
            EXPECT_EQ(record()->installationId, *installationId) << c.what;
        }
        installationId = record()->installationId;
    }
    // The queued answers are used up, so this enrolment gets the fake's own reply and succeeds,
    // still under the same id.
    enable();
    EXPECT_EQ(record()->installationId, *installationId);
}

// The refused quota call makes the service enrol again and repeat the call, so the caller gets a
// normal result. The repair shows in the enrolment count and in the changed token.
TEST_F(RemoteAssistantTest, ARevokedTokenIsRepairedOnce)
{
    enable();
    const QString first = *record()->deviceToken;
    backend.revokeTokens();
    EXPECT_EQ(await(service->loadQuota(user)).remainingTokens, 198800);
    EXPECT_EQ(enrolments(), 2);
    EXPECT_NE(*record()->deviceToken, first);

    // A 401 after the new enrolment goes to the operation's own status handling.
    backend.server().enqueue("GET", QStringLiteral("/v1/assistant/quota"),
        QList<FakeResponse> { FakeResponse::withStatus(401), FakeResponse::withStatus(401) });
    EXPECT_EQ(failureOf<AiAssistantException>(service->loadQuota(user)),
        QStringLiteral("Mirel设备身份已失效，请重新启用Mirel。"));
    // Two 401 answers were queued: the first starts a repair, the second meets the repeated
    // request. The count goes from 2 to 3 and not to 4, so the second refusal starts no further
    // repair.
    EXPECT_EQ(enrolments(), 3);
}

// Follows consent and the caller's interest through an operation: missing at the start, lost while
// the answer is under way, and around a wait.
TEST_F(RemoteAssistantTest, ConsentAndCancellationAreCheckedAroundTheNetwork)
{
    EXPECT_EQ(failureOf<AiAssistantConsentRequiredException>(service->loadQuota(user)),
        QStringLiteral("请先阅读说明并启用Mirel。"));
    EXPECT_TRUE(backend.server().requests().isEmpty());

    enable();
    // Clears the enrolment made by enable(), so the empty log and the zero count below speak about
    // the later steps alone.
    backend.server().clearLog();
    // The request is passed as a function of the token, so that it can be built again with a new
    // token after a repair.
    const Impl::Send send = [this](QString token) {
        return Impl::request(service->impl(), "GET", QStringLiteral("/v1/assistant/quota"), token, std::nullopt);
    };
    // The caller is already inactive here, and the log stays empty: the check comes before the
    // first request, not just after its answer.
    EXPECT_EQ(failureOf<AiAssistantOperationCancelledException>(
                  Impl::authorizedRequest(service->impl(), user, send, [] { return false; })),
        QStringLiteral("本次Mirel请求已失效。"));
    EXPECT_TRUE(backend.server().requests().isEmpty());

    // Consent withdrawn while the answer is on its way: the repair of its 401 stops.
    backend.server().enqueue("GET", QStringLiteral("/v1/assistant/quota"), FakeResponse::withStatus(401).after(200ms));
    // Fires at 50 ms, well within the 200 ms the answer is held back. Consent is thus present when
    // the request leaves and gone when the 401 arrives.
    QTimer::singleShot(50ms, [this] { (void)preferences->setBool(Impl::consentKey(email), false); });
    EXPECT_EQ(failureOf<AiAssistantConsentRequiredException>(service->loadQuota(user)),
        QStringLiteral("请先阅读说明并启用Mirel。"));
    // A repair that did not look at consent again would have enrolled the device here after the
    // user had withdrawn.
    EXPECT_EQ(enrolments(), 0);

    // A wait checks the caller before and after.
    bool wanted = true;
    // Captures the flag by reference, so that setting it to false below changes what the same
    // function answers.
    const AssistantOperationActive active = [&wanted] { return wanted; };
    await(Impl::delayWithActiveCheck(service->impl(), 1500ms, active));
    EXPECT_EQ(delay->waits, QList<std::chrono::milliseconds> { 1500ms });
    wanted = false;
    EXPECT_EQ(
        failureOf<AiAssistantOperationCancelledException>(Impl::delayWithActiveCheck(service->impl(), 10ms, active)),
        QStringLiteral("本次Mirel请求已失效。"));
    // Still one recorded wait: with an inactive caller the 10 ms wait is not even begun.
    EXPECT_EQ(delay->waits.size(), 1);
}

// Switching off deletes the remote identity first and then the local record. A 401 counts as
// success, since the server no longer knows the device; a 500 keeps the record and its id. With
// usage sharing on, the identity is still in use, so nothing is deleted.
TEST_F(RemoteAssistantTest, TurningOffDeletesTheRemoteIdentityUnlessUsageSharingNeedsIt)
{
    struct Case {
        const char* what;
        bool sharing;
        std::optional<FakeResponse> answer; // none: the fake's own
        QString expected;
        bool recordKept;
        int deletes;
    } cases[] = {
        { "deleted", false, std::nullopt, QStringLiteral("<no error>"), false, 1 },
        { "already unknown", false, FakeResponse::withStatus(401), QStringLiteral("<no error>"), false, 1 },
        { "server failure", false, FakeResponse::withStatus(500), QStringLiteral("远端Mirel数据删除失败（HTTP 500）。"),
            true, 1 },
        { "usage sharing on", true, std::nullopt, QStringLiteral("<no error>"), true, 0 },
    };
    for (const Case& c : cases) {
        // Earlier rounds may have removed the record, so each one starts from a newly enabled
        // assistant.
        enable();
        // Set in each round, because the flag stays in the store from one case to the next.
        ASSERT_TRUE(store->setSharingEnabled(email, c.sharing));
        backend.server().clearLog();
        if (c.answer) {
            backend.server().enqueue("DELETE", QStringLiteral("/v1/me"), *c.answer);
        }
        EXPECT_EQ(failureOf(service->setEnabled(user, false)), c.expected) << c.what;
        // Holds for the failed deletion too: the assistant is off locally even when the server
        // could not delete its data and the call reports an error.
        EXPECT_FALSE(await(service->isEnabled(user))) << c.what;
        EXPECT_EQ(record().has_value(), c.recordKept) << c.what;
        EXPECT_EQ(backend.server().requestCount(QStringLiteral("/v1/me"), "DELETE"), c.deletes) << c.what;
    }

    // A record without a token is simply forgotten.
    ASSERT_TRUE(store->setSharingEnabled(email, false));
    putRecord(QString(43, QLatin1Char('B')), std::nullopt);
    backend.server().clearLog();
    await(service->setEnabled(user, false));
    EXPECT_FALSE(record());
    // Without a token there is nothing to authorise a remote deletion with, so no request goes
    // out.
    EXPECT_TRUE(backend.server().requests().isEmpty());
}

// Checks the lowest layer, which turns an exchange into a status with a body or into an exception.
// A 500 is a plain result here, and judging it is left to the operation. The size limit is
// inclusive: 2097152 bytes pass and 2097153 do not.
TEST_F(RemoteAssistantTest, ReadingAnswersWithinTheLimits)
{
    struct Case {
        const char* what;
        FakeResponse answer;
        // Runs the request as chat traffic. The same hang then gives the same text but arrives as
        // another exception type.
        bool chatTransport;
        QString expected;
        bool chatKind; // raised as the chat network exception
    } cases[] = {
        { "status is a result", FakeResponse::withStatus(500, "down"), false, QStringLiteral("<no error>"), false },
        { "2 MiB", FakeResponse::ok(QByteArray(2097152, 'a')), false, QStringLiteral("<no error>"), false },
        { "one byte more", FakeResponse::ok(QByteArray(2097153, 'a')), false,
            QStringLiteral("Mirel服务响应过大，已停止读取。"), false },
        { "malformed UTF-8", FakeResponse::ok("\xff\xfe"), false, QStringLiteral("Mirel服务响应编码无效。"), false },
        { "time-out", FakeResponse::failure(FakeFault::hang), false, QStringLiteral("连接Mirel服务超时。"), false },
        { "chat time-out", FakeResponse::failure(FakeFault::hang), true, QStringLiteral("连接Mirel服务超时。"), true },
        { "reset", FakeResponse::failure(FakeFault::reset), true, QStringLiteral("网络连接出现波动。"), true },
        { "closed", FakeResponse::failure(FakeFault::closeWithoutResponse), false, QStringLiteral("网络连接出现波动。"),
            false },
    };
    // Qt sends a GET again when its connection breaks: every attempt meets the fault.
    FakeResponse current;
    // The handler reads the variable when a request comes in, so assigning to it changes the
    // following answers without registering the route again.
    backend.server().route("GET", QStringLiteral("/v1/raw"), [&current](const test::FakeRequest&) { return current; });
    // Two characters sent as six UTF-8 bytes, the good counterpart of the malformed bytes in the
    // table.
    current = FakeResponse::ok("中文");
    EXPECT_EQ(await(rawRequest(false)).body, QStringLiteral("中文"));
    EXPECT_EQ(backend.server().lastRequest()->header("Accept"), "application/json");
    for (const Case& c : cases) {
        current = c.answer;
        QString message = QStringLiteral("<no error>");
        bool chatKind = false;
        // The two handlers record the exception type as well as its text. The 300 ms limit lets
        // the hanging cases end quickly.
        try {
            (void)await(rawRequest(c.chatTransport, 300ms));
        } catch (const AiAssistantChatNetworkException& error) {
            message = error.message();
            chatKind = true;
        } catch (const AiAssistantException& error) {
            message = error.message();
        }
        EXPECT_EQ(message, c.expected) << c.what;
        EXPECT_EQ(chatKind, c.chatKind) << c.what;
    }

    // A certificate nobody vouches for is a transfer failure, never skipped.
    const test::TestCertificateAuthority stranger(QStringLiteral("Stranger CA"));
    test::FakeHttpServer impostor(stranger.issueServerIdentity(
        QStringLiteral("127.0.0.1"), test::TestCertificateAuthority::defaultSubjectAltNames()));
    impostor.route("GET", QStringLiteral("/v1/raw"), FakeResponse::ok("{}"));
    {
        // (Last: the configuration goes back to the built-in one after this.)
        test::ScopedAppConfig elsewhere(
            [&](AppConfigValues& values) { values.syncServiceBaseUrl = impostor.origin(); });
        EXPECT_EQ(errorMessageOf<AiAssistantNetworkException>([&] { (void)await(rawRequest(false)); }),
            QStringLiteral("网络传输出现波动。"));
    }
    // The connection is given up during the TLS handshake, before any request reaches the server.
    EXPECT_TRUE(impostor.requests().isEmpty());
}

// Covers two steps: typedErrorFromResponse reads the error envelope from a body, and
// throwForTypedError turns it into an exception with a text for the user.
TEST_F(RemoteAssistantTest, TypedErrors)
{
    const Json base { { "code", "x" }, { "stage", "y" }, { "retry_policy", "z" } };
    const auto read = [](int status, const Json& body) {
        return Impl::typedErrorFromResponse({ status, QString::fromStdString(body.dump()) });
    };
    // A waiting time that is present but negative or fractional is an error of its own and is not
    // treated as missing.
    Json negative = base;
    negative["retry_after_ms"] = -1;
    EXPECT_EQ(errorMessageOf<AiAssistantException>([&] {
        (void)read(503, { { "detail", negative } });
    }),
        QStringLiteral("Mirel服务响应状态格式无效。"));
    Json decimal = base;
    decimal["retry_after_ms"] = 2.5;
    EXPECT_EQ(errorMessageOf<AiAssistantException>([&] {
        (void)read(503, { { "detail", decimal } });
    }),
        QStringLiteral("Mirel服务响应状态格式无效。"));
    // An envelope without one of its fields, or a detail that is plain text, gives an empty result
    // instead of an exception.
    Json noStage = base;
    noStage.erase("stage");
    EXPECT_FALSE(read(503, { { "detail", noStage } }));
    EXPECT_FALSE(read(503, { { "detail", "busy" } }));
    Json withWait = base;
    withWait["retry_after_ms"] = 2500;
    EXPECT_EQ(read(503, { { "detail", withWait } })->retryAfter, 2500ms);
    // A missing waiting time stays empty, which keeps it distinct from a wait of zero.
    EXPECT_EQ(read(503, { { "detail", base } })->retryAfter, std::nullopt);

    // Status and code decide together. Either a 429 or the code quota_exceeded means the quota is
    // used up, and a 409 with a known code gets a more exact text than a 409 with an unknown one.
    struct Case {
        int status;
        const char* code;
        QString expected;
        bool remote; // an AiAssistantRemoteStatusException keeping the envelope
    } cases[] = {
        { 429, "x", QStringLiteral("本月Mirel额度已用完。"), false },
        { 400, "quota_exceeded", QStringLiteral("本月Mirel额度已用完。"), false },
        { 422, "x", QStringLiteral("Mirel请求包含不支持或可能敏感的数据。"), false },
        { 400, "invalid_client_request_id", QStringLiteral("Mirel请求包含不支持或可能敏感的数据。"), false },
        { 409, "client_request_id_conflict",
            QStringLiteral("本次Mirel请求标识已被另一条不同请求使用，请不要重复发送同一请求。"), true },
        { 409, "x", QStringLiteral("本次Mirel请求结果暂时无法确认，请不要重复发送同一请求。"), true },
        { 400, "result_not_replayable", QStringLiteral("本次Mirel回复已完成，但当前结果已无法安全重放。"), true },
        { 503, "provider_not_configured", QStringLiteral("Mirel暂未配置完成，请稍后再试。"), true },
        { 503, "provider_auth_error", QStringLiteral("Mirel服务配置暂时不可用，请联系管理员处理。"), true },
        { 503, "provider_rate_limited", QStringLiteral("Mirel服务暂时繁忙，请稍后再试。"), true },
        { 503, "provider_timeout", QStringLiteral("运行Mirel Agent暂时不可用，请稍后再试。"), true },
        { 502, "x", QStringLiteral("运行Mirel Agent失败（HTTP 502）。"), true },
    };
    for (const Case& c : cases) {
        // The operation label passed below shows up in the texts of the last two cases, where no
        // more specific text applies.
        const AssistantTypedError error { c.status, QString::fromLatin1(c.code), QStringLiteral("run"),
            QStringLiteral("never"), std::nullopt };
        bool remote = false;
        const QString message = errorMessageOf<AiAssistantException>([&] {
            try {
                Impl::throwForTypedError(error, QStringLiteral("运行Mirel Agent"));
            } catch (const AiAssistantRemoteStatusException& thrown) {
                remote = thrown.statusCode() == c.status && thrown.code() == error.code && thrown.stage() == error.stage
                    && thrown.retryPolicy() == error.retryPolicy;
                // Thrown on so that the outer helper can still read the message of the same
                // exception.
                throw;
            }
        });
        EXPECT_EQ(message, c.expected) << c.status << c.code;
        EXPECT_EQ(remote, c.remote) << c.status << c.code;
    }
}

// The service can be built with an unusable address; the error appears when an operation needs it.
// Consent and a dev_ token are put in place first, so that the call gets as far as the address.
TEST_F(RemoteAssistantTest, AMalformedBaseUrlFailsEachOperationNotTheConstruction)
{
    test::ScopedAppConfig broken([](AppConfigValues& values) {
        values.syncServiceBaseUrl = QStringLiteral("http://insecure.example");
        values.mailDomain = QStringLiteral("orvu.test");
    });
    const auto client = makeService();
    consentOnly();
    putRecord(QString(43, QLatin1Char('C')), QStringLiteral("dev_known"));
    // The text has to name the setting, so that whoever configures the program can find the cause.
    EXPECT_TRUE(failureOf<FormatException>(client->loadQuota(user)).contains(QStringLiteral("SYNC_SERVICE_BASE_URL")));
}

// Checks the generator and the validator against each other, then the validator alone on near
// misses.
TEST(AssistantClientRequestIds, AreVersionFourUuids)
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = createAssistantClientRequestId();
        EXPECT_TRUE(isAssistantClientRequestId(id)) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
    // In order: one digit short, upper case, version digit 3, variant digit c where 8, 9, a or b
    // is allowed, a trailing newline, and a path. The newline matters because a regular expression
    // ending in a dollar sign can match just before it.
    for (const char* bad : { "3f2b8c1e-1d2a-4b3c-8d4e-5f6a7b8c9d0", "3F2B8C1E-1D2A-4B3C-8D4E-5F6A7B8C9D0E",
             "3f2b8c1e-1d2a-3b3c-8d4e-5f6a7b8c9d0e", "3f2b8c1e-1d2a-4b3c-cd4e-5f6a7b8c9d0e",
             "3f2b8c1e-1d2a-4b3c-8d4e-5f6a7b8c9d0e\n", "../../v1/me" }) {
        EXPECT_FALSE(isAssistantClientRequestId(QString::fromLatin1(bad))) << bad;
    }
}

} // namespace
} // namespace orvu
