/*
 * Tests the retry loop twice over: first with scripted outcomes that need no network, then with
 * real exchanges against a local fake server. In both, the loop gets a RecordingDelay as its wait
 * function, and the tests compare the waits it recorded with the expected back-off. The
 * AppHttpClient tests then call the client directly, without the retry loop, to pin down what
 * counts as a result and what as an error. There a received status, even 404 or 500, is a value,
 * while a broken exchange arrives as a TransportError with a kind. The tests that need a server or
 * client build their own, so no state passes between them.
 */
#include "services/net/network_retry.h"

#include "fakes/fake_http_server.h"
#include "support/async_test.h"
#include "support/recording_delay.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <variant>

using namespace std::chrono_literals;
using orvu::HttpClient;
using orvu::HttpRequest;
using orvu::HttpResponse;
using orvu::TransportError;
using orvu::test::await;
using orvu::test::FakeFault;
using orvu::test::FakeHttpServer;
using orvu::test::FakeRequest;
using orvu::test::FakeResponse;
using orvu::test::RecordingDelay;

namespace {

using Kind = TransportError::Kind;
// An empty tag: it carries no data and only selects the branch of the scripted operation that
// throws a FormatException.
struct FormatFailure { };
using Outcome = std::variant<int, Kind, FormatFailure>; // a status, a transport error, a format error

// Only the status is filled in, because the predicate and the assertions of the scripted tests
// read nothing else.
HttpResponse responseWithStatus(int status)
{
    HttpResponse response;
    response.statusCode = status;
    return response;
}

// What one scripted run left behind. Of status, error and formatError just one is set, since the
// awaited call either returns a response or throws one of the two caught types; another exception
// type would escape to the test.
struct ScriptedRun {
    int attempts = 0;
    int predicateCalls = 0;
    std::optional<int> status;
    std::optional<Kind> error;
    QString errorMessage;
    bool formatError = false;
};

// Plays the script through retryNetworkOperation, one entry per attempt, and turns the end of the
// run into plain data. The script needs at least as many entries as the loop makes attempts. Spare
// entries are useful: in { tls, 200 } the 200 would show up as the status if the loop wrongly went
// on.
ScriptedRun runScripted(const QList<Outcome>& script, RecordingDelay& delay)
{
    ScriptedRun run;
    auto operation = [&]() -> QCoro::Task<HttpResponse> {
        // The attempt count doubles as the script position, so it is read before it is raised. The
        // message below then counts from one: the third failing attempt says "failure 3".
        const Outcome outcome = script.at(run.attempts);
        ++run.attempts;
        if (const auto* kind = std::get_if<Kind>(&outcome)) {
            throw TransportError(*kind, QStringLiteral("failure %1").arg(run.attempts));
        }
        if (std::holds_alternative<FormatFailure>(outcome)) {
            throw orvu::FormatException(QStringLiteral("bad body"));
        }
        co_return responseWithStatus(std::get<int>(outcome));
    };
    // Counts its calls as well as deciding, so a test can tell for how many responses the loop
    // asked whether to go on.
    auto predicate = [&](const HttpResponse& response) {
        ++run.predicateCalls;
        return orvu::isRetryableHttpStatus(response.statusCode);
    };
    try {
        // A throw skips the assignment, so status stays empty whenever no response came back.
        run.status = await(orvu::retryNetworkOperation<HttpResponse>(
                               operation, [&](std::chrono::milliseconds d) { return delay.wait(d); }, predicate))
                         .statusCode;
    } catch (const TransportError& error) {
        run.error = error.kind();
        run.errorMessage = error.message();
    } catch (const orvu::FormatException&) {
        run.formatError = true;
    }
    return run;
}

// The default settings are the app's own, evaluated anew at each call, so a test that passes
// nothing runs under the same limits as the app. A test that needs a shorter limit changes a copy
// and passes that.
std::unique_ptr<HttpClient> trustingClient(orvu::HttpClientSettings settings = orvu::appHttpClientSettings())
{
    return std::make_unique<HttpClient>(std::make_unique<orvu::BaseHttpClient>(settings));
}

} // namespace

TEST(RetryNetworkOperation, CountsAttemptsAndWaitsAsScripted)
{
    // One row of the table. waits holds one entry fewer than attempts, because the loop waits
    // between attempts and not after the last one.
    struct Case {
        const char* name;
        QList<Outcome> script;
        int attempts;
        QList<std::chrono::milliseconds> waits;
        int predicateCalls;
        std::optional<int> status;
        std::optional<Kind> error;
    };
    // In { 503, 503, 503 } the first response is judged retryable and 300 ms follow, the second is
    // judged and 900 ms follow, and the third is returned without asking. That gives three
    // attempts, two predicate calls and status 503 with no error. Attempts that throw never reach
    // the predicate, so socket, protocol, 200 makes no predicate call at all: the 200 is already
    // the last attempt.
    const QList<Case> cases = {
        { "three time-outs", { Kind::timeout, Kind::timeout, Kind::timeout }, 3, { 300ms, 900ms }, 0, {},
            Kind::timeout },
        { "503 then 200", { 503, 200 }, 2, { 300ms }, 2, 200, {} },
        { "three 503s are a result", { 503, 503, 503 }, 3, { 300ms, 900ms }, 2, 503, {} },
        { "404 at once", { 404 }, 1, {}, 1, 404, {} },
        { "socket then protocol then 200", { Kind::socket, Kind::protocol, 200 }, 3, { 300ms, 900ms }, 0, 200, {} },
        { "client error retried", { Kind::client, 201 }, 2, { 300ms }, 1, 201, {} },
        { "tls not retried", { Kind::tls, 200 }, 1, {}, 0, {}, Kind::tls },
        { "500 retried, 499 not", { 500, 499 }, 2, { 300ms }, 2, 499, {} },
        { "408 425 429 retried", { 408, 425, 429 }, 3, { 300ms, 900ms }, 2, 429, {} },
    };
    for (const Case& c : cases) {
        // Adds the row's name to failure messages, which would otherwise point at the same line
        // for every row.
        SCOPED_TRACE(c.name);
        // Fresh for each row, or the waits of earlier rows would pile up in the list.
        RecordingDelay delay;
        const ScriptedRun run = runScripted(c.script, delay);
        EXPECT_EQ(run.attempts, c.attempts);
        EXPECT_EQ(delay.waits, c.waits);
        EXPECT_EQ(run.predicateCalls, c.predicateCalls);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.error, c.error);
        // Comparing an empty optional with a kind gives false, so rows that end in a status skip
        // this check.
        if (c.error == Kind::timeout) {
            EXPECT_EQ(run.errorMessage, "failure 3"); // the last attempt's own error
        }
    }
}

TEST(RetryNetworkOperation, FormatErrorIsNotRetried)
{
    RecordingDelay delay;
    // The 200 in second place is bait: a loop that retried the format error would reach it and
    // report two attempts and a status.
    const ScriptedRun run = runScripted({ FormatFailure {}, 200 }, delay);
    EXPECT_TRUE(run.formatError);
    EXPECT_EQ(run.attempts, 1);
    EXPECT_TRUE(delay.waits.isEmpty());
}

TEST(IsRetryableHttpStatus, Boundaries)
{
    // Three single 4xx codes, then a sample of the 5xx range up to 599.
    for (int status : { 408, 425, 429, 500, 502, 503, 504, 599 }) {
        EXPECT_TRUE(orvu::isRetryableHttpStatus(status)) << status;
    }
    // Several of these sit right beside an accepted code: 407 and 409 around 408, 426 after 425,
    // 428 before 429, and 499 just below 500. A range check that is off by one fails here.
    for (int status : { 200, 201, 204, 301, 400, 401, 403, 404, 407, 409, 426, 428, 499 }) {
        EXPECT_FALSE(orvu::isRetryableHttpStatus(status)) << status;
    }
}

// Real network failures from a real QNetworkAccessManager, classified and retried.
class RetryOverNetwork : public ::testing::Test {
protected:
    // Gives the loop an operation that sends the same request again on each attempt. The request
    // is captured by value, so it does not depend on the parameter, which is gone once this
    // function returns. The client and the fixture are held by reference and must outlive the
    // returned task.
    QCoro::Task<HttpResponse> retried(HttpClient& client, HttpRequest request)
    {
        return orvu::retryNetworkOperation<HttpResponse>([&client, request]() { return client.send(request); },
            [this](std::chrono::milliseconds d) { return delay.wait(d); },
            [](const HttpResponse& response) { return orvu::isRetryableHttpStatus(response.statusCode); });
    }

    // GoogleTest builds a new fixture object for each test, so the list of waits starts empty.
    RecordingDelay delay;
};

TEST_F(RetryOverNetwork, ResetIsRetried)
{
    FakeHttpServer server;
    server.route("GET", "/v1/x", FakeResponse::ok("fine"));
    // The queued answer is used up before the route answers: request one is reset, request two
    // gets "fine", which makes the expected count two.
    server.enqueue("GET", "/v1/x", FakeResponse::failure(FakeFault::reset));
    auto client = trustingClient();
    const HttpResponse response = await(retried(*client, HttpRequest::get(server.url("/v1/x")).withTimeout(5s)));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, "fine");
    EXPECT_EQ(server.requestCount("/v1/x"), 2);
}

TEST_F(RetryOverNetwork, TimeOutIsRetriedThenReachesTheCaller)
{
    FakeHttpServer server;
    // Set as the route and not queued, so every attempt hangs. A POST is used here, which shows
    // that the loop repeats this method too.
    server.route("POST", "/v1/x", FakeResponse::failure(FakeFault::hang));
    auto client = trustingClient();
    try {
        // The limit belongs to the request and so applies to each attempt anew. Were the 150 ms
        // shared by the whole run, the server could not see three requests.
        await(retried(*client, HttpRequest::post(server.url("/v1/x"), "{}").withTimeout(150ms)));
        // Without this line a call that returned normally would skip the catch block and its check
        // of the kind.
        ADD_FAILURE() << "expected a time-out";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), Kind::timeout);
    }
    EXPECT_EQ(server.requestCount("/v1/x"), 3);
    EXPECT_EQ(delay.waits, (QList<std::chrono::milliseconds> { 300ms, 900ms }));
}

TEST_F(RetryOverNetwork, TlsFailureIsNotRetried)
{
    // The server's certificate names localhost but comes from an authority made up for this test,
    // so it is the issuer that the client has to reject, not the host name.
    const orvu::test::TestCertificateAuthority stranger(QStringLiteral("Stranger CA"));
    FakeHttpServer server(stranger.issueServerIdentity(
        QStringLiteral("localhost"), orvu::test::TestCertificateAuthority::defaultSubjectAltNames()));
    server.route("GET", "/", FakeResponse::ok("x"));
    auto client = trustingClient();
    try {
        await(retried(*client, HttpRequest::get(server.url("/"))));
        ADD_FAILURE() << "expected a TLS failure";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), Kind::tls);
    }
    EXPECT_TRUE(delay.waits.isEmpty());
    // The handshake fails before any HTTP is sent, so the server has no request to record.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(RetryOverNetwork, ServerErrorIsRetriedByThePredicate)
{
    FakeHttpServer server;
    server.route("GET", "/v1/x", FakeResponse::ok("fine"));
    // The first answer is a 500, which the client returns as a normal response. Only the predicate
    // can cause the second request, and a single wait of 300 ms shows that it did so once.
    server.enqueue("GET", "/v1/x", FakeResponse::withStatus(500, "oops"));
    auto client = trustingClient();
    const HttpResponse response = await(retried(*client, HttpRequest::get(server.url("/v1/x"))));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(delay.waits, (QList<std::chrono::milliseconds> { 300ms }));
}

TEST(AppHttpClient, SettingsOfTheSharedClient)
{
    const auto settings = orvu::appHttpClientSettings();
    EXPECT_EQ(settings.connectionTimeout, std::chrono::milliseconds(12s));
    EXPECT_EQ(settings.idleTimeout, std::chrono::seconds(15));
    EXPECT_EQ(orvu::HttpClientSettings::maxConnectionsPerHost, 6);
    auto client = orvu::createAppHttpClient();
    // Checks the client that the factory really builds, not just the settings function.
    EXPECT_EQ(client->base().settings().connectionTimeout, settings.connectionTimeout);
}

TEST(AppHttpClient, StatusesAreResultsAndHeadersKeepEverySetCookie)
{
    FakeHttpServer server;
    server.route("GET", "/missing", FakeResponse::withStatus(404, "nope"));
    server.route("GET", "/cookies", FakeResponse::ok("c").setCookie("a=1; Path=/").setCookie("b=2; HttpOnly"));
    auto client = trustingClient();
    const HttpResponse missing = await(client->get(server.url("/missing")));
    // There is no try block here: if the client threw for a 404, the test would fail on the
    // exception.
    EXPECT_EQ(missing.statusCode, 404);
    EXPECT_EQ(missing.body, "nope");
    // Qt gives 400 its own protocol error code; it is a status like any other.
    server.route("GET", "/bad", FakeResponse::withStatus(400, "bad"));
    EXPECT_EQ(await(client->get(server.url("/bad"))).statusCode, 400);
    const HttpResponse cookies = await(client->get(server.url("/cookies")));
    // Both values must come back apart and in order. Cookie attributes may contain commas, so
    // values joined into one line could not be split reliably.
    EXPECT_EQ(cookies.headerValues("set-cookie"), (QList<QByteArray> { "a=1; Path=/", "b=2; HttpOnly" }));
    // Nothing is kept in a cookie jar: the next request carries no cookie.
    (void)await(client->get(server.url("/missing")));
    // This request went to the same server after the cookies were set, and a=1 has the path "/",
    // so a client with a cookie jar would have sent it here.
    EXPECT_FALSE(server.requests().last().hasHeader("Cookie"));
}

TEST(AppHttpClient, FormBodiesEncodeEveryCharacter)
{
    FakeHttpServer server;
    server.route("POST", "/form", FakeResponse::ok());
    auto client = trustingClient();
    // The name checks UTF-8 encoding, three bytes for each of the two characters. The password
    // holds the characters that have a meaning of their own in a form: a bare + would be read as a
    // space, & would end the field, and % would start an escape.
    const QByteArray body = orvu::encodeFormBody({ { QStringLiteral("username"), QStringLiteral("张三") },
        { QStringLiteral("password"), QStringLiteral("a+b &=c%") } });
    EXPECT_EQ(body, "username=%E5%BC%A0%E4%B8%89&password=a%2Bb%20%26%3Dc%25");
    (void)await(client->post(server.url("/form"), body, { { "Content-Type", "application/x-www-form-urlencoded" } }));
    // Closes the circle: the server decodes the body back to the original password.
    EXPECT_EQ(server.lastRequest()->formValue("password"), "a+b &=c%");
}

TEST(AppHttpClient, RedirectsAreFollowedOnlyWithoutBodyOrCredentials)
{
    // Two servers, so that the redirect leads to another origin and each side records only its own
    // requests.
    FakeHttpServer target;
    // Accepts any method, so a POST that was wrongly forwarded would also arrive and be counted.
    target.route("*", "/landing", FakeResponse::ok("landed"));
    FakeHttpServer origin;
    const QByteArray elsewhere = target.url("/landing").toEncoded();
    origin.route("GET", "/plain", FakeResponse::redirect(elsewhere));
    // A 307 asks the client to repeat the method and the body, so following it would send the
    // password to the other server.
    origin.route("POST", "/login", FakeResponse::redirect(elsewhere, 307));
    origin.route("GET", "/private", FakeResponse::redirect(elsewhere, 302));
    auto client = trustingClient();

    const HttpResponse plain = await(client->get(origin.url("/plain")));
    EXPECT_EQ(plain.statusCode, 200);
    EXPECT_EQ(plain.body, "landed");

    // The redirect itself comes back as the result, with its Location header, which leaves the
    // decision to the caller.
    const HttpResponse login = await(client->post(origin.url("/login"), "password=secret"));
    EXPECT_EQ(login.statusCode, 307);
    EXPECT_EQ(login.header("Location"), elsewhere);

    const HttpResponse authorized = await(client->get(origin.url("/private"), { { "Authorization", "Bearer t" } }));
    EXPECT_EQ(authorized.statusCode, 302);
    // Stops the test if the list is empty, since first() below needs an element.
    ASSERT_EQ(target.requests().size(), 1); // only the plain GET arrived there
    EXPECT_FALSE(target.requests().first().hasHeader("Authorization"));
}

TEST(AppHttpClient, ConnectionThatNeverCompletesTimesOut)
{
    // The system completes the TCP connection for a listening socket, so the client gets as far as
    // the handshake and then waits for an answer that never comes.
    QTcpServer silent; // accepts, never speaks TLS
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    orvu::HttpClientSettings settings = orvu::appHttpClientSettings();
    // Shortened from the app's 12 s to keep the test quick.
    settings.connectionTimeout = 200ms;
    auto client = trustingClient(settings);
    try {
        // The 5 s go to await and not to the request. They lie far above the 200 ms, so the
        // client's own limit is the one to fire.
        await(client->get(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(silent.serverPort()))), 5s);
        ADD_FAILURE() << "expected a time-out";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), Kind::timeout);
    }
}

TEST(AppHttpClient, BrokenExchangesAreTransportErrors)
{
    struct Case {
        const char* name;
        FakeFault fault;
        Kind kind;
    };
    // A body that stops early must be an error like a closed connection, not a success with fewer
    // bytes.
    for (const Case& c : { Case { "close", FakeFault::closeWithoutResponse, Kind::socket },
             Case { "truncated", FakeFault::truncatedBody, Kind::socket } }) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so its route holds just that case's fault.
        FakeHttpServer server;
        server.route("GET", "/x", FakeResponse::failure(c.fault));
        auto client = trustingClient();
        try {
            await(client->get(server.url("/x")));
            ADD_FAILURE() << "expected a transport error";
        } catch (const TransportError& error) {
            EXPECT_EQ(error.kind(), c.kind);
        }
    }
}

TEST(AppHttpClient, StreamsBodyAndTimesOutWhenItStalls)
{
    FakeHttpServer server;
    FakeResponse events = FakeResponse::streaming();
    server.route("POST", "/v1/stream", events);
    auto client = trustingClient();
    // Written before the request is sent, so the first chunk is already there when the client asks
    // for it. The route and this variable share one stream, which is why writing through events
    // reaches the client.
    events.stream->write("data: 1\n\n");
    // Returns although the stream is never finished, so open cannot be waiting for the end of the
    // body.
    orvu::HttpStreamedResponse stream
        = await(client->open(HttpRequest::post(server.url("/v1/stream"), "{}").withTimeout(5s)));
    EXPECT_EQ(stream.statusCode, 200);
    EXPECT_EQ(stream.header("content-type"), "text/event-stream");
    const auto first = await(stream.nextChunk(2s));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, "data: 1\n\n");
    try {
        // Nothing more is written and the stream is not ended, so the 150 ms for this chunk run
        // out. A stall is thus an exception, while a regular end is an empty optional.
        await(stream.nextChunk(150ms));
        ADD_FAILURE() << "expected a time-out";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), Kind::timeout);
    }
}

TEST(AppHttpClient, StreamEndsAfterTheLastChunk)
{
    FakeHttpServer server;
    FakeResponse events = FakeResponse::streaming();
    server.route("GET", "/s", events);
    auto client = trustingClient();
    events.stream->write("a");
    // The second write and the end are delayed so that the reader has to wait for data and then
    // for the end, instead of finding everything ready.
    events.stream->writeAfter(50ms, "b");
    events.stream->finishAfter(80ms);
    orvu::HttpStreamedResponse stream = await(client->open(HttpRequest::get(server.url("/s"))));
    QByteArray all;
    // Collects until the empty optional that marks the end. Only the joined bytes are compared,
    // because the transport may split or merge writes.
    for (;;) {
        const auto chunk = await(stream.nextChunk(2s));
        if (!chunk) {
            break;
        }
        all += *chunk;
    }
    EXPECT_EQ(all, "ab");
}

TEST(AppHttpClient, CloseAbortsWhatIsRunningAndRefusesMore)
{
    FakeHttpServer server;
    server.route("GET", "/slow", FakeResponse::failure(FakeFault::hang));
    auto client = trustingClient();
    // Turns the exception into a value, so the task can be held while the test closes the client.
    // The closure has a name because the coroutine uses its captures after suspending and needs it
    // alive.
    auto attempt = [&]() -> QCoro::Task<std::optional<Kind>> {
        try {
            co_await client->get(server.url("/slow"));
        } catch (const TransportError& error) {
            co_return error.kind();
        }
        co_return std::nullopt;
    };
    // A QCoro task starts running when it is called, so the request is on its way before anything
    // awaits it.
    auto running = attempt();
    // Closing before the request has arrived would not exercise the abort of a running exchange.
    ASSERT_TRUE(server.waitForRequests(1));
    client->close();
    EXPECT_EQ(await(std::move(running)), Kind::client);
    // The route would hang, so an immediate error shows that the closed client refuses the request
    // itself.
    EXPECT_THROW(await(client->get(server.url("/slow"))), TransportError);
}
