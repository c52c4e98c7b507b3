#include "services/unisys/orvu_mis_client.h"

#include "config/app_config.h"
#include "core/exceptions.h"
#include "core/whitespace.h"
#include "orvu_build_config.h"
#include "services/net/html_document.h"
#include "services/net/url_origin.h"
#include "services/unisys/sm2_cipher.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

namespace orvu {

const QString OrvuMisClient::kSessionChangedMessage = QStringLiteral("登录状态已变化，请重新打开页面。");

namespace {

const QByteArray kUserAgent = QByteArrayLiteral(
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/145.0.0.0 "
    "Safari/537.36 Edg/145.0.0.0");
const QByteArray kAcceptLanguage = QByteArrayLiteral("zh-CN,zh;q=0.9,en;q=0.8");
const QByteArray kHtmlAccept = QByteArrayLiteral("text/html,application/xhtml+xml,*/*");
constexpr int kMaxRedirects = 8;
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

OrvuMisClient::Headers htmlAcceptHeaders() { return { { QByteArrayLiteral("accept"), kHtmlAccept } }; }

bool isRetryableStatus(int status) { return status == 408 || status == 429 || status >= 500; }
bool isSuccessStatus(int status) { return status >= 200 && status <= 299; }

OrvuMisException sessionChanged() { return OrvuMisException(OrvuMisClient::kSessionChangedMessage); }

void removeHeader(OrvuMisClient::Headers& headers, const QByteArray& name)
{
    headers.removeIf([&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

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
    if (!_options.clock) {
        _options.clock = Clock::system();
    }
    if (!_options.random) {
        _options.random = [] { return QRandomGenerator::global()->generateDouble(); };
    }
    _ssoBase = QUrl(_options.ssoBaseUrl);
    _misBase = QUrl(_options.misBaseUrl);
    _portalBase = QUrl(_options.portalBaseUrl);
    _trustedCookieOrigins = { _ssoBase, _misBase, _portalBase };

    HttpClientSettings settings;
    settings.connectionTimeout = _options.requestTimeout;
    settings.idleTimeout = std::chrono::seconds(15);
    auto base = std::make_unique<BaseHttpClient>(settings);
    if (_options.proxy) {
        base->manager().setProxy(*_options.proxy);
    }
    _http = std::make_unique<HttpClient>(std::move(base));

    _operationChain = SharedTask<>([]() -> QCoro::Task<> { co_return; }());
}

OrvuMisClient::~OrvuMisClient()
{
    _liveness.kill();
    dispose();
}

// ---------------------------------------------------------------------------------------------
// Session generation and the operation queue

void OrvuMisClient::clearSession()
{
    ++_generation;
    _resetSessionState();
}

void OrvuMisClient::dispose()
{
    _disposed = true;
    ++_generation;
    _resetSessionState();
    _http->close();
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
    if (_disposed || !_activeGeneration || *_activeGeneration != _generation) {
        throw sessionChanged();
    }
}

template <typename T>
QCoro::Task<T> OrvuMisClient::_serializeSessionOperation(std::function<QCoro::Task<T>()> operation)
{
    const qint64 generation = _generation;
    SharedTask<T> step(_runSerialized<T>(_operationChain, generation, std::move(operation)));
    // The queue waits for the step whatever its outcome.
    _operationChain = SharedTask<>([](SharedTask<T> running) -> QCoro::Task<> {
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

template <typename T>
QCoro::Task<T> OrvuMisClient::_runSerialized(
    SharedTask<> previous, qint64 generation, std::function<QCoro::Task<T>()> operation)
{
    const LivenessToken alive = _liveness.token();
    co_await previous;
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

template QCoro::Task<> OrvuMisClient::_serializeSessionOperation<void>(std::function<QCoro::Task<>()>);

// ---------------------------------------------------------------------------------------------
// Origins and cookies

bool OrvuMisClient::_hasSameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().toLower() == b.scheme().toLower() && a.host().toLower() == b.host().toLower()
        && effectiveUrlPort(a) == effectiveUrlPort(b);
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

QCoro::Task<OrvuMisClient::Response> OrvuMisClient::_request(
    QByteArray method, QUrl uri, Headers headers, std::optional<QString> body, std::optional<qint64> maxResponseBytes)
{
    const LivenessToken alive = _liveness.token();
    // A failure after the session changed reports the change, not the broken exchange.
    auto ensureStillActive = [this, &alive] {
        if (!alive) {
            throw sessionChanged();
        }
        _ensureActiveSession();
    };
    method = method.toUpper();
    int hops = 0;
    while (true) {
        if (hops > kMaxRedirects) {
            throw OrvuMisException(kTooManyRedirects);
        }
        _ensureActiveSession();
        if (!_isTrustedRequestUri(uri)) {
            throw OrvuMisException(kUntrustedRedirect);
        }

        HttpRequest request;
        request.method = method;
        request.url = uri;
        request.followSafeRedirects = false;
        request.timeout = _options.requestTimeout;
        Headers sent { { QByteArrayLiteral("user-agent"), kUserAgent },
            { QByteArrayLiteral("accept-language"), kAcceptLanguage } };
        for (const auto& [name, value] : headers) {
            sent = withHeader(sent, name.toLower(), value);
        }
        QByteArray cookieHeader;
        for (const StoredWebCookie& cookie : _matchingCookies(uri)) {
            if (!cookieHeader.isEmpty()) {
                cookieHeader += "; ";
            }
            cookieHeader += cookie.toCookie();
        }
        if (!cookieHeader.isEmpty()) {
            sent = withHeader(sent, "cookie", cookieHeader);
        }
        request.headers = sent;
        if (body) {
            request.body = body->toUtf8();
        }

        std::optional<HttpStreamedResponse> opened;
        try {
            HttpStreamedResponse head = co_await _http->open(request);
            opened.emplace(std::move(head));
        } catch (const TransportError& error) {
            ensureStillActive();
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
        _storeCookies(setCookies, uri);

        QByteArray bytes;
        const QDeadlineTimer bodyDeadline(_options.requestTimeout);
        while (true) {
            std::optional<QByteArray> chunk;
            try {
                const auto remaining = std::chrono::milliseconds(std::max<qint64>(1, bodyDeadline.remainingTime()));
                std::optional<QByteArray> next = co_await opened->nextChunk(remaining);
                chunk = std::move(next);
            } catch (const TransportError&) {
                ensureStillActive();
                throw;
            }
            ensureStillActive();
            if (!chunk) {
                break;
            }
            if (maxResponseBytes && bytes.size() + chunk->size() > *maxResponseBytes) {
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
        if (redirect && !location.isEmpty()) {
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
        response.uri = uri;
        response.statusCode = status;
        const QString contentType = QString::fromUtf8(opened->header("Content-Type"));
        if (!contentType.trimmed().isEmpty()) {
            response.mimeType = contentType.section(QLatin1Char(';'), 0, 0).trimmed();
        }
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
    if (((status == 301 || status == 302) && method == "POST") || status == 303) {
        next.method = "GET";
        next.body.reset();
    }
    if (!_hasSameOrigin(fromUri, toUri)) {
        if (next.body && !next.body->isEmpty()) {
            throw OrvuMisException(kCrossOriginBody);
        }
        for (const char* name :
            { "authorization", "cookie", "proxy-authorization", "referer", "www-authenticate", "origin" }) {
            removeHeader(next.headers, name);
        }
    }
    if (!next.body || next.body->isEmpty()) {
        removeHeader(next.headers, "content-type");
        removeHeader(next.headers, "content-length");
    }
    return next;
}

QCoro::Task<Json> OrvuMisClient::_requestJson(QByteArray method, QUrl uri, std::optional<Json> body, Headers headers)
{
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
        throw OrvuMisException(
            QStringLiteral("请求失败（HTTP %1）。").arg(response.statusCode), isRetryableStatus(response.statusCode));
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
    const QString account = QString::fromLatin1(QUrl::toPercentEncoding(userName).replace("%20", "+"));
    return QUrl(_options.ssoBaseUrl + QStringLiteral("/auth/sso/login/") + serviceId + QStringLiteral("?service=")
            + serviceId + QStringLiteral("&accountName=") + account,
        QUrl::StrictMode);
}

QUrl OrvuMisClient::_launchUrl(const QString& serviceId) const
{
    return QUrl(_options.ssoBaseUrl + QStringLiteral("/auth/sso/ssoLogin?service=") + serviceId);
}

QCoro::Task<> OrvuMisClient::_loginToSso(QString password, QString userName)
{
    _ensureActiveSession();
    _resetSessionState();
    co_await _request(QByteArrayLiteral("GET"), QUrl(_options.ssoBaseUrl + QStringLiteral("/")), htmlAcceptHeaders());
    const QString publicKey = co_await _loadSm2PublicKey();
    Json request = Json::object();
    request["userName"] = userName.toStdString();
    request["password"] = _encryptPassword(password, publicKey).toStdString();
    request["randomP"] = _randomPayload().toStdString();
    const Json answer = co_await _requestJson(
        QByteArrayLiteral("POST"), QUrl(_options.ssoBaseUrl + QStringLiteral("/auth/pwd/tencent/login")), request);
    const Json data = _mapOf(answer.contains("data") ? answer["data"] : Json());
    const QString message = _stringOf(data.contains("message") ? data["message"] : Json());
    if (_boolOf(data.contains("success") ? data["success"] : Json()).value_or(false)) {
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
    const Json answer = co_await _requestJson(
        QByteArrayLiteral("GET"), QUrl(_options.ssoBaseUrl + QStringLiteral("/auth/flow/login/getSm2PubK")));
    const QString key = _stringOf(answer.contains("data") ? answer["data"] : Json());
    if (key.isEmpty()) {
        throw OrvuMisException(kNoPublicKey, true);
    }
    co_return key;
}

QString OrvuMisClient::_encryptPassword(const QString& password, const QString& publicKey) const
{
    try {
        QString cipher = Sm2Cipher::encryptToHex(password.toUtf8(), QStringLiteral("04") + publicKey);
        return QStringLiteral("04") + cipher;
    } catch (const FormatException&) {
        // A key that is no point of the curve is as good as none.
        throw OrvuMisException(kNoPublicKey, true);
    }
}

QString OrvuMisClient::_randomPayload() const
{
    return QString::number(_options.random(), 'f', 5) + QString::number(_now().microsecondsSinceEpoch(), 16);
}

std::optional<QString> OrvuMisClient::_extractHtmlRedirectPath(const QString& html)
{
    if (html.isEmpty()) {
        return std::nullopt;
    }
    static const QRegularExpression patterns[] = {
        QRegularExpression(
            QStringLiteral(R"(redirect\(['"]([^'"]+)['"]\))"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(
            QStringLiteral(R"(location\.replace\(['"]([^'"]+)['"]\))"), QRegularExpression::CaseInsensitiveOption),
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
    for (int page = 0; page < kMaxHtmlRedirectPages; ++page) {
        if (_hasSameOrigin(response.uri, _misBase) || _hasSameOrigin(response.uri, _portalBase)) {
            break;
        }
        const auto target = _extractHtmlRedirectPath(response.body);
        if (!target) {
            break;
        }
        Response next
            = co_await _request(QByteArrayLiteral("GET"), response.uri.resolved(QUrl(*target)), htmlAcceptHeaders());
        response = std::move(next);
    }
    co_return response;
}

// ---------------------------------------------------------------------------------------------
// MIS and portal sessions

QUrl OrvuMisClient::_targetEntryUri(OfficialWebTarget target) const
{
    return target == OfficialWebTarget::mis ? QUrl(_options.misBaseUrl + QStringLiteral("/mis/usr/index.do"))
                                            : QUrl(_options.portalBaseUrl + QStringLiteral("/wui/index.html"));
}

bool OrvuMisClient::_looksLikeMisUri(const QUrl& uri) const { return _hasSameOrigin(uri, _misBase); }
bool OrvuMisClient::_looksLikePortalUri(const QUrl& uri) const { return _hasSameOrigin(uri, _portalBase); }

bool OrvuMisClient::_timetableBodyLooksLikeSignIn(const QString& body)
{
    const QString lower = body.toLower();
    static const QString markers[] = {
        QStringLiteral("/auth/pwd/tencent/login"),
        QStringLiteral("统一身份认证"),
        QStringLiteral("统一认证登录"),
        QStringLiteral("请先登录"),
        QStringLiteral("登录超时"),
        QStringLiteral("会话已过期"),
        QStringLiteral("session expired"),
        QStringLiteral("session timeout"),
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

void OrvuMisClient::_invalidateTargetSession(OfficialWebTarget target)
{
    const QString host = _targetEntryUri(target).host().toLower();
    _cookies.removeIf([&](const StoredWebCookie& cookie) { return cookie.domain == host; });
    _readyFlag(target) = false;
}

QCoro::Task<> OrvuMisClient::_ensureMisSession(QString password, QString userName, bool forceRebuild)
{
    return _ensureTargetSession(OfficialWebTarget::mis, std::move(password), std::move(userName), forceRebuild);
}

QCoro::Task<> OrvuMisClient::_ensurePortalSession(QString password, QString userName, bool forceRebuild)
{
    return _ensureTargetSession(OfficialWebTarget::portal, std::move(password), std::move(userName), forceRebuild);
}

QCoro::Task<> OrvuMisClient::_ensureTargetSession(
    OfficialWebTarget target, QString password, QString userName, bool forceRebuild)
{
    const bool sameUser = _ssoUserName && *_ssoUserName == userName;
    if (!forceRebuild && sameUser && _readyFlag(target)) {
        bool valid = false;
        if (target == OfficialWebTarget::mis) {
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
        _readyFlag(target) = false;
    }
    if (sameUser) {
        bool opened = false;
        try {
            if (target == OfficialWebTarget::mis) {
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
    if (target == OfficialWebTarget::mis) {
        co_await _openMisSession(userName);
    } else {
        co_await _openPortalSession(userName);
    }
}

QCoro::Task<> OrvuMisClient::_openMisSession(QString userName)
{
    const QList<QUrl> candidates { _serviceSignInUrl(_options.misServiceId, userName),
        _launchUrl(_options.misServiceId) };
    for (const QUrl& candidate : candidates) {
        Response landed = co_await _request(QByteArrayLiteral("GET"), candidate, htmlAcceptHeaders());
        landed = co_await _followHtmlRedirectPages(std::move(landed));
        if (!_looksLikeMisUri(landed.uri)) {
            continue;
        }
        const Response entry
            = co_await _request(QByteArrayLiteral("GET"), _targetEntryUri(OfficialWebTarget::mis), htmlAcceptHeaders());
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
    const QList<QUrl> candidates { _serviceSignInUrl(_options.portalServiceId, userName),
        _launchUrl(_options.portalServiceId), _portalBase, _targetEntryUri(OfficialWebTarget::portal) };
    for (const QUrl& candidate : candidates) {
        Response landed = co_await _request(QByteArrayLiteral("GET"), candidate, htmlAcceptHeaders());
        landed = co_await _followHtmlRedirectPages(std::move(landed));
        if (!_looksLikePortalUri(landed.uri)) {
            continue;
        }
        const Response entry = co_await _request(
            QByteArrayLiteral("GET"), _targetEntryUri(OfficialWebTarget::portal), htmlAcceptHeaders());
        if (isSuccessStatus(entry.statusCode) && _looksLikePortalUri(entry.uri)) {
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
        const Response entry
            = co_await _request(QByteArrayLiteral("GET"), _targetEntryUri(OfficialWebTarget::mis), htmlAcceptHeaders());
        valid = isSuccessStatus(entry.statusCode) && _looksLikeMisUri(entry.uri) && entry.body.contains(kMisTitleMarker)
            && !_timetableResponseNeedsSessionRebuild(entry);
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
        valid = false;
    }
    _portalSessionReady = valid;
    co_return valid;
}

QCoro::Task<Json> OrvuMisClient::_requestPortalAccountList()
{
    const QUrl uri(_options.portalBaseUrl + QStringLiteral("/api/hrm/login/getAccountList?__random__=")
        + QString::number(_now().millisecondsSinceEpoch()));
    return _requestJson("GET", uri, std::nullopt, _portalJsonHeaders());
}

OrvuMisClient::Headers OrvuMisClient::_portalJsonHeaders() const
{
    return { { "accept", "*/*" }, { "X-Requested-With", "XMLHttpRequest" },
        { "referer", (_options.portalBaseUrl + QStringLiteral("/wui/index.html")).toUtf8() } };
}

bool OrvuMisClient::_portalAccountResponseIsAuthenticated(const Json& json)
{
    const QString status = _stringOf(json.contains("status") ? json["status"] : Json());
    const Json data = _mapOf(json.contains("data") ? json["data"] : Json());
    return status == QLatin1String("1") && !data.empty();
}

} // namespace orvu

namespace orvu {

namespace {

const QString kTimetableExpired = QStringLiteral("MIS 登录状态已失效，请稍后重试。");
const QString kTimetableUnparsable = QStringLiteral("MIS 课表解析失败，请稍后重试。");
const QString kExamPageExpired = QStringLiteral("MIS 考试时间登录状态已失效，请稍后重试。");
const QString kPortalProfileFailed = QStringLiteral("统一门户用户信息加载失败。");
const QString kPortalProfileEmpty = QStringLiteral("未获取到统一门户账号信息。");
const QString kPhotoFormat = QStringLiteral("统一门户学生照片格式异常。");
const QString kWebSessionFailed = QStringLiteral("学校系统会话建立失败，请稍后重试。");
constexpr qint64 kMaxPhotoBytes = 5'242'880;
constexpr qsizetype kMaxPhotoUrlLength = 2048;
constexpr qsizetype kMaxReportedNameLength = 256;
constexpr qsizetype kMaxReportedValueLength = 8192;

QString stripLeadingDots(QString text)
{
    while (text.startsWith(QLatin1Char('.'))) {
        text.remove(0, 1);
    }
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Public operations: each one queued under the generation of its call.

QCoro::Task<TimetableData> OrvuMisClient::fetchTimetable(QString password, QString userName)
{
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
    if (cookies.isEmpty()) {
        return []() -> QCoro::Task<> { co_return; }();
    }
    std::function<QCoro::Task<>()> operation = [this, cookies, target]() -> QCoro::Task<> {
        _reconcileOfficialWebSession(cookies, target);
        co_return;
    };
    return _serializeSessionOperation<void>(std::move(operation));
}

QCoro::Task<> OrvuMisClient::invalidateOfficialWebSession(OfficialWebTarget target)
{
    std::function<QCoro::Task<>()> operation = [this, target]() -> QCoro::Task<> {
        _invalidateTargetSession(target);
        co_return;
    };
    return _serializeSessionOperation<void>(std::move(operation));
}

// ---------------------------------------------------------------------------------------------
// Timetable

QCoro::Task<OrvuMisClient::Response> OrvuMisClient::_requestTimetable()
{
    Headers headers { { QByteArrayLiteral("X-Requested-With"), QByteArrayLiteral("XMLHttpRequest") },
        { QByteArrayLiteral("referer"), (_options.misBaseUrl + QStringLiteral("/mis/usr/index.do")).toUtf8() },
        { QByteArrayLiteral("accept"), QByteArrayLiteral("*/*") } };
    const QUrl uri(_options.misBaseUrl + QStringLiteral("/mis/student/tts/timetable_min.do"));
    Response response = co_await _request(QByteArrayLiteral("GET"), uri, headers);
    const int status = response.statusCode;
    if (!isSuccessStatus(status)) {
        throw OrvuMisException(QStringLiteral("课表请求失败（HTTP %1）。").arg(status), isRetryableStatus(status),
            status == 401 || status == 403);
    }
    co_return response;
}

QCoro::Task<TimetableData> OrvuMisClient::_fetchTimetable(QString password, QString userName)
{
    co_await _ensureMisSession(password, userName);
    std::optional<Response> page;
    bool rebuild = false;
    try {
        Response first = co_await _requestTimetable();
        page = std::move(first);
    } catch (const OrvuMisException& error) {
        if (!error.requiresReauthentication()) {
            throw;
        }
        rebuild = true;
    }
    if (page && _timetableResponseNeedsSessionRebuild(*page)) {
        rebuild = true;
    }
    if (rebuild) {
        _misSessionReady = false;
        co_await _ensureMisSession(password, userName, true);
        Response second = co_await _requestTimetable();
        if (_timetableResponseNeedsSessionRebuild(second)) {
            _misSessionReady = false;
            throw OrvuMisException(kTimetableExpired, true, true);
        }
        page = std::move(second);
    }
    TimetableData timetable = TimetableData::fromHtml(page->body);
    if (timetable.courses.isEmpty()) {
        throw OrvuMisException(kTimetableUnparsable, true);
    }
    co_return timetable;
}

// ---------------------------------------------------------------------------------------------
// Exam timetable

std::optional<OrvuMisException> OrvuMisClient::_examTimetableStatusError(int status, const QString& label)
{
    if (isSuccessStatus(status)) {
        return std::nullopt;
    }
    return OrvuMisException(QStringLiteral("考试时间%1请求失败（HTTP %2）。").arg(label).arg(status),
        isRetryableStatus(status), status == 401 || status == 403);
}

QStringList OrvuMisClient::_uriCandidates(const QString& value)
{
    static const QRegularExpression plain = webRegularExpression(QStringLiteral("^[A-Za-z0-9_./?&=%:-]+$"));
    static const QRegularExpression quoted(QStringLiteral(R"(['"]([^'"]+)['"])"));
    QStringList candidates;
    const QString trimmed = value.trimmed();
    if (!trimmed.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive) && !trimmed.startsWith(QLatin1Char('#'))
        && plain.match(trimmed).hasMatch()) {
        candidates.append(trimmed);
    }
    auto matches = quoted.globalMatch(value);
    while (matches.hasNext()) {
        const QString text = matches.next().captured(1).trimmed();
        if (!text.isEmpty()) {
            candidates.append(text);
        }
    }
    return candidates;
}

bool OrvuMisClient::_isAllowedExamTimetableUri(const QUrl& uri) const
{
    return _hasSameOrigin(uri, _misBase) && uri.scheme().toLower() == QLatin1String("https") && uri.userInfo().isEmpty()
        && uri.path().startsWith(QLatin1String("/mis/"));
}

std::optional<QUrl> OrvuMisClient::_findExamTimetableUri(const QString& html, const QUrl& baseUri) const
{
    static const QRegularExpression label
        = webRegularExpression(QStringLiteral(R"(exam(?:ination)?\s*time\s*table|exam\s*schedule|考试时间表|考试安排)"),
            QRegularExpression::CaseInsensitiveOption);
    const HtmlDocument document = HtmlDocument::parse(html);
    for (const HtmlElement& element : document.querySelectorAll(QStringLiteral("a, area, form"))) {
        QStringList parts { element.text() };
        for (const char16_t* name : { u"title", u"aria-label", u"name", u"id" }) {
            parts.append(element.attribute(QStringView(name)));
        }
        if (!label.match(parts.join(QLatin1Char(' '))).hasMatch()) {
            continue;
        }
        for (const char16_t* name : { u"href", u"action", u"onclick" }) {
            const QString value = element.attribute(QStringView(name));
            if (value.trimmed().isEmpty()) {
                continue;
            }
            for (const QString& candidate : _uriCandidates(value)) {
                const QUrl resolved = baseUri.resolved(QUrl(candidate));
                if (_isAllowedExamTimetableUri(resolved)) {
                    return resolved;
                }
            }
        }
    }
    return std::nullopt;
}

bool OrvuMisClient::_examResponseAsksForRebuild(
    const Response& response, const QString& label, const QString& expiredMessage, bool lastAttempt)
{
    if (_timetableResponseNeedsSessionRebuild(response)) {
        _misSessionReady = false;
        if (lastAttempt) {
            throw OrvuMisException(expiredMessage, true, true);
        }
        return true;
    }
    if (auto error = _examTimetableStatusError(response.statusCode, label)) {
        if (!error->requiresReauthentication() || lastAttempt) {
            throw *error;
        }
        _misSessionReady = false;
        return true;
    }
    return false;
}

QCoro::Task<ExamTimetableData> OrvuMisClient::_fetchExamTimetable(QString password, QString userName)
{
    const QUrl indexUri(_options.misBaseUrl + QStringLiteral("/mis/usr/index.do"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool last = attempt == 1;
        co_await _ensureMisSession(password, userName, last);

        const Response index = co_await _request(QByteArrayLiteral("GET"), indexUri, htmlAcceptHeaders());
        if (_examResponseAsksForRebuild(index, QStringLiteral("入口"), kTimetableExpired, last)) {
            continue;
        }

        const auto examUri = _findExamTimetableUri(index.body, index.uri);
        if (!examUri) {
            co_return ExamTimetableData { ExamTimetableAvailability::unavailable, {} };
        }
        const Headers headers { { QByteArrayLiteral("X-Requested-With"), QByteArrayLiteral("XMLHttpRequest") },
            { QByteArrayLiteral("referer"), index.uri.toString().toUtf8() },
            { QByteArrayLiteral("accept"), kHtmlAccept } };
        const Response page = co_await _request(QByteArrayLiteral("GET"), *examUri, headers);
        if (_examResponseAsksForRebuild(page, QStringLiteral("页面"), kExamPageExpired, last)) {
            continue;
        }
        ExamTimetableData exams = ExamTimetableData::fromHtml(page.body);
        co_return exams;
    }
    throw OrvuMisException(kTimetableExpired, true, true);
}

// ---------------------------------------------------------------------------------------------
// Portal profile

QCoro::Task<PortalAccountProfile> OrvuMisClient::_fetchPortalAccountProfile(QString password, QString userName)
{
    co_await _ensurePortalSession(password, userName);
    const Json accounts = co_await _requestPortalAccountList();
    if (_stringOf(accounts.contains("status") ? accounts["status"] : Json()) != QLatin1String("1")) {
        throw OrvuMisException(kPortalProfileFailed);
    }
    PortalAccountProfile profile
        = PortalAccountProfile::fromPortalJson(_mapOf(accounts.contains("data") ? accounts["data"] : Json()));
    if (profile.isEmpty()) {
        throw OrvuMisException(kPortalProfileEmpty);
    }
    if (!profile.id) {
        co_return profile;
    }
    QUrl cardUri(_options.portalBaseUrl + QStringLiteral("/api/hrm/resource/getResourceCard"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("operation"), QStringLiteral("getResourceBaseView"));
    query.addQueryItem(QStringLiteral("id"), QString::number(*profile.id));
    query.addQueryItem(QStringLiteral("cmd"), QStringLiteral("getResourceBaseData"));
    cardUri.setQuery(query);
    // The card only adds details: the profile stands without it.
    std::optional<Json> card;
    try {
        Json answer = co_await _requestJson(QByteArrayLiteral("GET"), cardUri, std::nullopt, _portalJsonHeaders());
        card = std::move(answer);
    } catch (const OrvuMisException&) {
    } catch (const FormatException&) {
    } catch (const TransportError& error) {
        if (error.kind() != TransportError::Kind::timeout && error.kind() != TransportError::Kind::socket
            && error.kind() != TransportError::Kind::protocol) {
            throw;
        }
    }
    if (card) {
        profile = profile.mergeResourceCardJson(*card);
    }
    co_return profile;
}

// ---------------------------------------------------------------------------------------------
// Portal photo

std::optional<QUrl> OrvuMisClient::_resolvePortalAvatarUri(const QString& text) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxPhotoUrlLength) {
        return std::nullopt;
    }
    QUrl uri(trimmed, QUrl::StrictMode);
    if (!uri.isValid() || !uri.userInfo().isEmpty()) {
        return std::nullopt;
    }
    if (uri.scheme().isEmpty()) {
        uri = trimmed.startsWith(QLatin1String("//")) ? QUrl(QStringLiteral("https:") + trimmed, QUrl::StrictMode)
                                                      : _portalBase.resolved(uri);
    }
    if (uri.scheme().toLower() == QLatin1String("http") && uri.host().toLower() == _portalBase.host().toLower()
        && (uri.port() == -1 || uri.port() == 80)) {
        uri.setScheme(QStringLiteral("https"));
        uri.setPort(-1);
    }
    if (!uri.isValid() || !uri.userInfo().isEmpty() || !_hasSameOrigin(uri, _portalBase)) {
        return std::nullopt;
    }
    return uri;
}

QCoro::Task<std::optional<QByteArray>> OrvuMisClient::_fetchPortalAccountAvatar(
    QString photoUrl, QString password, QString userName)
{
    const auto uri = _resolvePortalAvatarUri(photoUrl);
    if (!uri) {
        co_return std::nullopt;
    }
    co_await _ensurePortalSession(password, userName);
    const Headers headers { { QByteArrayLiteral("accept"),
                                QByteArrayLiteral("image/avif,image/webp,image/*,*/*;q=0.8") },
        { QByteArrayLiteral("referer"), (_options.portalBaseUrl + QStringLiteral("/wui/index.html")).toUtf8() } };
    const Response response = co_await _request(QByteArrayLiteral("GET"), *uri, headers, std::nullopt, kMaxPhotoBytes);
    const int status = response.statusCode;
    if (!isSuccessStatus(status)) {
        throw OrvuMisException(
            QStringLiteral("统一门户学生照片加载失败（HTTP %1）。").arg(status), isRetryableStatus(status));
    }
    if (!response.mimeType.value_or(QString()).toLower().startsWith(QLatin1String("image/"))
        || response.bytes.isEmpty()) {
        throw OrvuMisException(kPhotoFormat);
    }
    std::optional<QByteArray> photo = response.bytes;
    co_return photo;
}

// ---------------------------------------------------------------------------------------------
// Official web sessions

QString OrvuMisClient::_targetBaseUrl(OfficialWebTarget target) const
{
    return target == OfficialWebTarget::mis ? _options.misBaseUrl : _options.portalBaseUrl;
}

bool OrvuMisClient::_hasTargetHostCookie(OfficialWebTarget target) const
{
    const QUrl entry = _targetEntryUri(target);
    const QString host = entry.host().toLower();
    const Instant now = _now();
    return std::any_of(_cookies.cookies().begin(), _cookies.cookies().end(), [&](const StoredWebCookie& cookie) {
        return !cookie.isExpired(now) && cookie.domain == host && cookie.matches(entry);
    });
}

WebSessionSnapshot OrvuMisClient::_officialWebSession(OfficialWebTarget target) const
{
    const QUrl entry = _targetEntryUri(target);
    const QString host = entry.host().toLower();
    const Instant now = _now();
    QList<StoredWebCookie> matching;
    for (const StoredWebCookie& cookie : _cookies.cookies()) {
        if (!cookie.isExpired(now) && cookie.matches(entry)) {
            matching.append(cookie);
        }
    }
    QList<WebSessionCookie> cookies;
    for (const StoredWebCookie& cookie : StoredWebCookie::onePerNameAndPath(matching, host)) {
        // Handed over as host-only cookies of the target host: the web view gets nothing wider.
        cookies.append(WebSessionCookie { cookie.name, cookie.value, host, cookie.path, true, cookie.secure,
            cookie.httpOnly, cookie.sameSite, cookie.expiresAt });
    }
    const QString base = _targetBaseUrl(target);
    WebSessionSnapshot::Options options;
    options.allowedOrigins = QStringList { base };
    options.useEphemeralSession = true;
    return WebSessionSnapshot(base, cookies, options);
}

QCoro::Task<WebSessionSnapshot> OrvuMisClient::_prepareOfficialWebSession(
    QString password, OfficialWebTarget target, QString userName)
{
    co_await _ensureTargetSession(target, password, userName, false);
    WebSessionSnapshot snapshot = _officialWebSession(target);
    if (!_hasTargetHostCookie(target)) {
        co_await _ensureTargetSession(target, password, userName, true);
        snapshot = _officialWebSession(target);
    }
    if (snapshot.cookies().isEmpty() || !_hasTargetHostCookie(target)) {
        throw OrvuMisException(kWebSessionFailed, true);
    }
    co_return snapshot;
}

void OrvuMisClient::_reconcileOfficialWebSession(const QList<WebSessionCookie>& cookies, OfficialWebTarget target)
{
    const QString host = _targetEntryUri(target).host().toLower();
    const Instant now = _now();
    for (const WebSessionCookie& reported : cookies) {
        const QString domain = stripLeadingDots(reported.domain.trimmed().toLower());
        const QString path = reported.path.trimmed();
        const bool acceptable = !reported.name.isEmpty() && reported.name.size() <= kMaxReportedNameLength
            && reported.value.size() <= kMaxReportedValueLength && domain == host && reported.hostOnly
            && reported.secure && path.startsWith(QLatin1Char('/')) && !path.contains(QLatin1Char(';'))
            && (!reported.expiresAt || *reported.expiresAt > now);
        if (!acceptable) {
            continue;
        }
        bool samePairExists = false;
        bool samePairOnHost = false;
        for (const StoredWebCookie& stored : _cookies.cookies()) {
            if (stored.name == reported.name && stored.path == path) {
                samePairExists = true;
                samePairOnHost = samePairOnHost || stored.domain == host;
            }
        }
        // A shared university-domain cookie is never shadowed by a host copy.
        if (samePairExists && !samePairOnHost) {
            continue;
        }
        if (samePairOnHost) {
            _cookies.removeIf([&](const StoredWebCookie& stored) {
                return stored.name == reported.name && stored.domain == host && stored.path == path;
            });
        }
        std::optional<QString> sameSite;
        if (reported.sameSite) {
            const QString text = reported.sameSite->trimmed().toLower();
            if (text == QLatin1String("lax") || text == QLatin1String("strict") || text == QLatin1String("none")) {
                sameSite = text;
            }
        }
        _cookies.append(StoredWebCookie {
            reported.name, reported.value, host, path, true, true, reported.httpOnly, sameSite, reported.expiresAt });
    }
}

} // namespace orvu
