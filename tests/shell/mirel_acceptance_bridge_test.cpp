/*
 * Drives LoopbackMirelAcceptanceBridge over real loopback sockets and checks its answers as they
 * arrive on the wire. The Bridge fixture starts one on a ScriptedRuntime and reads the token back
 * from the discovery file, as a client would. request() builds the raw text, send() delivers it
 * and collects bytes until the connection closes, and code() picks out the error word. Tests steer
 * a turn through the runtime object they share with the bridge: they hold it, make it throw, or
 * look at the requests that reached it. Sockets and coroutines need the event loop, so waits for
 * the bridge use calls that keep it running.
 */
#include "services/assistant/mirel_acceptance_bridge.h"

#include "core/json.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

using namespace orvu;
using namespace std::chrono_literals;

namespace {

// A runtime whose turns answer after a wait, or fail as told.
class ScriptedRuntime final : public MirelAcceptanceRuntime {
public:
    // Waited after held is cleared, so the two add up. Even 0ms goes through sleepFor.
    std::chrono::milliseconds turnTime = 0ms;
    // Set: turns wait until the test clears it.
    bool held = false;
    // Called after the wait and expected to throw. If it is empty, or returns normally, the turn
    // answers as usual.
    std::function<void()> fail;
    // Filled before the first wait, so a held or failing turn is already counted here. Its size
    // tells how many requests got past the bridge to the runtime.
    QList<MirelAcceptanceTurnRequest> turns;

    Json status() override
    {
        // There is no schema_version here. The status test expects it as the first key, so the
        // bridge has to add it.
        Json s = Json::object();
        s["logged_in"] = true;
        s["assistant_enabled"] = true;
        s["assistant_loading"] = false;
        s["assistant_sending"] = false;
        s["assistant_presented"] = false;
        s["thinking_mode"] = "medium";
        return s;
    }

    QCoro::Task<Json> runTurn(MirelAcceptanceTurnRequest request) override
    {
        turns.append(request);
        // turnTime and fail are copied before the first wait: a turn keeps the script it started
        // with even if the test changes them meanwhile. held is read anew on each round, which is
        // how the test lets a waiting turn go.
        const auto wait = turnTime;
        const auto failing = fail;
        while (held) {
            // Polling with a coroutine sleep returns to the event loop between rounds, so other
            // requests can be answered while this turn is held. A blocking sleep would stall the
            // test as well.
            co_await QCoro::sleepFor(10ms);
        }
        co_await QCoro::sleepFor(wait);
        if (failing) {
            failing();
        }
        Json result = Json::object();
        result["schema_version"] = 1;
        result["conversation_id"] = "local-1";
        // The prompt comes back as the answer, so a test with two competing turns can tell whose
        // answer it received.
        result["answer"] = request.prompt.toStdString();
        result["is_error"] = false;
        co_return result;
    }
};

struct Answer {
    int status = 0; // 0: closed without an answer
    QByteArray head;
    Json body;
};

// One raw request over a real loopback socket; the answer as the server wrote it.
Answer send(quint16 port, const QByteArray& raw, int waitMs = 5000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000)) {
        // No connection gives the same result as a connection closed without an answer: status 0,
        // empty head and body.
        return {};
    }
    socket.write(raw);
    QByteArray received;
    // The handler runs while the wait below spins the event loop. The end of the answer is taken
    // from the close of the connection, not from a length header; if the wait times out, whatever
    // has arrived by then is parsed.
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    (void)QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, waitMs);
    // Picks up bytes still buffered when the connection closed; without a further readyRead they
    // would be lost.
    received += socket.readAll();
    Answer answer;
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0) {
        return answer;
    }
    answer.head = received.left(end);
    // The second word of the status line: "HTTP/1.1 409 Conflict" gives 409. A missing or
    // non-numeric word gives 0.
    answer.status = answer.head.split(' ').value(1).toInt();
    // The 4 skips the blank line's "\r\n\r\n". With exceptions switched off, a body that is not
    // JSON becomes a discarded value, which is not an object, so code() returns an empty string
    // for it.
    answer.body = Json::parse(received.mid(end + 4).toStdString(), nullptr, false);
    return answer;
}

// Builds the request text byte for byte. A POST gets a Content-Length even for an empty body, and
// other methods only when they have one. Pass withLength as false to leave the header out or to
// declare a length that differs from the body.
QByteArray request(const QByteArray& method, const QByteArray& path, const QList<QByteArray>& headers,
    const QByteArray& body = {}, bool withLength = true)
{
    QByteArray raw = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const QByteArray& h : headers) {
        raw += h + "\r\n";
    }
    if (withLength && (method == "POST" || !body.isEmpty())) {
        raw += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    return raw + "\r\n" + body;
}

// An empty string means the body has no "error" member or is not an object. The case tables use it
// for successful rows, so they check the status beside it.
std::string code(const Answer& a) { return a.body.is_object() ? a.body.value("error", std::string()) : std::string(); }

// A started bridge with its own directory, runtime and token. Members are destroyed in reverse
// order, so the bridge goes before the directory that holds its discovery file. The runtime is
// shared, and changing it through this pointer changes what the running bridge sees.
struct Bridge {
    QTemporaryDir temp { QDir::tempPath() + QStringLiteral("/orvu-bridge-XXXXXX") };
    std::shared_ptr<ScriptedRuntime> runtime = std::make_shared<ScriptedRuntime>();
    std::unique_ptr<LoopbackMirelAcceptanceBridge> bridge;
    QString path;
    QString token;

    explicit Bridge(LoopbackMirelAcceptanceBridge::Options options = {})
    {
        path = temp.filePath(QStringLiteral("orvu-mirel-acceptance.json"));
        bridge
            = std::make_unique<LoopbackMirelAcceptanceBridge>(MirelAcceptanceBridgeConfig { path }, runtime, options);
        // start() must have finished before the file is read, since the token is taken from there.
        // If the file cannot be opened, token stays empty.
        QCoro::waitFor(bridge->start());
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            token = toQString(Json::parse(file.readAll().toStdString())["token"].get<std::string>());
        }
    }
    [[nodiscard]] QByteArray auth() const { return "Authorization: Bearer " + token.toLatin1(); }
    // Posts a body with the valid token, so a refusal comes from the content type, the body, the
    // runtime or a turn already running.
    Answer turn(const QByteArray& body, const QByteArray& type = "application/json")
    {
        return send(bridge->port(), request("POST", "/v1/turns", { auth(), "Content-Type: " + type }, body));
    }
};

// The refusal's message, or "started". Caught inside a coroutine: the test's waitFor does not
// come back from a task that fails before its first wait.
QCoro::Task<QString> startMessage(LoopbackMirelAcceptanceBridge& bridge)
{
    try {
        auto starting = bridge.start();
        co_await std::move(starting);
    } catch (const MirelAcceptanceException& error) {
        co_return error.message();
    }
    co_return QStringLiteral("started");
}

// Tries one start with a new bridge, which is gone again on return. The second argument is the
// folder the bridge has to take as the temporary directory, so a test can make other folders count
// as outside although they too lie under the system's one.
QString startRefusal(const QString& discovery, const QString& temporary)
{
    LoopbackMirelAcceptanceBridge::Options options;
    options.temporaryDirectory = temporary;
    LoopbackMirelAcceptanceBridge bridge(
        MirelAcceptanceBridgeConfig { discovery }, std::make_shared<ScriptedRuntime>(), options);
    const QString message = QCoro::waitFor(startMessage(bridge));
    // A refused start must not leave a listening socket behind, and a successful one must have
    // one.
    EXPECT_EQ(bridge.isListening(), message == QStringLiteral("started"));
    return message;
}

// Uses lstat, so a link reports its own mode and not its target's. The mask drops the file type
// bits: 0100600 becomes 0600. A path that cannot be examined gives -1, which equals no mode.
int modeOf(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

TEST(MirelAcceptanceBridge, DiscoveryFileInOrderOwnerOnlyAndRemovedOnlyWhenStillOurs)
{
    Bridge b;
    ASSERT_TRUE(b.bridge->isListening());
    QFile file(b.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json discovery = Json::parse(file.readAll().toStdString());
    file.close();
    std::vector<std::string> keys;
    // The keys are collected by iterating because their order is part of the check. Sorted keys
    // would begin with "base_url", not "schema_version".
    for (auto it = discovery.begin(); it != discovery.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string> { "schema_version", "base_url", "token", "pid", "started_at" }));
    EXPECT_EQ(discovery["base_url"], QStringLiteral("http://127.0.0.1:%1").arg(b.bridge->port()).toStdString());
    EXPECT_EQ(discovery["pid"], QCoreApplication::applicationPid());
    // Letters, digits, "_" and "-" can stand in an Authorization header as they are, without
    // quoting or escaping.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(b.token).hasMatch());
    EXPECT_EQ(modeOf(b.path), 0600);
    EXPECT_TRUE(QDir(b.temp.path()).entryList(QDir::Files).filter(QStringLiteral(".tmp.")).isEmpty());

    b.bridge->close();
    EXPECT_FALSE(QFile::exists(b.path));
    EXPECT_FALSE(b.bridge->isListening());

    // A file another run put there meanwhile stays.
    Bridge other;
    QFile::remove(other.path);
    {
        // The inner block closes the file before close() looks at it, so the replacement's content
        // is on disk and not in a buffer.
        QFile replaced(other.path);
        ASSERT_TRUE(replaced.open(QIODevice::WriteOnly));
        // This token differs from the one the bridge wrote, which marks the file as no longer its
        // own.
        replaced.write(R"({"token":"another-run"})");
    }
    other.bridge->close();
    EXPECT_TRUE(QFile::exists(other.path));
}

TEST(MirelAcceptanceBridge, StartRefusesUnsafeLocationsAndTheErrorFileIsReplacedNeverWrittenThrough)
{
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/orvu-bridge-XXXXXX"));
    QTemporaryDir outside(QDir::tempPath() + QStringLiteral("/orvu-outside-XXXXXX"));
    const QString inside = temp.filePath(QStringLiteral("inside"));
    ASSERT_TRUE(QDir().mkpath(inside));
    // The bridge's temporary directory is "inside"; "outside" stands for any other folder.
    ASSERT_TRUE(QFile::link(outside.path(), inside + QStringLiteral("/escape")));
    ASSERT_TRUE(QDir().mkpath(inside + QStringLiteral("/shared")));
    // Set explicitly, because the mode mkpath gives a new directory depends on the umask. The
    // folder must really be writable by others for its row to mean anything.
    ASSERT_EQ(::chmod(QFile::encodeName(inside + QStringLiteral("/shared")).constData(), 0777), 0);
    {
        QFile stale(inside + QStringLiteral("/stale.json"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    // The link's target does not exist. An existence check that follows links would find nothing
    // here, so the refusal depends on looking at the link itself.
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("x.json")), inside + QStringLiteral("/link.json")));

    const QString unsafe = QStringLiteral("Mirel验收桥发现文件必须位于系统临时目录。");
    struct Case {
        QString discovery;
        QString message;
    };
    // The first four rows share one message for different reasons: a folder elsewhere, a path that
    // starts inside but leaves through a link, a folder others can write to, and a link at the
    // file's own name. The last two show that an existing file and a missing folder have their own
    // messages.
    const Case cases[] = {
        { outside.filePath(QStringLiteral("a.json")), unsafe },
        { inside + QStringLiteral("/escape/a.json"), unsafe },
        { inside + QStringLiteral("/shared/a.json"), unsafe },
        { inside + QStringLiteral("/link.json"), unsafe },
        { inside + QStringLiteral("/stale.json"), QStringLiteral("Mirel验收桥发现文件已存在。") },
        { inside + QStringLiteral("/missing/a.json"), QStringLiteral("Mirel验收桥发现目录不存在。") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(startRefusal(c.discovery, inside), c.message) << c.discovery.toStdString();
    }
    // The counterpart to the refusals: a new, plain name in the same folder starts, so the folder
    // itself was not what they objected to.
    EXPECT_EQ(startRefusal(inside + QStringLiteral("/ok.json"), inside), QStringLiteral("started"));

    // The start error file: owner-only, replacing a stale report, and replacing a link at its name
    // without touching the link's target.
    const QString discovery = outside.filePath(QStringLiteral("d.json"));
    const QString target = outside.filePath(QStringLiteral("precious.txt"));
    {
        QFile precious(target);
        ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
        precious.write("keep me");
    }
    ASSERT_TRUE(QFile::link(target, discovery + QStringLiteral(".error")));
    // The first call meets the link, the second the report left by the first, so both kinds of
    // replacement are covered.
    writeMirelAcceptanceStartError(discovery, unsafe);
    writeMirelAcceptanceStartError(discovery, QStringLiteral("第二次"));
    QFile error(discovery + QStringLiteral(".error"));
    ASSERT_TRUE(error.open(QIODevice::ReadOnly));
    EXPECT_EQ(Json::parse(error.readAll().toStdString()),
        Json::parse(R"({"error":"bridge_start_failed","message":"第二次"})"));
    // modeOf does not follow links, and on Linux a link's own mode is 0777. 0600 therefore also
    // shows that a real file has taken the link's place.
    EXPECT_EQ(modeOf(discovery + QStringLiteral(".error")), 0600);
    QFile precious(target);
    ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
    EXPECT_EQ(precious.readAll(), QByteArray("keep me"));
}

TEST(MirelAcceptanceBridge, ChecksComeBeforeRoutes)
{
    Bridge b;
    const quint16 port = b.bridge->port();
    struct Case {
        const char* name;
        QByteArray raw;
        int status;
        std::string code;
    };
    // The first row is wrong in two ways and must get 401, not 404, so a caller without the token
    // learns nothing about which paths exist. A path is matched together with its method: GET on
    // /v1/turns and PUT on /v1/status are both 404.
    const Case cases[] = {
        { "no token, unknown path", request("GET", "/nope", {}), 401, "unauthorized" },
        { "wrong token", request("GET", "/v1/status", { "Authorization: Bearer x" + b.token.toLatin1().mid(1) }), 401,
            "unauthorized" },
        { "token with a tail", request("GET", "/v1/status", { b.auth() + "x" }), 401, "unauthorized" },
        { "browser origin", request("GET", "/v1/status", { b.auth(), "Origin: http://localhost:3000" }), 403,
            "browser_origin_rejected" },
        { "empty origin", request("GET", "/v1/status", { b.auth(), "Origin:" }), 200, "" },
        { "query ignored", request("GET", "/v1/status?x=1", { b.auth() }), 200, "" },
        { "unknown path", request("GET", "/v1/turns", { b.auth() }), 404, "not_found" },
        { "wrong method", request("PUT", "/v1/status", { b.auth() }), 404, "not_found" },
    };
    for (const Case& c : cases) {
        const Answer a = send(port, c.raw);
        EXPECT_EQ(a.status, c.status) << c.name;
        EXPECT_EQ(code(a), c.code) << c.name;
        // Checked on refusals as well as successes, so an answer sent early must carry the same
        // headers.
        EXPECT_TRUE(a.head.contains("Content-Type: application/json; charset=utf-8")) << c.name;
        EXPECT_TRUE(a.head.contains("Cache-Control: no-store")) << c.name;
    }
    const Answer status = send(port, request("GET", "/v1/status", { b.auth() }));
    std::vector<std::string> keys;
    for (auto it = status.body.begin(); it != status.body.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys,
        (std::vector<std::string> { "schema_version", "logged_in", "assistant_enabled", "assistant_loading",
            "assistant_sending", "assistant_presented", "thinking_mode" }));
}

TEST(MirelAcceptanceBridge, TurnRequestsAreReadWithinTheirLimits)
{
    Bridge b;
    const QByteArray small = R"({"prompt":"hi"})";
    // Trailing spaces keep the JSON valid, so size alone decides. The small body has 15 bytes, so
    // 16384 takes 16369 spaces. The size must not be below 15.
    const auto padded = [&](qsizetype size) { return small + QByteArray(size - small.size(), ' '); };
    // Each character is one UTF-16 unit but three UTF-8 bytes. 4000 of them make 12000 bytes,
    // which stays under the body limit, so these rows test the prompt limit alone.
    const QString longest(4000, u'题');
    struct Case {
        const char* name;
        QByteArray body;
        QByteArray type;
        int status;
        std::string code;
    };
    // The "4001 untrimmed" row has 3999 characters and two spaces. Trimmed it would be 3999 and
    // pass, so its 400 shows that the length is measured before trimming.
    const Case cases[] = {
        { "exactly 16384 bytes", padded(16384), "application/json", 200, "" },
        { "16385 bytes", padded(16385), "application/json", 413, "request_too_large" },
        { "charset allowed", small, "application/json; charset=utf-8", 200, "" },
        { "plain text", small, "text/plain", 415, "json_required" },
        { "4000 units", QByteArray::fromStdString(Json { { "prompt", longest.toStdString() } }.dump()),
            "application/json", 200, "" },
        { "4001 untrimmed",
            QByteArray::fromStdString(
                Json { { "prompt", (longest.left(3999) + QStringLiteral("  ")).toStdString() } }.dump()),
            "application/json", 400, "invalid_request" },
        { "only spaces", R"({"prompt":"   "})", "application/json", 400, "invalid_request" },
        { "older mode word", R"({"prompt":"hi","thinking_mode":"simple"})", "application/json", 400,
            "invalid_request" },
        { "open_ui as text", R"({"prompt":"hi","open_ui":"yes"})", "application/json", 400, "invalid_request" },
        { "null flags are defaults", R"({"prompt":"hi","open_ui":null,"thinking_mode":null})", "application/json", 200,
            "" },
        { "not an object", R"(["hi"])", "application/json", 400, "invalid_request" },
        { "not JSON", "{prompt", "application/json", 400, "invalid_json" },
        { "not UTF-8", "{\"prompt\":\"\xff\xfe\"}", "application/json", 400, "invalid_json" },
    };
    for (const Case& c : cases) {
        const Answer a = b.turn(c.body, c.type);
        EXPECT_EQ(a.status, c.status) << c.name;
        EXPECT_EQ(code(a), c.code) << c.name;
        // A busy flag left set by any row would turn the following ones into 409.
        EXPECT_FALSE(b.bridge->isBusy()) << c.name;
    }
    EXPECT_EQ(b.runtime->turns.last().prompt, QStringLiteral("hi"));
    // The last row answered with 200 sent open_ui as null, so true is the default here and not a
    // value from the request.
    EXPECT_TRUE(b.runtime->turns.last().openUi);

    // A declared length over the limit is refused before anything of the body is read.
    const Answer declared = send(b.bridge->port(),
        "POST /v1/turns HTTP/1.1\r\n" + b.auth()
            + "\r\nContent-Type: application/json\r\nContent-Length: 20000\r\n\r\n");
    // No body byte was sent, so a bridge that waited for the declared 20000 could not have given
    // this answer.
    EXPECT_EQ(declared.status, 413);
}

TEST(MirelAcceptanceBridge, OneTurnAtATimeAndStatusStaysAnswered)
{
    LoopbackMirelAcceptanceBridge::Options options;
    options.receiveMilliseconds = 300;
    Bridge b(options);
    b.runtime->held = true; // until the others are answered, however long they take
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, b.bridge->port());
    ASSERT_TRUE(first.waitForConnected(2000));
    first.write(request("POST", "/v1/turns", { b.auth(), "Content-Type: application/json" }, R"({"prompt":"一"})"));
    // The first turn must hold the bridge before the second is sent; otherwise the second could be
    // the one that gets in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.bridge->isBusy(); }, 2000));

    const Answer second = b.turn(R"({"prompt":"二"})");
    EXPECT_EQ(second.status, 409);
    EXPECT_EQ(code(second), "turn_in_progress");
    EXPECT_EQ(send(b.bridge->port(), request("GET", "/v1/status", { b.auth() })).status, 200);
    // Longer than the receive limit: a running turn keeps its connection.
    QTest::qWait(400);
    b.runtime->held = false;

    QByteArray received;
    // Connecting this late loses nothing: bytes that arrived earlier stay in the socket's buffer
    // and are taken by the next readAll.
    QObject::connect(&first, &QTcpSocket::readyRead, [&] { received += first.readAll(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.state() == QAbstractSocket::UnconnectedState; }, 5000));
    received += first.readAll();
    EXPECT_TRUE(received.startsWith("HTTP/1.1 200 OK")) << received.left(40).toStdString();
    EXPECT_TRUE(received.contains(R"("answer":"一")"));
    EXPECT_FALSE(b.bridge->isBusy());
    // The refused second request never reached the runtime.
    EXPECT_EQ(b.runtime->turns.size(), 1);
}

TEST(MirelAcceptanceBridge, SlowRequestsAreDroppedAndFailuresFreeTheNextTurn)
{
    LoopbackMirelAcceptanceBridge::Options options;
    options.receiveMilliseconds = 300;
    Bridge b(options);
    // Headers dribbled past the limit: the connection closes without an answer.
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, b.bridge->port());
    ASSERT_TRUE(slow.waitForConnected(2000));
    slow.write("GET /v1/status HTTP/1.1\r\n");
    QTest::qWait(150);
    // The blank line that ends the headers is never sent, so the request stays incomplete.
    slow.write(b.auth() + "\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return slow.state() == QAbstractSocket::UnconnectedState; }, 3000));
    EXPECT_TRUE(slow.readAll().isEmpty());

    // A body that never comes frees the busy flag when its connection is dropped.
    QTcpSocket stalled;
    stalled.connectToHost(QHostAddress::LocalHost, b.bridge->port());
    ASSERT_TRUE(stalled.waitForConnected(2000));
    stalled.write(
        request("POST", "/v1/turns", { b.auth(), "Content-Type: application/json", "Content-Length: 40" }, "{", false));
    // The bridge is busy while the body is still on its way, before the runtime is called. That is
    // why a dropped connection has to release it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.bridge->isBusy(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !b.bridge->isBusy(); }, 3000));

    struct Case {
        std::function<void()> fail;
        int status;
        std::string code;
    };
    // The bridge's own exception keeps its code and status, a FormatException becomes 400 and
    // another standard exception 500. The last row clears the failure and must succeed, which
    // shows that the three before it left the bridge free.
    const Case cases[] = {
        { [] {
             throw MirelAcceptanceException(
                 QStringLiteral("not_logged_in"), QStringLiteral("请先在测试版掌上ORVU中完成登录恢复。"), 409);
         },
            409, "not_logged_in" },
        { [] { throw std::runtime_error("backend broke"); }, 500, "bridge_failure" },
        { [] { throw FormatException(QStringLiteral("bad reply")); }, 400, "invalid_json" },
        { {}, 200, "" },
    };
    for (const Case& c : cases) {
        b.runtime->fail = c.fail;
        const Answer a = b.turn(R"({"prompt":"hi"})");
        EXPECT_EQ(a.status, c.status) << c.code;
        EXPECT_EQ(code(a), c.code);
    }
}

TEST(MirelAcceptanceBridge, ConstantTimeComparison)
{
    EXPECT_TRUE(mirelConstantTimeEquals(QStringLiteral("Bearer abc"), QStringLiteral("Bearer abc")));
    EXPECT_FALSE(mirelConstantTimeEquals(QStringLiteral("Bearer abc"), QStringLiteral("Bearer abd")));
    // One text is the start of the other: the difference in length alone must make them unequal.
    EXPECT_FALSE(mirelConstantTimeEquals(QStringLiteral("Bearer ab"), QStringLiteral("Bearer abc")));
    EXPECT_FALSE(mirelConstantTimeEquals(QString(), QStringLiteral("Bearer ")));
    // Two empty texts are equal, so a caller has to make sure that the expected value is not
    // empty.
    EXPECT_TRUE(mirelConstantTimeEquals(QString(), QString()));
}
