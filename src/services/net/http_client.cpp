/*
 * Turns HTTP requests into Qt network replies and lets coroutines await them, giving back either a
 * complete response or one whose body is read in chunks. BaseHttpClient::start creates the reply,
 * a ReplyWait suspends the caller until something happens to it, and transportErrorOf then decides
 * between a result and an exception. During the wait a ReplyGuard owns the reply; send keeps it
 * until the body is copied, while open passes it on to an HttpStreamedResponse. Closing or
 * destroying the client can end a reply during a suspension, so waiters hold it in a QPointer and
 * check it again after co_await.
 */
#include "services/net/http_client.h"

#include "core/failure_text.h"
#include "services/net/net_logging.h"
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <coroutine>

namespace orvu {

namespace {

// Aborting a reply gives OperationCanceledError whatever the reason. This dynamic property, set on
// the reply itself, is how transportErrorOf tells a time limit from a closed client.
constexpr const char* timedOutProperty = "orvuTimedOut";

bool sameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Gives an empty array both for a missing header and for one with an empty value; callers that
// must tell them apart can check whether allHeaders returns an empty list.
QByteArray firstHeader(const HttpHeaderList& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) {
            return value;
        }
    }
    return {};
}

QList<QByteArray> allHeaders(const HttpHeaderList& headers, const QByteArray& name)
{
    QList<QByteArray> values;
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) {
            values.append(value);
        }
    }
    return values;
}

// Qt joins repeated Set-Cookie lines with "\n"; every other repeated header with ", ".
HttpHeaderList headersOf(const QNetworkReply& reply)
{
    HttpHeaderList headers;
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        if (sameName(name, "Set-Cookie")) {
            // One entry per cookie line: "a=1\nb=2" becomes two Set-Cookie entries. Splitting at
            // commas would not do, because an Expires date contains one.
            for (const QByteArray& line : value.split('\n')) {
                headers.append({ name, line });
            }
        } else {
            headers.append({ name, value });
        }
    }
    return headers;
}

// The attribute stays invalid until a status line has been read, so this separates an HTTP answer,
// even an error status, from a failure before any answer.
bool hasStatus(const QNetworkReply& reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// The property has to be set before the abort: abort can emit finished at once, and a handler
// running then already reads the property through transportErrorOf.
void markTimedOutAndAbort(QNetworkReply* reply)
{
    reply->setProperty(timedOutProperty, true);
    reply->abort();
}

// Resumes the awaiting coroutine on the first of: the reply finishing, (optionally) data or
// headers arriving, the reply being destroyed, or the time limit. Resumes to false on time-out.
class ReplyWait {
public:
    // Names only what ends the wait early; a finished or destroyed reply ends it whichever value
    // is given.
    enum Wanted { finished = 0, data = 1, headers = 2 };

    ReplyWait(QNetworkReply* reply, Wanted wanted, std::optional<std::chrono::milliseconds> timeout)
        : _reply(reply)
        , _wanted(wanted)
        , _timeout(timeout)
    {
    }

    // A reply that is gone does not suspend, since no signal would ever come to resume it.
    // await_resume then returns true, so true does not prove that the reply still exists.
    bool await_ready() const { return !_reply || satisfied(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        _handle = handle;
        // Receiver of the connections below and parent of the timer, so one deletion removes them
        // all. The lambdas capture this, which works because the awaiter lives in the suspended
        // coroutine's frame.
        _context = new QObject();
        QObject::connect(_reply, &QNetworkReply::finished, _context, [this] { fire(false); });
        QObject::connect(_reply, &QObject::destroyed, _context, [this] { fire(false); });
        if (_wanted == data) {
            QObject::connect(_reply, &QNetworkReply::readyRead, _context, [this] { fire(false); });
        } else if (_wanted == headers) {
            QObject::connect(_reply, &QNetworkReply::metaDataChanged, _context, [this] { fire(false); });
        }
        if (_timeout) {
            _timer = new QTimer(_context);
            _timer->setSingleShot(true);
            QObject::connect(_timer, &QTimer::timeout, _context, [this] { fire(true); });
            _timer->start(*_timeout);
        }
    }

    bool await_resume() const { return !_timedOut; }

private:
    // Checks the state before suspending, because a signal emitted before the connections exist
    // would be missed. For data, bytes already buffered are enough.
    bool satisfied() const
    {
        if (_reply->isFinished()) {
            return true;
        }
        switch (_wanted) {
        case data:
            return _reply->bytesAvailable() > 0;
        case headers:
            return hasStatus(*_reply);
        case finished:
            return false;
        }
        return false;
    }

    void fire(bool timedOut)
    {
        // Only the first event counts. A cleared context means the coroutine was already resumed,
        // and resuming it a second time would be undefined behaviour.
        if (!_context) {
            return;
        }
        _timedOut = timedOut;
        if (_timer) {
            _timer->stop();
        }
        if (_reply) {
            // The context is deleted only later, so its connections are cut now; otherwise an
            // abort made by the resumed coroutine would call back into this awaiter.
            QObject::disconnect(_reply, nullptr, _context, nullptr);
        }
        // Deleted later rather than here, because this runs inside a slot whose receiver is the
        // context, possibly called by the timer that is its child.
        _context->deleteLater();
        _context = nullptr;
        // Must stay the last statement: the resumed coroutine may destroy this awaiter before
        // resume returns, so no member may be touched afterwards.
        _handle.resume();
    }

    QPointer<QNetworkReply> _reply;
    Wanted _wanted;
    std::optional<std::chrono::milliseconds> _timeout;
    std::coroutine_handle<> _handle;
    // Set only between suspension and the first event, and so also the mark that a wait is
    // pending.
    QObject* _context = nullptr;
    QTimer* _timer = nullptr;
    bool _timedOut = false;
};

// Deletes (and, when still running, aborts) a reply when the owning scope ends.
struct ReplyGuard {
    // Clearing this pointer disarms the guard, which is how open hands the reply over.
    QPointer<QNetworkReply> reply;
    ~ReplyGuard()
    {
        if (reply) {
            if (!reply->isFinished()) {
                reply->abort();
            }
            reply->deleteLater();
        }
    }
};

// For cases with no reply left to ask: a start after close, or a reply destroyed during a wait. A
// reply aborted by close but still existing gets the same kind through transportErrorOf, with Qt's
// message.
TransportError closedError()
{
    return TransportError(TransportError::Kind::client, QStringLiteral("The HTTP client was closed."));
}

TransportError timeoutError()
{
    return TransportError(TransportError::Kind::timeout, QStringLiteral("The request timed out."));
}

} // namespace

// ---------------------------------------------------------------------------------------------

HttpRequest HttpRequest::get(QUrl url, HttpHeaderList headers)
{
    HttpRequest request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    return request;
}

HttpRequest HttpRequest::post(QUrl url, QByteArray body, HttpHeaderList headers)
{
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.body = std::move(body);
    request.headers = std::move(headers);
    return request;
}

HttpRequest HttpRequest::deleteResource(QUrl url, HttpHeaderList headers)
{
    HttpRequest request;
    request.method = "DELETE";
    request.url = std::move(url);
    request.headers = std::move(headers);
    return request;
}

HttpRequest& HttpRequest::withTimeout(std::chrono::milliseconds limit)
{
    timeout = limit;
    return *this;
}

HttpRequest& HttpRequest::header(const QByteArray& name, const QByteArray& value)
{
    headers.append({ name, value });
    return *this;
}

QByteArray HttpResponse::header(const QByteArray& name) const { return firstHeader(headers, name); }

QList<QByteArray> HttpResponse::headerValues(const QByteArray& name) const { return allHeaders(headers, name); }

std::optional<TransportError> transportErrorOf(const QNetworkReply& reply)
{
    using E = QNetworkReply::NetworkError;
    const E error = reply.error();
    const int code = int(error);
    // Qt turns answers into error codes (400 and 418 into ProtocolInvalidOperationError, 407 into
    // ProxyAuthenticationRequiredError, unexpected ones into ProtocolUnknownError): with a status
    // line they are results all the same. Other errors after a status line (a body cut short) are not.
    const bool statusError = (code >= 201 && code <= 299) || (code >= 401 && code <= 499)
        || error == E::ProtocolInvalidOperationError || error == E::ProtocolUnknownError
        || error == E::ProxyAuthenticationRequiredError;
    // A 404 arrives as code 203 and a 500 as code 401; both lie in the ranges above and have a
    // status, so they are results. RemoteHostClosedError (2) after a 200 is in neither range and
    // stays an error.
    if (error == E::NoError || (statusError && hasStatus(reply))) {
        return std::nullopt;
    }
    const QString message = reply.errorString();
    using Kind = TransportError::Kind;
    // The named errors from here on have codes below 200 too, so they must be tested before the
    // general check further down, which would report them as socket failures.
    if (error == E::TimeoutError || (error == E::OperationCanceledError && reply.property(timedOutProperty).toBool())) {
        return TransportError(Kind::timeout, message);
    }
    if (error == E::OperationCanceledError) {
        return TransportError(Kind::client, message);
    }
    if (error == E::SslHandshakeFailedError) {
        return TransportError(Kind::tls, message);
    }
    // Redirect failures come from requests that follow redirects: a sixth hop, or a step from
    // https to http.
    if (error == E::TooManyRedirectsError || error == E::InsecureRedirectError || (code >= 301 && code <= 399)) {
        return TransportError(Kind::protocol, message);
    }
    if (code < 200) { // connection and proxy failures
        return TransportError(Kind::socket, message);
    }
    // A content or server error without any status line: the exchange itself broke.
    return TransportError(Kind::protocol, message);
}

// Fields keep their order and duplicates. A blank becomes "%20", not "+": the pairs (a, 1) and (b,
// x y+z) give "a=1&b=x%20y%2Bz". An empty list gives an empty body.
QByteArray encodeFormBody(const QList<std::pair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [key, value] : fields) {
        // Even an empty key and value add "=", so the body is empty only before the first pair.
        if (!body.isEmpty()) {
            body += '&';
        }
        body += key.toUtf8().toPercentEncoding() + '=' + value.toUtf8().toPercentEncoding();
    }
    return body;
}

// ---------------------------------------------------------------------------------------------

BaseHttpClient::BaseHttpClient(HttpClientSettings settings)
    : _settings(settings)
    , _manager(std::make_unique<QNetworkAccessManager>())
{
    // A reply's body is still read after it has finished, so the manager must not delete it then.
    // Whoever holds the reply has to do so.
    _manager->setAutoDeleteReplies(false);
}

BaseHttpClient::~BaseHttpClient() { close(); }

QNetworkReply* BaseHttpClient::start(const HttpRequest& request)
{
    if (_closed) {
        throw closedError();
    }
    QNetworkRequest qRequest(request.url);
    for (const auto& [name, value] : request.headers) {
        // setRawHeader replaces an earlier value of the same name, so if the list repeats a name,
        // the last one is sent.
        qRequest.setRawHeader(name, value);
    }
    // Cookies are the callers' business: nothing is stored or sent on its own.
    qRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    qRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // With one of these headers the redirect is not followed, so the credential is not carried to
    // another address. A GET with a Cookie answered by 302 returns that 302, and the caller
    // decides about its Location.
    const bool credentials = !firstHeader(request.headers, "Authorization").isEmpty()
        || !firstHeader(request.headers, "Cookie").isEmpty()
        || !firstHeader(request.headers, "Proxy-Authorization").isEmpty();
    const bool bodyless = request.body.isEmpty() && (request.method == "GET" || request.method == "HEAD");
    const bool follow = request.followSafeRedirects && bodyless && !credentials;
    qRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
        follow ? QNetworkRequest::NoLessSafeRedirectPolicy : QNetworkRequest::ManualRedirectPolicy);
    qRequest.setMaximumRedirectsAllowed(5);
    if (_settings.idleTimeout) {
        qRequest.setAttribute(
            QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, int(_settings.idleTimeout->count()));
    }

    QNetworkReply* reply = _manager->sendCustomRequest(qRequest, request.method, request.body);
    if (_settings.connectionTimeout) {
        // As a child of the reply, the timer goes away with it. It starts only when a socket
        // begins to connect, so a request over an already open connection never runs it. On expiry
        // the marked abort makes transportErrorOf report a time-out.
        auto* timer = new QTimer(reply);
        timer->setSingleShot(true);
        timer->setInterval(*_settings.connectionTimeout);
        QObject::connect(timer, &QTimer::timeout, reply, [reply] { markTimedOutAndAbort(reply); });
        QObject::connect(reply, &QNetworkReply::socketStartedConnecting, timer, qOverload<>(&QTimer::start));
        QObject::connect(reply, &QNetworkReply::requestSent, timer, &QTimer::stop);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, &QTimer::stop);
        QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    }
    // Dropping ended replies at each start keeps the list from growing over the client's life.
    _replies.removeIf([](const QPointer<QNetworkReply>& r) { return r.isNull() || r->isFinished(); });
    _replies.append(reply);
    return reply;
}

void BaseHttpClient::close()
{
    // Set before the aborts, because an abort can resume a waiting coroutine at once, and a
    // request it then starts must be refused.
    _closed = true;
    // The loop runs over a list taken out of the member, so code resumed by an abort cannot change
    // it midway. The entries are QPointers, since that code may also delete replies.
    const auto replies = std::exchange(_replies, {});
    for (const auto& reply : replies) {
        if (reply && !reply->isFinished()) {
            reply->abort();
        }
    }
}

// ---------------------------------------------------------------------------------------------

HttpStreamedResponse::HttpStreamedResponse(QNetworkReply* reply)
    : _reply(reply)
{
    // Reads the head once, so the reply must already have its headers, as open ensures. Without a
    // status the code is 0.
    statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    headers = headersOf(*reply);
    url = reply->url();
}

HttpStreamedResponse::HttpStreamedResponse(HttpStreamedResponse&& other) noexcept
    : statusCode(other.statusCode)
    , reasonPhrase(std::move(other.reasonPhrase))
    , headers(std::move(other.headers))
    , url(std::move(other.url))
    , _reply(std::exchange(other._reply, nullptr))
{
}

HttpStreamedResponse& HttpStreamedResponse::operator=(HttpStreamedResponse&& other) noexcept
{
    if (this != &other) {
        // The transfer held so far is stopped first; overwriting the pointer would leave it
        // running without an owner. The self-check keeps an object from cancelling its own
        // transfer.
        cancel();
        statusCode = other.statusCode;
        reasonPhrase = std::move(other.reasonPhrase);
        headers = std::move(other.headers);
        url = std::move(other.url);
        _reply = std::exchange(other._reply, nullptr);
    }
    return *this;
}

HttpStreamedResponse::~HttpStreamedResponse() { cancel(); }

QByteArray HttpStreamedResponse::header(const QByteArray& name) const { return firstHeader(headers, name); }

// A missing, unreadable or negative value gives nothing, while "0" gives 0, so an empty body
// differs from an unknown length.
std::optional<qint64> HttpStreamedResponse::declaredLength() const
{
    bool ok = false;
    const qint64 length = header("Content-Length").trimmed().toLongLong(&ok);
    if (!ok || length < 0) {
        return std::nullopt;
    }
    return length;
}

QCoro::Task<std::optional<QByteArray>> HttpStreamedResponse::nextChunk(
    std::optional<std::chrono::milliseconds> idleTimeout)
{
    // A copy, so that nothing below uses this after a suspension; the response object may be moved
    // or cancelled during the wait.
    QPointer<QNetworkReply> reply = _reply;
    for (;;) {
        if (!reply) {
            throw closedError();
        }
        // Buffered bytes are tested before the end of the reply, so the last data is handed out
        // before the end or an error is reported.
        if (reply->bytesAvailable() > 0) {
            co_return reply->readAll();
        }
        if (reply->isFinished()) {
            if (auto error = transportErrorOf(*reply)) {
                throw *error;
            }
            co_return std::nullopt;
        }
        // Data, end and destruction all resume to true; the next round of the loop tells them
        // apart. Each wait starts a new time limit, so it bounds the gap between arrivals, not the
        // whole body.
        const bool arrived = co_await ReplyWait(reply, ReplyWait::data, idleTimeout);
        if (!arrived && reply) {
            markTimedOutAndAbort(reply);
            throw timeoutError();
        }
    }
}

// Reading to the end lets the connection be used again for another request. The limit applies to
// each chunk, and exceptions other than TransportError still reach the caller.
QCoro::Task<> HttpStreamedResponse::drain(std::optional<std::chrono::milliseconds> idleTimeout)
{
    try {
        for (;;) {
            const auto chunk = co_await nextChunk(idleTimeout);
            if (!chunk) {
                break;
            }
        }
    } catch (const TransportError& error) {
        // Only the connection's reuse is lost.
        qCDebug(lcNet) << "draining a discarded body failed:" << failureText(error);
    }
}

void HttpStreamedResponse::cancel()
{
    // The member is emptied before the abort, so a second call, or one made by code the abort
    // resumes, does nothing.
    if (auto reply = std::exchange(_reply, nullptr)) {
        if (!reply->isFinished()) {
            reply->abort();
        }
        reply->deleteLater();
    }
}

// ---------------------------------------------------------------------------------------------

HttpClient::HttpClient(std::unique_ptr<BaseHttpClient> base)
    : _base(std::move(base))
{
}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    // The guard frees the reply on every way out, exceptions included. When the client is closed,
    // start throws inside the coroutine, so the error appears when the task is awaited.
    ReplyGuard guard { _base->start(request) };
    const QPointer<QNetworkReply> reply = guard.reply;
    const bool finishedInTime = co_await ReplyWait(reply, ReplyWait::finished, request.timeout);
    if (!reply) {
        throw closedError();
    }
    if (!finishedInTime) {
        markTimedOutAndAbort(reply);
        throw timeoutError();
    }
    // Returns nothing for an answer such as 404, which therefore goes on to fill the response
    // below.
    if (auto error = transportErrorOf(*reply)) {
        throw *error;
    }
    HttpResponse response;
    response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    response.headers = headersOf(*reply);
    response.body = reply->readAll();
    response.url = reply->url();
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, HttpHeaderList headers)
{
    // Passes the task of send straight on; the request is moved into that coroutine's own frame,
    // so no reference to this function's arguments remains.
    return send(HttpRequest::get(std::move(url), std::move(headers)));
}

QCoro::Task<HttpResponse> HttpClient::post(QUrl url, QByteArray body, HttpHeaderList headers)
{
    return send(HttpRequest::post(std::move(url), std::move(body), std::move(headers)));
}

QCoro::Task<HttpResponse> HttpClient::deleteResource(QUrl url, HttpHeaderList headers)
{
    return send(HttpRequest::deleteResource(std::move(url), std::move(headers)));
}

// The request is taken by value because readBufferSize is read after the suspension, when a
// caller's temporary could be gone.
QCoro::Task<HttpStreamedResponse> HttpClient::open(HttpRequest request)
{
    ReplyGuard guard { _base->start(request) };
    const QPointer<QNetworkReply> reply = guard.reply;
    const bool answered = co_await ReplyWait(reply, ReplyWait::headers, request.timeout);
    if (!reply) {
        throw closedError();
    }
    if (!answered) {
        markTimedOutAndAbort(reply);
        throw timeoutError();
    }
    // A short exchange may already have ended here, or failed before any status; the latter must
    // throw instead of giving a response with status 0. Later failures surface in nextChunk.
    if (reply->isFinished()) {
        if (auto error = transportErrorOf(*reply)) {
            throw *error;
        }
    }
    // Only now: set at the start, the limit can reach Qt's network thread before the request
    // exists there and is lost (the whole body then piles up in memory).
    if (request.readBufferSize) {
        reply->setReadBufferSize(*request.readBufferSize);
    }
    // Disarms the guard before the response takes ownership; otherwise the guard would abort and
    // delete the reply on return.
    guard.reply = nullptr;
    co_return HttpStreamedResponse(reply);
}

// Ends running sends and opened streams alike, since every reply was started by the base client;
// their waiters get a TransportError.
void HttpClient::close() { _base->close(); }

} // namespace orvu
