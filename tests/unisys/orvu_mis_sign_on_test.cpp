#include "unisys/unisys_test_support.h"

#include "core/clock.h"

#include <QRegularExpression>

namespace orvu {
namespace {

using test::CampusClientTest;
using test::FakeCampusSystems;
using test::FakeRequest;
using test::FakeResponse;
using test::misFailureOf;

const char* kLoginPath = "/auth/pwd/tencent/login";

Json loginAnswer(Json data) { return Json::object({ { "code", "0" }, { "data", std::move(data) } }); }

class OrvuMisSignOn : public CampusClientTest { };

TEST_F(OrvuMisSignOn, SendsTheEncryptedPasswordThatTheSignOnDecrypts)
{
    test::await(peer.loginToSso(password(), user()));
    EXPECT_EQ(client.ssoUserName(), std::optional<QString>(user()));
    EXPECT_EQ(campus.decryptedPasswords(), QList<QString> { password() });
    EXPECT_EQ(trail(),
        (QStringList { "GET sso.campus.test /", "GET sso.campus.test /auth/flow/login/getSm2PubK",
            "POST sso.campus.test /auth/pwd/tencent/login" }));

    const FakeRequest start = server().requests()[0];
    EXPECT_EQ(start.header("accept"), "text/html,application/xhtml+xml,*/*");
    const FakeRequest login = server().requests()[2];
    EXPECT_EQ(login.header("content-type"), "application/json");
    const Json body = login.json();
    QStringList keys;
    for (const auto& [key, value] : body.items()) {
        keys.append(QString::fromStdString(key));
    }
    EXPECT_EQ(keys, (QStringList { "userName", "password", "randomP" }));
    const QString cipher = jsonStringOr(body, "password");
    EXPECT_TRUE(cipher.startsWith("04"));
    EXPECT_EQ(cipher.size(), 2 + 128 + 64 + 2 * password().toUtf8().size());
    EXPECT_EQ(cipher, cipher.toLower());
    EXPECT_TRUE(QRegularExpression("^0\\.[0-9]{5}[0-9a-f]+$").match(jsonStringOr(body, "randomP")).hasMatch());
    // The SSO's session cookie came with the answer and is kept for the hand-offs.
    EXPECT_TRUE(std::any_of(client.cookieJar().cookies().begin(), client.cookieJar().cookies().end(),
        [](const StoredWebCookie& c) { return c.name == "SSO_TGC" && c.hostOnly && c.secure; }));
}

TEST_F(OrvuMisSignOn, RejectedCredentialsAreNeverRetried)
{
    const auto wrong = misFailureOf(peer.loginToSso(QStringLiteral("wrong"), user()));
    EXPECT_EQ(wrong.message, "用户名或密码错误");
    EXPECT_FALSE(wrong.retryable);
    EXPECT_FALSE(wrong.reauthenticate);
    EXPECT_EQ(campus.passwordSignIns(), 1);
    EXPECT_FALSE(client.ssoUserName().has_value());

    campus.setRequireVerifyCode(true);
    const auto code = misFailureOf(peer.loginToSso(password(), user()));
    EXPECT_EQ(code.message, "统一认证要求验证码，当前版本暂不支持。");
    EXPECT_FALSE(code.retryable);
}

TEST_F(OrvuMisSignOn, ReadsTheSuccessFlagLeniently)
{
    const struct {
        Json answer;
        bool success;
    } cases[] = {
        { loginAnswer({ { "success", "1" } }), true },
        { loginAnswer({ { "success", " TRUE " } }), true },
        { loginAnswer({ { "success", 1 } }), true },
        { loginAnswer({ { "success", "yes" } }), false },
        { loginAnswer(Json::object()), false },
        { loginAnswer({ { "success", 0 } }), false },
        { Json::object({ { "code", "0" } }), false },
        { Json::object({ { "data", "ok" } }), false },
    };
    for (const auto& c : cases) {
        server().enqueue("POST", kLoginPath, FakeResponse::json(c.answer));
        const auto failure = misFailureOf(peer.loginToSso(password(), user()));
        EXPECT_EQ(failure.message, c.success ? "<no error>" : "统一认证登录失败。") << c.answer.dump();
        EXPECT_EQ(client.ssoUserName().has_value(), c.success);
    }
}

TEST_F(OrvuMisSignOn, AMissingPublicKeyIsRetryable)
{
    for (const Json& answer : { Json::object({ { "data", "" } }), Json::object({ { "data", nullptr } }), Json::object(),
             Json::object({ { "data", "  " } }) }) {
        campus.setPublicKeyAnswer(answer);
        const auto failure = misFailureOf(peer.loginToSso(password(), user()));
        EXPECT_EQ(failure.message, "未获取到统一认证公钥。") << answer.dump();
        EXPECT_TRUE(failure.retryable);
    }
    EXPECT_EQ(campus.passwordSignIns(), 0);
}

TEST_F(OrvuMisSignOn, RandomPayloadIsFiveDecimalsAndHexMicroseconds)
{
    OrvuMisClientOptions options = campus.clientOptions();
    options.random = [] { return 0.5; };
    options.clock = std::make_shared<FixedClock>(Instant::fromMicroseconds(0x1234abcdef));
    OrvuMisClient fixed(options);
    EXPECT_EQ(test::OrvuMisClientPeer(fixed).randomPayload(), "0.500001234abcdef");
}

TEST_F(OrvuMisSignOn, ServiceSignInUrlEncodesTheAccountName)
{
    const QUrl url = peer.serviceSignInUrl(QStringLiteral("svc01"), QStringLiteral("li ming+1&x"));
    EXPECT_EQ(
        url.toEncoded(), "https://sso.campus.test/auth/sso/login/svc01?service=svc01&accountName=li+ming%2B1%26x");
}

TEST(OrvuMisHtmlRedirects, ExtractsTheFirstPatternThatMatches)
{
    const struct {
        const char* html;
        std::optional<QString> target;
    } cases[] = {
        { "<script>redirect('/mis/a')</script>", "/mis/a" },
        { "<script>window.location.replace(\"next.do?x=1\")</script>", "next.do?x=1" },
        { "<META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=/go/here\">", "/go/here" },
        { "<meta http-equiv='refresh' content='0;url=/meta'><script>redirect('/call')</script>", "/call" },
        { "<script>redirect(' ')</script><script>location.replace('/second')</script>", "/second" },
        { "<p>nothing here</p>", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OrvuMisClient::_extractHtmlRedirectPath(QString::fromUtf8(c.html)), c.target) << c.html;
    }
}

TEST_F(OrvuMisSignOn, FollowsHtmlRedirectPagesAtMostSixTimes)
{
    server().hostRoute("sso.campus.test", "GET", "/loop", FakeResponse::html("<script>redirect('/loop')</script>"));
    server().hostRoute(
        "sso.campus.test", "GET", "/relative/start", FakeResponse::html("<script>location.replace('next')</script>"));
    server().hostRoute("sso.campus.test", "GET", "/relative/next",
        FakeResponse::html("<script>redirect('https://mis.campus.test/mis/x')</script>"));
    server().hostRoute("mis.campus.test", "GET", "/mis/x",
        FakeResponse::html("<script>redirect('https://sso.campus.test/loop')</script>"));

    const auto looped = test::await(peer.followHtmlRedirectPages(QUrl("https://sso.campus.test/loop")));
    EXPECT_EQ(server().requestCount("/loop"), 7);
    EXPECT_EQ(looped.uri, QUrl("https://sso.campus.test/loop"));

    server().clearLog();
    const auto landed = test::await(peer.followHtmlRedirectPages(QUrl("https://sso.campus.test/relative/start")));
    EXPECT_EQ(landed.uri, QUrl("https://mis.campus.test/mis/x"));
    EXPECT_EQ(trail(),
        (QStringList { "GET sso.campus.test /relative/start", "GET sso.campus.test /relative/next",
            "GET mis.campus.test /mis/x" }));

    server().hostRoute(
        "sso.campus.test", "GET", "/away", FakeResponse::html("<script>redirect('https://evil.test/')</script>"));
    EXPECT_EQ(misFailureOf(peer.followHtmlRedirectPages(QUrl("https://sso.campus.test/away"))).message,
        "请求跳转到了不受信任的学校地址。");
}

class OrvuMisSessions : public CampusClientTest {
protected:
    bool jarHas(const char* name, const char* domain) const
    {
        return std::any_of(client.cookieJar().cookies().begin(), client.cookieJar().cookies().end(),
            [&](const StoredWebCookie& c) { return c.name == name && c.domain == domain; });
    }
};

TEST_F(OrvuMisSessions, FirstUseSignsOnAndHandsOffToTheMis)
{
    test::await(peer.ensureMis(password(), user()));
    EXPECT_TRUE(client.misSessionReady());
    EXPECT_FALSE(client.portalSessionReady());
    EXPECT_TRUE(jarHas("JSESSIONID", "mis.campus.test"));
    EXPECT_TRUE(jarHas("ORVU_ROUTE", "campus.test"));
    EXPECT_EQ(trail(),
        (QStringList { "GET sso.campus.test /", "GET sso.campus.test /auth/flow/login/getSm2PubK",
            "POST sso.campus.test /auth/pwd/tencent/login", "GET sso.campus.test /auth/sso/login/campusmis000000000021",
            "GET mis.campus.test /mis/sso/callback", "GET mis.campus.test /mis/usr/index.do",
            "GET mis.campus.test /mis/usr/index.do" }));
    EXPECT_EQ(server().requests()[3].queryValue("accountName"), user());
}

TEST_F(OrvuMisSessions, AReadySessionCostsOneProbe)
{
    test::await(peer.ensureMis(password(), user()));
    server().clearLog();
    test::await(peer.ensureMis(password(), user()));
    EXPECT_EQ(trail(), QStringList { "GET mis.campus.test /mis/usr/index.do" });
    EXPECT_TRUE(server().requests()[0].header("cookie").contains("JSESSIONID="));
}

TEST_F(OrvuMisSessions, AnotherUserEmptiesTheJarAndSignsOnFirst)
{
    test::await(peer.ensureMis(password(), user()));
    campus.setAccount(QStringLiteral("2023999999"), QStringLiteral("other"));
    server().clearLog();
    test::await(peer.ensureMis(QStringLiteral("other"), QStringLiteral("2023999999")));
    EXPECT_EQ(trail().first(), "GET sso.campus.test /");
    EXPECT_FALSE(server().requests()[0].hasHeader("cookie"));
    EXPECT_EQ(client.ssoUserName(), std::optional<QString>("2023999999"));
    EXPECT_EQ(campus.passwordSignIns(), 2);
}

TEST_F(OrvuMisSessions, AnExpiredProbeTriesTheHandOffAndThenSignsOnAgain)
{
    test::await(peer.ensureMis(password(), user()));
    campus.expireMisSessions();
    campus.expireSsoSessions();
    server().clearLog();
    test::await(peer.ensureMis(password(), user()));
    EXPECT_TRUE(client.misSessionReady());
    EXPECT_EQ(campus.passwordSignIns(), 2);
    const QStringList steps = trail();
    // Probe, failed hand-off through both candidates, then a full sign-on and a second hand-off.
    EXPECT_EQ(steps.first(), "GET mis.campus.test /mis/usr/index.do");
    const auto signOn = steps.indexOf("POST sso.campus.test /auth/pwd/tencent/login");
    ASSERT_GT(signOn, 0);
    EXPECT_TRUE(steps.mid(0, signOn).contains("GET sso.campus.test /auth/sso/ssoLogin"));
    EXPECT_TRUE(steps.mid(signOn).contains("GET mis.campus.test /mis/sso/callback"));
}

TEST_F(OrvuMisSessions, AnExpiredMisWithALiveSignOnReopensWithoutPassword)
{
    test::await(peer.ensureMis(password(), user()));
    test::await(peer.ensureMis(password(), user(), true));
    EXPECT_TRUE(client.misSessionReady());
    EXPECT_EQ(campus.passwordSignIns(), 1);
}

TEST_F(OrvuMisSessions, AForcedMisRebuildLeavesThePortalAlone)
{
    test::await(peer.ensurePortal(password(), user()));
    test::await(peer.ensureMis(password(), user()));
    ASSERT_TRUE(jarHas("ecology_JSessionid", "portal.campus.test"));
    server().clearLog();
    test::await(peer.ensureMis(password(), user(), true));
    EXPECT_TRUE(jarHas("ecology_JSessionid", "portal.campus.test"));
    EXPECT_TRUE(client.portalSessionReady());
    for (const FakeRequest& request : server().requests()) {
        EXPECT_NE(request.host, "portal.campus.test");
    }
    EXPECT_EQ(campus.passwordSignIns(), 1);
}

TEST_F(OrvuMisSessions, MisPagesThatStillAskForSignInFailTheOpen)
{
    campus.setMisIndexHtml("<html><title>ORVU MIS</title><body>会话已过期，请重新登录</body></html>");
    const auto failure = misFailureOf(peer.ensureMis(password(), user()));
    EXPECT_EQ(failure.message, "MIS 会话建立失败，请重新登录后重试。");
    EXPECT_TRUE(failure.retryable);
    EXPECT_FALSE(client.misSessionReady());

    EXPECT_TRUE(OrvuMisClient::_timetableBodyLooksLikeSignIn("<FORM><input type=password> Login"));
    EXPECT_FALSE(OrvuMisClient::_timetableBodyLooksLikeSignIn("<form> password only"));
    EXPECT_TRUE(OrvuMisClient::_timetableBodyLooksLikeSignIn("Session Timeout"));
}

TEST_F(OrvuMisSessions, NoCandidateReachingTheMisFailsWithTheEntryMessage)
{
    OrvuMisClientOptions options = campus.clientOptions();
    options.misServiceId = QStringLiteral("unknownservice0000001");
    OrvuMisClient lost(options);
    test::OrvuMisClientPeer lostPeer(lost);
    const auto failure = misFailureOf(lostPeer.ensureMis(password(), user()));
    EXPECT_EQ(failure.message, "未能打开 MIS 单点登录入口。");
    EXPECT_TRUE(failure.retryable);
    EXPECT_EQ(server().requestCount("/auth/sso/login/unknownservice0000001"), 1);
    EXPECT_EQ(server().requestCount("/auth/sso/ssoLogin"), 1);
    EXPECT_EQ(server().requestCount("/mis/usr/index.do"), 0);
}

TEST_F(OrvuMisSessions, PortalAccountListMustCarryAccountData)
{
    test::await(peer.ensurePortal(password(), user()));
    EXPECT_TRUE(client.portalSessionReady());

    campus.setAccountData(Json::object());
    const auto failure = misFailureOf(peer.ensurePortal(password(), user(), true));
    EXPECT_EQ(failure.message, "统一门户会话建立失败，请重新登录后重试。");
    EXPECT_TRUE(failure.retryable);
    EXPECT_FALSE(client.portalSessionReady());
}

} // namespace
} // namespace orvu
