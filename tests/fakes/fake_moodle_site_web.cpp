// The site's browser sign-in: the HTML form at "/login/index.php" with its logintoken, and the
// dashboard at "/my/" that only a signed-in browser session sees.
#include "fakes/fake_moodle_site.h"

namespace orvu::test {

namespace {

// Takes scheme and host from the request itself, so redirects and form actions stay on the host
// name the browser used, which need not be the one in baseUrl().
QByteArray originOf(const FakeRequest& request)
{
    return (request.secure ? QByteArrayLiteral("https://") : QByteArrayLiteral("http://")) + request.header("Host");
}

QByteArray escaped(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

} // namespace

// The sign-in address takes any method because _webLoginEndpoint tells the posted form from a
// plain visit itself. The handlers capture this, so they work on the live accounts, sessions and
// files.
void FakeMoodleSite::_installWebSignIn()
{
    _server.route("*", QStringLiteral("/login/index.php"),
        [this](const FakeRequest& request) { return _webLoginEndpoint(request); });
    _server.route("GET", QStringLiteral("/my/"), [this](const FakeRequest& request) { return _dashboard(request); });
    _server.route("GET", QStringLiteral("/pluginfile.php/*"),
        [this](const FakeRequest& request) { return _pluginFile(request); });
}

// Browsers keep their cookies, but these no longer match an entry, so the next request counts as
// signed out. The serial runs on, so new session ids do not repeat ended ones.
void FakeMoodleSite::endWebSessions() { _webSessions.clear(); }

// Null when the request's cookie names no known session. The pointer leads into _webSessions, so
// it must not be used after a session is inserted or the map is cleared. A session found here may
// still be signed out: callers also check that username is set.
FakeMoodleSite::WebSession* FakeMoodleSite::_webSessionOf(const FakeRequest& request)
{
    const auto cookies = request.cookies();
    const auto found = _webSessions.find(QString::fromUtf8(cookies.value(webSessionCookieName.toUtf8())));
    return found == _webSessions.end() ? nullptr : &found.value();
}

// Number 36 as the base gives digits and lower-case letters, padded on the left with zeros to 26
// characters. Serial 1 gives 98914560 + 104729 = 99019289, which is "1mybrt" after twenty zeros.
// The serial is shared with the login tokens, so ids may skip numbers.
FakeResponse& FakeMoodleSite::_withNewWebSession(FakeResponse& response, WebSession session)
{
    // Session ids of the site are 26 lower-case letters and digits.
    const QString id
        = QStringLiteral("%1").arg(QString::number(0x5e55100 + (++_webSessionSerial) * 104729, 36), 26, u'0');
    _webSessions.insert(id, std::move(session));
    response.setCookie(webSessionCookieName.toUtf8() + '=' + id.toUtf8() + "; path=/; secure; HttpOnly; SameSite=None"
        + webSessionCookieAttributes.toUtf8());
    return response;
}

FakeResponse FakeMoodleSite::_webLoginEndpoint(const FakeRequest& request)
{
    WebSession* session = _webSessionOf(request);
    const QByteArray origin = originOf(request);
    if (request.method == "POST") {
        // Counted before any check, so rejected posts are included.
        ++_webSignInAttempts;
        const QString token = request.formValue(QStringLiteral("logintoken")).value_or(QString());
        const QString username = request.formValue(QStringLiteral("username")).value_or(QString());
        const QString password = request.formValue(QStringLiteral("password")).value_or(QString());
        // The token must be the one last stored in this browser's session. The test for an empty
        // token matters because a signed-in session holds an empty loginToken, which a post
        // without the field would otherwise match.
        const bool tokenValid = session && !token.isEmpty() && session->loginToken == token;
        for (const User& user : _users) {
            if (tokenValid && user.username == username && user.password == password) {
                // The site starts a new session on sign-in and tests that the browser keeps it.
                FakeResponse answer = FakeResponse::redirect(
                    origin + "/login/index.php?testsession=" + QByteArray::number(user.userId), 303);
                return _withNewWebSession(answer, WebSession { QString(), user.username });
            }
        }
        if (session) {
            // A failed post uses up the token; the form returned below brings a new one.
            session->loginToken.clear();
        }
        // With a bad token no account is compared, so the token error is shown even if the name
        // and password are right.
        return _loginForm(request,
            tokenValid ? QStringLiteral("Invalid login, please try again")
                       : QStringLiteral("Invalid login token, please try again"));
    }
    // The redirect after a successful post also arrives here, now with the new cookie, and goes on
    // to the dashboard. A browser that dropped the cookie gets the form again.
    if (session && !session->username.isEmpty()) {
        return FakeResponse::redirect(origin + "/my/", 303);
    }
    return _loginForm(request, {});
}

FakeResponse FakeMoodleSite::_loginForm(const FakeRequest& request, const QString& error)
{
    // Each form gets a fresh token of 32 hex digits: serial 1 gives "10ca2eef" after 24 zeros.
    // Storing it replaces the session's earlier token, so an older form still open in the same
    // browser stops working.
    const QString token
        = QStringLiteral("%1").arg(QString::number(0x10ca1000 + (++_webSessionSerial) * 7919, 16), 32, u'0');
    const QByteArray origin = originOf(request);
    QByteArray html = "<!DOCTYPE html>\n<html dir=\"ltr\" lang=\"zh-cn\"><head><title>" + escaped(siteName)
        + ": 登录</title></head>\n<body id=\"page-login-index\">\n";
    if (!error.isEmpty()) {
        html += "<div class=\"alert alert-danger\" role=\"alert\">" + escaped(error) + "</div>\n";
    }
    html += "<form class=\"login-form\" action=\"" + origin
        + "/login/index.php\" method=\"post\" id=\"login\">\n"
          "  <input id=\"anchor\" type=\"hidden\" name=\"anchor\" value=\"\">\n"
          "  <input type=\"hidden\" name=\"logintoken\" value=\""
        + token.toUtf8()
        + "\">\n"
          "  <input type=\"text\" name=\"username\" id=\"username\" value=\"\" autocomplete=\"username\">\n"
          "  <input type=\"password\" name=\"password\" id=\"password\" value=\"\" autocomplete=\"current-password\">\n"
          "  <button class=\"btn btn-primary\" type=\"submit\" id=\"loginbtn\">登录</button>\n"
          "</form>\n</body></html>\n";
    FakeResponse answer = FakeResponse::html(html);
    if (WebSession* session = _webSessionOf(request)) {
        session->loginToken = token;
        return answer;
    }
    // A first visit has no session to hold the token, so one is created and its cookie travels
    // with the form. The empty username marks it as not signed in.
    return _withNewWebSession(answer, WebSession { token, QString() });
}

FakeResponse FakeMoodleSite::_dashboard(const FakeRequest& request)
{
    const WebSession* session = _webSessionOf(request);
    if (!session || session->username.isEmpty()) {
        return FakeResponse::redirect(originOf(request) + "/login/index.php", 303);
    }
    // The user name stands in when no account matches the session.
    QString fullName = session->username;
    for (const User& user : _users) {
        if (user.username == session->username) {
            fullName = user.fullName;
        }
    }
    return FakeResponse::html("<!DOCTYPE html>\n<html><head><title>" + escaped(siteName)
        + ": 仪表盘</title></head>\n<body id=\"page-my-index\">\n<h1>" + escaped(fullName) + "</h1>\n<a href=\""
        + originOf(request) + "/login/logout.php?sesskey=x1\">退出</a>\n</body></html>\n");
}

FakeResponse FakeMoodleSite::_pluginFile(const FakeRequest& request)
{
    const WebSession* session = _webSessionOf(request);
    if (!session || session->username.isEmpty()) {
        return FakeResponse::redirect(originOf(request) + "/login/index.php", 303);
    }
    // The key keeps its leading slash: "/pluginfile.php/12/a.pdf" looks up "/12/a.pdf". Entries in
    // pluginFiles must be written the same way.
    const auto found = pluginFiles.constFind(request.path.mid(QStringLiteral("/pluginfile.php").size()));
    if (found == pluginFiles.cend()) {
        return FakeResponse::html(
            "<!DOCTYPE html>\n<html><body><p>Sorry, the requested file could not be found</p></body></html>\n", 404);
    }
    const bool pdf = request.path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    return FakeResponse::ok(*found, pdf ? "application/pdf" : "application/octet-stream");
}

} // namespace orvu::test
