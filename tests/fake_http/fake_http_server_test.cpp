/*
 * Drives FakeHttpServer with a real QNetworkAccessManager, so routing, TLS, logging, faults,
 * streams and proxying are checked as a client sees them. Server and client share one event loop:
 * a test registers its routes, sends through send() or the manager directly, and nothing moves
 * until finish(), spin() or waitForRequests() lets the loop run. Afterwards it compares the reply
 * with what the server logged. Servers and managers are local to a test, so no log, queue or
 * connection carries over to the next.
 */
#include "fakes/fake_http_server.h"
#include "support/async_test.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using orvu::test::FakeFault;
using orvu::test::FakeHttpServer;
using orvu::test::FakeRequest;
using orvu::test::FakeResponse;
using orvu::test::FakeStream;

namespace {

// Waits for a reply in the event loop (the fake server answers on the same loop).
bool finish(QNetworkReply* reply, std::chrono::milliseconds timeout = 10s)
{
    // A reply that has already finished does not emit the signal again, so entering the loop for
    // it would wait out the whole timeout.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The loop is the timer's context object, so a timer still pending when the loop is
        // destroyed does nothing.
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The loop quits for either reason, so the state is asked again: false means the timeout came
    // first.
    return reply->isFinished();
}

// Owns the reply so that tests can still read its headers and error after send() returns. The
// manager is the reply's parent and would delete it too, so an Exchange has to go before its
// manager; declaring the manager first gives that order.
struct Exchange {
    std::unique_ptr<QNetworkReply> reply;
    QList<QSslError> sslErrors;
    QByteArray body;
    int status = 0;
};

// Sends one request with any method and blocks until the reply ends. A timeout is recorded as a
// test failure, and the fields are still filled from what has arrived.
Exchange send(QNetworkAccessManager& nam, const QByteArray& method, const QUrl& url, const QByteArray& body = {},
    const QList<std::pair<QByteArray, QByteArray>>& headers = {})
{
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    Exchange exchange;
    exchange.reply.reset(nam.sendCustomRequest(request, method, body));
    // Connected before the loop first runs, so errors raised during the handshake inside finish()
    // are not missed. They are only collected, not ignored, so a bad certificate still fails the
    // request.
    QObject::connect(exchange.reply.get(), &QNetworkReply::sslErrors,
        [&exchange](const QList<QSslError>& errors) { exchange.sslErrors += errors; });
    EXPECT_TRUE(finish(exchange.reply.get()));
    exchange.body = exchange.reply->readAll();
    // Without a status line the attribute is an invalid QVariant, which toInt() turns into 0. The
    // fault cases rely on that.
    exchange.status = exchange.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return exchange;
}

} // namespace

TEST(FakeHttpServer, ServesHttpsThatVerifiesAgainstTheTestCaAndLogsTheRequest)
{
    FakeHttpServer server;
    // A missing username becomes an empty string in the answer, so a decoding mistake shows up as
    // a body mismatch below.
    server.route("POST", "/login/token.php", [](const FakeRequest& request) {
        return FakeResponse::json(
            { { "token", "abc" }, { "user", request.formValue("username").value_or("").toStdString() } })
            .setCookie("MoodleSession=s1; Path=/; Secure; HttpOnly")
            .setCookie("MOODLEID1_=x2; Path=/");
    });

    QNetworkAccessManager nam;
    const Exchange exchange = send(nam, "POST", server.url("/login/token.php?service=moodle_mobile_app&lang=zh_cn"),
        "username=%E5%BC%A0%E4%B8%89&password=a%2Bb+c",
        { { "Content-Type", "application/x-www-form-urlencoded" }, { "X-Trace", "1" } });

    ASSERT_EQ(exchange.reply->error(), QNetworkReply::NoError) << exchange.reply->errorString().toStdString();
    // No error was ignored on the way, so an empty list means the certificate chain and the
    // address were both accepted.
    EXPECT_TRUE(exchange.sslErrors.isEmpty());
    EXPECT_EQ(exchange.status, 200);
    EXPECT_EQ(exchange.body, QByteArray(R"({"token":"abc","user":"张三"})"));
    // Qt parses the Set-Cookie headers into one list. Two entries in the order they were set show
    // that the second setCookie() adds to the first instead of replacing it.
    const auto cookies = exchange.reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    ASSERT_EQ(cookies.size(), 2);
    EXPECT_EQ(cookies[0].name(), "MoodleSession");
    EXPECT_TRUE(cookies[0].isHttpOnly());
    EXPECT_EQ(cookies[1].name(), "MOODLEID1_");

    // Fatal on a mismatch because first() must not be called on an empty list.
    ASSERT_EQ(server.requests().size(), 1);
    const FakeRequest& logged = server.requests().first();
    EXPECT_EQ(logged.method, "POST");
    EXPECT_EQ(logged.path, "/login/token.php");
    EXPECT_EQ(logged.queryValue("service"), "moodle_mobile_app");
    EXPECT_EQ(logged.rawQuery, "service=moodle_mobile_app&lang=zh_cn");
    // Sent as X-Trace and looked up in lower case: header names compare without regard to case.
    EXPECT_EQ(logged.header("x-trace"), "1");
    EXPECT_EQ(logged.host, "127.0.0.1");
    EXPECT_TRUE(logged.secure);
    // Form decoding of a%2Bb+c: the bare plus turns into a space and %2B into a plus. The plus has
    // to be replaced before the percent decoding, or both would end up as spaces.
    EXPECT_EQ(logged.formValue("password"), "a+b c");
    EXPECT_EQ(logged.formValue("username"), QStringLiteral("张三"));
    EXPECT_LE((orvu::Instant::now() - logged.time), std::chrono::microseconds(10s));
}

TEST(FakeHttpServer, CertificateOfAnUntrustedAuthorityFailsWithTlsErrors)
{
    // A second authority signs this identity, one the client has no root for, so verification has
    // to fail on the issuer.
    const orvu::test::TestCertificateAuthority stranger(QStringLiteral("Stranger CA"));
    FakeHttpServer server(stranger.issueServerIdentity(
        QStringLiteral("localhost"), orvu::test::TestCertificateAuthority::defaultSubjectAltNames()));
    server.route("GET", "/", FakeResponse::ok("secret"));

    QNetworkAccessManager nam;
    const Exchange exchange = send(nam, "GET", server.url("/"));

    EXPECT_EQ(exchange.reply->error(), QNetworkReply::SslHandshakeFailedError);
    EXPECT_TRUE(exchange.body.isEmpty());
    ASSERT_FALSE(exchange.sslErrors.isEmpty());
    // Either code counts: OpenSSL reports a self-signed certificate in the chain when the server
    // sends the unknown root along, and a missing local issuer when it does not.
    bool unknownIssuer = false;
    for (const QSslError& error : exchange.sslErrors) {
        unknownIssuer = unknownIssuer || error.error() == QSslError::UnableToGetLocalIssuerCertificate
            || error.error() == QSslError::SelfSignedCertificateInChain;
    }
    EXPECT_TRUE(unknownIssuer);
    // The handshake fails before any HTTP is sent, so the log stays empty.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(FakeHttpServer, TestCaCertificateDoesNotCoverOtherNames)
{
    // The shared authority is one the client accepts, which leaves the name as the only thing
    // wrong with this certificate.
    const auto& authority = orvu::test::TestCertificateAuthority::shared();
    FakeHttpServer server(
        authority.issueServerIdentity(QStringLiteral("other"), { QStringLiteral("DNS:other.example") }));
    server.route("GET", "/", FakeResponse::ok("x"));

    QNetworkAccessManager nam;
    const Exchange exchange = send(nam, "GET", server.url("/"));

    EXPECT_EQ(exchange.reply->error(), QNetworkReply::SslHandshakeFailedError);
    ASSERT_FALSE(exchange.sslErrors.isEmpty());
    EXPECT_EQ(exchange.sslErrors.first().error(), QSslError::HostNameMismatch);
}

TEST(FakeHttpServer, PlainHttpRoutesPrefixesMethodsAndFallback)
{
    FakeHttpServer server(FakeHttpServer::Scheme::http);
    // Echoes the path as the handler sees it, already percent-decoded: /files/a%20b.pdf comes back
    // as "/files/a b.pdf".
    server.route("GET", "/files/*", [](const FakeRequest& request) { return FakeResponse::ok(request.path.toUtf8()); });
    server.route("*", "/any", FakeResponse::withStatus(201, "made"));
    server.route("GET", "/files/special", FakeResponse::ok("later route wins"));

    QNetworkAccessManager nam;
    EXPECT_EQ(send(nam, "GET", server.url("/files/a%20b.pdf")).body, "/files/a b.pdf");
    EXPECT_EQ(send(nam, "GET", server.url("/files/special")).body, "later route wins");
    const Exchange made = send(nam, "PUT", server.url("/any"), "x");
    EXPECT_EQ(made.status, 201);
    EXPECT_EQ(made.body, "made");
    const Exchange missing = send(nam, "GET", server.url("/nowhere"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.reply->error(), QNetworkReply::ContentNotFoundError);
    EXPECT_FALSE(server.requests().first().secure);

    // Takes the place of the built-in 404 for unmatched requests, and can be set after the server
    // has already answered some.
    server.setFallback([](const FakeRequest&) { return FakeResponse::withStatus(418, "teapot"); });
    EXPECT_EQ(send(nam, "DELETE", server.url("/nowhere")).status, 418);
    // Counts logged paths against the pattern, whichever route answered: a%20b.pdf and special
    // make 2.
    EXPECT_EQ(server.requestCount("/files/*"), 2);
    EXPECT_EQ(server.requestCount("/any", "PUT"), 1);
}

TEST(FakeHttpServer, QueuedAnswersComeFirstThenTheRoute)
{
    FakeHttpServer server;
    server.route("GET", "/site/info", FakeResponse::json({ { "ok", true } }));
    // Each queued answer serves one request. The four requests below get 503, the malformed 200,
    // 502, and then the route's own 200 once the queue is empty.
    server.enqueue("GET", "/site/info",
        { FakeResponse::withStatus(503, "busy"), FakeResponse::malformedJson(), FakeResponse::withStatus(502) });

    // One manager for the whole loop, because connections are pooled per manager and the
    // single-connection check depends on reuse.
    QNetworkAccessManager nam;
    QList<int> statuses;
    QList<QByteArray> bodies;
    for (int i = 0; i < 4; ++i) {
        const Exchange exchange = send(nam, "GET", server.url("/site/info"));
        statuses.append(exchange.status);
        bodies.append(exchange.body);
    }
    EXPECT_EQ(statuses, (QList<int> { 503, 200, 502, 200 }));
    // The second answer has status 200 but a body that does not parse, so a client cannot go by
    // the status alone.
    EXPECT_FALSE(orvu::tryParseJson(bodies[1]).has_value());
    EXPECT_EQ(bodies[3], R"({"ok":true})");
    // Keep-alive: one connection carried all four.
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(server.requests().last().connectionId, server.requests().first().connectionId);
}

TEST(FakeHttpServer, ScriptedFaultsReachTheClientAsTransportFailures)
{
    // Lists several errors where the same fault can surface differently, depending on when the
    // client notices the broken connection. The truncated case expects 200 because the status line
    // arrives before the body breaks off.
    struct Case {
        const char* name;
        FakeFault fault;
        QList<QNetworkReply::NetworkError> expected;
        int status; // what the client saw of a status line
    };
    const QList<Case> cases = {
        { "reset", FakeFault::reset,
            { QNetworkReply::RemoteHostClosedError, QNetworkReply::ConnectionRefusedError,
                QNetworkReply::UnknownNetworkError },
            0 },
        { "close", FakeFault::closeWithoutResponse, { QNetworkReply::RemoteHostClosedError }, 0 },
        { "truncated", FakeFault::truncatedBody, { QNetworkReply::RemoteHostClosedError }, 200 },
        { "garbage", FakeFault::malformedStatusLine,
            { QNetworkReply::ProtocolFailure, QNetworkReply::RemoteHostClosedError }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server and manager for each case, so a connection broken by one fault cannot
        // affect the next.
        FakeHttpServer server;
        server.route("GET", "/x", FakeResponse::failure(c.fault));
        QNetworkAccessManager nam;
        const Exchange exchange = send(nam, "GET", server.url("/x"));
        EXPECT_TRUE(c.expected.contains(exchange.reply->error()))
            << "got " << int(exchange.reply->error()) << " " << exchange.reply->errorString().toStdString();
        EXPECT_EQ(exchange.status, c.status);
        // At least one rather than exactly one: Qt may send a request again when the connection
        // drops before an answer.
        EXPECT_GE(server.requestCount("/x"), 1);
    }
}

TEST(FakeHttpServer, DelayedAndHangingAnswers)
{
    FakeHttpServer server;
    server.route("GET", "/slow", FakeResponse::ok("late").after(300ms));
    server.route("GET", "/never", FakeResponse::failure(FakeFault::hang));

    QNetworkAccessManager nam;
    QElapsedTimer timer;
    timer.start();
    const Exchange slow = send(nam, "GET", server.url("/slow"));
    // The clock starts before the request is sent, so the 300 ms delay is a lower bound of the
    // elapsed time.
    EXPECT_GE(timer.elapsed(), 300);
    EXPECT_EQ(slow.body, "late");

    QNetworkRequest request(server.url("/never"));
    // The hanging route never answers, so this timeout is what ends the reply. At 200 ms it fires
    // long before finish() gives up after 10 s.
    request.setTransferTimeout(200);
    std::unique_ptr<QNetworkReply> reply(nam.get(request));
    ASSERT_TRUE(finish(reply.get()));
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
}

TEST(FakeHttpServer, StreamsChunksAsTheyAreWritten)
{
    FakeHttpServer server;
    const FakeResponse streaming = FakeResponse::streaming();
    // Copies of a response share one stream, so writing here reaches whichever client the route
    // serves.
    const std::shared_ptr<FakeStream> stream = streaming.stream;
    server.route("POST", "/v1/chat", streaming);

    QNetworkAccessManager nam;
    QNetworkRequest request(server.url("/v1/chat"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    std::unique_ptr<QNetworkReply> reply(nam.post(request, R"({"q":"hi"})"));
    QByteArray received;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] { received += reply->readAll(); });

    // The first event is written before any client arrives, the second split in two.
    stream->write(FakeStream::sseEvent("{\"delta\":\"你\"}", "message", "1"));
    // Waits at most 100 times 20 ms, about 2 s, and stops at the blank line that ends an event.
    for (int i = 0; i < 100 && !received.contains("\n\n"); ++i) {
        orvu::test::spin(20ms);
    }
    EXPECT_EQ(received, "event: message\nid: 1\ndata: {\"delta\":\"你\"}\n\n");
    EXPECT_TRUE(stream->attached());
    // The event has arrived while the reply is still open, which shows that chunks are not held
    // back until the end.
    EXPECT_FALSE(reply->isFinished());

    stream->write("data: {\"delta\":");
    stream->writeAfter(50ms, "\"好\"}\n\n");
    // Later than the 50 ms of the write above, so the second half of the event goes out before the
    // stream ends.
    stream->finishAfter(100ms);
    ASSERT_TRUE(finish(reply.get()));
    // Picks up bytes that the readyRead handler has not taken yet.
    received += reply->readAll();
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_TRUE(received.endsWith("data: {\"delta\":\"好\"}\n\n"));
    EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString(), "text/event-stream");
    EXPECT_EQ(server.requests().first().json()["q"], "hi");
}

TEST(FakeHttpServer, StreamNoticesClientGoingAwayAndCanAbort)
{
    FakeHttpServer server;
    FakeResponse first = FakeResponse::streaming();
    FakeResponse second = FakeResponse::streaming();
    // Queued rather than routed so that each request gets its own stream: the first request takes
    // first, the next one second.
    server.enqueue("GET", "/events", { first, second });

    QNetworkAccessManager nam;
    std::unique_ptr<QNetworkReply> cancelled(nam.get(QNetworkRequest(server.url("/events"))));
    first.stream->write("data: 1\n\n");
    // The request must have reached the server before it is aborted, otherwise there would be no
    // client whose leaving could be noticed.
    ASSERT_TRUE(server.waitForRequests(1));
    orvu::test::spin(50ms);
    bool noticed = false;
    // Connected before abort(), since the signal is not repeated for late listeners.
    QObject::connect(first.stream.get(), &FakeStream::clientClosed, [&] { noticed = true; });
    cancelled->abort();
    for (int i = 0; i < 100 && !noticed; ++i) {
        orvu::test::spin(10ms);
    }
    EXPECT_TRUE(noticed);
    EXPECT_TRUE(first.stream->clientGone());

    std::unique_ptr<QNetworkReply> dropped(nam.get(QNetworkRequest(server.url("/events"))));
    second.stream->write("data: 1\n\n");
    second.stream->abort();
    ASSERT_TRUE(finish(dropped.get()));
    // Which error an aborted stream gives is left open; it just must not look like a normal end.
    EXPECT_NE(dropped->error(), QNetworkReply::NoError);
}

TEST(FakeHttpServer, ActsAsProxyForCampusHostNames)
{
    FakeHttpServer server;
    server.hostRoute("lms.campus.test", "GET", "/",
        [](const FakeRequest& request) { return FakeResponse::ok("lms " + request.header("Host")); });
    server.hostRoute("sso.campus.test", "GET", "/", FakeResponse::ok("sso"));

    QNetworkAccessManager nam;
    // The campus names need no DNS entry: the client hands them to the proxy, and the server picks
    // the route by host name.
    nam.setProxy(server.proxy());
    const Exchange lms = send(nam, "GET", QUrl("https://lms.campus.test/"));
    ASSERT_EQ(lms.reply->error(), QNetworkReply::NoError) << lms.reply->errorString().toStdString();
    EXPECT_EQ(lms.body, "lms lms.campus.test");
    EXPECT_EQ(send(nam, "GET", QUrl("https://sso.campus.test/")).body, "sso");
    // The host has no route at all, which gives the same 404 as an unknown path.
    EXPECT_EQ(send(nam, "GET", QUrl("https://other.campus.test/")).status, 404);

    FakeHttpServer plain(FakeHttpServer::Scheme::http);
    // Over plain HTTP a client sends a proxy the full URL as the target. The handler still sees
    // /a?b=1, as an origin server would.
    plain.hostRoute(
        "portal.campus.test", "GET", "/a", [](const FakeRequest& request) { return FakeResponse::ok(request.target); });
    nam.setProxy(plain.proxy());
    EXPECT_EQ(send(nam, "GET", QUrl("http://portal.campus.test/a?b=1")).body, "/a?b=1");
    EXPECT_EQ(server.requests().first().host, "lms.campus.test");
    EXPECT_TRUE(server.requests().first().secure);
}
