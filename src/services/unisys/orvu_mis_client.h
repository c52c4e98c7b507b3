#pragma once

#include "core/clock.h"
#include "core/exceptions.h"
#include "core/instant.h"
#include "core/json.h"
#include "core/liveness.h"
#include "core/shared_task.h"
#include "models/timetable/exam_timetable.h"
#include "models/timetable/timetable_data.h"
#include "models/unisys/portal_account_profile.h"
#include "models/web/web_session_snapshot.h"
#include "services/net/http_client.h"
#include "services/unisys/orvu_mis_cookie_jar.h"
#include "services/web/official_url_policy.h"

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace orvu {

class HtmlDocument;

namespace test {
class OrvuMisClientPeer;
}

// Where the client talks to and what it may trust; the defaults come from the build
// configuration, tests point it at their fakes.
struct OrvuMisClientOptions {
    QString ssoBaseUrl;
    QString misBaseUrl;
    QString portalBaseUrl;
    QString cookieDomain;
    QString misServiceId;
    QString portalServiceId;
    std::chrono::milliseconds requestTimeout { std::chrono::seconds(20) };
    std::shared_ptr<Clock> clock;
    // Plain random decimal in [0, 1) for the sign-on's randomP.
    std::function<double()> random;
    // Tests reach their fake host names through the fake server's proxy.
    std::optional<QNetworkProxy> proxy;

    // The build's configuration; a malformed base URL raises FormatException with its key's name.
    [[nodiscard]] static OrvuMisClientOptions fromBuildConfig();
};

// The one client of the single sign-on, the MIS and the portal. Every public operation except
// clearSession and dispose runs in one queue under a session generation, so sign-ons, probes
// and fetches of different callers never interleave their requests or cookie changes.
class OrvuMisClient : public QObject {
    Q_OBJECT

public:
    struct Response {
        QUrl uri;
        int statusCode = 0;
        QString body;
        QByteArray bytes;
        std::optional<QString> mimeType;
    };
    // Header names and values in order; names are sent in lower case.
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    struct RedirectRequest {
        QByteArray method;
        std::optional<QString> body;
        Headers headers;
    };

    explicit OrvuMisClient(QObject* parent = nullptr);
    explicit OrvuMisClient(OrvuMisClientOptions options, QObject* parent = nullptr);
    ~OrvuMisClient() override;

    // The MIS timetable (at least one course); an expired session is rebuilt once.
    [[nodiscard]] QCoro::Task<TimetableData> fetchTimetable(QString password, QString userName);
    // The exam timetable; unavailable (no error) when the MIS index page links to none.
    [[nodiscard]] QCoro::Task<ExamTimetableData> fetchExamTimetable(QString password, QString userName);
    // The student's portal profile (never empty), with the resource card's details when it answers.
    [[nodiscard]] QCoro::Task<PortalAccountProfile> fetchPortalAccountProfile(QString password, QString userName);
    // The portal photo's bytes; nothing without a usable photo URL of the portal's origin.
    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> fetchPortalAccountAvatar(
        QString photoUrl, QString password, QString userName);

    // A signed-in session of the target for the in-app web view.
    [[nodiscard]] QCoro::Task<WebSessionSnapshot> prepareOfficialWebSession(
        QString password, OfficialWebTarget target, QString userName);
    // Takes back what the web view reports for the target host; an empty list does nothing.
    [[nodiscard]] QCoro::Task<> reconcileOfficialWebSession(QList<WebSessionCookie> cookies, OfficialWebTarget target);
    // Forgets the target's own cookies so its next use reopens it through the sign-on.
    [[nodiscard]] QCoro::Task<> invalidateOfficialWebSession(OfficialWebTarget target);

    // Sign-out: drops the session at once; queued operations fail when they start and a running
    // one at its next request step.
    void clearSession();
    // As clearSession, and aborts requests in flight; every later operation fails.
    void dispose();

    [[nodiscard]] const OrvuMisCookieJar& cookieJar() const { return _cookies; }
    [[nodiscard]] bool misSessionReady() const { return _misSessionReady; }
    [[nodiscard]] bool portalSessionReady() const { return _portalSessionReady; }
    [[nodiscard]] const std::optional<QString>& ssoUserName() const { return _ssoUserName; }
    [[nodiscard]] const OrvuMisClientOptions& options() const { return _options; }

    // Pure rules, public so they can be checked case by case.
    [[nodiscard]] static bool _hasSameOrigin(const QUrl& a, const QUrl& b);
    [[nodiscard]] static std::optional<bool> _boolOf(const Json& value);
    [[nodiscard]] static QString _stringOf(const Json& value);
    // The object under key, or an empty one; a reference, never a copy of a large answer.
    [[nodiscard]] static const Json& _objectField(const Json& json, const char* key);
    [[nodiscard]] static std::optional<QString> _extractHtmlRedirectPath(const QString& html);
    [[nodiscard]] static bool _timetableBodyLooksLikeSignIn(const QString& body);
    [[nodiscard]] static QStringList _uriCandidates(const QString& value);
    [[nodiscard]] std::optional<QUrl> _findExamTimetableUri(const QString& html, const QUrl& baseUri) const;
    [[nodiscard]] std::optional<QUrl> _findExamTimetableUri(const HtmlDocument& document, const QUrl& baseUri) const;
    [[nodiscard]] bool _isAllowedExamTimetableUri(const QUrl& uri) const;
    [[nodiscard]] static std::optional<OrvuMisException> _examTimetableStatusError(int status, const QString& label);
    [[nodiscard]] std::optional<QUrl> _resolvePortalAvatarUri(const QString& text) const;

    static const QString kSessionChangedMessage;

private:
    friend class test::OrvuMisClientPeer;

    template <typename T>
    [[nodiscard]] QCoro::Task<T> _serializeSessionOperation(std::function<QCoro::Task<T>()> operation);
    template <typename T>
    [[nodiscard]] QCoro::Task<T> _runSerialized(
        SharedTask<> previous, qint64 generation, std::function<QCoro::Task<T>()> operation);
    void _ensureActiveSession() const;

    [[nodiscard]] QCoro::Task<Response> _request(QByteArray method, QUrl uri, Headers headers,
        std::optional<QString> body = std::nullopt, std::optional<qint64> maxResponseBytes = std::nullopt);
    [[nodiscard]] RedirectRequest _prepareRedirect(const std::optional<QString>& body, const QUrl& fromUri,
        const Headers& headers, const QByteArray& method, int status, const QUrl& toUri) const;
    [[nodiscard]] QCoro::Task<Json> _requestJson(
        QByteArray method, QUrl uri, std::optional<Json> body = std::nullopt, Headers headers = {});

    [[nodiscard]] bool _isTrustedRequestUri(const QUrl& uri) const;
    [[nodiscard]] bool _isTrustedCookieOrigin(const QUrl& uri) const;
    void _storeCookies(const QList<QByteArray>& setCookieValues, const QUrl& requestUri);
    [[nodiscard]] QList<StoredWebCookie> _matchingCookies(const QUrl& uri) const;
    void _resetSessionState();

    // Single sign-on.
    [[nodiscard]] QCoro::Task<> _loginToSso(QString password, QString userName);
    [[nodiscard]] QCoro::Task<QString> _loadSm2PublicKey();
    [[nodiscard]] QString _encryptPassword(const QString& password, const QString& publicKey) const;
    [[nodiscard]] QString _randomPayload() const;
    [[nodiscard]] QCoro::Task<Response> _followHtmlRedirectPages(Response response);
    [[nodiscard]] QUrl _serviceSignInUrl(const QString& serviceId, const QString& userName) const;
    [[nodiscard]] QUrl _launchUrl(const QString& serviceId) const;

    // Target sessions.
    [[nodiscard]] QCoro::Task<> _ensureMisSession(QString password, QString userName, bool forceRebuild = false);
    [[nodiscard]] QCoro::Task<> _ensurePortalSession(QString password, QString userName, bool forceRebuild = false);
    [[nodiscard]] QCoro::Task<> _ensureTargetSession(
        OfficialWebTarget target, QString password, QString userName, bool forceRebuild);
    [[nodiscard]] QCoro::Task<> _openMisSession(QString userName);
    [[nodiscard]] QCoro::Task<> _openPortalSession(QString userName);
    [[nodiscard]] QCoro::Task<bool> _hasValidMisSession();
    [[nodiscard]] QCoro::Task<bool> _hasValidPortalSession();
    [[nodiscard]] QCoro::Task<Json> _requestPortalAccountList();
    [[nodiscard]] Headers _portalJsonHeaders() const;
    [[nodiscard]] static bool _portalAccountResponseIsAuthenticated(const Json& json);
    [[nodiscard]] bool _timetableResponseNeedsSessionRebuild(const Response& response) const;
    [[nodiscard]] bool _looksLikeMisUri(const QUrl& uri) const;
    [[nodiscard]] bool _looksLikePortalUri(const QUrl& uri) const;
    void _invalidateTargetSession(OfficialWebTarget target);
    [[nodiscard]] QUrl _targetEntryUri(OfficialWebTarget target) const;
    bool& _readyFlag(OfficialWebTarget target)
    {
        return target == OfficialWebTarget::mis ? _misSessionReady : _portalSessionReady;
    }

    // Fetches.
    [[nodiscard]] QCoro::Task<TimetableData> _fetchTimetable(QString password, QString userName);
    [[nodiscard]] QCoro::Task<Response> _requestTimetable();
    [[nodiscard]] QCoro::Task<ExamTimetableData> _fetchExamTimetable(QString password, QString userName);
    // A sign-in page or a 401/403 asks for the second attempt; on the last attempt, and for other
    // statuses, it fails.
    [[nodiscard]] bool _examResponseAsksForRebuild(
        const Response& response, const QString& label, const QString& expiredMessage, bool lastAttempt);
    [[nodiscard]] QCoro::Task<PortalAccountProfile> _fetchPortalAccountProfile(QString password, QString userName);
    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> _fetchPortalAccountAvatar(
        QString photoUrl, QString password, QString userName);

    // Official web sessions.
    [[nodiscard]] QCoro::Task<WebSessionSnapshot> _prepareOfficialWebSession(
        QString password, OfficialWebTarget target, QString userName);
    void _reconcileOfficialWebSession(const QList<WebSessionCookie>& cookies, OfficialWebTarget target);
    [[nodiscard]] WebSessionSnapshot _officialWebSession(OfficialWebTarget target) const;
    [[nodiscard]] bool _hasTargetHostCookie(OfficialWebTarget target) const;
    [[nodiscard]] QString _targetBaseUrl(OfficialWebTarget target) const;

    [[nodiscard]] Instant _now() const { return _options.clock->now(); }

    OrvuMisClientOptions _options;
    QUrl _ssoBase;
    QUrl _misBase;
    QUrl _portalBase;
    QList<QUrl> _trustedCookieOrigins;
    std::unique_ptr<HttpClient> _http;
    OrvuMisCookieJar _cookies;
    SharedTask<> _operationChain;
    qint64 _generation = 0;
    std::optional<qint64> _activeGeneration;
    std::optional<QString> _ssoUserName;
    bool _misSessionReady = false;
    bool _portalSessionReady = false;
    bool _disposed = false;
    Liveness _liveness;
};

} // namespace orvu
