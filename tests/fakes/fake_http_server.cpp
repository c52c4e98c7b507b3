/*
 * Speaks HTTP/1.x on the loopback address, plain or over TLS on the same port, and also plays the
 * proxy for other host names. Each accepted socket gets a FakeConnection, which buffers bytes,
 * cuts out one request at a time, logs it on the server and asks the server for an answer. Queued
 * answers come first, then routes, then the fallback, then a 404. The connection then sends the
 * answer, acts out its fault, or hands its socket to a FakeStream that the test writes to.
 * Everything runs on the event loop, so a test must let that loop turn.
 */
#include "fakes/fake_http_server.h"

#include "core/exceptions.h"

#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <sys/socket.h>

namespace orvu::test {

namespace {

// Limits how much may pile up without the blank line that ends a head; a body behind a complete
// head does not count against it.
constexpr qsizetype maxHeadSize = 64 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        // Keeps the status line well formed for a code that is not listed; a test can set its own
        // reason in the response.
        return "Status";
    }
}

bool sameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Gives the first match. A missing header and one with an empty value look the same here;
// hasHeader tells them apart.
QByteArray headerIn(const HeaderList& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) {
            return value;
        }
    }
    return {};
}

bool pathMatches(const QString& pattern, const QString& path)
{
    if (pattern.endsWith(QLatin1Char('*'))) {
        return path.startsWith(QStringView(pattern).chopped(1));
    }
    return pattern == path;
}

bool methodMatches(const QByteArray& pattern, const QByteArray& method)
{
    return pattern == "*" || sameName(pattern, method);
}

// Lower-cases the name so that it compares with the hosts stored by hostRoute.
// "SSO.campus.test:443" gives "sso.campus.test", and "[::1]:443" gives "::1", where the brackets
// keep the address's own colons from being taken for the port.
QString hostWithoutPort(QByteArray host)
{
    host = host.trimmed().toLower();
    if (host.startsWith('[')) {
        const auto end = host.indexOf(']');
        return QString::fromLatin1(end > 0 ? host.mid(1, end - 1) : host);
    }
    const auto colon = host.lastIndexOf(':');
    return QString::fromLatin1(colon >= 0 ? host.left(colon) : host);
}

// With incomplete, the caller leaves its buffer alone and tries again when more bytes arrive; bad
// ends in a 400; only done makes the end position valid.
enum class Parse { incomplete, bad, done };

// Decodes a chunked body starting at `from`; sets `end` past the last chunk's trailer.
Parse decodeChunked(const QByteArray& buffer, qsizetype from, QByteArray& body, qsizetype& end)
{
    qsizetype at = from;
    // Decoding starts over from the first chunk on each try, so whatever an earlier, incomplete
    // try collected has to go.
    body.clear();
    for (;;) {
        const auto lineEnd = buffer.indexOf("\r\n", at);
        if (lineEnd < 0) {
            return Parse::incomplete;
        }
        QByteArray sizeText = buffer.mid(at, lineEnd - at);
        // A chunk extension may follow the size after a semicolon; it is cut off, as it would make
        // the number unreadable.
        if (const auto semi = sizeText.indexOf(';'); semi >= 0) {
            sizeText.truncate(semi);
        }
        bool ok = false;
        // Sizes are hexadecimal: "1a" announces 26 bytes.
        const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) {
            return Parse::bad;
        }
        at = lineEnd + 2;
        if (size == 0) {
            // Trailer section: lines until an empty one.
            for (;;) {
                const auto trailerEnd = buffer.indexOf("\r\n", at);
                if (trailerEnd < 0) {
                    return Parse::incomplete;
                }
                const bool empty = trailerEnd == at;
                at = trailerEnd + 2;
                if (empty) {
                    // For "4\r\nWiki\r\n0\r\n\r\n" read from 0, the data is at 3 to 6, the zero
                    // chunk's line starts at 9, the empty trailer line is at 12 and the end
                    // becomes 14. Bytes from there on belong to the next request.
                    end = at;
                    return Parse::done;
                }
            }
        }
        // The 2 is for the line break that closes the chunk, so a chunk is taken only once its
        // closing break is there to check.
        if (buffer.size() < at + size + 2) {
            return Parse::incomplete;
        }
        body += buffer.mid(at, size);
        at += size;
        if (buffer.mid(at, 2) != "\r\n") {
            return Parse::bad;
        }
        at += 2;
    }
}

struct ParsedHead {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    HeaderList headers;
};

// Takes the head without its closing blank line. The request line must have exactly three parts
// split by single spaces. Repeated headers are kept in the order they came, which headerValues
// relies on.
bool parseHead(const QByteArray& head, ParsedHead& out)
{
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty()) {
        return false;
    }
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || requestLine[0].isEmpty() || requestLine[1].isEmpty()
        || !requestLine[2].startsWith("HTTP/1.")) {
        return false;
    }
    out.method = requestLine[0];
    out.target = requestLine[1];
    out.version = requestLine[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.isEmpty()) {
            continue;
        }
        const auto colon = line.indexOf(':');
        // Refuses a line without a colon as well as one whose name is empty.
        if (colon <= 0) {
            return false;
        }
        out.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// FakeRequest

QUrlQuery FakeRequest::query() const { return QUrlQuery(QString::fromUtf8(rawQuery)); }

// Gives the first value for the key, or an empty string when it is missing. A plus sign stays a
// plus here, unlike in formFields, because QUrlQuery does not read it as a space.
QString FakeRequest::queryValue(const QString& key) const { return query().queryItemValue(key, QUrl::FullyDecoded); }

QByteArray FakeRequest::header(const QByteArray& name) const { return headerIn(headers, name); }

bool FakeRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (sameName(header.first, name)) {
            return true;
        }
    }
    return false;
}

QList<QByteArray> FakeRequest::headerValues(const QByteArray& name) const
{
    QList<QByteArray> values;
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) {
            values.append(value);
        }
    }
    return values;
}

// Merges all Cookie headers. Only the first equals sign splits a pair, so "a=b=c" gives "a" the
// value "b=c". Parts without a name or an equals sign are skipped, and a repeated name keeps its
// last value.
QMap<QByteArray, QByteArray> FakeRequest::cookies() const
{
    QMap<QByteArray, QByteArray> result;
    for (const QByteArray& line : headerValues("Cookie")) {
        for (const QByteArray& part : line.split(';')) {
            const QByteArray pair = part.trimmed();
            const auto equals = pair.indexOf('=');
            if (equals > 0) {
                result.insert(pair.left(equals), pair.mid(equals + 1));
            }
        }
    }
    return result;
}

// Returns the fields in the order sent, duplicates included. A part without an equals sign becomes
// a key with an empty value. The content type is not looked at.
QList<std::pair<QString, QString>> FakeRequest::formFields() const
{
    QList<std::pair<QString, QString>> fields;
    if (body.isEmpty()) {
        return fields;
    }
    for (const QByteArray& part : body.split('&')) {
        const auto equals = part.indexOf('=');
        QByteArray key = equals >= 0 ? part.left(equals) : part;
        QByteArray value = equals >= 0 ? part.mid(equals + 1) : QByteArray();
        // Pluses become spaces before the percent decoding. For "Pa+ss%2Bword" this gives "Pa
        // ss+word"; the other way round, the decoded plus would turn into a space too.
        key.replace('+', ' ');
        value.replace('+', ' ');
        fields.append({ QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
            QString::fromUtf8(QByteArray::fromPercentEncoding(value)) });
    }
    return fields;
}

// The first field of that name wins. A field sent empty gives an empty string, a missing one gives
// nullopt.
std::optional<QString> FakeRequest::formValue(const QString& key) const
{
    for (const auto& [name, value] : formFields()) {
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

Json FakeRequest::json() const { return parseJson(body, QStringLiteral("request body is not JSON")); }

// ---------------------------------------------------------------------------------------------
// FakeResponse

FakeResponse FakeResponse::ok(const QByteArray& body, const QByteArray& contentType)
{
    return withStatus(200, body, contentType);
}

FakeResponse FakeResponse::withStatus(int status, const QByteArray& body, const QByteArray& contentType)
{
    FakeResponse response;
    response.status = status;
    response.body = body;
    // An empty type leaves the header out altogether, which redirect uses for its bodyless answer.
    if (!contentType.isEmpty()) {
        response.header("Content-Type", contentType);
    }
    return response;
}

FakeResponse FakeResponse::json(const Json& value, int status)
{
    return withStatus(status, dumpJson(value), "application/json; charset=utf-8");
}

FakeResponse FakeResponse::html(const QByteArray& body, int status)
{
    return withStatus(status, body, "text/html; charset=utf-8");
}

FakeResponse FakeResponse::redirect(const QByteArray& location, int status)
{
    FakeResponse response = withStatus(status, {}, {});
    response.header("Location", location);
    return response;
}

FakeResponse FakeResponse::malformedJson(int status)
{
    return withStatus(status, R"({"error": "truncated", "items": [1, 2,)", "application/json; charset=utf-8");
}

// Only the fault matters for most kinds, as _send acts on it before it looks at the rest;
// truncatedBody also uses the status, headers and body.
FakeResponse FakeResponse::failure(FakeFault fault)
{
    FakeResponse response;
    response.fault = fault;
    return response;
}

FakeResponse FakeResponse::streaming(const QByteArray& contentType)
{
    FakeResponse response = withStatus(200, {}, contentType);
    response.header("Cache-Control", "no-cache");
    // Copies of the response share this one stream. The test keeps a pointer to it and writes
    // while the connection is sending. A fixed response that is answered twice would hand the same
    // stream to both requests.
    response.stream = std::make_shared<FakeStream>();
    return response;
}

FakeResponse& FakeResponse::header(const QByteArray& name, const QByteArray& value)
{
    // Appends and never replaces, so several Set-Cookie lines can go out in one answer.
    headers.append({ name, value });
    return *this;
}

FakeResponse& FakeResponse::setCookie(const QByteArray& cookie) { return header("Set-Cookie", cookie); }

FakeResponse& FakeResponse::after(std::chrono::milliseconds wait)
{
    delay = wait;
    return *this;
}

QByteArray FakeResponse::headerValue(const QByteArray& name) const { return headerIn(headers, name); }

// ---------------------------------------------------------------------------------------------
// FakeStream

void FakeStream::write(const QByteArray& bytes)
{
    // Empty writes must be dropped: in chunked form they would become a chunk of size zero, which
    // ends the body.
    if (_finished || _clientGone || bytes.isEmpty()) {
        return;
    }
    if (_attached) {
        _writeChunk(bytes);
    } else {
        _pending.append(bytes);
    }
}

void FakeStream::writeAfter(std::chrono::milliseconds delay, const QByteArray& bytes)
{
    // The stream is the timer's context object, so a write still pending when the stream is
    // destroyed is simply not made.
    QTimer::singleShot(delay, this, [this, bytes] { write(bytes); });
}

void FakeStream::finish()
{
    if (_finished || _clientGone) {
        return;
    }
    // Marks the end even before a connection is attached; attach then sends the pending bytes and
    // ends at once. Later writes are ignored.
    _finished = true;
    if (_attached) {
        _end();
    }
}

void FakeStream::finishAfter(std::chrono::milliseconds delay)
{
    QTimer::singleShot(delay, this, [this] { finish(); });
}

void FakeStream::abort()
{
    if (_finished || _clientGone) {
        return;
    }
    _finished = true;
    if (_attached) {
        _drop();
    } else {
        // Remembers that this was an abort and not a finish, since both set the same finished
        // flag. What was written before is still sent first.
        _abortPending = true;
    }
}

// Builds one server-sent event. Data with line breaks is spread over several data lines, so "a\nb"
// gives "data: a\ndata: b\n" and then the blank line that makes the client deliver the event.
QByteArray FakeStream::sseEvent(const QByteArray& data, const QByteArray& event, const QByteArray& id)
{
    QByteArray out;
    if (!event.isEmpty()) {
        out += "event: " + event + "\n";
    }
    if (!id.isEmpty()) {
        out += "id: " + id + "\n";
    }
    for (const QByteArray& line : data.split('\n')) {
        out += "data: " + line + "\n";
    }
    out += "\n";
    return out;
}

// Called by the connection once the response head is written. It replays what the test wrote too
// early, in order, and then goes on with direct writes through the three callbacks.
void FakeStream::attach(
    std::function<void(const QByteArray&)> writeChunk, std::function<void()> end, std::function<void()> drop)
{
    _writeChunk = std::move(writeChunk);
    _end = std::move(end);
    _drop = std::move(drop);
    _attached = true;
    const auto pending = std::exchange(_pending, {});
    for (const QByteArray& bytes : pending) {
        _writeChunk(bytes);
    }
    // Has to be tested before the finished flag, because abort sets both and would otherwise look
    // like a clean end.
    if (_abortPending) {
        _drop();
    } else if (_finished) {
        _end();
    }
}

void FakeStream::detach()
{
    // Taken before the callbacks are cleared. Only a stream that the test had not ended itself
    // reports clientClosed; after finish or abort the closing is expected and stays silent.
    const bool wasOpen = _attached && !_finished;
    _attached = false;
    _writeChunk = {};
    _end = {};
    _drop = {};
    if (wasOpen) {
        _clientGone = true;
        Q_EMIT clientClosed();
    }
}

// ---------------------------------------------------------------------------------------------
// FakeConnection: one TCP connection, requests answered one after another.

class FakeConnection : public QObject {
public:
    // The server is the parent, and the descriptor is the accepted socket. If the socket cannot
    // take it over, no signal is connected and the object removes itself on the next turn of the
    // loop.
    FakeConnection(FakeHttpServer* server, qintptr descriptor, int id)
        : QObject(server)
        , _server(server)
        , _id(id)
        , _socket(new QSslSocket(this))
    {
        if (!_socket->setSocketDescriptor(descriptor)) {
            deleteLater();
            return;
        }
        connect(_socket, &QSslSocket::readyRead, this, [this] { _onReadyRead(); });
        connect(_socket, &QSslSocket::encrypted, this, [this] { _secure = true; });
        connect(_socket, &QSslSocket::disconnected, this, [this] { _onClosed(); });
        connect(_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            // An error that leaves the socket connected does not end the connection; any other one
            // may come without a disconnected signal.
            if (_socket->state() != QAbstractSocket::ConnectedState) {
                _onClosed();
            }
        });
        // Stray handshake errors are the client's business: the server verifies no peer.
        connect(_socket, &QSslSocket::sslErrors, this, [](const QList<QSslError>&) {});
    }

    ~FakeConnection() override { _detachStream(); }

    void drop()
    {
        // Comes before the abort so that the stream is told while its connection still exists. The
        // later call of _onClosed does nothing if the abort's disconnected signal has already run
        // it.
        _detachStream();
        _socket->abort();
        _onClosed();
    }

private:
    void _onReadyRead()
    {
        if (_closed) {
            return;
        }
        if (!_protocolChosen) {
            // Only peeks, because the TLS layer has to read the client's first record from the
            // start, this byte included.
            const QByteArray first = _socket->peek(1);
            if (first.isEmpty()) {
                return;
            }
            _protocolChosen = true;
            if (first.at(0) == char(0x16)) { // a TLS handshake record
                _startTls();
                return;
            }
        }
        // Runs even while a response is pending: the bytes wait in the buffer, and _process leaves
        // them there until the connection is free.
        _buffer += _socket->readAll();
        _process();
    }

    void _startTls()
    {
        // A server built for plain HTTP has no certificate, so a TLS attempt just loses its
        // connection.
        if (!_server->_identity) {
            drop();
            return;
        }
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(_server->_identity->certificate);
        config.setPrivateKey(_server->_identity->privateKey);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        // Offers HTTP/1.1 only, since this parser could not read HTTP/2 if the client negotiated
        // it.
        config.setAllowedNextProtocols({ QSslConfiguration::NextProtocolHttp1_1 });
        _socket->setSslConfiguration(config);
        _socket->startServerEncryption();
    }

    // Takes complete requests off the front of the buffer. An incomplete one stays there untouched
    // and is parsed again from its head when more bytes come. The loop stops while a response is
    // under way, so answers keep the order of the requests.
    void _process()
    {
        while (!_busy && !_closed) {
            const auto headEnd = _buffer.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                if (_buffer.size() > maxHeadSize) {
                    _sendSimpleAndClose(431);
                }
                return;
            }
            ParsedHead head;
            if (!parseHead(_buffer.left(headEnd), head)) {
                _sendSimpleAndClose(400);
                return;
            }
            const qsizetype bodyStart = headEnd + 4;
            QByteArray body;
            qsizetype end = bodyStart;
            // Chunked wins over Content-Length when both are present. With neither, the body is
            // empty and the next request starts right after the head.
            if (headerIn(head.headers, "Transfer-Encoding").toLower().contains("chunked")) {
                const Parse parsed = decodeChunked(_buffer, bodyStart, body, end);
                if (parsed == Parse::incomplete) {
                    return;
                }
                if (parsed == Parse::bad) {
                    _sendSimpleAndClose(400);
                    return;
                }
            } else if (const QByteArray length = headerIn(head.headers, "Content-Length"); !length.isEmpty()) {
                bool ok = false;
                const qlonglong size = length.toLongLong(&ok);
                if (!ok || size < 0) {
                    _sendSimpleAndClose(400);
                    return;
                }
                if (_buffer.size() < bodyStart + size) {
                    return;
                }
                body = _buffer.mid(bodyStart, size);
                end = bodyStart + size;
            }
            // Removes head and body together, and only now that both are complete; pipelined bytes
            // behind them stay.
            _buffer.remove(0, end);

            if (sameName(head.method, "CONNECT")) {
                // Proxy tunnel: answer, then whatever comes next (usually TLS) is a fresh start.
                _tunnelHost = hostWithoutPort(head.target);
                _socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
                // Makes the next byte decide again between TLS and plain text. The CONNECT itself
                // is neither logged nor offered to the routes.
                _protocolChosen = false;
                // Bytes already read into the buffer could no longer be peeked from the socket for
                // that decision, so a client that does not wait for the proxy's answer is turned
                // away.
                if (!_buffer.isEmpty()) {
                    _sendSimpleAndClose(400);
                }
                return;
            }
            _dispatch(std::move(head), std::move(body));
        }
    }

    void _dispatch(ParsedHead head, QByteArray body)
    {
        FakeRequest request;
        request.method = head.method;
        request.headers = std::move(head.headers);
        request.body = std::move(body);
        request.time = Instant::now();
        request.secure = _secure;
        request.connectionId = _id;
        QByteArray target = head.target;
        QString absoluteHost;
        if (target.startsWith("http://") || target.startsWith("https://")) {
            // Absolute form, as sent to a proxy.
            const QUrl url(QString::fromLatin1(target));
            absoluteHost = url.host().toLower();
            target = url.path(QUrl::FullyEncoded).toLatin1();
            if (target.isEmpty()) {
                target = "/";
            }
            if (url.hasQuery()) {
                target += "?" + url.query(QUrl::FullyEncoded).toLatin1();
            }
        }
        request.target = target;
        const auto question = target.indexOf('?');
        const QByteArray rawPath = question >= 0 ? target.left(question) : target;
        request.rawQuery = question >= 0 ? target.mid(question + 1) : QByteArray();
        // The path is decoded for matching, while rawQuery stays encoded so that an escaped
        // ampersand or equals sign does not split a value.
        request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
        // The Host header comes first, then the host of an absolute target, then the name given to
        // CONNECT.
        request.host = hostWithoutPort(request.header("Host"));
        if (request.host.isEmpty()) {
            request.host = !absoluteHost.isEmpty() ? absoluteHost : _tunnelHost;
        }
        const QByteArray connection = request.header("Connection").toLower();
        // HTTP/1.1 connections stay open unless the client says close; HTTP/1.0 ones close unless
        // it says keep-alive.
        _closeAfter
            = connection.contains("close") || (head.version == "HTTP/1.0" && !connection.contains("keep-alive"));
        _headOnly = sameName(request.method, "HEAD");

        // Logged before the signal and the answer, so both a slot and a handler find this request
        // in the log. A directly connected slot can even queue the answer to it.
        _server->_log.append(request);
        Q_EMIT _server->requestReceived(request);
        if (!_server) {
            return;
        }
        FakeResponse response = _server->_answer(request);
        _busy = true;
        if (response.delay.count() > 0) {
            // The connection is the timer's context, so a delayed answer is dropped if the client
            // goes away first. The response is copied because the local one is gone by then.
            QTimer::singleShot(response.delay, this, [this, response] { _send(response); });
        } else {
            _send(response);
        }
    }

    QByteArray _head(const FakeResponse& response, bool chunked, qsizetype contentLength) const
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " "
            + (response.reason.isEmpty() ? reasonPhrase(response.status) : response.reason) + "\r\n";
        for (const auto& [name, value] : response.headers) {
            out += name + ": " + value + "\r\n";
        }
        // These statuses carry no body, so no length is made up for them.
        const bool bodyless = response.status == 204 || response.status == 304 || response.status < 200;
        if (chunked) {
            out += "Transfer-Encoding: chunked\r\n";
        } else if (!bodyless && headerIn(response.headers, "Content-Length").isEmpty()) {
            out += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
        }
        if (_closeAfter || response.closeConnection) {
            out += "Connection: close\r\n";
        }
        out += "\r\n";
        return out;
    }

    void _send(const FakeResponse& response)
    {
        if (_closed) {
            return;
        }
        switch (response.fault) {
        case FakeFault::hang:
            // Leaves the connection open but busy: nothing is sent, and later requests on it get
            // no answer either.
            return;
        case FakeFault::reset:
            _reset();
            return;
        case FakeFault::closeWithoutResponse:
            _closeGracefully();
            return;
        case FakeFault::malformedStatusLine:
            _socket->write("THIS IS NOT HTTP\r\n\r\n");
            _closeGracefully();
            return;
        case FakeFault::truncatedBody: {
            const QByteArray body = response.body.isEmpty() ? QByteArray(64, 'x') : response.body;
            // Announces the full length and then sends half, rounded down: the 64-byte filler
            // stops after 32 bytes, and a 5-byte body after 2.
            _socket->write(_head(response, false, body.size()));
            _socket->write(body.left(body.size() / 2));
            _closeGracefully();
            return;
        }
        case FakeFault::none:
            break;
        }
        if (response.stream) {
            // A stream that announces its length sends its bytes as they are, any other in chunks.
            const bool chunked = headerIn(response.headers, "Content-Length").isEmpty();
            _socket->write(_head(response, chunked, 0));
            // Must be set before attach, which can end or drop the stream at once if the test has
            // already finished it; those callbacks then expect to find it here.
            _stream = response.stream;
            // The test may hold the stream longer than the connection lives, so the callbacks
            // check this pointer first.
            const QPointer<FakeConnection> self(this);
            _stream->attach(
                [self, chunked](const QByteArray& bytes) {
                    if (self && !self->_closed) {
                        self->_socket->write(
                            chunked ? QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n" : bytes);
                        // Pushes each piece out now, so that the client sees the pieces as the
                        // test writes them.
                        self->_socket->flush();
                    }
                },
                [self, chunked] {
                    if (self && !self->_closed) {
                        if (chunked) {
                            self->_socket->write("0\r\n\r\n");
                        }
                        self->_releaseStream();
                        self->_finishResponse(false);
                    }
                },
                [self] {
                    if (self) {
                        // Emptying the member first keeps the reset from detaching the stream,
                        // which would clear the callback that is running.
                        self->_releaseStream();
                        self->_reset();
                    }
                });
            return;
        }
        _socket->write(_head(response, false, response.body.size()));
        // A HEAD answer still announces the length of the body it leaves out.
        if (!_headOnly) {
            _socket->write(response.body);
        }
        _finishResponse(response.closeConnection);
    }

    // The stream is running one of its callbacks, which it owns: it goes only after that returns.
    void _releaseStream()
    {
        // The timer's lambda holds the last reference of this connection until the next turn of
        // the loop. The member is empty from now on, so closing no longer detaches the stream.
        QTimer::singleShot(0, [kept = std::exchange(_stream, {})] { Q_UNUSED(kept); });
    }

    void _finishResponse(bool close)
    {
        if (close || _closeAfter) {
            _closeGracefully();
            return;
        }
        // Has to be cleared before _process runs, as its loop does nothing while the flag is set.
        _busy = false;
        // Pipelined requests wait in the buffer; answer them on the next turn.
        QTimer::singleShot(0, this, [this] { _process(); });
    }

    void _sendSimpleAndClose(int status)
    {
        FakeResponse response = FakeResponse::withStatus(status, reasonPhrase(status));
        // Adds the close header and ends the connection after the answer, because after a parse
        // error it is unknown where the next request would start.
        _closeAfter = true;
        _busy = true;
        _send(response);
    }

    void _closeGracefully()
    {
        // Keeps _process from starting another request while the socket is closing.
        _busy = true;
        _socket->flush();
        // Closes once the written bytes are out; the disconnected signal then leads to _onClosed.
        _socket->disconnectFromHost();
    }

    void _reset()
    {
        _busy = true;
        // Read before the abort, as the socket has no descriptor afterwards.
        const qintptr fd = _socket->socketDescriptor();
        if (fd >= 0) {
            // Linger 0 turns the close into a reset.
            linger option { 1, 0 };
            ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &option, sizeof option);
        }
        _socket->abort();
        _onClosed();
    }

    void _detachStream()
    {
        if (auto stream = std::exchange(_stream, nullptr)) {
            stream->detach();
        }
    }

    // The one place where a connection ends. Several paths can reach it for the same closing, so
    // the flag lets only the first through. Deletion is deferred because the call may come from
    // one of the socket's own signals.
    void _onClosed()
    {
        if (_closed) {
            return;
        }
        _closed = true;
        _detachStream();
        deleteLater();
    }

    QPointer<FakeHttpServer> _server;
    int _id;
    QSslSocket* _socket;
    QByteArray _buffer;
    // Stands in for the host when a tunnelled request carries no Host header.
    QString _tunnelHost;
    std::shared_ptr<FakeStream> _stream;
    bool _protocolChosen = false;
    bool _secure = false;
    bool _busy = false;
    bool _closed = false;
    // Set anew for each request from its headers, or forced by an error answer.
    bool _closeAfter = false;
    bool _headOnly = false;
};

// ---------------------------------------------------------------------------------------------
// FakeHttpServer

FakeHttpServer::FakeHttpServer(Scheme scheme, quint16 port, QObject* parent)
    : QTcpServer(parent)
    , _scheme(scheme)
{
    if (scheme == Scheme::https) {
        // Clients in this process have to trust the test authority, or their handshake with the
        // shared certificate would fail.
        trustTestCertificateAuthority();
        _identity = TestCertificateAuthority::sharedServerIdentity();
    }
    _listen(port);
}

// Takes a certificate of the test's choice and, unlike the other constructor, does not make its
// authority trusted here.
FakeHttpServer::FakeHttpServer(const TestIdentity& identity, quint16 port, QObject* parent)
    : QTcpServer(parent)
    , _scheme(Scheme::https)
    , _identity(identity)
{
    _listen(port);
}

FakeHttpServer::~FakeHttpServer()
{
    close();
    for (const auto& connection : std::as_const(_connections)) {
        // Deleted here and not left to the parent, since connections use the server's members,
        // which are gone by the time QObject deletes its children. Entries that are already gone
        // are null, which delete accepts.
        delete connection.data();
    }
}

void FakeHttpServer::_listen(quint16 port)
{
    // Port 0 lets the system pick a free port. A failure throws, so a test cannot go on with a
    // server that does not listen.
    if (!listen(QHostAddress::LocalHost, port)) {
        throw std::runtime_error("fake HTTP server could not listen: " + errorString().toStdString());
    }
}

QUrl FakeHttpServer::url(const QString& pathAndQuery) const
{
    return urlOnHost(QStringLiteral("127.0.0.1"), pathAndQuery);
}

// The host is only written into the URL; the client still has to reach this server under that
// name, directly or through proxy.
QUrl FakeHttpServer::urlOnHost(const QString& host, const QString& pathAndQuery) const
{
    const QString scheme = _scheme == Scheme::https ? QStringLiteral("https") : QStringLiteral("http");
    return QUrl(scheme + QStringLiteral("://") + host + QLatin1Char(':') + QString::number(port()) + pathAndQuery);
}

QString FakeHttpServer::origin() const { return url(QString()).toString(); }

QNetworkProxy FakeHttpServer::proxy() const
{
    return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port());
}

void FakeHttpServer::route(const QByteArray& method, const QString& path, FakeHandler handler)
{
    // The empty host matches every host. A route added later wins over an earlier one for the same
    // path, because _answer searches from the back.
    _routes.push_back({ QString(), method, path, std::move(handler) });
}

void FakeHttpServer::route(const QByteArray& method, const QString& path, const FakeResponse& response)
{
    route(method, path, [response](const FakeRequest&) { return response; });
}

void FakeHttpServer::hostRoute(const QString& host, const QByteArray& method, const QString& path, FakeHandler handler)
{
    _routes.push_back({ host.toLower(), method, path, std::move(handler) });
}

void FakeHttpServer::hostRoute(
    const QString& host, const QByteArray& method, const QString& path, const FakeResponse& response)
{
    hostRoute(host, method, path, [response](const FakeRequest&) { return response; });
}

void FakeHttpServer::clearRoutes()
{
    _routes.clear();
    // Drops queued answers as well; the fallback and the request log stay.
    _queue.clear();
}

// Each queued response answers one matching request and is then gone. Two for the same path are
// used in the order they were added, after which the routes apply again. Hosts are not compared.
void FakeHttpServer::enqueue(const QByteArray& method, const QString& path, const FakeResponse& response)
{
    _queue.push_back({ method, path, response });
}

void FakeHttpServer::enqueue(const QByteArray& method, const QString& path, const QList<FakeResponse>& responses)
{
    for (const FakeResponse& response : responses) {
        enqueue(method, path, response);
    }
}

void FakeHttpServer::setFallback(FakeHandler handler) { _fallback = std::move(handler); }

FakeResponse FakeHttpServer::_answer(const FakeRequest& request)
{
    for (auto it = _queue.begin(); it != _queue.end(); ++it) {
        if (methodMatches(it->method, request.method) && pathMatches(it->path, request.path)) {
            // Copied out first, as the erase destroys the entry; the return then leaves the loop
            // before the invalid iterator is used.
            FakeResponse response = it->response;
            _queue.erase(it);
            return response;
        }
    }
    for (auto it = _routes.rbegin(); it != _routes.rend(); ++it) {
        if ((it->host.isEmpty() || it->host == request.host) && methodMatches(it->method, request.method)
            && pathMatches(it->path, request.path)) {
            return it->handler(request);
        }
    }
    if (_fallback) {
        return _fallback(request);
    }
    return FakeResponse::withStatus(404, "not found");
}

// The path may be a star pattern as in route, and an empty method means any. Requests to all hosts
// are included.
QList<FakeRequest> FakeHttpServer::requestsTo(const QString& path, const QByteArray& method) const
{
    QList<FakeRequest> result;
    for (const FakeRequest& request : _log) {
        if (pathMatches(path, request.path) && (method.isEmpty() || methodMatches(method, request.method))) {
            result.append(request);
        }
    }
    return result;
}

int FakeHttpServer::requestCount(const QString& path, const QByteArray& method) const
{
    return int(requestsTo(path, method).size());
}

std::optional<FakeRequest> FakeHttpServer::lastRequest() const
{
    if (_log.isEmpty()) {
        return std::nullopt;
    }
    return _log.last();
}

// The count is the total in the log, not the number of new requests, so earlier ones count too.
// Running a loop here lets the server, which needs it for its sockets, accept and answer
// meanwhile.
bool FakeHttpServer::waitForRequests(int count, std::chrono::milliseconds timeout)
{
    if (_log.size() >= count) {
        return true;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto connection = connect(this, &FakeHttpServer::requestReceived, &loop, [&] {
        if (_log.size() >= count) {
            loop.quit();
        }
    });
    timer.start(timeout);
    loop.exec();
    disconnect(connection);
    // Asks the log again, since the loop ends in the same way after a timeout.
    return _log.size() >= count;
}

void FakeHttpServer::dropConnections()
{
    // Walks a copy, so a slot that runs during a drop may change the list without upsetting the
    // loop.
    const auto connections = _connections;
    for (const auto& connection : connections) {
        if (connection) {
            connection->drop();
        }
    }
}

void FakeHttpServer::incomingConnection(qintptr socketDescriptor)
{
    // Connection ids start at 1 and are not reused, so tests can tell from a request's
    // connectionId whether the client kept its connection.
    ++_connectionsOpened;
    auto* connection = new FakeConnection(this, socketDescriptor, _connectionsOpened);
    // Connections delete themselves and leave null pointers behind; they are swept out here
    // whenever a new one arrives.
    _connections.removeIf([](const QPointer<FakeConnection>& c) { return c.isNull(); });
    _connections.append(connection);
}

} // namespace orvu::test
