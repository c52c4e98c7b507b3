/*
 * Runs signed-in requests to the sign-on, MIS and portal servers, one operation at a time. A
 * public operation wraps its work in a function and hands it to _serializeSessionOperation, which
 * links it into _operationChain under the current generation; _runSerialized waits for its turn
 * and refuses work from an older generation. The work sends through _request, which follows
 * redirects itself, shares one cookie jar across hops and checks the session again when an answer
 * or a chunk arrives. clearSession and dispose bypass the queue and raise the generation, which is
 * how they stop work already queued or running.
 */
#include "services/unisys/orvu_mis_client.h"

#include "config/app_config.h"
#include "core/exceptions.h"
#include "core/failure_text.h"
#include "orvu_build_config.h"
#include "services/net/network_retry.h"
#include "services/net/url_origin.h"
#include "services/unisys/orvu_mis_client_support.h"
#include "services/unisys/unisys_logging.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>

#include <algorithm>

namespace orvu {

using namespace mis_support;

const QString OrvuMisClient::kSessionChangedMessage = QStringLiteral("登录状态已变化，请重新打开页面。");

namespace {

const QByteArray kUserAgent = QByteArrayLiteral(
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/145.0.0.0 "
    "Safari/537.36 Edg/145.0.0.0");
const QByteArray kAcceptLanguage = QByteArrayLiteral("zh-CN,zh;q=0.9,en;q=0.8");
// Counts redirects, not requests: with 8, a chain may send nine requests, and a ninth redirect
// fails before its target is contacted.
constexpr int kMaxRedirects = 8;
// No page or JSON answer of the university systems comes near this; a larger one is refused
// before it fills memory. Callers may pass a smaller limit of their own.
constexpr qint64 kMaxResponseBytes = 8 * 1024 * 1024;

const QString kTooManyRedirects = QStringLiteral("请求跳转过多，请稍后重试。");
const QString kUntrustedRedirect = QStringLiteral("请求跳转到了不受信任的学校地址。");
const QString kCrossOriginBody = QStringLiteral("为保护登录信息，已拒绝跨来源转发请求内容。");
const QString kCertificateUnavailable = QStringLiteral("学校系统安全证书链暂不可用，请更新客户端或联系学校。");
const QString kResponseTooLarge = QStringLiteral("学校接口返回的数据超过安全大小限制。");
const QString kBadFormat = QStringLiteral("接口返回格式异常。");

OrvuMisException sessionChanged() { return OrvuMisException(OrvuMisClient::kSessionChangedMessage); }

// Removes every entry of that name, whatever its case, so a duplicate cannot survive the stripping
// done for redirects.
void removeHeader(OrvuMisClient::Headers& headers, const QByteArray& name)
{
    headers.removeIf([&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// Works on its own copy of the list. A match in any case has its value replaced in place, keeping
// the stored name and position; otherwise the header goes to the end.
OrvuMisClient::Headers withHeader(OrvuMisClient::Headers headers, const QByteArray& name, const QByteArray& value)
{
    for (auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return headers;
        }
    }
    headers.append({ name, value });
    return headers;
}

} // namespace

// Leaves clock, random and proxy unset. The constructor fills in the first two, and without a
// proxy the HTTP manager keeps its own setting.
OrvuMisClientOptions OrvuMisClientOptions::fromBuildConfig()
{
    OrvuMisClientOptions options;
    options.ssoBaseUrl = AppConfig::ssoBaseUrl();
    options.misBaseUrl = AppConfig::misBaseUrl();
    options.portalBaseUrl = AppConfig::portalBaseUrl();
    options.cookieDomain = AppConfig::orvuWebDomain();
    options.misServiceId = QString::fromUtf8(build::kMisServiceId);
    options.portalServiceId = QString::fromUtf8(build::kPortalServiceId);
    return options;
}

OrvuMisClient::OrvuMisClient(QObject* parent)
    : OrvuMisClient(OrvuMisClientOptions::fromBuildConfig(), parent)
{
}

OrvuMisClient::OrvuMisClient(OrvuMisClientOptions options, QObject* parent)
    : QObject(parent)
    , _options(std::move(options))
    , _cookies(_options.cookieDomain)
{
    // The clock must be set before any cookie is stored or matched, because _now() dereferences it
    // without a check.
    if (!_options.clock) {
        _options.clock = Clock::system();
    }
    if (!_options.random) {
        _options.random = [] { return QRandomGenerator::global()->generateDouble(); };
    }
    _ssoBase = QUrl(_options.ssoBaseUrl);
    _misBase = QUrl(_options.misBaseUrl);
    _portalBase = QUrl(_options.portalBaseUrl);
    // Trust is derived from the three configured base URLs, so they have to be parsed before this
    // list is built.
    _trustedCookieOrigins = { _ssoBase, _misBase, _portalBase };

    HttpClientSettings settings;
    settings.connectionTimeout = _options.requestTimeout;
    settings.idleTimeout = std::chrono::seconds(15);
    auto base = std::make_unique<BaseHttpClient>(settings);
    // The proxy has to be set while the base client is still owned here; the next step moves it
    // into HttpClient.
    if (_options.proxy) {
        base->manager().setProxy(*_options.proxy);
    }
    _http = std::make_unique<HttpClient>(std::move(base));

    // An already finished task starts the chain, so the first operation can await its predecessor
    // like any other.
    _operationChain = SharedTask<>([]() -> QCoro::Task<> { co_return; }());
}

OrvuMisClient::~OrvuMisClient()
{
    // Comes first so that a coroutine resumed during or after the teardown finds its token dead
    // and stops before it touches members of this object.
    _liveness.kill();
    dispose();
}

// ---------------------------------------------------------------------------------------------
// Session generation and the operation queue

void OrvuMisClient::clearSession()
{
    // Raising the number is what invalidates older work. An operation queued under generation 3
    // finds 4 when its turn comes and fails, and a running one fails at its next
    // _ensureActiveSession.
    ++_generation;
    _resetSessionState();
}

void OrvuMisClient::dispose()
{
    // The flag makes the end permanent: an operation started later would carry the current
    // generation and pass that comparison, but is still refused because of _disposed. The
    // generation is raised before the close, so requests that the close aborts report a changed
    // session.
    _disposed = true;
    ++_generation;
    _resetSessionState();
    _http->close();
}

// Clears the cookies together with the flags and the user name derived from them, as a ready flag
// without its cookies would claim a session that no longer exists. The generation is left to the
// callers.
void OrvuMisClient::_resetSessionState()
{
    _cookies.clear();
    _ssoUserName.reset();
    _misSessionReady = false;
    _portalSessionReady = false;
}

void OrvuMisClient::_ensureActiveSession() const
{
    // Without an active generation no queued operation is running, so a request made outside the
    // queue is refused as well.
    if (_disposed || !_activeGeneration || *_activeGeneration != _generation) {
        throw sessionChanged();
    }
}

template <typename T>
QCoro::Task<T> OrvuMisClient::_serializeSessionOperation(std::function<QCoro::Task<T>()> operation)
{
    // QCoro tasks start eagerly, so the generation is read and the chain extended before the
    // caller gets control back. Operations therefore run in the order of their calls and belong to
    // the session of that moment.
    const qint64 generation = _generation;
    // The step gets the old chain as its predecessor before the chain is replaced; the other way
    // round it would wait for itself. The wrapper takes the step as a parameter rather than a
    // capture, because its temporary lambda is gone while the coroutine is suspended.
    SharedTask<T> step(_runSerialized<T>(_operationChain, generation, std::move(operation)));
    // The queue waits for the step whatever its outcome.
    _operationChain = SharedTask<>([](SharedTask<T> running) -> QCoro::Task<> {
        // Errors end here so that one failed operation does not also fail the next one, which
        // awaits this wrapper. The original caller still gets the error by awaiting the step
        // itself.
        try {
            co_await running;
        } catch (...) {
            qCDebug(lcUnisys) << "a queued operation failed; its caller receives the error:" << currentFailureText();
        }
    }(step));
    if constexpr (std::is_void_v<T>) {
        co_await step;
    } else {
        T result = co_await step;
        co_return result;
    }
}

template <typename T>
QCoro::Task<T> OrvuMisClient::_runSerialized(
    SharedTask<> previous, qint64 generation, std::function<QCoro::Task<T>()> operation)
{
    // The token is taken before the first wait, since the client may be destroyed while this
    // operation is queued.
    const LivenessToken alive = _liveness.token();
    co_await previous;
    // The token is tested first: once it is dead, the short circuit keeps the other conditions
    // from reading members of a destroyed client.
    if (!alive || _disposed || _generation != generation) {
        throw sessionChanged();
    }
    _activeGeneration = generation;
    auto finish = [this, generation, &alive] {
        // Checks the token because this also runs on the error path, where the client may already
        // be gone.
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
            // Checked again even after success, so a result obtained under a session that was
            // cleared meanwhile is not handed out.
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

template QCoro::Task<> OrvuMisClient::_serializeSessionOperation<void>(std::function<QCoro::Task<>()>);

// ---------------------------------------------------------------------------------------------
// Origins and cookies

bool OrvuMisClient::_hasSameOrigin(const QUrl& a, const QUrl& b)
{
    // Path, query and user info play no part, so two pages of one host share an origin, while the
    // same host under http and https does not.
    return a.scheme().toLower() == b.scheme().toLower() && a.host().toLower() == b.host().toLower()
        && effectiveUrlPort(a) == effectiveUrlPort(b);
}

// Matches whole origins, not domain suffixes: another host under the same parent domain is not
// trusted unless it is one of the three bases.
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
    // HTTPS is required apart from the origin match, so a base URL configured with http would pass
    // the cookie check but could not be requested. A URL carrying a user name or password is
    // refused even on a trusted host.
    return uri.scheme().toLower() == QLatin1String("https") && !uri.host().isEmpty() && uri.userInfo().isEmpty()
        && _isTrustedCookieOrigin(uri);
}

void OrvuMisClient::_storeCookies(const QList<QByteArray>& setCookieValues, const QUrl& requestUri)
{
    // Cookies from another origin are ignored without an error, leaving the jar as it was.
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

QCoro::Task<OrvuMisClient::Response> OrvuMisClient::_request(
    QByteArray method, QUrl uri, Headers headers, std::optional<QString> body, std::optional<qint64> maxResponseBytes)
{
    const LivenessToken alive = _liveness.token();
    // A caller can lower the limit but not raise it: 1 MiB stays 1 MiB, while 20 MiB becomes 8
    // MiB.
    const qint64 byteLimit = std::min(maxResponseBytes.value_or(kMaxResponseBytes), kMaxResponseBytes);
    // An answer that arrives after the session changed reports the change. A broken exchange is
    // reported as it is, whatever happened to the session meanwhile.
    auto ensureStillActive = [this, &alive] {
        if (!alive) {
            throw sessionChanged();
        }
        _ensureActiveSession();
    };
    // _prepareRedirect compares the method with upper-case "POST", so a lower-case one would keep
    // its method and body across a 302.
    method = method.toUpper();
    int hops = 0;
    while (true) {
        if (hops > kMaxRedirects) {
            throw OrvuMisException(kTooManyRedirects);
        }
        // Repeated on every pass, so a redirect is not followed for a session that has ended, and
        // the first URL meets the same trust check as redirect targets.
        _ensureActiveSession();
        if (!_isTrustedRequestUri(uri)) {
            throw OrvuMisException(kUntrustedRedirect);
        }

        HttpRequest request;
        request.method = method;
        request.url = uri;
        // Redirects have to come back to this loop; followed by the HTTP layer, they would bypass
        // the origin check, the cookie jar and the header stripping below.
        request.followSafeRedirects = false;
        request.timeout = _options.requestTimeout;
        Headers sent { { QByteArrayLiteral("user-agent"), kUserAgent },
            { QByteArrayLiteral("accept-language"), kAcceptLanguage } };
        // Applied over the defaults, so a caller's header of the same name replaces the user agent
        // or language instead of being sent twice.
        for (const auto& [name, value] : headers) {
            sent = withHeader(sent, name.toLower(), value);
        }
        QByteArray cookieHeader;
        // Matched anew for each hop, because the previous answer may have set cookies and the
        // target may be a different host.
        for (const StoredWebCookie& cookie : _matchingCookies(uri)) {
            if (!cookieHeader.isEmpty()) {
                cookieHeader += "; ";
            }
            cookieHeader += cookie.toCookie();
        }
        if (!cookieHeader.isEmpty()) {
            // Matching jar cookies replace a cookie header given by the caller; with none
            // matching, the caller's header is sent unchanged.
            sent = withHeader(sent, "cookie", cookieHeader);
        }
        request.headers = sent;
        if (body) {
            request.body = body->toUtf8();
        }

        // Declared outside the try block so that the opened response outlives it and its body can
        // be read below.
        std::optional<HttpStreamedResponse> opened;
        try {
            HttpStreamedResponse head = co_await _http->open(request);
            opened.emplace(std::move(head));
        } catch (const TransportError& error) {
            if (error.kind() == TransportError::Kind::client) {
                ensureStillActive(); // cancelled by us: closed or disposed
            }
            if (error.kind() == TransportError::Kind::tls) {
                throw OrvuMisException(kCertificateUnavailable);
            }
            throw;
        }
        // The answer of a session that changed meanwhile is dropped, cookies included.
        ensureStillActive();
        QList<QByteArray> setCookies;
        for (const auto& [name, value] : opened->headers) {
            if (name.compare("set-cookie", Qt::CaseInsensitive) == 0) {
                setCookies.append(value);
            }
        }
        // Stored before the status is looked at, so cookies set by a redirect answer are available
        // to the very next hop. They also stay in the jar if reading the body fails.
        _storeCookies(setCookies, uri);

        QByteArray bytes;
        // One deadline covers the whole body, so a server sending small pieces cannot stretch the
        // wait. With 20 seconds allowed and 15 used, the next chunk gets 5; once the time is up,
        // it still gets 1 ms rather than zero.
        const QDeadlineTimer bodyDeadline(_options.requestTimeout);
        while (true) {
            const auto remaining = std::chrono::milliseconds(std::max<qint64>(1, bodyDeadline.remainingTime()));
            std::optional<QByteArray> chunk;
            try {
                std::optional<QByteArray> next = co_await opened->nextChunk(remaining);
                chunk = std::move(next);
            } catch (const TransportError& error) {
                if (error.kind() == TransportError::Kind::client) {
                    ensureStillActive();
                }
                throw;
            }
            ensureStillActive();
            if (!chunk) {
                break;
            }
            // Tested before appending, so the buffer never grows past the limit; a body of exactly
            // the limit is accepted.
            if (bytes.size() + chunk->size() > byteLimit) {
                opened->cancel();
                throw OrvuMisException(kResponseTooLarge);
            }
            bytes += *chunk;
        }
        ensureStillActive();

        const int status = opened->statusCode;
        const QString location = QString::fromUtf8(opened->header("Location")).trimmed();
        // Qt joins repeated headers with ", ", which no single Location of ours contains.
        if (location.contains(QLatin1String(", "))) {
            throw TransportError(TransportError::Kind::protocol, QStringLiteral("several Location headers"));
        }
        const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        // A redirect status without a Location is returned to the caller as an ordinary response.
        if (redirect && !location.isEmpty()) {
            // A relative Location is resolved against the current hop, not the first URL: "/home"
            // in answer to "/a/b" stays on the same host.
            const QUrl target = uri.resolved(QUrl(location));
            const RedirectRequest next = _prepareRedirect(body, uri, headers, method, status, target);
            method = next.method;
            body = next.body;
            headers = next.headers;
            uri = target;
            ++hops;
            continue;
        }
        Response response;
        // This is the address after the last redirect, which lets callers see where the chain
        // ended.
        response.uri = uri;
        response.statusCode = status;
        const QString contentType = QString::fromUtf8(opened->header("Content-Type"));
        if (!contentType.trimmed().isEmpty()) {
            // Parameters are cut off, so "text/html; charset=utf-8" becomes "text/html". A missing
            // or blank header leaves the type unset.
            response.mimeType = contentType.section(QLatin1Char(';'), 0, 0).trimmed();
        }
        // The text is decoded as UTF-8 whatever charset the header names; the raw bytes are kept
        // beside it for content that is not text.
        response.body = QString::fromUtf8(bytes);
        response.bytes = std::move(bytes);
        co_return response;
    }
}

OrvuMisClient::RedirectRequest OrvuMisClient::_prepareRedirect(const std::optional<QString>& body, const QUrl& fromUri,
    const Headers& headers, const QByteArray& method, int status, const QUrl& toUri) const
{
    if (!_isTrustedRequestUri(toUri)) {
        throw OrvuMisException(kUntrustedRedirect);
    }
    RedirectRequest next { method, body, headers };
    // A POST answered with 301 or 302, or any method answered with 303, goes on as a GET without a
    // body. A 307 or 308 keeps both, as does a PUT answered with 302.
    if (((status == 301 || status == 302) && method == "POST") || status == 303) {
        next.method = "GET";
        next.body.reset();
    }
    // Runs after the method change, so a POST answered with 302 may cross to another trusted
    // origin because its body is already gone, while the same POST with 307 is refused. Headers
    // tied to the old origin are removed even though both sides are trusted.
    if (!_hasSameOrigin(fromUri, toUri)) {
        if (next.body && !next.body->isEmpty()) {
            throw OrvuMisException(kCrossOriginBody);
        }
        for (const char* name :
            { "authorization", "cookie", "proxy-authorization", "referer", "www-authenticate", "origin" }) {
            removeHeader(next.headers, name);
        }
    }
    // Applies within one origin too: headers describing a body must not remain once the body has
    // been dropped.
    if (!next.body || next.body->isEmpty()) {
        removeHeader(next.headers, "content-type");
        removeHeader(next.headers, "content-length");
    }
    return next;
}

QCoro::Task<Json> OrvuMisClient::_requestJson(QByteArray method, QUrl uri, std::optional<Json> body, Headers headers)
{
    // The JSON content type comes first so that a caller's own value can replace it. It is passed
    // on even without a body, and drops out only if a redirect follows.
    Headers all { { QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json") } };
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
            isTransientHttpStatus(response.statusCode));
    }
    // Decoded first, malformed sequences replaced: one stray byte must not fail the sign-on.
    auto json = tryParseJson(response.body.toUtf8());
    // An array or a bare value is refused like malformed text, so callers can rely on getting an
    // object.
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
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        // Any number other than zero counts as true, whereas a string must be one of the four
        // words below: 2 gives true, "2" gives no value. Null, arrays and objects give none
        // either.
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
    // Numbers are not converted: 42 gives an empty string, the same as a missing value would.
    return value.is_string() ? toQString(value.get<std::string>()).trimmed() : QString();
}

const Json& OrvuMisClient::_objectField(const Json& json, const char* key)
{
    // Static, because the function returns a reference and a local object would be gone by then.
    // Otherwise the result points into the argument, so that JSON must outlive it and must not be
    // a temporary.
    static const Json empty = Json::object();
    if (!json.is_object()) {
        return empty;
    }
    const auto it = json.find(key);
    return it != json.end() && it->is_object() ? *it : empty;
}

// ---------------------------------------------------------------------------------------------
// Public operations: each one queued under the generation of its call.

QCoro::Task<TimetableData> OrvuMisClient::fetchTimetable(QString password, QString userName)
{
    // The arguments are captured by value, since the work may start long after this call has
    // returned.
    std::function<QCoro::Task<TimetableData>()> operation
        = [this, password, userName] { return _fetchTimetable(password, userName); };
    return _serializeSessionOperation<TimetableData>(std::move(operation));
}

QCoro::Task<ExamTimetableData> OrvuMisClient::fetchExamTimetable(QString password, QString userName)
{
    std::function<QCoro::Task<ExamTimetableData>()> operation
        = [this, password, userName] { return _fetchExamTimetable(password, userName); };
    return _serializeSessionOperation<ExamTimetableData>(std::move(operation));
}

QCoro::Task<PortalAccountProfile> OrvuMisClient::fetchPortalAccountProfile(QString password, QString userName)
{
    std::function<QCoro::Task<PortalAccountProfile>()> operation
        = [this, password, userName] { return _fetchPortalAccountProfile(password, userName); };
    return _serializeSessionOperation<PortalAccountProfile>(std::move(operation));
}

QCoro::Task<std::optional<QByteArray>> OrvuMisClient::fetchPortalAccountAvatar(
    QString photoUrl, QString password, QString userName)
{
    std::function<QCoro::Task<std::optional<QByteArray>>()> operation
        = [this, photoUrl, password, userName] { return _fetchPortalAccountAvatar(photoUrl, password, userName); };
    return _serializeSessionOperation<std::optional<QByteArray>>(std::move(operation));
}

QCoro::Task<WebSessionSnapshot> OrvuMisClient::prepareOfficialWebSession(
    QString password, OfficialWebTarget target, QString userName)
{
    std::function<QCoro::Task<WebSessionSnapshot>()> operation
        = [this, password, target, userName] { return _prepareOfficialWebSession(password, target, userName); };
    return _serializeSessionOperation<WebSessionSnapshot>(std::move(operation));
}

QCoro::Task<> OrvuMisClient::reconcileOfficialWebSession(QList<WebSessionCookie> cookies, OfficialWebTarget target)
{
    // Returns a finished task without joining the queue, so an empty list succeeds even when the
    // session has changed or the client is disposed.
    if (cookies.isEmpty()) {
        return []() -> QCoro::Task<> { co_return; }();
    }
    // The work itself never waits, but it is queued so that cookies do not change between the
    // requests of a running operation.
    std::function<QCoro::Task<>()> operation = [this, cookies, target]() -> QCoro::Task<> {
        _reconcileOfficialWebSession(cookies, target);
        co_return;
    };
    return _serializeSessionOperation<void>(std::move(operation));
}

QCoro::Task<> OrvuMisClient::invalidateOfficialWebSession(OfficialWebTarget target)
{
    // Queued for the same reason: dropping the target's cookies at once could break an operation
    // that is using them.
    std::function<QCoro::Task<>()> operation = [this, target]() -> QCoro::Task<> {
        _invalidateTargetSession(target);
        co_return;
    };
    return _serializeSessionOperation<void>(std::move(operation));
}

} // namespace orvu
