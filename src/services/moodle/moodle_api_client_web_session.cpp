// Web sessions: the HTML sign-in, the client's own cookie jar and the snapshot for web views.
#include "core/exceptions.h"
#include "services/moodle/moodle_api_client.h"

#include "core/failure_text.h"
#include "services/moodle/moodle_logging.h"
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace orvu {

namespace {

constexpr int kMaxWebRedirects = 8;

MoodleApiException webSessionChanged()
{
    return MoodleApiException(QStringLiteral("登录状态已变化，请重新打开页面。"));
}

bool isFollowedRedirect(int status) { return status == 301 || status == 302 || status == 303; }

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"https" || scheme == u"http";
}

QString strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw FormatException(QStringLiteral("网页返回的内容不是有效的 UTF-8 文本。"));
    }
    return text;
}

} // namespace

// ---- generation ----

void MoodleApiClient::_ensureActiveWebSession(int generation) const
{
    if (_disposed || _webSessionGeneration != generation) {
        throw webSessionChanged();
    }
}

int MoodleApiClient::_requireActiveWebSession() const
{
    if (!_activeWebSessionGeneration) {
        throw webSessionChanged();
    }
    _ensureActiveWebSession(*_activeWebSessionGeneration);
    return *_activeWebSessionGeneration;
}

void MoodleApiClient::clearWebSession()
{
    ++_webSessionGeneration;
    _webCookies.clear();
    _webSessionUsername.reset();
}

// ---- preparation ----

QCoro::Task<WebSessionSnapshot> MoodleApiClient::prepareWebSession(QString username, QString password)
{
    const int generation = _webSessionGeneration;
    const LivenessToken alive = _liveness.token();
    auto work = [this, alive, generation, username = std::move(username),
                    password = std::move(password)]() -> QCoro::Task<WebSessionSnapshot> {
        // The client may have gone while earlier preparations ran.
        if (!alive) {
            throw webSessionChanged();
        }
        return _runWebSessionPreparation(generation, username, password);
    };
    return _webSessionChain.enqueue(std::move(work));
}

QCoro::Task<WebSessionSnapshot> MoodleApiClient::_runWebSessionPreparation(
    int generation, QString username, QString password)
{
    const LivenessToken alive = _liveness.token();
    _ensureActiveWebSession(generation);
    _activeWebSessionGeneration = generation;
    std::optional<WebSessionSnapshot> snapshot;
    std::exception_ptr failure;
    try {
        co_await _ensureWebSession(username, password);
        if (!alive) {
            throw webSessionChanged();
        }
        _ensureActiveWebSession(generation);
        snapshot.emplace(_baseUrl, _webSessionCookiesFor(QUrl(_baseUrl)));
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive && _activeWebSessionGeneration == generation) {
        _activeWebSessionGeneration.reset();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return std::move(*snapshot);
}

QCoro::Task<> MoodleApiClient::_ensureWebSession(QString username, QString password)
{
    const LivenessToken alive = _liveness.token();
    _requireActiveWebSession();
    if (_webSessionUsername == username && !_matchingWebCookies(QUrl(_baseUrl)).isEmpty()) {
        bool signedIn = false;
        try {
            const _WebResponse answer = co_await _getFollowingRedirects(QUrl(_baseUrl + QStringLiteral("/my/")));
            // Any answer that is not the sign-in form counts: the site has no better signal.
            signedIn = !_looksLikeLoginPage(answer.body);
        } catch (...) {
            qCInfo(lcMoodle) << "probing the web session failed, signing in again:" << currentFailureText();
            // A failed probe only means signing in again.
        }
        if (!alive) {
            throw webSessionChanged();
        }
        _requireActiveWebSession();
        if (signedIn) {
            co_return;
        }
    }
    _requireActiveWebSession();
    co_await _loginWebSession(std::move(username), std::move(password));
}

QCoro::Task<> MoodleApiClient::_loginWebSession(QString username, QString password)
{
    const LivenessToken alive = _liveness.token();
    _requireActiveWebSession();
    _webCookies.clear();
    _webSessionUsername.reset();

    const QUrl loginUrl(_baseUrl + QStringLiteral("/login/index.php"));
    const _WebResponse form = co_await _sendWebRequest("GET", loginUrl);
    if (!alive) {
        throw webSessionChanged();
    }
    const QString loginToken = _extractLoginToken(form.body);
    if (loginToken.isEmpty()) {
        throw MoodleApiException(QStringLiteral("未能获取官网登录令牌（logintoken）。"));
    }

    const QByteArray body = encodeFormBody({ { QStringLiteral("logintoken"), loginToken },
        { QStringLiteral("username"), username }, { QStringLiteral("password"), password } });
    _WebResponse signIn = co_await _sendWebRequest("POST", loginUrl, body, "application/x-www-form-urlencoded");
    if (!alive) {
        throw webSessionChanged();
    }
    // Only the cookies of the hops matter; the dashboard below decides.
    co_await _followRedirects(std::move(signIn), loginUrl);
    if (!alive) {
        throw webSessionChanged();
    }

    const _WebResponse dashboard = co_await _getFollowingRedirects(QUrl(_baseUrl + QStringLiteral("/my/")));
    if (!alive) {
        throw webSessionChanged();
    }
    if (_looksLikeLoginPage(dashboard.body)) {
        throw MoodleApiException(QStringLiteral("官网会话建立失败，请检查账号密码后重试。"));
    }
    _requireActiveWebSession();
    _webSessionUsername = username;
}

// ---- requests ----

QCoro::Task<MoodleApiClient::_WebResponse> MoodleApiClient::_getFollowingRedirects(QUrl url)
{
    const LivenessToken alive = _liveness.token();
    _WebResponse answer = co_await _sendWebRequest("GET", url);
    if (!alive) {
        throw webSessionChanged();
    }
    co_return co_await _followRedirects(std::move(answer), std::move(url));
}

QCoro::Task<MoodleApiClient::_WebResponse> MoodleApiClient::_followRedirects(_WebResponse answer, QUrl url)
{
    const LivenessToken alive = _liveness.token();
    _WebResponse current = std::move(answer);
    for (int hop = 0; hop < kMaxWebRedirects; ++hop) {
        if (!isFollowedRedirect(current.statusCode) || !current.location || current.location->trimmed().isEmpty()) {
            break;
        }
        const QUrl next = url.resolved(QUrl(current.location->trimmed()));
        // A redirect to a file or another kind of URL is not a web page to fetch.
        if (!next.isValid() || !isWebScheme(next) || next.host().isEmpty()) {
            break;
        }
        url = next;
        current = co_await _sendWebRequest("GET", url);
        if (!alive) {
            throw webSessionChanged();
        }
    }
    co_return current;
}

QCoro::Task<MoodleApiClient::_WebResponse> MoodleApiClient::_sendWebRequest(
    QByteArray method, QUrl url, QByteArray body, QByteArray contentType)
{
    const LivenessToken alive = _liveness.token();
    const int generation = _requireActiveWebSession();

    HttpRequest request;
    request.method = method;
    request.url = url;
    // Redirects are followed by hand so that every hop gets its own cookies.
    request.followSafeRedirects = false;
    request.timeout = _webRequestTimeLimit;
    request.header("User-Agent", webSessionUserAgent);
    const QByteArray cookieHeader = _buildCookieHeader(url);
    if (!cookieHeader.isEmpty()) {
        request.header("Cookie", cookieHeader);
    }
    if (!contentType.isEmpty()) {
        request.header("Content-Type", contentType);
    }
    request.body = body;

    std::optional<TransportError::Kind> failure;
    std::optional<HttpStreamedResponse> response;
    QByteArray bytes;
    try {
        response.emplace(co_await _webSessionClient->open(std::move(request)));
        if (alive) {
            _ensureActiveWebSession(generation);
        }
        const auto deadline = std::chrono::steady_clock::now() + _webRequestTimeLimit;
        while (alive) {
            const auto remaining
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (remaining.count() <= 0) {
                response->cancel();
                throw TransportError(TransportError::Kind::timeout, QStringLiteral("response body timed out"));
            }
            const std::optional<QByteArray> chunk = co_await response->nextChunk(remaining);
            if (!chunk) {
                break;
            }
            bytes += *chunk;
        }
    } catch (const TransportError& error) {
        if (error.kind() == TransportError::Kind::tls) {
            throw;
        }
        failure = error.kind();
    }
    if (!alive) {
        throw webSessionChanged();
    }
    // A session that changed meanwhile outranks how the request ended.
    _ensureActiveWebSession(generation);
    if (failure) {
        if (*failure == TransportError::Kind::timeout) {
            throw MoodleApiException(QStringLiteral("网页登录请求超时，请稍后重试。"), true);
        }
        throw MoodleApiException(QStringLiteral("网页登录网络连接失败，请稍后重试。"), true);
    }

    _WebResponse result;
    result.statusCode = response->statusCode;
    result.body = strictUtf8(bytes);
    QList<QByteArray> setCookies;
    for (const auto& [name, value] : response->headers) {
        if (name.compare("set-cookie", Qt::CaseInsensitive) == 0) {
            setCookies.append(value);
        }
    }
    _cacheWebCookies(SetCookie::parseHeaderValues(setCookies), url, generation);
    const QByteArray location = response->header("location");
    if (!location.isEmpty()) {
        result.location = QString::fromUtf8(location);
    }
    co_return result;
}

// ---- sign-in page ----

QString MoodleApiClient::_extractLoginToken(const QString& html)
{
    static const QRegularExpression pattern(QStringLiteral(R"(name=["']logintoken["']\s+value=["']([^"']+)["'])"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(html);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

bool MoodleApiClient::_looksLikeLoginPage(const QString& html)
{
    const QString lower = html.toLower();
    return lower.contains(QLatin1String("name=\"logintoken\"")) || lower.contains(QLatin1String("name='logintoken'"))
        || lower.contains(QLatin1String("/login/index.php"));
}

// ---- cookie jar ----

Instant MoodleApiClient::_webNow() const { return _clock ? _clock->now() : Instant::now(); }

void MoodleApiClient::_cacheWebCookies(const QList<SetCookie>& cookies, const QUrl& url, int generation)
{
    // Cookies of another origin are never kept, nor those of an answer to an older session.
    if (_disposed || _webSessionGeneration != generation || !_hasSameOrigin(url, QUrl(_baseUrl))) {
        return;
    }
    const Instant now = _webNow();
    for (const SetCookie& cookie : cookies) {
        std::optional<StoredWebCookie> accepted = StoredWebCookie::fromCookie(cookie, url, now, _cookieDomain);
        if (!accepted) {
            continue;
        }
        _webCookies.removeIf([&](const StoredWebCookie& stored) { return stored.hasSameIdentity(*accepted); });
        // An answer that expires a cookie (Max-Age 0) only deletes it.
        if (!accepted->isExpired(now)) {
            _webCookies.append(std::move(*accepted));
        }
    }
}

QList<StoredWebCookie> MoodleApiClient::_matchingWebCookies(const QUrl& url)
{
    if (!_hasSameOrigin(url, QUrl(_baseUrl))) {
        return {};
    }
    const Instant now = _webNow();
    _webCookies.removeIf([now](const StoredWebCookie& cookie) { return cookie.isExpired(now); });
    QList<StoredWebCookie> matching;
    for (const StoredWebCookie& cookie : _webCookies) {
        if (cookie.matches(url)) {
            matching.append(cookie);
        }
    }
    std::stable_sort(matching.begin(), matching.end(),
        [](const StoredWebCookie& a, const StoredWebCookie& b) { return a.path.size() > b.path.size(); });
    return matching;
}

QByteArray MoodleApiClient::_buildCookieHeader(const QUrl& url)
{
    QByteArray header;
    for (const StoredWebCookie& cookie : _matchingWebCookies(url)) {
        if (!header.isEmpty()) {
            header += "; ";
        }
        header += cookie.toCookie();
    }
    return header;
}

QList<WebSessionCookie> MoodleApiClient::_webSessionCookiesFor(const QUrl& url)
{
    const QString host = url.host().toLower();
    QList<WebSessionCookie> result;
    for (const StoredWebCookie& cookie : StoredWebCookie::onePerNameAndPath(_matchingWebCookies(url), host)) {
        WebSessionCookie exported;
        exported.name = cookie.name;
        exported.value = cookie.value;
        // A parent-domain cookie goes to the view as a cookie of the entry host only.
        exported.domain = host;
        exported.path = cookie.path;
        exported.hostOnly = cookie.hostOnly || cookie.domain != host;
        exported.secure = cookie.secure;
        exported.httpOnly = cookie.httpOnly;
        if (cookie.sameSite) {
            exported.sameSite = cookie.sameSite->toLower();
        }
        exported.expiresAt = cookie.expiresAt;
        result.append(std::move(exported));
    }
    return result;
}

} // namespace orvu
