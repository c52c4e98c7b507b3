/*
 * Plays three campus hosts, the SSO, the MIS and the portal, on one fake server that clients reach
 * as their proxy. A password sign-in yields an SSO cookie, the SSO trades that cookie for a ticket
 * bound to one service, and the service's callback trades the ticket for its own session cookie,
 * which its protected pages then ask for. The handlers share the maps of SSO sessions, tickets and
 * service sessions, so the steps have to run in that order. Page contents, account and photo are
 * read at request time and can be changed after construction.
 */
#include "fakes/fake_campus_systems.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace orvu::test {
namespace {

// The MIS pages of the timetable tests, so the fake answers with the same markup.
QByteArray timetableFixture(const char* name)
{
    QFile file(QStringLiteral(ORVU_TEST_SOURCE_DIR "/timetable/fixtures/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly)) {
        // Ends the test process: without the page, later tests would fail for reasons that are
        // hard to trace back to a missing file.
        qFatal("missing fixture %s", name);
    }
    return file.readAll();
}

// Returns all values for a name, because a client may send the same cookie twice when it holds it
// for different paths or domains.
QList<QByteArray> cookieValues(const FakeRequest& request, const QByteArray& name)
{
    QList<QByteArray> values;
    for (const QByteArray& line : request.headerValues("Cookie")) {
        for (const QByteArray& part : line.split(';')) {
            const QByteArray pair = part.trimmed();
            // Splits at the first equals sign only, so a value may contain more of them: "a=b=c"
            // gives name a and value "b=c". Parts without a name or without an equals sign are
            // skipped.
            const auto equals = pair.indexOf('=');
            if (equals > 0 && pair.left(equals) == name) {
                values.append(pair.mid(equals + 1));
            }
        }
    }
    return values;
}

// The redirect sits in a script, so an HTTP client does not follow it by itself and has to read
// the address out of the page.
QByteArray pageRedirectingTo(const QString& url)
{
    return "<html><head><title>跳转中</title></head><body><script>location.replace('" + url.toUtf8()
        + "');</script></body></html>";
}

} // namespace

FakeCampusSystems::FakeCampusSystems()
{
    _misIndexHtml = defaultMisIndexHtml();
    _timetableHtml = timetableFixture("timetable_page.html");
    _examPageHtml = timetableFixture("exam_page.html");
    _accountData = Json::object({ { "userid", 1024 }, { "username", "张三" }, { "deptname", "计算机科学与技术" },
        { "icon", "/weaver/weaver.file.FileDownload?fileid=77" } });
    _resourceCard = Json::object({ { "status", "1" }, { "data", Json::object({ { "xb", "男" } }) } });
    // Eight leading bytes and 64 filler bytes make 72. The photo route returns them unchanged, so
    // they need not form a complete image.
    _photo = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(64, 'p');
    _photoType = "image/png";
    // The routes capture this and read the members on each request, so the object has to stay in
    // place as long as its server answers.
    _installSso();
    _installMis();
    _installPortal();
}

// Gives a client everything it needs to talk to this fake. The proxy matters most: the campus host
// names lead here only through it.
OrvuMisClientOptions FakeCampusSystems::clientOptions() const
{
    OrvuMisClientOptions options;
    options.ssoBaseUrl = ssoBaseUrl();
    options.misBaseUrl = misBaseUrl();
    options.portalBaseUrl = portalBaseUrl();
    options.cookieDomain = QString::fromLatin1(kCookieDomain);
    options.misServiceId = QString::fromLatin1(kMisServiceId);
    options.portalServiceId = QString::fromLatin1(kPortalServiceId);
    options.proxy = _server.proxy();
    return options;
}

// Applies to later password sign-ins. SSO sessions already open keep the user name they were
// created with.
void FakeCampusSystems::setAccount(const QString& userName, const QString& password)
{
    _userName = userName;
    _password = password;
}

void FakeCampusSystems::setPhoto(const QByteArray& bytes, const QByteArray& contentType)
{
    _photo = bytes;
    _photoType = contentType;
}

// Returns copies in the order of the log, so a test can keep them while further requests come in.
QList<FakeRequest> FakeCampusSystems::requestsToHost(const QString& host) const
{
    QList<FakeRequest> result;
    for (const FakeRequest& request : _server.requests()) {
        if (request.host == host) {
            result.append(request);
        }
    }
    return result;
}

// Also sent when a hand-off is refused or the photo is asked for without a session, so a client
// has to recognise the form to know that it is signed out.
QByteArray FakeCampusSystems::signInPageHtml()
{
    return QByteArrayLiteral("<html><head><title>统一身份认证</title></head><body>"
                             "<form id=\"loginForm\" action=\"/auth/pwd/tencent/login\" method=\"post\">"
                             "<input name=\"username\"><input type=\"password\" name=\"password\">"
                             "<button>登录</button></form></body></html>");
}

QByteArray FakeCampusSystems::defaultMisIndexHtml()
{
    return QByteArrayLiteral("<html><head><title>ORVU MIS</title></head><body><h1>ORVU MIS</h1><ul>"
                             "<li><a href=\"/mis/student/tts/timetable_min.do\">我的课表</a></li>"
                             "<li><a href=\"/mis/student/exam/exam_timetable.do\">考试安排</a></li>"
                             "</ul></body></html>");
}

// The counter keeps tokens distinct even within one millisecond, and the x separates it from the
// time, so that 1 followed by 1abc cannot equal 11 followed by abc. Base 36 uses only digits and
// lower-case letters, which need no escaping in a cookie or a query.
QString FakeCampusSystems::_newToken(const char* prefix)
{
    return QString::fromLatin1(prefix) + QString::number(++_counter) + QStringLiteral("x")
        + QString::number(quint64(QDateTime::currentMSecsSinceEpoch()), 36);
}

// Tries each SSO_TGC value in turn, so a stale cookie sent ahead of the current one does not hide
// the session. Gives the user who signed in, or nothing.
std::optional<QString> FakeCampusSystems::_ssoUser(const FakeRequest& request) const
{
    for (const QByteArray& value : cookieValues(request, "SSO_TGC")) {
        const auto it = _ssoSessions.constFind(QString::fromLatin1(value));
        if (it != _ssoSessions.constEnd()) {
            return *it;
        }
    }
    return std::nullopt;
}

bool FakeCampusSystems::_hasMisSession(const FakeRequest& request) const
{
    // The callback puts the session id in one of these two cookies, depending on _misCookies. Both
    // are accepted here, so switching the mode does not invalidate open sessions.
    for (const QByteArray& name : { QByteArrayLiteral("JSESSIONID"), QByteArrayLiteral("ORVU_MIS_SESSION") }) {
        for (const QByteArray& value : cookieValues(request, name)) {
            if (_misSessions.contains(QString::fromLatin1(value))) {
                return true;
            }
        }
    }
    return false;
}

bool FakeCampusSystems::_hasPortalSession(const FakeRequest& request) const
{
    for (const QByteArray& value : cookieValues(request, "ecology_JSessionid")) {
        if (_portalSessions.contains(QString::fromLatin1(value))) {
            return true;
        }
    }
    return false;
}

// Issues a ticket for a signed-in user and sends the browser to the callback of the service.
// htmlPage chooses the form of the answer: a page with a script, or an HTTP redirect.
FakeResponse FakeCampusSystems::_serviceHandOff(const FakeRequest& request, const QString& serviceId, bool htmlPage)
{
    const auto user = _ssoUser(request);
    const bool mis = serviceId == QLatin1String(kMisServiceId);
    // Refuses a visitor without an SSO session as well as a service id that is neither the MIS nor
    // the portal.
    if (!user || (!mis && serviceId != QLatin1String(kPortalServiceId))) {
        if (htmlPage) {
            return FakeResponse::html(signInPageHtml());
        }
        return FakeResponse::redirect("https://sso.campus.test/?service=" + serviceId.toUtf8());
    }
    const QString accountName = request.queryValue(QStringLiteral("accountName"));
    // A caller may name the account it expects. If another user is signed in, it gets the sign-in
    // page, in either form, and no ticket is made.
    if (!accountName.isEmpty() && accountName != *user) {
        return FakeResponse::html(signInPageHtml());
    }
    const QString ticket = _newToken("ST-");
    // Remembers which service the ticket is for, so a ticket made for the portal opens no session
    // at the MIS.
    _tickets.insert(ticket, serviceId);
    QString next = request.queryValue(QStringLiteral("next"));
    QUrl callback(mis ? misBaseUrl() + QStringLiteral("/mis/sso/callback")
                      : portalBaseUrl() + QStringLiteral("/wui/sso/callback"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("ticket"), ticket);
    if (!next.isEmpty()) {
        query.addQueryItem(QStringLiteral("next"), next);
    }
    callback.setQuery(query);
    if (htmlPage) {
        return FakeResponse::html(pageRedirectingTo(callback.toString(QUrl::FullyEncoded)));
    }
    return FakeResponse::redirect(callback.toEncoded());
}

void FakeCampusSystems::_installSso()
{
    const QString sso = QString::fromLatin1(kSsoHost);
    _server.hostRoute(sso, "GET", QStringLiteral("/"),
        [](const FakeRequest&) { return FakeResponse::html(signInPageHtml()).setCookie("SSO_ROUTE=edge1; Path=/"); });
    _server.hostRoute(sso, "GET", QStringLiteral("/auth/flow/login/getSm2PubK"), [this](const FakeRequest&) {
        // A test can set its own answer here, for example one without a usable key; otherwise the
        // real key of this fake is sent.
        if (_publicKeyAnswer) {
            return FakeResponse::json(*_publicKeyAnswer);
        }
        return FakeResponse::json(
            Json::object({ { "code", "0" }, { "data", _key.publicKeyWithoutMarker().toStdString() } }));
    });
    _server.hostRoute(sso, "POST", QStringLiteral("/auth/pwd/tencent/login"), [this](const FakeRequest& request) {
        // Counted before any check, so malformed and rejected attempts are included.
        ++_passwordSignIns;
        // Compares only the start, so a charset parameter after the type is allowed.
        if (!request.header("Content-Type").startsWith("application/json")) {
            return FakeResponse::withStatus(415);
        }
        Json body;
        // A body that does not parse becomes a 400 instead of an exception leaving the handler.
        try {
            body = request.json();
        } catch (...) {
            return FakeResponse::withStatus(400);
        }
        const QString userName = jsonStringOr(body, "userName");
        const QString cipher = jsonStringOr(body, "password");
        const QString randomP = jsonStringOr(body, "randomP");
        // Wants "0.", five decimal digits and at least one lower-case hex digit: 0.12345ab passes,
        // 0.1234ab does not, because its fifth character after the point is a letter.
        static const QRegularExpression randomForm(QStringLiteral("^0\\.[0-9]{5}[0-9a-f]+$"));
        if (!randomForm.match(randomP).hasMatch()) {
            return FakeResponse::withStatus(400);
        }
        const auto plain = _key.decryptWireHex(cipher);
        // Recorded before the verdict, so wrong passwords can be inspected too. A cipher that
        // cannot be decrypted adds nothing.
        if (plain) {
            _decryptedPasswords.append(QString::fromUtf8(*plain));
        }
        // Comes before the credential check, so even the right password is refused while a code is
        // demanded.
        if (_requireVerifyCode) {
            return FakeResponse::json(Json::object({ { "code", "1" },
                { "data", Json::object({ { "success", false }, { "needVerifyCode", true }, { "message", "" } }) } }));
        }
        // The test for a missing plain text has to come first, because the later comparison
        // dereferences it. An unknown user and a wrong password get the same message.
        if (!plain || userName != _userName || QString::fromUtf8(*plain) != _password) {
            return FakeResponse::json(Json::object({ { "code", "1" },
                { "data",
                    Json::object(
                        { { "success", false }, { "needVerifyCode", false }, { "message", "用户名或密码错误" } }) } }));
        }
        const QString token = _newToken("TGC-");
        // From here on the cookie stands for this user; _ssoUser() looks the token up again. The
        // cookie has no Domain attribute, so the client returns it to the SSO host only.
        _ssoSessions.insert(token, userName);
        return FakeResponse::json(
            Json::object({ { "code", "0" },
                { "data", Json::object({ { "success", true }, { "needVerifyCode", false }, { "message", "" } }) } }))
            .setCookie("SSO_TGC=" + token.toLatin1() + "; Path=/; Secure; HttpOnly; SameSite=Lax");
    });
    _server.hostRoute(sso, "GET", QStringLiteral("/auth/sso/login/*"), [this](const FakeRequest& request) {
        const QString fromPath = request.path.section(QLatin1Char('/'), -1);
        const QString service = request.queryValue(QStringLiteral("service"));
        // The service id is carried twice, in the path and in the query, and both have to agree
        // before a ticket is considered.
        if (fromPath != service) {
            return FakeResponse::html(signInPageHtml());
        }
        return _serviceHandOff(request, service, false);
    });
    _server.hostRoute(sso, "GET", QStringLiteral("/auth/sso/ssoLogin"), [this](const FakeRequest& request) {
        return _serviceHandOff(request, request.queryValue(QStringLiteral("service")), true);
    });
}

void FakeCampusSystems::_installMis()
{
    const QString mis = QString::fromLatin1(kMisHost);
    // Without a session the MIS sends the visitor through the SSO and back to the page asked for.
    auto toSso = [](const FakeRequest& request) {
        // Only the path goes into next, and it is percent-encoded so that its slashes survive as
        // one query value: /mis/usr/index.do becomes %2Fmis%2Fusr%2Findex.do.
        return FakeResponse::redirect(QByteArray("https://sso.campus.test/auth/sso/login/") + kMisServiceId
            + "?service=" + kMisServiceId + "&next=" + QUrl::toPercentEncoding(request.path));
    };
    _server.hostRoute(mis, "GET", QStringLiteral("/mis/sso/callback"), [this, toSso](const FakeRequest& request) {
        const QString ticket = request.queryValue(QStringLiteral("ticket"));
        // take() removes the ticket while reading it, so it works once. A used or unknown ticket
        // yields no service id and leads back to the SSO.
        if (_tickets.take(ticket) != QLatin1String(kMisServiceId)) {
            return toSso(request);
        }
        const QString session = _newToken("MIS-");
        _misSessions.insert(session);
        QString next = request.queryValue(QStringLiteral("next"));
        // Only targets under /mis/ are followed: /mis/student/exam/exam_timetable.do is kept,
        // while a full URL or a missing value leads to the index page.
        if (!next.startsWith(QLatin1String("/mis/"))) {
            next = QStringLiteral("/mis/usr/index.do");
        }
        FakeResponse response = FakeResponse::redirect(next.toUtf8());
        // In this mode the session cookie belongs to the MIS host and the /mis path, and the
        // domain-wide cookie carries no session. In the other mode the session itself is in a
        // cookie for the whole campus.test domain, so the client sends it to the other hosts as
        // well.
        if (_misCookies == MisCookies::hostAndDomain) {
            response.setCookie("JSESSIONID=" + session.toLatin1() + "; Path=/mis; Secure; HttpOnly");
            response.setCookie("ORVU_ROUTE=mis-a; Domain=campus.test; Path=/; Secure");
        } else {
            response.setCookie("ORVU_MIS_SESSION=" + session.toLatin1() + "; Domain=.campus.test; Path=/; Secure");
        }
        return response;
    });
    // Takes a pointer to the member rather than its content, so each request serves the HTML that
    // is current then. toSso is captured by copy because it is a local that is gone once this
    // method returns.
    auto page = [this, toSso](QByteArray FakeCampusSystems::*html) {
        return [this, toSso, html](const FakeRequest& request) {
            if (!_hasMisSession(request)) {
                return toSso(request);
            }
            return FakeResponse::html(this->*html);
        };
    };
    _server.hostRoute(mis, "GET", QStringLiteral("/mis/usr/index.do"), page(&FakeCampusSystems::_misIndexHtml));
    _server.hostRoute(
        mis, "GET", QStringLiteral("/mis/student/tts/timetable_min.do"), page(&FakeCampusSystems::_timetableHtml));
    _server.hostRoute(mis, "GET", QString::fromLatin1(kExamPagePath), page(&FakeCampusSystems::_examPageHtml));
}

void FakeCampusSystems::_installPortal()
{
    const QString portal = QString::fromLatin1(kPortalHost);
    _server.hostRoute(portal, "GET", QStringLiteral("/wui/sso/callback"), [this](const FakeRequest& request) {
        // Tickets work once here too, but a bad one is not sent back to the SSO: the visitor lands
        // on the index page without a session.
        if (_tickets.take(request.queryValue(QStringLiteral("ticket"))) != QLatin1String(kPortalServiceId)) {
            return FakeResponse::redirect("/wui/index.html");
        }
        const QString session = _newToken("EC-");
        _portalSessions.insert(session);
        return FakeResponse::redirect("/wui/index.html")
            .setCookie("ecology_JSessionid=" + session.toLatin1() + "; Path=/; Secure; HttpOnly")
            .setCookie("languageidweaver=7; Path=/");
    });
    _server.hostRoute(portal, "GET", QStringLiteral("/"), FakeResponse::redirect("/wui/index.html"));
    // Served with or without a session, so reaching this page does not prove a sign-in; the
    // account list does.
    _server.hostRoute(portal, "GET", QStringLiteral("/wui/index.html"), [](const FakeRequest&) {
        return FakeResponse::html("<html><head><title>统一门户</title></head><body><div id=\"container\"></div>"
                                  "</body></html>");
    });
    _server.hostRoute(
        portal, "GET", QStringLiteral("/api/hrm/login/getAccountList"), [this](const FakeRequest& request) {
            // The portal's API reports a missing session as status "0" in the JSON rather than by
            // a redirect, so a client has to read the body.
            if (!_hasPortalSession(request)) {
                return FakeResponse::json(Json::object({ { "status", "0" }, { "msg", "未登录" } }));
            }
            return FakeResponse::json(Json::object({ { "status", "1" }, { "data", _accountData } }));
        });
    _server.hostRoute(
        portal, "GET", QStringLiteral("/api/hrm/resource/getResourceCard"), [this](const FakeRequest& request) {
            if (!_hasPortalSession(request)) {
                return FakeResponse::json(Json::object({ { "status", "0" } }));
            }
            return FakeResponse::json(_resourceCard);
        });
    _server.hostRoute(portal, "GET", QString::fromLatin1(kPhotoPath), [this](const FakeRequest& request) {
        if (!_hasPortalSession(request)) {
            // Without a session the answer is a page and not an image, so a client has to check
            // what it received before using it as a photo.
            return FakeResponse::html(signInPageHtml());
        }
        return FakeResponse::ok(_photo, _photoType);
    });
}

} // namespace orvu::test
