#pragma once

#include "core/instant.h"
#include "core/json.h"
#include "fakes/test_certificates.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// In-process HTTP/1.1 fake servers for tests. Everything runs on the test's event loop: a test
// must wait with orvu::test::await/spin (never a blocking wait) while a client talks to it.
//
//   FakeHttpServer server;                       // HTTPS with the shared test CA
//   server.route("POST", "/login/token.php", [](const FakeRequest& r) {
//       return FakeResponse::json({{"token", "t"}}).setCookie("MoodleSession=abc; Path=/; HttpOnly");
//   });
//   QNetworkAccessManager nam;  nam.get(QNetworkRequest(server.url("/login/token.php?x=1")));
//   server.requests()  // what arrived, for assertions
//
// The server also works as an HTTP proxy (CONNECT tunnels and absolute-form requests), so a
// client given server.proxy() can talk to names like "https://lms.campus.test/" that the test
// CA's certificate covers; route by host with hostRoute().
namespace orvu::test {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct FakeRequest {
    QByteArray method;
    QByteArray target; // the request target as sent (origin form, after a proxy's absolute form is reduced)
    QString path; // percent-decoded path
    QByteArray rawQuery;
    QString host; // from the Host header, without the port, lower case
    bool secure = false;
    HeaderList headers; // in arrival order, names as sent
    QByteArray body;
    Instant time;
    int connectionId = 0; // which TCP connection carried it (keep-alive checks)

    [[nodiscard]] QUrlQuery query() const;
    [[nodiscard]] QString queryValue(const QString& key) const;
    // First value of a header (case-insensitive name), or empty.
    [[nodiscard]] QByteArray header(const QByteArray& name) const;
    [[nodiscard]] bool hasHeader(const QByteArray& name) const;
    [[nodiscard]] QList<QByteArray> headerValues(const QByteArray& name) const;
    // The Cookie header as name -> value.
    [[nodiscard]] QMap<QByteArray, QByteArray> cookies() const;
    // An application/x-www-form-urlencoded body ("+" is a space, "%2B" a plus).
    [[nodiscard]] QList<std::pair<QString, QString>> formFields() const;
    [[nodiscard]] std::optional<QString> formValue(const QString& key) const;
    // The body as JSON; throws FormatException when it is not JSON.
    [[nodiscard]] Json json() const;
};

// A live chunked response body: bytes written become chunks on the wire as they are written,
// so clients can be tested against server-sent events arriving split and over time.
class FakeStream : public QObject {
    Q_OBJECT
public:
    FakeStream() = default;

    void write(const QByteArray& bytes);
    // Writes after a delay measured from now (several calls each count from now).
    void writeAfter(std::chrono::milliseconds delay, const QByteArray& bytes);
    // Ends the body properly (the last chunk), then the connection stays usable.
    void finish();
    void finishAfter(std::chrono::milliseconds delay);
    // Drops the connection mid-body, without the last chunk.
    void abort();

    [[nodiscard]] bool attached() const { return _attached; }
    [[nodiscard]] bool clientGone() const { return _clientGone; }
    [[nodiscard]] bool finished() const { return _finished; }

    // "event: name\nid: id\ndata: line\n\n" with one "data:" per line of data.
    [[nodiscard]] static QByteArray sseEvent(
        const QByteArray& data, const QByteArray& event = {}, const QByteArray& id = {});

Q_SIGNALS:
    void clientClosed();

private:
    friend class FakeConnection;
    void attach(
        std::function<void(const QByteArray&)> writeChunk, std::function<void()> end, std::function<void()> drop);
    void detach();

    bool _attached = false;
    bool _clientGone = false;
    bool _finished = false;
    bool _abortPending = false;
    QList<QByteArray> _pending;
    std::function<void(const QByteArray&)> _writeChunk;
    std::function<void()> _end;
    std::function<void()> _drop;
};

// How a response goes wrong on the wire.
enum class FakeFault {
    none,
    reset, // the connection is reset (RST) instead of an answer
    closeWithoutResponse, // the connection is closed cleanly without an answer
    truncatedBody, // the full Content-Length is announced, half the body sent, then close
    malformedStatusLine, // garbage instead of an HTTP status line, then close
    hang, // nothing is ever sent (client time-outs)
};

struct FakeResponse {
    int status = 200;
    QByteArray reason; // empty: the usual phrase for the status
    HeaderList headers;
    QByteArray body;
    std::chrono::milliseconds delay { 0 }; // before anything is sent
    FakeFault fault = FakeFault::none;
    bool closeConnection = false; // send "Connection: close" and close after the answer
    // Set: a body written through the stream, in chunks unless headers carry a Content-Length.
    std::shared_ptr<FakeStream> stream;

    [[nodiscard]] static FakeResponse ok(
        const QByteArray& body = {}, const QByteArray& contentType = "text/plain; charset=utf-8");
    [[nodiscard]] static FakeResponse withStatus(
        int status, const QByteArray& body = {}, const QByteArray& contentType = "text/plain; charset=utf-8");
    [[nodiscard]] static FakeResponse json(const Json& value, int status = 200);
    [[nodiscard]] static FakeResponse html(const QByteArray& body, int status = 200);
    [[nodiscard]] static FakeResponse redirect(const QByteArray& location, int status = 302);
    // A body that claims to be JSON and is not.
    [[nodiscard]] static FakeResponse malformedJson(int status = 200);
    [[nodiscard]] static FakeResponse failure(FakeFault fault);
    // Headers now, body later through the returned response's stream.
    [[nodiscard]] static FakeResponse streaming(const QByteArray& contentType = "text/event-stream");

    FakeResponse& header(const QByteArray& name, const QByteArray& value);
    // One Set-Cookie header per call, in order.
    FakeResponse& setCookie(const QByteArray& cookie);
    FakeResponse& after(std::chrono::milliseconds wait);
    [[nodiscard]] QByteArray headerValue(const QByteArray& name) const;
};

using FakeHandler = std::function<FakeResponse(const FakeRequest&)>;

class FakeConnection;

class FakeHttpServer : public QTcpServer {
    Q_OBJECT
public:
    enum class Scheme { https, http };

    // Listens on 127.0.0.1 on a free port (or the given one). HTTPS uses the shared test CA,
    // which this trusts for the whole test process.
    explicit FakeHttpServer(Scheme scheme = Scheme::https, quint16 port = 0, QObject* parent = nullptr);
    // HTTPS with another identity (an untrusted CA's, or other names).
    explicit FakeHttpServer(const TestIdentity& identity, quint16 port = 0, QObject* parent = nullptr);
    ~FakeHttpServer() override;

    [[nodiscard]] Scheme scheme() const { return _scheme; }
    [[nodiscard]] quint16 port() const { return serverPort(); }
    // "https://127.0.0.1:port" + pathAndQuery (which starts with "/").
    [[nodiscard]] QUrl url(const QString& pathAndQuery = QStringLiteral("/")) const;
    [[nodiscard]] QUrl urlOnHost(const QString& host, const QString& pathAndQuery = QStringLiteral("/")) const;
    [[nodiscard]] QString origin() const;
    // This server as an HTTP proxy, for clients that must use real-looking host names.
    [[nodiscard]] QNetworkProxy proxy() const;

    // Exact path, or a prefix when the path ends with "*". Method "*" matches any method.
    // Later routes win over earlier ones for the same request.
    void route(const QByteArray& method, const QString& path, FakeHandler handler);
    void route(const QByteArray& method, const QString& path, const FakeResponse& response);
    // Only for requests whose Host is `host` (through the proxy, or a Host header).
    void hostRoute(const QString& host, const QByteArray& method, const QString& path, FakeHandler handler);
    void hostRoute(const QString& host, const QByteArray& method, const QString& path, const FakeResponse& response);
    void clearRoutes();
    void clearQueue() { _queue.clear(); }

    // One-shot answers taken before the routes, in order, by requests that match.
    void enqueue(const QByteArray& method, const QString& path, const FakeResponse& response);
    void enqueue(const QByteArray& method, const QString& path, const QList<FakeResponse>& responses);
    // Applied to every request that nothing else answers (default: 404).
    void setFallback(FakeHandler handler);

    [[nodiscard]] const QList<FakeRequest>& requests() const { return _log; }
    [[nodiscard]] QList<FakeRequest> requestsTo(const QString& path, const QByteArray& method = {}) const;
    [[nodiscard]] int requestCount(const QString& path, const QByteArray& method = {}) const;
    [[nodiscard]] std::optional<FakeRequest> lastRequest() const;
    void clearLog() { _log.clear(); }
    // Spins the event loop until `count` requests in total have arrived; false on time-out.
    bool waitForRequests(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    [[nodiscard]] int connectionCount() const { return _connectionsOpened; }
    // Closes every open connection (tests of a server going away).
    void dropConnections();

Q_SIGNALS:
    void requestReceived(const orvu::test::FakeRequest& request);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    friend class FakeConnection;
    struct Route {
        QString host;
        QByteArray method;
        QString path;
        FakeHandler handler;
    };
    struct Queued {
        QByteArray method;
        QString path;
        FakeResponse response;
    };
    void _listen(quint16 port);
    FakeResponse _answer(const FakeRequest& request);

    Scheme _scheme;
    std::optional<TestIdentity> _identity;
    std::vector<Route> _routes;
    std::deque<Queued> _queue;
    FakeHandler _fallback;
    QList<FakeRequest> _log;
    QList<QPointer<FakeConnection>> _connections;
    int _connectionsOpened = 0;
};

} // namespace orvu::test
