#pragma once

#include "core/json.h"
#include "fakes/fake_http_server.h"
#include "fakes/sm2_test_key_pair.h"
#include "services/unisys/orvu_mis_client.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The university's single sign-on, MIS and portal as one fake on three host names, reached
// through the fake server's proxy:
//   https://sso.campus.test     start page "/", SM2 key, password sign-in, service sign-in and launch
//   https://mis.campus.test     ticket callback, index page, timetable fragment, exam page
//   https://portal.campus.test  ticket callback, start page, account list, resource card, photo
// The sign-on holds a real SM2 key pair and decrypts the posted password. Sessions are cookies:
// the SSO's host-only "SSO_TGC", the MIS's host-only "JSESSIONID" (path "/mis") with a domain
// cookie "ORVU_ROUTE" of campus.test, the portal's host-only "ecology_JSessionid".
namespace orvu::test {

class FakeCampusSystems {
public:
    static constexpr const char* kSsoHost = "sso.campus.test";
    static constexpr const char* kMisHost = "mis.campus.test";
    static constexpr const char* kPortalHost = "portal.campus.test";
    static constexpr const char* kCookieDomain = "campus.test";
    static constexpr const char* kMisServiceId = "campusmis000000000021";
    static constexpr const char* kPortalServiceId = "campusportal00000020";
    static constexpr const char* kExamPagePath = "/mis/student/exam/exam_timetable.do";
    static constexpr const char* kPhotoPath = "/weaver/weaver.file.FileDownload";

    // How the MIS marks its session after a hand-off.
    enum class MisCookies {
        hostAndDomain, // host-only JSESSIONID plus the campus.test route cookie (the usual case)
        domainOnly, // only a campus.test cookie carries the session
    };

    FakeCampusSystems();

    [[nodiscard]] FakeHttpServer& server() { return _server; }
    // Client options pointing at the three hosts through the fake's proxy.
    [[nodiscard]] OrvuMisClientOptions clientOptions() const;

    // The one account the sign-on accepts (default "2023123456" / "Pa ss+word中1").
    void setAccount(const QString& userName, const QString& password);
    [[nodiscard]] const QString& userName() const { return _userName; }
    [[nodiscard]] const QString& password() const { return _password; }

    // Scripting.
    void setPublicKeyAnswer(const Json& answer) { _publicKeyAnswer = answer; }
    void setRequireVerifyCode(bool required) { _requireVerifyCode = required; }
    void setMisCookies(MisCookies style) { _misCookies = style; }
    void setMisIndexHtml(const QByteArray& html) { _misIndexHtml = html; }
    void setTimetableHtml(const QByteArray& html) { _timetableHtml = html; }
    void setExamPageHtml(const QByteArray& html) { _examPageHtml = html; }
    void setAccountData(const Json& data) { _accountData = data; }
    void setResourceCard(const Json& card) { _resourceCard = card; }
    void setPhoto(const QByteArray& bytes, const QByteArray& contentType);
    // Forgets sessions as if they timed out on the server.
    void expireSsoSessions() { _ssoSessions.clear(); }
    void expireMisSessions() { _misSessions.clear(); }
    void expirePortalSessions() { _portalSessions.clear(); }

    // Observations.
    [[nodiscard]] const QList<QString>& decryptedPasswords() const { return _decryptedPasswords; }
    [[nodiscard]] int passwordSignIns() const { return _passwordSignIns; }
    [[nodiscard]] QList<FakeRequest> requestsToHost(const QString& host) const;
    [[nodiscard]] const Sm2TestKeyPair& key() const { return _key; }

    // The sign-in page the SSO shows to a visitor without a session.
    [[nodiscard]] static QByteArray signInPageHtml();
    [[nodiscard]] static QByteArray defaultMisIndexHtml();

    [[nodiscard]] static QString ssoBaseUrl() { return QStringLiteral("https://sso.campus.test"); }
    [[nodiscard]] static QString misBaseUrl() { return QStringLiteral("https://mis.campus.test"); }
    [[nodiscard]] static QString portalBaseUrl() { return QStringLiteral("https://portal.campus.test"); }

private:
    void _installSso();
    void _installMis();
    void _installPortal();
    [[nodiscard]] std::optional<QString> _ssoUser(const FakeRequest& request) const;
    [[nodiscard]] bool _hasMisSession(const FakeRequest& request) const;
    [[nodiscard]] bool _hasPortalSession(const FakeRequest& request) const;
    [[nodiscard]] FakeResponse _serviceHandOff(const FakeRequest& request, const QString& serviceId, bool htmlPage);
    [[nodiscard]] QString _newToken(const char* prefix);

    FakeHttpServer _server;
    Sm2TestKeyPair _key;
    QString _userName = QStringLiteral("2023123456");
    QString _password = QStringLiteral("Pa ss+word中1");
    std::optional<Json> _publicKeyAnswer;
    bool _requireVerifyCode = false;
    MisCookies _misCookies = MisCookies::hostAndDomain;
    QByteArray _misIndexHtml;
    QByteArray _timetableHtml;
    QByteArray _examPageHtml;
    Json _accountData;
    Json _resourceCard;
    QByteArray _photo;
    QByteArray _photoType;

    QHash<QString, QString> _ssoSessions; // SSO_TGC value -> user
    QHash<QString, QString> _tickets; // ticket -> service id
    QSet<QString> _misSessions; // JSESSIONID or route cookie values
    QSet<QString> _portalSessions; // ecology_JSessionid values
    QList<QString> _decryptedPasswords;
    int _passwordSignIns = 0;
    int _counter = 0;
};

} // namespace orvu::test
