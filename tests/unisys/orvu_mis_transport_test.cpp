/*
 * Exercises the HTTP layer of the MIS client against a fake campus server: headers, cookies,
 * redirects, limits, failures and the effect of ending a session. Requests go in through a peer
 * object that reaches the client's internal calls. The tests then compare the response or error
 * with the log of requests the server received. That log matters as much as the result, since
 * several rules are about requests that must never be sent. Failures come in two forms: client
 * errors with a user message and a retry flag, and transport errors with a kind.
 */
#include "services/unisys/orvu_mis_client.h"

#include "core/exceptions.h"
#include "fakes/fake_campus_systems.h"
#include "support/async_test.h"
#include "unisys/orvu_mis_client_peer.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

using test::FakeCampusSystems;
using test::FakeFault;
using test::FakeRequest;
using test::FakeResponse;
using test::OrvuMisClientPeer;
using namespace std::chrono_literals;

const QString kSso = QStringLiteral("https://sso.campus.test");
const QString kMis = QStringLiteral("https://mis.campus.test");
const QString kPortal = QStringLiteral("https://portal.campus.test");

// Runs the task to its end and turns a client error into its message. The sentinel text stands for
// success, so a task that wrongly succeeds shows up as a readable mismatch. A TransportError is
// not what this helper looks for, so tests of transport kinds catch it themselves.
template <typename T> QString misErrorOf(QCoro::Task<T> task, bool* retryable = nullptr)
{
    try {
        test::await(std::move(task));
    } catch (const OrvuMisException& error) {
        // Written only when an error was caught. On success the caller's variable keeps its
        // starting value, so callers start it at the opposite of what they expect.
        if (retryable) {
            *retryable = error.retryable();
        }
        return error.message();
    }
    return QStringLiteral("<no error>");
}

class OrvuMisTransport : public ::testing::Test {
protected:
    OrvuMisTransport()
        : client(campus.clientOptions())
        , peer(client)
    {
    }

    test::FakeHttpServer& server() { return campus.server(); }
    // Blocks until the answer, including followed redirects, is complete. An error escapes as an
    // exception and fails the calling test.
    OrvuMisClient::Response get(const QString& url, OrvuMisClient::Headers headers = {})
    {
        return test::await(peer.request("GET", QUrl(url), std::move(headers)));
    }

    // Declaration order matters: the client is built from options of the campus, and the peer from
    // the client. Destruction runs in reverse, so the client is gone before the server it talks
    // to.
    FakeCampusSystems campus;
    OrvuMisClient client;
    OrvuMisClientPeer peer;
};

// Three cookies with different scopes are set by one answer, then two hosts are asked what they
// receive. The jar sends cookies in the order they were stored, so the one with the longer path,
// deep, still comes last.
TEST_F(OrvuMisTransport, SendsTheBrowserHeadersInLowerCaseAndTheJarInOrder)
{
    server().hostRoute("mis.campus.test", "GET", "/set", [](const FakeRequest&) {
        return FakeResponse::ok("set")
            .setCookie("b=2; Path=/")
            .setCookie("a=1; Domain=campus.test; Path=/")
            .setCookie("deep=3; Path=/mis");
    });
    server().hostRoute("mis.campus.test", "GET", "/mis/echo", FakeResponse::ok("echo", "text/html; charset=gbk"));
    server().hostRoute("portal.campus.test", "GET", "/echo", FakeResponse::ok("portal"));
    get(kMis + "/set");
    const auto response = get(kMis + "/mis/echo", { { "X-Requested-With", "XMLHttpRequest" }, { "Accept", "*/*" } });
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, "echo");
    EXPECT_EQ(response.mimeType, "text/html");
    get(kPortal + "/echo");

    // Entry 0 is the request to /set, entry 1 the echo on the MIS host and entry 2 the echo on the
    // portal.
    const FakeRequest mis = server().requests()[1];
    EXPECT_EQ(mis.header("user-agent"),
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/145.0.0.0 Safari/537.36 Edg/145.0.0.0");
    EXPECT_EQ(mis.header("accept-language"), "zh-CN,zh;q=0.9,en;q=0.8");
    EXPECT_EQ(mis.header("cookie"), "b=2; a=1; deep=3");
    // Goes through the names as received rather than looking one up, because the spelling itself
    // is under test: the caller passed X-Requested-With and the wire must carry it in lower case.
    bool sawLowerCase = false;
    for (const auto& [name, value] : mis.headers) {
        if (name == "x-requested-with") {
            sawLowerCase = true;
        }
        EXPECT_NE(name, "X-Requested-With");
    }
    EXPECT_TRUE(sawLowerCase);
    // Cookies b and deep were set without a Domain attribute and stay with the MIS host. Only a,
    // set for campus.test, reaches the sibling host.
    EXPECT_EQ(server().requests()[2].header("cookie"), "a=1");
}

TEST_F(OrvuMisTransport, PostAnsweredWith302BecomesAGetWithoutBody)
{
    server().hostRoute("sso.campus.test", "POST", "/form", FakeResponse::redirect("/landing", 302));
    // Accepts every method, so a wrongly repeated POST would reach the method check below instead
    // of ending at an unmatched route.
    server().hostRoute("sso.campus.test", "*", "/landing", FakeResponse::ok("landed"));
    const auto response = test::await(peer.request(
        "POST", QUrl(kSso + "/form"), { { "content-type", "application/json" } }, QStringLiteral("{\"a\":1}")));
    EXPECT_EQ(response.body, "landed");
    // The response carries the address that finally answered, with the relative Location resolved
    // against the address that redirected.
    EXPECT_EQ(response.uri, QUrl(kSso + "/landing"));
    const FakeRequest landing = server().requests().last();
    EXPECT_EQ(landing.method, "GET");
    EXPECT_TRUE(landing.body.isEmpty());
    EXPECT_FALSE(landing.hasHeader("content-type"));
    EXPECT_EQ(server().requests().first().body, "{\"a\":1}");
    EXPECT_EQ(server().requests().first().header("content-type"), "application/json");
}

// Three cases: 307 within an origin repeats the method, body and content type; 307 to another
// origin is refused because it would carry the body there; 303 to another origin is followed,
// since it turns into a GET with no body left to leak.
TEST_F(OrvuMisTransport, RedirectsKeepOrDropTheBodyByStatusAndOrigin)
{
    server().hostRoute("sso.campus.test", "POST", "/same307", FakeResponse::redirect("/target", 307));
    server().hostRoute("sso.campus.test", "POST", "/cross307", FakeResponse::redirect(kMis.toUtf8() + "/target", 307));
    server().hostRoute("sso.campus.test", "POST", "/cross303", FakeResponse::redirect(kMis.toUtf8() + "/target", 303));
    server().hostRoute("sso.campus.test", "*", "/target",
        [](const FakeRequest& r) { return FakeResponse::ok(r.method + ":" + r.body); });
    server().hostRoute("mis.campus.test", "*", "/target",
        [](const FakeRequest& r) { return FakeResponse::ok(r.method + ":" + r.body); });

    const auto same = test::await(
        peer.request("POST", QUrl(kSso + "/same307"), { { "content-type", "text/plain" } }, QStringLiteral("pw=1")));
    EXPECT_EQ(same.body, "POST:pw=1");
    EXPECT_EQ(server().requests().last().header("content-type"), "text/plain");

    // Starts as true so that the later check for false also proves that the flag was written.
    bool retryable = true;
    EXPECT_EQ(misErrorOf(peer.request("POST", QUrl(kSso + "/cross307"), {}, QStringLiteral("pw=1")), &retryable),
        "为保护登录信息，已拒绝跨来源转发请求内容。");
    EXPECT_FALSE(retryable);
    // The single hit comes from the same-origin case above, so the refused redirect sent nothing
    // to the MIS host.
    EXPECT_EQ(server().requestCount("/target"), 1);

    const auto crossed = test::await(peer.request("POST", QUrl(kSso + "/cross303"), {}, QStringLiteral("pw=1")));
    // The route echoes method, colon and body, so nothing after the colon means that the body was
    // dropped.
    EXPECT_EQ(crossed.body, "GET:");
}

// Crossing from one campus host to another removes Referer, Origin and Authorization but keeps
// harmless headers such as Accept. Staying on the same origin keeps them all. The mixed-case names
// in the list show that the removal does not depend on spelling.
TEST_F(OrvuMisTransport, CrossOriginRedirectDropsCredentialHeadersAndUntrustedTargetsFail)
{
    server().hostRoute("sso.campus.test", "GET", "/go-mis", FakeResponse::redirect(kMis.toUtf8() + "/landing"));
    server().hostRoute("sso.campus.test", "GET", "/go-same", FakeResponse::redirect("/landing"));
    server().hostRoute("sso.campus.test", "GET", "/landing", FakeResponse::ok("sso"));
    server().hostRoute("mis.campus.test", "GET", "/landing", FakeResponse::ok("mis"));
    // Each of these three targets breaks one condition: an unlisted host, plain http on a known
    // host, and a known host on another port.
    server().hostRoute("sso.campus.test", "GET", "/go-evil", FakeResponse::redirect("https://evil.campus.test/"));
    server().hostRoute("sso.campus.test", "GET", "/go-http", FakeResponse::redirect("http://mis.campus.test/landing"));
    server().hostRoute("sso.campus.test", "GET", "/go-port", FakeResponse::redirect("https://mis.campus.test:8443/"));
    const OrvuMisClient::Headers headers { { "Referer", "https://sso.campus.test/x" },
        { "Origin", "https://sso.campus.test" }, { "Authorization", "Bearer t" }, { "accept", "text/html" } };

    EXPECT_EQ(get(kSso + "/go-mis", headers).body, "mis");
    const FakeRequest crossed = server().requests().last();
    EXPECT_FALSE(crossed.hasHeader("referer") || crossed.hasHeader("origin") || crossed.hasHeader("authorization"));
    EXPECT_EQ(crossed.header("accept"), "text/html");

    EXPECT_EQ(get(kSso + "/go-same", headers).body, "sso");
    EXPECT_EQ(server().requests().last().header("authorization"), "Bearer t");

    for (const char* path : { "/go-evil", "/go-http", "/go-port" }) {
        EXPECT_EQ(misErrorOf(peer.request("GET", QUrl(kSso + path))), "请求跳转到了不受信任的学校地址。") << path;
    }
    // The same check applies to the first address of a request, not just to redirect targets. User
    // information in the address is enough for a refusal even when the host is known.
    for (const char* url :
        { "http://sso.campus.test/", "https://user@sso.campus.test/", "https://evil.campus.test/" }) {
        EXPECT_EQ(misErrorOf(peer.request("GET", QUrl(url))), "请求跳转到了不受信任的学校地址。") << url;
    }
    // Apart from the plain http redirect, whose target is /landing, the refused addresses have the
    // path /, so a count of zero shows that none of them was contacted.
    EXPECT_EQ(server().requestCount("/", "GET"), 0);
}

// The number in the path counts down to the final answer, so /hop/n takes exactly n redirects.
TEST_F(OrvuMisTransport, EightRedirectsAreFollowedAndANinthFails)
{
    server().hostRoute("mis.campus.test", "GET", "/hop/*", [](const FakeRequest& request) {
        // Takes the last path segment: /hop/8 gives 8 and redirects to /hop/7, until 0 answers
        // with the end.
        const int n = request.path.section('/', -1).toInt();
        if (n == 0) {
            return FakeResponse::ok("end");
        }
        return FakeResponse::redirect("/hop/" + QByteArray::number(n - 1));
    });
    EXPECT_EQ(get(kMis + "/hop/8").body, "end");
    // One original request plus eight followed redirects.
    EXPECT_EQ(server().requests().size(), 9);
    server().clearLog();
    // Again nine requests: /hop/9 down to /hop/1. The answer of /hop/1 is the ninth redirect, and
    // it raises the error instead of a tenth request.
    EXPECT_EQ(misErrorOf(peer.request("GET", QUrl(kMis + "/hop/9"))), "请求跳转过多，请稍后重试。");
    EXPECT_EQ(server().requests().size(), 9);
}

// With no Location there is nowhere to go, so the answer is returned as it stands, with its own
// status, body and address.
TEST_F(OrvuMisTransport, RedirectStatusWithoutLocationIsAResult)
{
    server().hostRoute("mis.campus.test", "GET", "/bare", FakeResponse::withStatus(302, "moved"));
    const auto bare = get(kMis + "/bare");
    EXPECT_EQ(bare.statusCode, 302);
    EXPECT_EQ(bare.body, "moved");
    EXPECT_EQ(bare.uri, QUrl(kMis + "/bare"));
}

// A plain request leaves the judgement of a status to its caller, while requestJson raises an
// error for a failing status and for a body that is not a JSON object.
TEST_F(OrvuMisTransport, StatusCodesAreResultsAndJsonAnswersAreChecked)
{
    server().hostRoute("mis.campus.test", "GET", "/e404", FakeResponse::withStatus(404, "nope"));
    server().hostRoute("mis.campus.test", "GET", "/e401", FakeResponse::withStatus(401, "who"));
    EXPECT_EQ(get(kMis + "/e404").statusCode, 404);
    EXPECT_EQ(get(kMis + "/e401").body, "who");

    // Status 408, 429 and the 5xx cases may be retried, 425 and 403 may not. A well-formed array
    // counts as a format error just like broken JSON or a login page in HTML.
    const struct {
        FakeResponse response;
        const char* message;
        bool retryable;
    } cases[] = {
        { FakeResponse::withStatus(500), "请求失败（HTTP 500）。", true },
        { FakeResponse::withStatus(503), "请求失败（HTTP 503）。", true },
        { FakeResponse::withStatus(429), "请求失败（HTTP 429）。", true },
        { FakeResponse::withStatus(408), "请求失败（HTTP 408）。", true },
        { FakeResponse::withStatus(425), "请求失败（HTTP 425）。", false },
        { FakeResponse::withStatus(403), "请求失败（HTTP 403）。", false },
        { FakeResponse::malformedJson(), "接口返回格式异常。", true },
        { FakeResponse::json(Json::array({ 1, 2 })), "接口返回格式异常。", true },
        { FakeResponse::html("<html>登录</html>"), "接口返回格式异常。", true },
    };
    for (const auto& c : cases) {
        server().enqueue("GET", "/api", c.response);
        // Seeded with the opposite of the expected value, so a flag that was never written fails
        // the check.
        bool retryable = !c.retryable;
        EXPECT_EQ(misErrorOf(peer.requestJson("GET", QUrl(kPortal + "/api")), &retryable), c.message);
        EXPECT_EQ(retryable, c.retryable) << c.message;
    }
    server().enqueue("POST", "/api", FakeResponse::json(Json::object({ { "ok", true } })));
    const Json answer = test::await(peer.requestJson("POST", QUrl(kPortal + "/api"), Json::object({ { "k", "v+1" } })));
    EXPECT_EQ(answer, Json::object({ { "ok", true } }));
    EXPECT_EQ(server().requests().last().body, "{\"k\":\"v+1\"}");
    EXPECT_EQ(server().requests().last().header("content-type"), "application/json");
}

TEST_F(OrvuMisTransport, BodiesAboveTheCallersLimitFail)
{
    server().hostRoute("portal.campus.test", "GET", "/big", FakeResponse::ok(QByteArray(4096, 'x')));
    // The limit is inclusive: 4096 bytes pass a limit of 4096 and fail one of 4095.
    const auto fits = test::await(peer.request("GET", QUrl(kPortal + "/big"), {}, std::nullopt, 4096));
    EXPECT_EQ(fits.bytes.size(), 4096);
    EXPECT_EQ(misErrorOf(peer.request("GET", QUrl(kPortal + "/big"), {}, std::nullopt, 4095)),
        "学校接口返回的数据超过安全大小限制。");
}

// Time-outs and broken connections reach the caller as TransportError with a kind, not as the
// client's own exception with a user message.
TEST_F(OrvuMisTransport, TransportFailuresPassThroughWithTheirKind)
{
    // A second client with a short limit lets the cases that never answer end after 300 ms.
    OrvuMisClientOptions options = campus.clientOptions();
    options.requestTimeout = 300ms;
    OrvuMisClient quick(options);
    OrvuMisClientPeer quickPeer(quick);
    const struct {
        FakeFault fault;
        TransportError::Kind kind;
    } cases[] = {
        { FakeFault::hang, TransportError::Kind::timeout },
        { FakeFault::reset, TransportError::Kind::socket },
        { FakeFault::closeWithoutResponse, TransportError::Kind::socket },
        // Qt reports a garbled status line as a closed connection.
        { FakeFault::malformedStatusLine, TransportError::Kind::socket },
    };
    for (const auto& c : cases) {
        // Persistent: Qt resends an idempotent request once when a connection drops early.
        server().hostRoute("mis.campus.test", "GET", "/fault", FakeResponse::failure(c.fault));
        try {
            test::await(quickPeer.request("GET", QUrl(kMis + "/fault")));
            ADD_FAILURE() << "no error for fault " << int(c.fault);
        } catch (const TransportError& error) {
            EXPECT_EQ(error.kind(), c.kind) << "fault " << int(c.fault) << ": " << error.message().toStdString();
        }
    }
    // A body that stops arriving is a time-out of the body stage.
    FakeResponse slow = FakeResponse::streaming("text/html");
    server().enqueue("GET", "/slow", slow);
    slow.stream->write("part");
    try {
        test::await(quickPeer.request("GET", QUrl(kMis + "/slow")));
        ADD_FAILURE() << "no error";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), TransportError::Kind::timeout);
    }
}

TEST_F(OrvuMisTransport, CertificatesOfAnotherAuthorityFailWithTheCertificateMessage)
{
    // The certificate names the right host, so the issuing authority is the one thing wrong with
    // it.
    test::TestCertificateAuthority stranger(QStringLiteral("Stranger CA"));
    test::FakeHttpServer impostor(stranger.issueServerIdentity(
        QStringLiteral("mis.campus.test"), test::TestCertificateAuthority::defaultSubjectAltNames()));
    impostor.route("GET", "/", FakeResponse::ok("impostor"));
    OrvuMisClientOptions options = campus.clientOptions();
    // The proxy setting leads the connection to the impostor while the address still names the MIS
    // host.
    options.proxy = impostor.proxy();
    OrvuMisClient victim(options);
    OrvuMisClientPeer victimPeer(victim);
    EXPECT_EQ(misErrorOf(victimPeer.request("GET", QUrl(kMis + "/"))),
        "学校系统安全证书链暂不可用，请更新客户端或联系学校。");
    // The handshake fails first, so no request, and with it no header or cookie, reaches the
    // impostor.
    EXPECT_EQ(impostor.requests().size(), 0);
}

// One request is on the wire and a second waits behind it when the session is cleared. Both must
// fail, the waiting one must never be sent, and the cookie of the delayed answer must not enter
// the emptied jar.
TEST_F(OrvuMisTransport, ClearSessionDuringAnOperationDropsItsResultAndItsCookies)
{
    FakeResponse delayed = FakeResponse::ok("late").setCookie("late=1; Path=/").after(200ms);
    server().hostRoute("mis.campus.test", "GET", "/slow", delayed);
    server().hostRoute("mis.campus.test", "GET", "/quick", FakeResponse::ok("quick"));

    auto running = peer.request("GET", QUrl(kMis + "/slow"));
    auto queued = peer.request("GET", QUrl(kMis + "/quick"));
    // Makes sure that /slow has reached the server before the session is cleared. Otherwise the
    // test would not cover a request in flight.
    ASSERT_TRUE(server().waitForRequests(1));
    client.clearSession();
    EXPECT_EQ(misErrorOf(std::move(running)), "登录状态已变化，请重新打开页面。");
    EXPECT_EQ(misErrorOf(std::move(queued)), "登录状态已变化，请重新打开页面。");
    EXPECT_TRUE(client.cookieJar().isEmpty());
    EXPECT_EQ(server().requestCount("/quick"), 0);

    // Clearing ends the old session only; the client accepts new operations afterwards, unlike
    // after dispose.
    EXPECT_EQ(get(kMis + "/quick").body, "quick");
}

// No request follows the clearing here, so the change has to be noticed when the operation
// finishes, even though its own body ran to the end without an error.
TEST_F(OrvuMisTransport, ClearSessionAfterTheLastRequestStillFailsTheOperation)
{
    server().hostRoute("mis.campus.test", "GET", "/one", FakeResponse::ok("one"));
    bool answered = false;
    // The body already runs as the current operation and therefore uses requestInside, not the
    // request call that queues as an operation of its own.
    auto operation = peer.serialized([this, &answered]() -> QCoro::Task<> {
        const auto response = co_await peer.requestInside("GET", QUrl(kMis + "/one"));
        answered = response.body == "one";
        client.clearSession();
    });
    EXPECT_EQ(misErrorOf(std::move(operation)), "登录状态已变化，请重新打开页面。");
    EXPECT_TRUE(answered);
}

TEST_F(OrvuMisTransport, DisposeAbortsRequestsInFlightAndRefusesLaterOperations)
{
    server().hostRoute("mis.campus.test", "GET", "/hang", FakeResponse::failure(FakeFault::hang));
    auto hanging = peer.request("GET", QUrl(kMis + "/hang"));
    ASSERT_TRUE(server().waitForRequests(1));
    // The server never answers, so finishing within five seconds shows that dispose aborted the
    // request rather than letting it run into its time limit.
    const auto started = std::chrono::steady_clock::now();
    client.dispose();
    EXPECT_EQ(misErrorOf(std::move(hanging)), "登录状态已变化，请重新打开页面。");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // Refused before anything is sent: the log below still holds just the first request.
    EXPECT_EQ(misErrorOf(peer.request("GET", QUrl(kMis + "/hang"))), "登录状态已变化，请重新打开页面。");
    EXPECT_EQ(server().requests().size(), 1);
}

TEST(OrvuMisRules, OriginsAndLenientReaders)
{
    // Scheme and host compare without regard to case, and a missing port equals the default of the
    // scheme. The same port number under another scheme is still another origin.
    EXPECT_TRUE(
        OrvuMisClient::_hasSameOrigin(QUrl("HTTPS://Mis.Campus.Test/a"), QUrl("https://mis.campus.test:443/b")));
    EXPECT_TRUE(OrvuMisClient::_hasSameOrigin(QUrl("http://a.test"), QUrl("http://a.test:80")));
    EXPECT_FALSE(OrvuMisClient::_hasSameOrigin(QUrl("https://a.test"), QUrl("http://a.test:443")));
    EXPECT_FALSE(OrvuMisClient::_hasSameOrigin(QUrl("https://a.test"), QUrl("https://a.test:8443")));

    // Numbers are true unless zero. Strings are trimmed and compared without case against 1, 0,
    // true and false; whatever else is listed gives no value, which differs from false.
    const struct {
        Json value;
        std::optional<bool> expected;
    } bools[] = {
        { true, true },
        { false, false },
        { 1, true },
        { 0, false },
        { 2.5, true },
        { "1", true },
        { " TRUE ", true },
        { "True", true },
        { "false", false },
        { "0", false },
        { "yes", std::nullopt },
        { Json(), std::nullopt },
        { Json::object(), std::nullopt },
    };
    for (const auto& c : bools) {
        EXPECT_EQ(OrvuMisClient::_boolOf(c.value), c.expected) << c.value.dump();
    }
    EXPECT_EQ(OrvuMisClient::_stringOf(Json(" a ")), "a");
    EXPECT_EQ(OrvuMisClient::_stringOf(Json(5)), "");
    // A container of the wrong type and a field of the wrong type both yield an empty object, so
    // callers can keep reading fields without checking types.
    EXPECT_EQ(OrvuMisClient::_objectField(Json::array(), "data"), Json::object());
    EXPECT_EQ(OrvuMisClient::_objectField(Json { { "data", Json::array() } }, "data"), Json::object());
    EXPECT_EQ(OrvuMisClient::_objectField(Json { { "data", { { "a", 1 } } } }, "data"), (Json { { "a", 1 } }));
}

} // namespace
} // namespace orvu
