#include "services/unisys/orvu_mis_client.h"

#include "services/unisys/orvu_mis_client_support.h"
#include "services/unisys/sm2_cipher.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace orvu {

using namespace mis_support;

namespace {

constexpr int kMaxHtmlRedirectPages = 6;

const QString kNoPublicKey = QStringLiteral("未获取到统一认证公钥。");
const QString kNeedVerifyCode = QStringLiteral("统一认证要求验证码，当前版本暂不支持。");
const QString kLoginFailed = QStringLiteral("统一认证登录失败。");

} // namespace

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
    const Json& data = _objectField(answer, "data");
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

} // namespace orvu
