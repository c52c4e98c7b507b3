#include "moodle/moodle_test_support.h"

#include "core/clock.h"
#include "fakes/test_certificates.h"
#include "services/net/set_cookie.h"

#include <QNetworkAccessManager>

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

const QString kUserName = QStringLiteral("20230001");
const QString kPassword = QStringLiteral("a+b &=%c");
const QString kSessionChanged = QStringLiteral("登录状态已变化，请重新打开页面。");
const QString kSignInFailed = QStringLiteral("官网会话建立失败，请检查账号密码后重试。");

class MoodleWebSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        site.addUser(kUserName, kPassword, QStringLiteral("张三"), 42);
        base = site.server().urlOnHost(QStringLiteral("lms.campus.test"), QStringLiteral("/")).toString().chopped(1);
        client = makeClient();
    }

    // A client of the site under its host name, reached through the fake server as a proxy.
    std::unique_ptr<MoodleApiClient> makeClient(
        std::chrono::milliseconds limit = 10s, const QString& cookieDomain = QStringLiteral("campus.test"))
    {
        MoodleApiClientOptions options { base, cookieDomain };
        options.webRequestTimeLimit = limit;
        options.clock = clock;
        auto made = std::make_unique<MoodleApiClient>(options);
        made->webSessionClient().manager().setProxy(site.server().proxy());
        return made;
    }

    // "METHOD target" of every request that reached the site, in order.
    QStringList trail()
    {
        QStringList result;
        for (const FakeRequest& request : site.server().requests()) {
            result.append(QString::fromLatin1(request.method + ' ' + request.target));
        }
        return result;
    }

    QUrl at(const QString& path) const { return QUrl(base + path); }

    // Stores one Set-Cookie line as an answer from `url` would.
    void receive(const QByteArray& line, const QUrl& url)
    {
        const auto cookie = SetCookie::parse(line);
        ASSERT_TRUE(cookie) << line.constData();
        client->_cacheWebCookies({ *cookie }, url, client->webSessionGeneration());
    }

    FakeMoodleSite site;
    QString base;
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(Instant::fromUnixSeconds(1767225600));
    std::unique_ptr<MoodleApiClient> client;
};

// ---- sign-in and the snapshot ----

TEST_F(MoodleWebSessionTest, SignsInThroughTheHtmlFormAndHandsOverTheSessionCookie)
{
    const WebSessionSnapshot snapshot = await(client->prepareWebSession(kUserName, kPassword));

    // Every hop is a request of its own; the POST's 303 continues as GETs.
    EXPECT_EQ(trail(),
        QStringList({ "GET /login/index.php", "POST /login/index.php", "GET /login/index.php?testsession=42",
            "GET /my/", "GET /my/" }));
    const QList<FakeRequest> requests = site.server().requests();
    ASSERT_EQ(requests.size(), 5);
    const QByteArray formSession = requests[1].cookies().value("MoodleSession");
    EXPECT_FALSE(formSession.isEmpty()) << "the form's session cookie goes back with the POST";
    EXPECT_FALSE(requests[0].hasHeader("Cookie"));
    const QString token = requests[1].formValue(QStringLiteral("logintoken")).value_or(QString());
    EXPECT_EQ(token.size(), 32);
    EXPECT_EQ(requests[1].body, "logintoken=" + token.toLatin1() + "&username=20230001&password=a%2Bb%20%26%3D%25c");
    EXPECT_EQ(requests[1].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // The site starts a new session at sign-in; the jar replaces the old cookie.
    const QByteArray signedInSession = requests[4].header("Cookie");
    EXPECT_TRUE(signedInSession.startsWith("MoodleSession=")) << signedInSession.constData();
    EXPECT_NE(signedInSession, "MoodleSession=" + formSession);
    for (const FakeRequest& request : requests) {
        EXPECT_EQ(request.header("User-Agent"), QByteArray(MoodleApiClient::webSessionUserAgent));
    }

    EXPECT_EQ(snapshot.baseUrl(), base);
    EXPECT_EQ(snapshot.allowedOrigins(), QStringList { base });
    EXPECT_FALSE(snapshot.useEphemeralSession());
    ASSERT_EQ(snapshot.cookies().size(), 1);
    const WebSessionCookie& cookie = snapshot.cookies().front();
    EXPECT_EQ(cookie.name + u'=' + cookie.value, QString::fromLatin1(signedInSession));
    EXPECT_EQ(cookie.domain, QStringLiteral("lms.campus.test"));
    EXPECT_EQ(cookie.path, QStringLiteral("/"));
    EXPECT_TRUE(cookie.hostOnly);
    EXPECT_TRUE(cookie.secure);
    EXPECT_TRUE(cookie.httpOnly);
    EXPECT_EQ(cookie.sameSite, QStringLiteral("none"));
    EXPECT_FALSE(cookie.expiresAt);
    EXPECT_EQ(client->webSessionUsername(), kUserName);
}

TEST_F(MoodleWebSessionTest, TwoPreparationsRunOneAfterTheOtherAndTheSecondOnlyProbes)
{
    auto first = client->prepareWebSession(kUserName, kPassword);
    auto second = client->prepareWebSession(kUserName, kPassword);
    const WebSessionSnapshot one = await(std::move(first));
    const WebSessionSnapshot two = await(std::move(second));

    EXPECT_EQ(site.webSignInAttempts(), 1);
    const QStringList requests = trail();
    ASSERT_EQ(requests.size(), 6);
    EXPECT_EQ(requests.last(), QStringLiteral("GET /my/")) << "the second found the first one's session";
    EXPECT_EQ(one.cookies(), two.cookies());
}

TEST_F(MoodleWebSessionTest, AnEndedSessionOrAnotherUserSignsInAfresh)
{
    await(client->prepareWebSession(kUserName, kPassword));

    // The site signed the browser out: the probe lands on the sign-in form.
    site.endWebSessions();
    site.server().clearLog();
    await(client->prepareWebSession(kUserName, kPassword));
    QStringList requests = trail();
    ASSERT_GE(requests.size(), 3);
    EXPECT_EQ(requests.mid(0, 3), QStringList({ "GET /my/", "GET /login/index.php", "GET /login/index.php" }));
    EXPECT_EQ(site.webSignInAttempts(), 2);

    site.addUser(QStringLiteral("20230002"), QStringLiteral("pw"), QStringLiteral("李四"), 43);
    site.server().clearLog();
    const WebSessionSnapshot other = await(client->prepareWebSession(QStringLiteral("20230002"), QStringLiteral("pw")));
    requests = trail();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.front(), QStringLiteral("GET /login/index.php")) << "no probe for another user";
    EXPECT_FALSE(site.server().requests().front().hasHeader("Cookie")) << "the old user's cookies are gone";
    EXPECT_EQ(client->webSessionUsername(), QStringLiteral("20230002"));
    EXPECT_EQ(other.cookies().size(), 1);
}

TEST_F(MoodleWebSessionTest, AProbeThatFailsIsNotReportedAndLeadsToAFullSignIn)
{
    client = makeClient(300ms);
    await(client->prepareWebSession(kUserName, kPassword));
    site.server().enqueue("GET", QStringLiteral("/my/"), FakeResponse::failure(FakeFault::hang));
    site.server().clearLog();
    const WebSessionSnapshot snapshot = await(client->prepareWebSession(kUserName, kPassword));
    const QStringList requests = trail();
    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(requests.mid(0, 2), QStringList({ "GET /my/", "GET /login/index.php" }));
    EXPECT_EQ(site.webSignInAttempts(), 2);
    EXPECT_EQ(snapshot.cookies().size(), 1);
}

TEST_F(MoodleWebSessionTest, ClearingDuringTheSignInFailsItAndKeepsNoLateCookie)
{
    site.server().enqueue("POST", QStringLiteral("/login/index.php"),
        FakeResponse::redirect((base + QStringLiteral("/my/")).toLatin1(), 303)
            .setCookie("late=1; Path=/")
            .after(300ms));
    auto preparation = client->prepareWebSession(kUserName, kPassword);
    ASSERT_TRUE(
        waitUntil([this] { return site.server().requestCount(QStringLiteral("/login/index.php"), "POST") == 1; }));
    client->clearWebSession();

    const auto error = moodleErrorOf(std::move(preparation));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), kSessionChanged);
    EXPECT_FALSE(error->retryable());
    spin(400ms);
    EXPECT_TRUE(client->webCookies().isEmpty());
    EXPECT_FALSE(client->webSessionUsername());

    // The new generation works normally.
    const WebSessionSnapshot snapshot = await(client->prepareWebSession(kUserName, kPassword));
    ASSERT_EQ(snapshot.cookies().size(), 1);
    EXPECT_EQ(snapshot.cookies().front().name, QStringLiteral("MoodleSession"));
}

TEST_F(MoodleWebSessionTest, DisposingFailsTheRunningAndEveryLaterPreparation)
{
    site.server().enqueue("GET", QStringLiteral("/login/index.php"), FakeResponse::html("<p>slow</p>").after(300ms));
    auto running = client->prepareWebSession(kUserName, kPassword);
    auto queued = client->prepareWebSession(kUserName, kPassword);
    ASSERT_TRUE(waitUntil([this] { return site.server().requests().size() == 1; }));
    client->dispose();
    for (auto* task : { &running, &queued }) {
        const auto error = moodleErrorOf(std::move(*task));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), kSessionChanged);
    }
    const auto later = moodleErrorOf(client->prepareWebSession(kUserName, kPassword));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->message(), kSessionChanged);
    EXPECT_EQ(site.server().requests().size(), 1);
}

// ---- redirects and the sign-in page ----

TEST_F(MoodleWebSessionTest, RedirectChainsStopAfterEightFurtherRequestsAndTheLastAnswerDecides)
{
    // The dashboard moves on and on; the ninth hop would be the sign-in form.
    site.server().route("GET", QStringLiteral("/hop/*"), [this](const FakeRequest& request) {
        const int hop = request.path.section(u'/', 2).toInt();
        if (hop >= 9) {
            return FakeResponse::html("<form action=\"/login/index.php\"></form>");
        }
        return FakeResponse::redirect((base + QStringLiteral("/hop/%1").arg(hop + 1)).toLatin1(), 302);
    });
    site.server().route("GET", QStringLiteral("/my/"), FakeResponse::redirect("/hop/1", 302));

    const WebSessionSnapshot snapshot = await(client->prepareWebSession(kUserName, kPassword));
    const QStringList requests = trail();
    const qsizetype dashboard = requests.lastIndexOf(QStringLiteral("GET /my/"));
    ASSERT_GE(dashboard, 0);
    EXPECT_EQ(requests.mid(dashboard + 1),
        QStringList({ "GET /hop/1", "GET /hop/2", "GET /hop/3", "GET /hop/4", "GET /hop/5", "GET /hop/6", "GET /hop/7",
            "GET /hop/8" }));
    EXPECT_EQ(snapshot.cookies().size(), 1);
}

TEST_F(MoodleWebSessionTest, TemporaryAndPermanentRedirectsAreNotFollowedAndTheirBodyDecides)
{
    const struct {
        int status;
        QByteArray body;
        bool signedIn;
    } cases[] = {
        { 307, "<a href=\"/login/index.php\">Moved</a>", false },
        { 308, "<p>Moved</p>", true },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.status);
        client->clearWebSession();
        // Later routes win: every dashboard answer of this row is the redirect.
        site.server().route("GET", QStringLiteral("/my/"),
            FakeResponse::withStatus(row.status, row.body, "text/html; charset=utf-8")
                .header("Location", "/elsewhere/"));
        if (row.signedIn) {
            EXPECT_NO_THROW(await(client->prepareWebSession(kUserName, kPassword)));
        } else {
            const auto error = moodleErrorOf(client->prepareWebSession(kUserName, kPassword));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(), kSignInFailed);
            EXPECT_FALSE(error->retryable());
        }
        EXPECT_EQ(site.server().requestCount(QStringLiteral("/elsewhere/")), 0);
    }
}

TEST_F(MoodleWebSessionTest, SignInFailuresOfTheFormAndTheDashboard)
{
    const auto wrong = moodleErrorOf(client->prepareWebSession(kUserName, QStringLiteral("a+b")));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->message(), kSignInFailed);
    EXPECT_FALSE(wrong->retryable());
    EXPECT_FALSE(client->webSessionUsername());
    EXPECT_FALSE(client->webCookies().isEmpty()) << "what the requests stored stays until the next sign-in";

    site.server().enqueue("GET", QStringLiteral("/login/index.php"),
        FakeResponse::html("<form><input type=\"hidden\" name=\"logintoken\" value=\"\"></form>"));
    const auto noToken = moodleErrorOf(client->prepareWebSession(kUserName, kPassword));
    ASSERT_TRUE(noToken);
    EXPECT_EQ(noToken->message(), QStringLiteral("未能获取官网登录令牌（logintoken）。"));
    EXPECT_FALSE(noToken->retryable());
    EXPECT_EQ(site.webSignInAttempts(), 1) << "nothing is posted without a token";
}

TEST(MoodleWebSessionPage, LoginTokenAndSignInPageRecognition)
{
    const struct {
        QString html;
        QString token;
        bool loginPage;
    } cases[] = {
        { QStringLiteral(R"(<input type="hidden" name="logintoken" value="k3Yx9">)"), QStringLiteral("k3Yx9"), true },
        { QStringLiteral("<INPUT NAME='LoginToken'\n  VALUE=' spaced '>"), QStringLiteral("spaced"), true },
        { QStringLiteral(R"(<input name="logintoken" id="t" value="x">)"), QString(), true },
        { QStringLiteral(R"(<input name="logintoken" value="">)"), QString(), true },
        { QStringLiteral(R"(<input name=logintoken value=x>)"), QString(), false },
        { QStringLiteral(R"(<a href="https://lms.campus.test/LOGIN/index.php">登录</a>)"), QString(), true },
        { QStringLiteral(R"(<h1>张三</h1><a href="/login/logout.php?sesskey=x">退出</a>)"), QString(), false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.html.toStdString());
        EXPECT_EQ(MoodleApiClient::_extractLoginToken(row.html), row.token);
        EXPECT_EQ(MoodleApiClient::_looksLikeLoginPage(row.html), row.loginPage);
    }
}

// ---- the wire ----

TEST_F(MoodleWebSessionTest, TimeLimitsAndBrokenConnectionsHaveTheirMessages)
{
    const QString timedOut = QStringLiteral("网页登录请求超时，请稍后重试。");
    const QString network = QStringLiteral("网页登录网络连接失败，请稍后重试。");
    const struct {
        const char* name;
        FakeResponse response;
        QString message;
    } cases[] = {
        { "no answer", FakeResponse::failure(FakeFault::hang), timedOut },
        { "body never ends", FakeResponse::streaming("text/html; charset=utf-8"), timedOut },
        { "reset", FakeResponse::failure(FakeFault::reset), network },
        { "closed", FakeResponse::failure(FakeFault::closeWithoutResponse), network },
        { "garbage status line", FakeResponse::failure(FakeFault::malformedStatusLine), network },
    };
    // Every attempt fails alike: Qt sends a GET again when a connection breaks before the answer.
    FakeResponse current;
    site.server().route("GET", QStringLiteral("/login/index.php"), [&current](const FakeRequest&) { return current; });
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto limited = makeClient(300ms);
        current = row.response;
        const auto started = std::chrono::steady_clock::now();
        const auto error = moodleErrorOf(limited->prepareWebSession(kUserName, kPassword));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), row.message);
        EXPECT_TRUE(error->retryable());
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    }
}

TEST_F(MoodleWebSessionTest, BodiesMustBeUtf8AndTlsFailuresPassOnUnchanged)
{
    site.server().enqueue("GET", QStringLiteral("/login/index.php"),
        FakeResponse::html("<input name=\"logintoken\" value=\"abc\"> \xE7\x99"));
    bool format = false;
    try {
        await(client->prepareWebSession(kUserName, kPassword));
    } catch (const FormatException&) {
        format = true;
    } catch (...) {
    }
    EXPECT_TRUE(format) << "a cut-off UTF-8 sequence is an error, not a replacement character";
    EXPECT_EQ(site.webSignInAttempts(), 0);

    const TestCertificateAuthority stranger(QStringLiteral("Stranger CA"));
    FakeHttpServer impostor(
        stranger.issueServerIdentity(QStringLiteral("127.0.0.1"), TestCertificateAuthority::defaultSubjectAltNames()));
    MoodleApiClient untrusted(MoodleApiClientOptions { impostor.origin(), QStringLiteral("127.0.0.1") });
    bool tls = false;
    try {
        await(untrusted.prepareWebSession(kUserName, kPassword));
    } catch (const TransportError& error) {
        tls = error.kind() == TransportError::Kind::tls;
    } catch (...) {
    }
    EXPECT_TRUE(tls);
    EXPECT_TRUE(impostor.requests().isEmpty());
}

// ---- the jar ----

TEST_F(MoodleWebSessionTest, CookieAcceptanceRules)
{
    const struct {
        const char* line;
        QString path; // where the answer came from
        bool stored;
        QString domain;
        bool hostOnly;
        QString cookiePath;
    } cases[] = {
        { "a=1", QStringLiteral("/login/index.php"), true, QStringLiteral("lms.campus.test"), true,
            QStringLiteral("/login") },
        { "a=1; Domain=.campus.test; Path=/", QStringLiteral("/"), true, QStringLiteral("campus.test"), false,
            QStringLiteral("/") },
        { "a=1; Domain=..LMS.Campus.Test", QStringLiteral("/my/"), true, QStringLiteral("lms.campus.test"), false,
            QStringLiteral("/my") },
        { "a=1; Domain=other.test", QStringLiteral("/"), false, {}, false, {} },
        { "a=1; Domain=campus.test.", QStringLiteral("/"), false, {}, false, {} },
        { "a=1; Domain=test", QStringLiteral("/"), false, {}, false, {} },
        { "a=1; Domain=sub.lms.campus.test", QStringLiteral("/"), false, {}, false, {} },
        { "a=1; Path=relative", QStringLiteral("/my/courses.php"), true, QStringLiteral("lms.campus.test"), true,
            QStringLiteral("/my") },
        { "a=1; Path= /course ", QStringLiteral("/"), true, QStringLiteral("lms.campus.test"), true,
            QStringLiteral("/course") },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.line);
        client->clearWebSession();
        receive(row.line, at(row.path));
        ASSERT_EQ(client->webCookies().size(), row.stored ? 1 : 0);
        if (row.stored) {
            const StoredWebCookie& cookie = client->webCookies().front();
            EXPECT_EQ(cookie.domain, row.domain);
            EXPECT_EQ(cookie.hostOnly, row.hostOnly);
            EXPECT_EQ(cookie.path, row.cookiePath);
        }
    }

    // Answers of other origins, and of an older generation, store nothing.
    client->clearWebSession();
    QUrl http = at(QStringLiteral("/"));
    http.setScheme(QStringLiteral("http"));
    QUrl otherPort = at(QStringLiteral("/"));
    otherPort.setPort(otherPort.port() + 1);
    for (const QUrl& url : { http, otherPort, QUrl(QStringLiteral("https://mis.campus.test/")) }) {
        receive("a=1; Domain=campus.test", url);
    }
    const int older = client->webSessionGeneration();
    client->clearWebSession();
    client->_cacheWebCookies({ *SetCookie::parse("a=1") }, at(QStringLiteral("/")), older);
    EXPECT_TRUE(client->webCookies().isEmpty());

    // Without a configured cookie domain no parent domain is accepted, the host itself still is.
    client = makeClient(10s, QString());
    receive("p=1; Domain=campus.test", at(QStringLiteral("/")));
    receive("h=1; Domain=lms.campus.test", at(QStringLiteral("/")));
    ASSERT_EQ(client->webCookies().size(), 1);
    EXPECT_EQ(client->webCookies().front().name, QStringLiteral("h"));
}

TEST_F(MoodleWebSessionTest, ExpiryReplacementAndDeletion)
{
    const Instant now = clock->now();
    receive("m=1; Max-Age=60; Expires=Wed, 21 Oct 2015 07:28:00 GMT", at(QStringLiteral("/")));
    receive("e=1; Expires=Wed, 21 Oct 2099 07:28:00 GMT", at(QStringLiteral("/")));
    receive("keep=1; Path=/", at(QStringLiteral("/")));
    receive("keep=2; Path=/my", at(QStringLiteral("/")));
    ASSERT_EQ(client->webCookies().size(), 4);
    EXPECT_EQ(client->webCookies()[0].expiresAt, now.addSeconds(60)) << "Max-Age goes before Expires";
    EXPECT_EQ(client->webCookies()[1].expiresAt, Instant::fromUnixSeconds(4096250880));

    // The same name, domain and path replaces and moves to the end; Max-Age 0 only deletes.
    receive("m=2; Path=/", at(QStringLiteral("/")));
    receive("keep=gone; Path=/; Max-Age=0", at(QStringLiteral("/")));
    receive("never=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT", at(QStringLiteral("/")));
    QStringList held;
    for (const StoredWebCookie& cookie : client->webCookies()) {
        held.append(cookie.name + u'=' + cookie.value + u'@' + cookie.path);
    }
    EXPECT_EQ(held, QStringList({ "e=1@/", "keep=2@/my", "m=2@/" }));

    // Expired cookies leave the jar when it is next read.
    receive("short=1; Max-Age=10", at(QStringLiteral("/")));
    clock->advance(11s);
    EXPECT_EQ(client->_buildCookieHeader(at(QStringLiteral("/"))), QByteArray("e=1; m=2"));
    EXPECT_EQ(client->webCookies().size(), 3);
}

TEST_F(MoodleWebSessionTest, MatchingCookiesGoLongestPathFirst)
{
    for (const QByteArray line : { "a=1; Path=/", "b=2; Path=/my", "c=3; Path=/my/", "d=4; Path=/m", "e=5; Path=/my",
             "s=6; Path=/; Secure", "x=7; Path=/mystery", "p=8; Domain=campus.test; Path=/" }) {
        receive(line, at(QStringLiteral("/")));
    }
    EXPECT_EQ(
        client->_buildCookieHeader(at(QStringLiteral("/my/index.php"))), QByteArray("c=3; b=2; e=5; a=1; s=6; p=8"));
    EXPECT_EQ(client->_buildCookieHeader(at(QStringLiteral("/my"))), QByteArray("b=2; e=5; a=1; s=6; p=8"));
    EXPECT_EQ(client->_buildCookieHeader(at(QString())), QByteArray("a=1; s=6; p=8"));
    // Nothing goes to another origin, not even the cookie of the parent domain.
    EXPECT_TRUE(client->_matchingWebCookies(QUrl(QStringLiteral("https://mis.campus.test/"))).isEmpty());
    QUrl http = at(QStringLiteral("/my/"));
    http.setScheme(QStringLiteral("http"));
    EXPECT_TRUE(client->_buildCookieHeader(http).isEmpty());
}

TEST_F(MoodleWebSessionTest, ExportKeepsOneCookiePerNameAndPathForTheEntryHost)
{
    const QUrl root = at(QStringLiteral("/"));
    receive("sid=parent; Domain=campus.test; Path=/", root);
    receive("sid=host; Path=/", root);
    receive("k=parent; Domain=campus.test; Path=/", root);
    receive("k=exact; Domain=lms.campus.test; Path=/", root);
    receive("wide=1; Domain=campus.test; Path=/; SameSite=Lax; Max-Age=3600", root);
    receive("deep=1; Path=/my", root);

    const QList<WebSessionCookie> exported = client->_webSessionCookiesFor(root);
    QStringList names;
    for (const WebSessionCookie& cookie : exported) {
        names.append(cookie.name + u'=' + cookie.value);
        EXPECT_EQ(cookie.domain, QStringLiteral("lms.campus.test"));
    }
    // A key keeps the place where it was first met.
    EXPECT_EQ(names, QStringList({ "sid=host", "k=exact", "wide=1" }));
    ASSERT_EQ(exported.size(), 3);
    EXPECT_TRUE(exported[0].hostOnly);
    EXPECT_FALSE(exported[1].hostOnly) << "a domain cookie of the entry host itself stays one";
    EXPECT_TRUE(exported[2].hostOnly) << "a parent-domain cookie goes over as one of the entry host";
    EXPECT_EQ(exported[2].sameSite, QStringLiteral("lax"));
    EXPECT_EQ(exported[2].expiresAt, clock->now().addSeconds(3600));
    EXPECT_FALSE(exported[0].sameSite);
}

} // namespace
} // namespace orvu::test
