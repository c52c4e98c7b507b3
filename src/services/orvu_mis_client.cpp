/*
 * Signs a user on to the single sign-on server and opens sessions on the MIS and portal sites from
 * it. _ensureTargetSession reuses, hands over or rebuilds a session, and its steps go through
 * _request, which follows redirects by hand, accepts only the three configured origins and keeps
 * cookies in the client's own jar. Work must run through _serializeSessionOperation: it runs one
 * operation at a time and marks it with the current generation, without which _ensureActiveSession
 * throws. clearSession and dispose raise the generation, so an operation begun earlier ends with a
 * session-changed error.
 */
#include "services/orvu_mis_client.h"

#include "orvu_build_config.h"
#include "core/exceptions.h"
#include "core/whitespace.h"
#include "services/sm2_cipher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <coroutine>

namespace orvu {

const QString OrvuMisClient::kSessionChangedMessage = QStringLiteral("登录状态已变化，请重新打开页面。");

namespace {

const QByteArray kUserAgent = QByteArrayLiteral(
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/145.0.0.0 "
    "Safari/537.36 Edg/145.0.0.0");
const QByteArray kAcceptLanguage = QByteArrayLiteral("zh-CN,zh;q=0.9,en;q=0.8");
const QByteArray kHtmlAccept = QByteArrayLiteral("text/html,application/xhtml+xml,*/*");
constexpr int kMaxRedirects = 8;
// Limits the pages followed because of a redirect in their HTML; each such step has its own HTTP
// redirect allowance.
constexpr int kMaxHtmlRedirectPages = 6;

const QString kTooManyRedirects = QStringLiteral("请求跳转过多，请稍后重试。");
const QString kUntrustedRedirect = QStringLiteral("请求跳转到了不受信任的学校地址。");
const QString kCrossOriginBody = QStringLiteral("为保护登录信息，已拒绝跨来源转发请求内容。");
const QString kCertificateUnavailable = QStringLiteral("学校系统安全证书链暂不可用，请更新客户端或联系学校。");
const QString kResponseTooLarge = QStringLiteral("学校接口返回的数据超过安全大小限制。");
const QString kBadFormat = QStringLiteral("接口返回格式异常。");
const QString kNoPublicKey = QStringLiteral("未获取到统一认证公钥。");
const QString kNeedVerifyCode = QStringLiteral("统一认证要求验证码，当前版本暂不支持。");
const QString kLoginFailed = QStringLiteral("统一认证登录失败。");
const QString kMisEntryFailed = QStringLiteral("未能打开 MIS 单点登录入口。");
const QString kMisSessionFailed = QStringLiteral("MIS 会话建立失败，请重新登录后重试。");
const QString kPortalEntryFailed = QStringLiteral("未能打开统一门户入口。");
const QString kPortalSessionFailed = QStringLiteral("统一门户会话建立失败，请重新登录后重试。");
const QString kMisTitleMarker = QStringLiteral("ORVU MIS");

OrvuMisClient::Headers htmlAcceptHeaders() { return {{QByteArrayLiteral("accept"), kHtmlAccept}}; }

bool isRetryableStatus(int status) { return status == 408 || status == 429 || status >= 500; }
bool isSuccessStatus(int status) { return status >= 200 && status <= 299; }

OrvuMisException sessionChanged() { return OrvuMisException(OrvuMisClient::kSessionChangedMessage); }

// A cookie jar that never stores or sends: the client keeps its own.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    // _request writes the cookie header itself, so Qt's jar has to stay empty, or cookies would be
    // kept outside the trusted-origin checks.
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// Follows one reply's signals so a coroutine can wait for a stage (sent, head, body data,
// finished) with its own time limit.
class ReplyWatch {
public:
    explicit ReplyWatch(QNetworkReply* reply)
    {
        // The connections use a member object as context, so they end with this watch and the
        // lambdas cannot run on a destroyed object.
        QObject* ctx = &_context;
        QObject::connect(reply, &QNetworkReply::encrypted, ctx, [this] { _sent = true; poke(); });
        QObject::connect(reply, &QNetworkReply::uploadProgress, ctx, [this](qint64 sent, qint64 total) {
            if (total > 0 && sent >= total) {
                _sent = true;
            }
            poke();
        });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, ctx, [this, reply] {
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
                _head = true;
            }
            poke();
        });
        QObject::connect(reply, &QNetworkReply::readyRead, ctx, [this] { poke(); });
        QObject::connect(reply, &QNetworkReply::finished, ctx, [this] { _finished = true; poke(); });
        // A destroyed reply also counts as finished, so a waiting coroutine wakes up; gone() then
        // tells it not to touch the reply.
        QObject::connect(reply, &QObject::destroyed, ctx, [this] {
            _gone = true;
            _finished = true;
            poke();
        });
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, ctx, [this] {
            _timedOut = true;
            wake();
        });
    }

    [[nodiscard]] bool sent() const { return _sent || _head || _finished; }
    [[nodiscard]] bool head() const { return _head || _finished; }
    [[nodiscard]] bool finished() const { return _finished; }
    [[nodiscard]] bool gone() const { return _gone; }

    // Connects a wait to co_await: no suspension when the condition already holds, otherwise the
    // handle is kept and the timer started. The result is false only when the timer ended the
    // wait.
    struct Awaiter {
        ReplyWatch* watch;
        bool await_ready() const { return watch->_condition(); }
        void await_suspend(std::coroutine_handle<> handle)
        {
            watch->_waiting = handle;
            watch->_timer.start();
        }
        bool await_resume() const { return !watch->_timedOut; }
    };

    // Resumes when the condition holds (true) or the time runs out (false).
    Awaiter until(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        // There is room for one condition and one handle, so a watch serves one waiting coroutine
        // at a time.
        _condition = condition;
        _timedOut = false;
        // A negative time becomes zero, which ends the wait on the next turn of the event loop
        // unless the condition holds.
        _timer.setInterval(int(std::max<qint64>(0, timeout.count())));
        return Awaiter{this};
    }

private:
    void poke()
    {
        if (_waiting && _condition()) {
            wake();
        }
    }
    void wake()
    {
        _timer.stop();
        // Taking the handle out makes a second signal before the queued resume find none, so the
        // coroutine is resumed once per wait.
        auto handle = std::exchange(_waiting, {});
        if (handle) {
            // Resume on the next turn of the event loop, never inside the reply's own signal.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }

    QObject _context;
    QTimer _timer;
    std::function<bool()> _condition = [] { return false; };
    std::coroutine_handle<> _waiting;
    bool _sent = false;
    bool _head = false;
    bool _finished = false;
    bool _gone = false;
    bool _timedOut = false;
};

// Errors Qt derives from an HTTP status: the status is the result, not a transport failure.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    // These are values of Qt's enum, not HTTP codes: a 404 arrives as 203 and a 503 as 403.
    // ProtocolInvalidOperationError stands for a 400.
    const int code = int(error);
    return (code >= 201 && code <= 299) || code == QNetworkReply::ProtocolInvalidOperationError
        || (code >= 401 && code <= 499);
}

// Call it only for a reply that failed; it sorts Qt's error into the exception types callers tell
// apart. A failed TLS handshake becomes an OrvuMisException with a message for the user, the rest
// become TransportErrors of kind timeout, protocol or socket.
[[noreturn]] void throwTransportFailure(QNetworkReply* reply)
{
    const auto error = reply->error();
    const QString text = reply->errorString();
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        throw OrvuMisException(kCertificateUnavailable);
    case QNetworkReply::TimeoutError:
        throw TransportError(TransportError::Kind::timeout, text);
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::UnknownContentError:
        throw TransportError(TransportError::Kind::protocol, text);
    default:
        throw TransportError(TransportError::Kind::socket, text);
    }
}

// Returns the first value and counts all occurrences, since _request must refuse several Location
// headers. lowerName has to be lower-case, as only the received names are converted. A missing
// header gives an empty text and a count of zero.
QString headerValue(const QNetworkReply* reply, const QByteArray& lowerName, int* count = nullptr)
{
    QString value;
    int seen = 0;
    for (const auto& [name, raw] : reply->rawHeaderPairs()) {
        if (name.toLower() == lowerName) {
            if (seen == 0) {
                value = QString::fromUtf8(raw);
            }
            ++seen;
        }
    }
    if (count) {
        *count = seen;
    }
    return value;
}

void removeHeader(OrvuMisClient::Headers& headers, const QByteArray& name)
{
    headers.removeIf([&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// Works on its own copy of the list. An existing entry keeps its place and its spelling of the
// name and gets the new value, so a caller's Content-Type replaces the default instead of standing
// beside it.
OrvuMisClient::Headers withHeader(OrvuMisClient::Headers headers, const QByteArray& name, const QByteArray& value)
{
    for (auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return headers;
        }
    }
    headers.append({name, value});
    return headers;
}

int effectivePort(const QUrl& uri)
{
    if (uri.port() >= 0) {
        return uri.port();
    }
    const QString scheme = uri.scheme().toLower();
    if (scheme == QLatin1String("http")) {
        return 80;
    }
    if (scheme == QLatin1String("https")) {
        return 443;
    }
    return -1;
}

// Trims, drops trailing "/" and requires an https URL with a host and no user information,
// query or fragment.
QString normalizedBaseUrl(const QString& value, const char* key)
{
    QString text = value.trimmed();
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    const QUrl url(text, QUrl::StrictMode);
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    const QString authority = schemeEnd < 0 ? QString() : text.mid(schemeEnd + 3).section(QLatin1Char('/'), 0, 0);
    // The checks on the raw text also catch an @, ? or # with nothing beside it, which leaves
    // QUrl's user information, query or fragment empty.
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty()
        || !url.userInfo().isEmpty() || authority.contains(QLatin1Char('@')) || text.contains(QLatin1Char('?'))
        || text.contains(QLatin1Char('#'))) {
        throw FormatException(QString::fromLatin1(key)
                              + QStringLiteral(" 必须是没有用户信息、查询参数或片段的有效 HTTPS Base URL。"));
    }
    return text;
}

QString normalizedCookieDomain(const QString& value)
{
    QString text = value.trimmed().toLower();
    while (text.startsWith(QLatin1Char('.'))) {
        text.remove(0, 1);
    }
    while (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text;
}

} // namespace

OrvuMisClientOptions OrvuMisClientOptions::fromBuildConfig()
{
    // Built on the first call and copied afterwards. If a base URL is refused, the exception
    // leaves the static unset and the next call tries again.
    static const OrvuMisClientOptions shared = [] {
        OrvuMisClientOptions options;
        options.ssoBaseUrl = normalizedBaseUrl(QString::fromUtf8(build::kSsoBaseUrl), "ORVU_SSO_BASE_URL");
        options.misBaseUrl = normalizedBaseUrl(QString::fromUtf8(build::kMisBaseUrl), "ORVU_MIS_BASE_URL");
        options.portalBaseUrl = normalizedBaseUrl(QString::fromUtf8(build::kPortalBaseUrl), "ORVU_PORTAL_BASE_URL");
        options.cookieDomain = normalizedCookieDomain(QString::fromUtf8(build::kWebDomain));
        options.misServiceId = QString::fromUtf8(build::kMisServiceId);
        options.portalServiceId = QString::fromUtf8(build::kPortalServiceId);
        return options;
    }();
    return shared;
}

OrvuMisClient::OrvuMisClient(QObject* parent) : OrvuMisClient(OrvuMisClientOptions::fromBuildConfig(), parent) {}

// The clock and the random source may be passed in; empty ones are replaced here, before anything
// can call them. _cookies reads the domain from _options, since the parameter has been moved from,
// and so relies on _options being initialised first.
OrvuMisClient::OrvuMisClient(OrvuMisClientOptions options, QObject* parent)
    : QObject(parent), _options(std::move(options)), _cookies(_options.cookieDomain)
{
    if (!_options.clock) {
        _options.clock = Clock::system();
    }
    if (!_options.random) {
        _options.random = [] { return QRandomGenerator::global()->generateDouble(); };
    }
    _ssoBase = QUrl(_options.ssoBaseUrl);
    _misBase = QUrl(_options.misBaseUrl);
    _portalBase = QUrl(_options.portalBaseUrl);
    // The only origins _request contacts and cookies are taken from or sent to.
    _trustedCookieOrigins = {_ssoBase, _misBase, _portalBase};

    _network = new QNetworkAccessManager(this);
    _network->setCookieJar(new NoCookieJar(_network));
    _network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Replies stay alive until release in _request deletes them, because the body is read after
    // finished.
    _network->setAutoDeleteReplies(false);
    if (_options.proxy) {
        _network->setProxy(*_options.proxy);
    }

    // An already finished task, so the first operation has something to wait for.
    _operationChain = SharedTask<>([]() -> QCoro::Task<> { co_return; }());
}

OrvuMisClient::~OrvuMisClient()
{
    // The tokens must be dead first: dispose aborts the replies, and coroutines that wake up from
    // this must find the client gone.
    _liveness.kill();
    dispose();
}

// ---------------------------------------------------------------------------------------------
// Session generation and the operation queue

void OrvuMisClient::clearSession()
{
    // Raising the generation makes running and queued operations fail with the session-changed
    // error; running replies are not aborted here, their results are dropped.
    ++_generation;
    _resetSessionState();
}

void OrvuMisClient::dispose()
{
    _disposed = true;
    ++_generation;
    _resetSessionState();
    const auto replies = _inFlight;
    for (QNetworkReply* reply : replies) {
        reply->abort();
    }
}

void OrvuMisClient::_resetSessionState()
{
    _cookies.clear();
    _ssoUserName.reset();
    _misSessionReady = false;
    _portalSessionReady = false;
}

void OrvuMisClient::_ensureActiveSession() const
{
    // Without a running serialized operation _activeGeneration is empty, so requests made outside
    // the queue fail here too.
    if (_disposed || !_activeGeneration || *_activeGeneration != _generation) {
        throw sessionChanged();
    }
}

// Appends an operation to the queue and waits for its result. The generation is taken at the call,
// not when the operation's turn comes: a clearSession while it waits makes it fail instead of
// running in the new session. An operation must not await one queued behind it, as that one waits
// for its end.
template <typename T>
QCoro::Task<T> OrvuMisClient::_serializeSessionOperation(std::function<QCoro::Task<T>()> operation)
{
    const qint64 generation = _generation;
    SharedTask<T> step(_runSerialized<T>(_operationChain, generation, std::move(operation)));
    // The queue waits for the step whatever its outcome.
    _operationChain = SharedTask<>([](SharedTask<T> running) -> QCoro::Task<> {
        // Errors are swallowed here only for the queue; the caller still gets them from step
        // below, and the next operation starts after a failure too.
        try {
            co_await running;
        } catch (...) {
        }
    }(step));
    if constexpr (std::is_void_v<T>) {
        co_await step;
    } else {
        T result = co_await step;
        co_return result;
    }
}

// Waits for the previous step, then runs the operation as the active one. The session is checked
// again afterwards, so a result obtained for a session that ended meanwhile is dropped.
template <typename T>
QCoro::Task<T> OrvuMisClient::_runSerialized(SharedTask<> previous, qint64 generation,
                                             std::function<QCoro::Task<T>()> operation)
{
    // Taken before the first wait; after a wait it is the only way to know whether members may
    // still be read.
    const LivenessToken alive = _liveness.token();
    co_await previous;
    // The token is tested first, because the other two tests read members.
    if (!alive || _disposed || _generation != generation) {
        throw sessionChanged();
    }
    _activeGeneration = generation;
    auto finish = [this, generation, &alive] {
        if (alive && _activeGeneration == generation) {
            _activeGeneration.reset();
        }
    };
    try {
        if constexpr (std::is_void_v<T>) {
            co_await operation();
            if (!alive) {
                throw sessionChanged();
            }
            _ensureActiveSession();
            finish();
        } else {
            T result = co_await operation();
            if (!alive) {
                throw sessionChanged();
            }
            _ensureActiveSession();
            finish();
            co_return result;
        }
    } catch (...) {
        finish();
        throw;
    }
}

// The template bodies are in this source file, so callers compiled elsewhere can link only to
// instantiations made here, such as this one.
template QCoro::Task<> OrvuMisClient::_serializeSessionOperation<void>(std::function<QCoro::Task<>()>);

// ---------------------------------------------------------------------------------------------
// Origins and cookies

bool OrvuMisClient::_hasSameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().toLower() == b.scheme().toLower() && a.host().toLower() == b.host().toLower()
        && effectivePort(a) == effectivePort(b);
}

bool OrvuMisClient::_isTrustedCookieOrigin(const QUrl& uri) const
{
    for (const QUrl& origin : _trustedCookieOrigins) {
        if (_hasSameOrigin(uri, origin)) {
            return true;
        }
    }
    return false;
}

bool OrvuMisClient::_isTrustedRequestUri(const QUrl& uri) const
{
    return uri.scheme().toLower() == QLatin1String("https") && !uri.host().isEmpty() && uri.userInfo().isEmpty()
        && _isTrustedCookieOrigin(uri);
}

void OrvuMisClient::_storeCookies(const QList<QByteArray>& setCookieValues, const QUrl& requestUri)
{
    if (!_isTrustedCookieOrigin(requestUri) || setCookieValues.isEmpty()) {
        return;
    }
    _cookies.store(SetCookie::parseHeaderValues(setCookieValues), requestUri, _now());
}

QList<StoredWebCookie> OrvuMisClient::_matchingCookies(const QUrl& uri) const
{
    if (!_isTrustedCookieOrigin(uri)) {
        return {};
    }
    return _cookies.matching(uri, _now());
}

// ---------------------------------------------------------------------------------------------
// Requests

QCoro::Task<OrvuMisClient::Response> OrvuMisClient::_request(QByteArray method, QUrl uri, Headers headers,
                                                             std::optional<QString> body,
                                                             std::optional<qint64> maxResponseBytes)
{
    const LivenessToken alive = _liveness.token();
    method = method.toUpper();
    int hops = 0;
    while (true) {
        // Counted before sending: eight redirects make nine requests, and a redirect in the ninth
        // answer ends here.
        if (hops > kMaxRedirects) {
            throw OrvuMisException(kTooManyRedirects);
        }
        _ensureActiveSession();
        if (!_isTrustedRequestUri(uri)) {
            throw OrvuMisException(kUntrustedRedirect);
        }

        QNetworkRequest request(uri);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setRawHeader("user-agent", kUserAgent);
        request.setRawHeader("accept-language", kAcceptLanguage);
        for (const auto& [name, value] : headers) {
            request.setRawHeader(name.toLower(), value);
        }
        QByteArray cookieHeader;
        // Chosen anew for each hop: the address may differ and the last answer may have set
        // cookies.
        for (const StoredWebCookie& cookie : _matchingCookies(uri)) {
            if (!cookieHeader.isEmpty()) {
                cookieHeader += "; ";
            }
            cookieHeader += cookie.toCookie();
        }
        if (!cookieHeader.isEmpty()) {
            request.setRawHeader("cookie", cookieHeader);
        }

        QNetworkReply* reply = body ? _network->sendCustomRequest(request, method, body->toUtf8())
                                    : _network->sendCustomRequest(request, method);
        _inFlight.insert(reply);
        ReplyWatch watch(reply);
        QPointer<QNetworkReply> guard(reply);
        // Runs on success and failure alike. It leaves the set alone when the client is gone and
        // the reply alone when it has been destroyed.
        auto release = [&] {
            if (alive) {
                _inFlight.remove(reply);
            }
            if (guard) {
                guard->disconnect();
                guard->deleteLater();
            }
        };

        Response response;
        QByteArray bytes;
        QString location;
        try {
            // Conditions are named locals: g++ 12 mishandles temporaries inside a co_await expression.
            const std::function<bool()> isSent = [&watch] { return watch.sent(); };
            const std::function<bool()> hasHead = [&watch] { return watch.head(); };
            const std::function<bool()> hasData = [&watch, &guard] {
                return watch.finished() || (guard && guard->bytesAvailable() > 0);
            };
            // Sending and the head each get the full timeout, so a slow upload does not use up the
            // time for the answer.
            const bool sent = co_await watch.until(isSent, _options.requestTimeout);
            bool headArrived = sent;
            if (sent) {
                headArrived = co_await watch.until(hasHead, _options.requestTimeout);
            }
            // During the wait the client or its reply may have been destroyed; both are tested
            // before either is used below.
            if (!alive || watch.gone()) {
                throw sessionChanged();
            }
            if (!headArrived) {
                reply->abort();
                _ensureActiveSession();
                throw TransportError(TransportError::Kind::timeout, QStringLiteral("response head timed out"));
            }
            // A result of a session that changed meanwhile is dropped, cookies included.
            _ensureActiveSession();
            const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!statusAttribute.isValid()) {
                throwTransportFailure(reply);
            }
            // Stored before the body is read and before a redirect is followed, so the next hop
            // already sends them. Each raw header is passed on whole, for SetCookie to split.
            _storeCookies([&] {
                QList<QByteArray> values;
                for (const auto& [name, value] : reply->rawHeaderPairs()) {
                    if (name.compare("set-cookie", Qt::CaseInsensitive) == 0) {
                        values.append(value);
                    }
                }
                return values;
            }(), uri);

            // One deadline covers the whole body: each wait gets only the time left, not a full
            // timeout again.
            QDeadlineTimer bodyDeadline(_options.requestTimeout);
            while (true) {
                const QByteArray chunk = reply->readAll();
                // Tested before the chunk is added. With a limit of 1000 and 900 bytes held, a
                // chunk of 100 passes and one of 101 aborts. Each hop starts counting at zero.
                if (maxResponseBytes && bytes.size() + chunk.size() > *maxResponseBytes) {
                    reply->abort();
                    throw OrvuMisException(kResponseTooLarge);
                }
                bytes += chunk;
                if (watch.finished() && reply->bytesAvailable() == 0) {
                    break;
                }
                const auto remaining = std::chrono::milliseconds(bodyDeadline.remainingTime());
                const bool more = co_await watch.until(hasData, remaining);
                if (!alive || watch.gone()) {
                    throw sessionChanged();
                }
                if (!more) {
                    reply->abort();
                    _ensureActiveSession();
                    throw TransportError(TransportError::Kind::timeout, QStringLiteral("response body timed out"));
                }
            }
            _ensureActiveSession();
            // The connection can fail after a good status arrived, which would leave a cut-off
            // body; error statuses such as 404 pass through to the caller.
            if (reply->error() != QNetworkReply::NoError && !isHttpStatusError(reply->error())) {
                throwTransportFailure(reply);
            }
            response.uri = uri;
            response.statusCode = statusAttribute.toInt();
            int locationCount = 0;
            location = headerValue(reply, "location", &locationCount);
            // Qt joins repeated headers with ", ", which no single Location of ours contains.
            if (locationCount > 1 || location.contains(QLatin1String(", "))) {
                throw TransportError(TransportError::Kind::protocol, QStringLiteral("several Location headers"));
            }
            const QString contentType = headerValue(reply, "content-type");
            if (!contentType.trimmed().isEmpty()) {
                response.mimeType = contentType.section(QLatin1Char(';'), 0, 0).trimmed();
            }
        } catch (...) {
            release();
            throw;
        }
        release();

        const int status = response.statusCode;
        const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (redirect && !location.trimmed().isEmpty()) {
            const QUrl target = uri.resolved(QUrl(location.trimmed()));
            const RedirectRequest next = _prepareRedirect(body, uri, headers, method, status, target);
            method = next.method;
            body = next.body;
            headers = next.headers;
            uri = target;
            ++hops;
            continue;
        }
        response.bytes = bytes;
        response.body = QString::fromUtf8(bytes);
        co_return response;
    }
}

// Works out what the next hop may carry, and throws before anything is sent to an address outside
// the configured origins. A POST answered with 302 becomes a GET without a body; after 307 or 308
// method and body stay.
OrvuMisClient::RedirectRequest OrvuMisClient::_prepareRedirect(const std::optional<QString>& body, const QUrl& fromUri,
                                                               const Headers& headers, const QByteArray& method,
                                                               int status, const QUrl& toUri) const
{
    if (!_isTrustedRequestUri(toUri)) {
        throw OrvuMisException(kUntrustedRedirect);
    }
    RedirectRequest next{method, body, headers};
    if (((status == 301 || status == 302) && method == "POST") || status == 303) {
        next.method = "GET";
        next.body.reset();
    }
    if (!_hasSameOrigin(fromUri, toUri)) {
        // A kept body may hold login data, so it goes to no other origin, not even a configured
        // one.
        if (next.body && !next.body->isEmpty()) {
            throw OrvuMisException(kCrossOriginBody);
        }
        // Headers that carry credentials or name the previous site stop at the origin boundary.
        // Cookies for the new origin are chosen by _request.
        for (const char* name : {"authorization", "cookie", "proxy-authorization", "referer", "www-authenticate",
                                 "origin"}) {
            removeHeader(next.headers, name);
        }
    }
    if (!next.body || next.body->isEmpty()) {
        removeHeader(next.headers, "content-type");
        removeHeader(next.headers, "content-length");
    }
    return next;
}

// Sends JSON and accepts nothing but a JSON object with a 2xx status. Other statuses are retryable
// for 408, 429 and 500 upwards; a body that cannot be read as an object is reported as retryable
// too. Without a body the content type is still sent.
QCoro::Task<Json> OrvuMisClient::_requestJson(QByteArray method, QUrl uri, std::optional<Json> body, Headers headers)
{
    Headers all{{QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")}};
    for (const auto& [name, value] : headers) {
        all = withHeader(all, name, value);
    }
    std::optional<QString> text;
    if (body) {
        text = dumpJsonText(*body);
    }
    const Response response = co_await _request(method, uri, all, text);
    if (!isSuccessStatus(response.statusCode)) {
        throw OrvuMisException(QStringLiteral("请求失败（HTTP %1）。").arg(response.statusCode),
                               isRetryableStatus(response.statusCode));
    }
    auto json = tryParseJson(response.bytes);
    if (!json || !json->is_object()) {
        throw OrvuMisException(kBadFormat, true);
    }
    Json object = std::move(*json);
    co_return object;
}

// ---------------------------------------------------------------------------------------------
// Lenient JSON readers

std::optional<bool> OrvuMisClient::_boolOf(const Json& value)
{
    // Any non-zero number is true, but among texts only true and 1: the text 2 gives no value.
    // Callers read no value as false.
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0;
    }
    if (value.is_string()) {
        const QString text = toQString(value.get<std::string>()).trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1")) {
            return true;
        }
        if (text == QLatin1String("false") || text == QLatin1String("0")) {
            return false;
        }
    }
    return std::nullopt;
}

QString OrvuMisClient::_stringOf(const Json& value)
{
    return value.is_string() ? toQString(value.get<std::string>()).trimmed() : QString();
}

Json OrvuMisClient::_mapOf(const Json& value) { return value.is_object() ? value : Json::object(); }

// ---------------------------------------------------------------------------------------------
// Single sign-on

QUrl OrvuMisClient::_serviceSignInUrl(const QString& serviceId, const QString& userName) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("service"), serviceId);
    // A space is sent as +, and a real + as %2B, so both stay distinct: A B+C becomes A+B%2BC.
    const QString account = QString::fromLatin1(QUrl::toPercentEncoding(userName).replace("%20", "+"));
    return QUrl(_options.ssoBaseUrl + QStringLiteral("/auth/sso/login/") + serviceId + QStringLiteral("?service=")
                    + serviceId + QStringLiteral("&accountName=") + account,
                QUrl::StrictMode);
}

QUrl OrvuMisClient::_launchUrl(const QString& serviceId) const
{
    return QUrl(_options.ssoBaseUrl + QStringLiteral("/auth/sso/ssoLogin?service=") + serviceId);
}

// Replaces the whole session: old cookies are dropped, the start page is fetched along with any
// cookies it sets, then the public key is loaded and the encrypted password posted. Both ready
// flags fall, so the MIS and the portal need a new hand-off afterwards.
QCoro::Task<> OrvuMisClient::_loginToSso(QString password, QString userName)
{
    // Checked before the reset, so an outdated operation cannot wipe the state of a newer session.
    _ensureActiveSession();
    _resetSessionState();
    co_await _request(QByteArrayLiteral("GET"), QUrl(_options.ssoBaseUrl + QStringLiteral("/")), htmlAcceptHeaders());
    const QString publicKey = co_await _loadSm2PublicKey();
    Json request = Json::object();
    request["userName"] = userName.toStdString();
    request["password"] = _encryptPassword(password, publicKey).toStdString();
    request["randomP"] = _randomPayload().toStdString();
    const Json answer =
        co_await _requestJson(QByteArrayLiteral("POST"), QUrl(_options.ssoBaseUrl + QStringLiteral("/auth/pwd/tencent/login")), request);
    // An absent field becomes a JSON null, which the readers turn into an empty object, an empty
    // text or no value.
    const Json data = _mapOf(answer.contains("data") ? answer["data"] : Json());
    const QString message = _stringOf(data.contains("message") ? data["message"] : Json());
    if (_boolOf(data.contains("success") ? data["success"] : Json()).value_or(false)) {
        // Recorded only after success; _ensureTargetSession relies on it to decide whether the
        // sign-on can be reused.
        _ssoUserName = userName;
        co_return;
    }
    if (_boolOf(data.contains("needVerifyCode") ? data["needVerifyCode"] : Json()).value_or(false)) {
        throw OrvuMisException(message.isEmpty() ? kNeedVerifyCode : message);
    }
    throw OrvuMisException(message.isEmpty() ? kLoginFailed : message);
}

QCoro::Task<QString> OrvuMisClient::_loadSm2PublicKey()
{
    const Json answer =
        co_await _requestJson(QByteArrayLiteral("GET"), QUrl(_options.ssoBaseUrl + QStringLiteral("/auth/flow/login/getSm2PubK")));
    const QString key = _stringOf(answer.contains("data") ? answer["data"] : Json());
    if (key.isEmpty()) {
        throw OrvuMisException(kNoPublicKey, true);
    }
    co_return key;
}

QString OrvuMisClient::_encryptPassword(const QString& password, const QString& publicKey) const
{
    try {
        // The prefix 04, which marks an uncompressed curve point, is added to the key here and to
        // the ciphertext below.
        QString cipher = Sm2Cipher::encryptToHex(password.toUtf8(), QStringLiteral("04") + publicKey);
        return QStringLiteral("04") + cipher;
    } catch (const FormatException&) {
        // A key that is no point of the curve is as good as none.
        throw OrvuMisException(kNoPublicKey, true);
    }
}

QString OrvuMisClient::_randomPayload() const
{
    // Five decimals, then the microseconds since the epoch in hexadecimal: 0.5 and 255 give
    // 0.50000ff.
    return QString::number(_options.random(), 'f', 5) + QString::number(_now().microsecondsSinceEpoch(), 16);
}

// Looks for a scripted redirect, then location.replace, then a meta refresh. The order of the
// patterns decides, not the position in the page, and only each pattern's first match is read; a
// blank target moves on to the next pattern. For location.replace('/a') the result is /a.
std::optional<QString> OrvuMisClient::_extractHtmlRedirectPath(const QString& html)
{
    if (html.isEmpty()) {
        return std::nullopt;
    }
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral(R"(redirect\(['"]([^'"]+)['"]\))"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(location\.replace\(['"]([^'"]+)['"]\))"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(<meta[^>]+http-equiv=['"]refresh['"][^>]+url=([^'"> ]+))"),
                           QRegularExpression::CaseInsensitiveOption),
    };
    for (const QRegularExpression& pattern : patterns) {
        const auto match = pattern.match(html);
        if (match.hasMatch()) {
            const QString target = match.captured(1).trimmed();
            if (!target.isEmpty()) {
                return target;
            }
        }
    }
    return std::nullopt;
}

QCoro::Task<OrvuMisClient::Response> OrvuMisClient::_followHtmlRedirectPages(Response response)
{
    // A page from the MIS or the portal is the goal and is returned unread, even if it contains a
    // redirect itself. After six pages the last answer is returned as it is, and the caller judges
    // where it landed.
    for (int page = 0; page < kMaxHtmlRedirectPages; ++page) {
        if (_hasSameOrigin(response.uri, _misBase) || _hasSameOrigin(response.uri, _portalBase)) {
            break;
        }
        const auto target = _extractHtmlRedirectPath(response.body);
        if (!target) {
            break;
        }
        // The target comes from page text, so it passes the same origin check in _request as any
        // other address.
        Response next = co_await _request(QByteArrayLiteral("GET"), response.uri.resolved(QUrl(*target)), htmlAcceptHeaders());
        response = std::move(next);
    }
    co_return response;
}

// ---------------------------------------------------------------------------------------------
// MIS and portal sessions

QUrl OrvuMisClient::_targetEntryUri(Target target) const
{
    return target == Target::mis ? QUrl(_options.misBaseUrl + QStringLiteral("/mis/usr/index.do"))
                                 : QUrl(_options.portalBaseUrl + QStringLiteral("/wui/index.html"));
}

bool OrvuMisClient::_looksLikeMisUri(const QUrl& uri) const { return _hasSameOrigin(uri, _misBase); }
bool OrvuMisClient::_looksLikePortalUri(const QUrl& uri) const { return _hasSameOrigin(uri, _portalBase); }

// Recognises a sign-in or expired-session page served in place of content. One marker is enough;
// failing that, a form, password and login must all occur, since each word alone can stand in an
// ordinary page.
bool OrvuMisClient::_timetableBodyLooksLikeSignIn(const QString& body)
{
    // The text is lower-cased, so new markers must be written in lower case.
    const QString lower = body.toLower();
    static const QString markers[] = {
        QStringLiteral("/auth/pwd/tencent/login"), QStringLiteral("统一身份认证"), QStringLiteral("统一认证登录"),
        QStringLiteral("请先登录"),                QStringLiteral("登录超时"),     QStringLiteral("会话已过期"),
        QStringLiteral("session expired"),        QStringLiteral("session timeout"),
    };
    for (const QString& marker : markers) {
        if (lower.contains(marker)) {
            return true;
        }
    }
    return lower.contains(QLatin1String("<form")) && lower.contains(QLatin1String("password"))
        && lower.contains(QLatin1String("login"));
}

bool OrvuMisClient::_timetableResponseNeedsSessionRebuild(const Response& response) const
{
    return !_looksLikeMisUri(response.uri) || _timetableBodyLooksLikeSignIn(response.body);
}

void OrvuMisClient::_invalidateTargetSession(Target target)
{
    const QString host = _targetEntryUri(target).host().toLower();
    // Cookies for a parent domain and the sign-on state stay, so a forced rebuild can first try
    // the hand-off without the password.
    _cookies.removeIf([&](const StoredWebCookie& cookie) { return cookie.domain == host; });
    _readyFlag(target) = false;
}

QCoro::Task<> OrvuMisClient::_ensureMisSession(QString password, QString userName, bool forceRebuild)
{
    return _ensureTargetSession(Target::mis, std::move(password), std::move(userName), forceRebuild);
}

QCoro::Task<> OrvuMisClient::_ensurePortalSession(QString password, QString userName, bool forceRebuild)
{
    return _ensureTargetSession(Target::portal, std::move(password), std::move(userName), forceRebuild);
}

// Tries the cheapest way first. For the same user with a ready flag, a probe of the live session
// may suffice; next comes the hand-off from the existing sign-on, and last a full sign-on with the
// password followed by the hand-off. forceRebuild skips the probe but not the hand-off. Another
// user goes straight to the full sign-on, which clears the former user's cookies.
QCoro::Task<> OrvuMisClient::_ensureTargetSession(Target target, QString password, QString userName,
                                                  bool forceRebuild)
{
    const bool sameUser = _ssoUserName && *_ssoUserName == userName;
    if (!forceRebuild && sameUser && _readyFlag(target)) {
        bool valid = false;
        if (target == Target::mis) {
            valid = co_await _hasValidMisSession();
        } else {
            valid = co_await _hasValidPortalSession();
        }
        if (valid) {
            co_return;
        }
    }
    if (forceRebuild) {
        _invalidateTargetSession(target);
    } else {
        // Lowered until the new hand-off has succeeded, so a failure on the way does not leave the
        // old flag standing.
        _readyFlag(target) = false;
    }
    if (sameUser) {
        // co_await is not allowed in a catch block, so this flag carries the outcome out and the
        // sign-on follows after the try.
        bool opened = false;
        try {
            if (target == Target::mis) {
                co_await _openMisSession(userName);
            } else {
                co_await _openPortalSession(userName);
            }
            opened = true;
        } catch (const OrvuMisException& error) {
            // A retryable failure of the hand-off is answered with a full sign-on.
            if (!error.retryable()) {
                throw;
            }
        }
        if (opened) {
            co_return;
        }
    }
    co_await _loginToSso(password, userName);
    if (target == Target::mis) {
        co_await _openMisSession(userName);
    } else {
        co_await _openPortalSession(userName);
    }
}

// Tries the two entry addresses until one ends on the MIS origin. From then on that one decides:
// if the entry page lacks the marker or looks like a sign-in page, the method throws instead of
// trying the second.
QCoro::Task<> OrvuMisClient::_openMisSession(QString userName)
{
    const QList<QUrl> candidates{_serviceSignInUrl(_options.misServiceId, userName), _launchUrl(_options.misServiceId)};
    for (const QUrl& candidate : candidates) {
        Response landed = co_await _request(QByteArrayLiteral("GET"), candidate, htmlAcceptHeaders());
        landed = co_await _followHtmlRedirectPages(std::move(landed));
        if (!_looksLikeMisUri(landed.uri)) {
            continue;
        }
        const Response entry = co_await _request(QByteArrayLiteral("GET"), _targetEntryUri(Target::mis), htmlAcceptHeaders());
        if (_looksLikeMisUri(entry.uri) && entry.body.contains(kMisTitleMarker)
            && !_timetableResponseNeedsSessionRebuild(entry)) {
            _misSessionReady = true;
            co_return;
        }
        throw OrvuMisException(kMisSessionFailed, true);
    }
    throw OrvuMisException(kMisEntryFailed, true);
}

QCoro::Task<> OrvuMisClient::_openPortalSession(QString userName)
{
    // The last two are the portal's own addresses; they can land on its origin without any
    // sign-on, so the account check below decides.
    const QList<QUrl> candidates{_serviceSignInUrl(_options.portalServiceId, userName),
                                 _launchUrl(_options.portalServiceId), _portalBase, _targetEntryUri(Target::portal)};
    for (const QUrl& candidate : candidates) {
        Response landed = co_await _request(QByteArrayLiteral("GET"), candidate, htmlAcceptHeaders());
        landed = co_await _followHtmlRedirectPages(std::move(landed));
        if (!_looksLikePortalUri(landed.uri)) {
            continue;
        }
        const Response entry = co_await _request(QByteArrayLiteral("GET"), _targetEntryUri(Target::portal), htmlAcceptHeaders());
        if (isSuccessStatus(entry.statusCode) && _looksLikePortalUri(entry.uri)) {
            // A 2xx entry page is not taken as proof; the account list must also show a signed-in
            // state.
            const Json accounts = co_await _requestPortalAccountList();
            if (_portalAccountResponseIsAuthenticated(accounts)) {
                _portalSessionReady = true;
                co_return;
            }
        }
        throw OrvuMisException(kPortalSessionFailed, true);
    }
    throw OrvuMisException(kPortalEntryFailed, true);
}

QCoro::Task<bool> OrvuMisClient::_hasValidMisSession()
{
    bool valid = false;
    try {
        const Response entry = co_await _request(QByteArrayLiteral("GET"), _targetEntryUri(Target::mis), htmlAcceptHeaders());
        valid = isSuccessStatus(entry.statusCode) && _looksLikeMisUri(entry.uri)
            && entry.body.contains(kMisTitleMarker) && !_timetableResponseNeedsSessionRebuild(entry);
    } catch (const OrvuMisException&) {
        valid = false;
    }
    _misSessionReady = valid;
    co_return valid;
}

QCoro::Task<bool> OrvuMisClient::_hasValidPortalSession()
{
    bool valid = false;
    try {
        const Json accounts = co_await _requestPortalAccountList();
        valid = _portalAccountResponseIsAuthenticated(accounts);
    } catch (const OrvuMisException&) {
        // A failed probe, such as an answer that is no JSON object, means only that the session
        // has to be opened again.
        valid = false;
    }
    _portalSessionReady = valid;
    co_return valid;
}

QCoro::Task<Json> OrvuMisClient::_requestPortalAccountList()
{
    const QUrl uri(_options.portalBaseUrl + QStringLiteral("/api/hrm/login/getAccountList?__random__=")
                   + QString::number(_now().millisecondsSinceEpoch()));
    return _requestJson("GET", uri, std::nullopt,
                        {{"accept", "*/*"},
                         {"X-Requested-With", "XMLHttpRequest"},
                         {"referer", (_options.portalBaseUrl + QStringLiteral("/wui/index.html")).toUtf8()}});
}

bool OrvuMisClient::_portalAccountResponseIsAuthenticated(const Json& json)
{
    // The status has to be the text 1, as _stringOf gives nothing for a number, and data must be a
    // non-empty object.
    const QString status = _stringOf(json.contains("status") ? json["status"] : Json());
    const Json data = _mapOf(json.contains("data") ? json["data"] : Json());
    return status == QLatin1String("1") && !data.empty();
}

} // namespace orvu
