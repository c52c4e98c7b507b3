#include "services/unisys/orvu_mis_client.h"

#include "services/unisys/orvu_mis_client_support.h"

namespace orvu {

using namespace mis_support;

namespace {

const QString kMisEntryFailed = QStringLiteral("未能打开 MIS 单点登录入口。");
const QString kMisSessionFailed = QStringLiteral("MIS 会话建立失败，请重新登录后重试。");
const QString kPortalEntryFailed = QStringLiteral("未能打开统一门户入口。");
const QString kPortalSessionFailed = QStringLiteral("统一门户会话建立失败，请重新登录后重试。");
const QString kMisTitleMarker = QStringLiteral("ORVU MIS");

} // namespace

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
    const Json& data = _objectField(json, "data");
    return status == QLatin1String("1") && !data.empty();
}

} // namespace orvu
