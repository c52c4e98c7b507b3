#pragma once

#include "core/json.h"
#include "fakes/fake_http_server.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A fake learning site (a Moodle site) on the fake HTTPS server, speaking the site's wire format:
// form-encoded POSTs to "/webservice/rest/server.php" answered with JSON, the token sign-in at
// "/login/token.php" and draft uploads at "/webservice/upload.php" (multipart). Answers carry the
// fields a real site sends, including those the client ignores; errors are the site's exception
// objects ({"exception", "errorcode", "message"}).
//
//   FakeMoodleSite site;
//   site.addUser("20230001", "a+b &=%c", "张三", 42);
//   site.events = {FakeMoodleSite::event(...)};
//   MoodleApiClient client({site.baseUrl()});
//   site.calls("core_enrol_get_users_courses")  // what the client sent
namespace orvu::test {

// One web-service call as it arrived.
struct FakeWsCall {
    QString function;
    QString token;
    QList<std::pair<QString, QString>> fields; // every form field, in order
    Json arguments; // the fields besides wstoken/moodlewsrestformat/wsfunction, nested back ("a[0][b]")
    qint64 userId = 0; // of the token; 0 for an unknown token

    [[nodiscard]] std::optional<QString> field(const QString& key) const;
    [[nodiscard]] qint64 intArgument(const char* key) const;
};

// One part of a multipart form-data body.
struct FakeMultipartPart {
    QByteArray name;
    QByteArray fileName; // raw bytes of the filename parameter (UTF-8 as sent)
    HeaderList headers;
    QByteArray body;
};

struct FakeUpload {
    QString token;
    qint64 itemId = 0;
    QString filePath;
    QList<FakeMultipartPart> parts;
};

class FakeMoodleSite {
public:
    using WsHandler = std::function<FakeResponse(const FakeWsCall&)>;

    explicit FakeMoodleSite(FakeHttpServer::Scheme scheme = FakeHttpServer::Scheme::https);
    FakeMoodleSite(const FakeMoodleSite&) = delete;
    FakeMoodleSite& operator=(const FakeMoodleSite&) = delete;

    [[nodiscard]] FakeHttpServer& server() { return _server; }
    // "https://127.0.0.1:port", the client's base URL.
    [[nodiscard]] QString baseUrl() const { return _server.origin(); }

    // Accounts. The token is fixed per user so tests can name it.
    void addUser(const QString& username, const QString& password, const QString& fullName, qint64 userId);
    [[nodiscard]] QString tokenFor(const QString& username) const;
    // Every token issued so far stops working ("invalidtoken"), as after a site-side log-out.
    void revokeTokens();

    // Replaces the site's own handling of a function (answers, faults, statuses).
    void setHandler(const QString& function, WsHandler handler);
    void setAnswer(const QString& function, const Json& answer);
    // Answers the next call of a function (then the handler applies again).
    void enqueueAnswer(const QString& function, const FakeResponse& response);
    // The draft upload endpoint's own answer (the default stores the file).
    void setUploadHandler(std::function<FakeResponse(const FakeUpload&)> handler);
    // The token endpoint's answer, for scripted sign-in faults.
    void setTokenHandler(std::function<FakeResponse(const FakeRequest&)> handler);

    [[nodiscard]] const QList<FakeWsCall>& calls() const { return _calls; }
    [[nodiscard]] QList<FakeWsCall> calls(const QString& function) const;
    [[nodiscard]] QStringList calledFunctions() const;
    [[nodiscard]] const QList<FakeUpload>& uploads() const { return _uploads; }
    void clearLog();

    // The site's exception object.
    [[nodiscard]] static Json exception(const QString& errorCode, const QString& message,
        const QString& exceptionClass = QStringLiteral("moodle_exception"));
    [[nodiscard]] static Json invalidRecord(const QString& table);

    // Records as the site's functions return them, with the usual extra fields.
    [[nodiscard]] static Json event(qint64 id, const QString& name, const QString& moduleName, qint64 timeSort,
        qint64 courseId, const QString& courseName, qint64 instance, qint64 courseModuleId);
    [[nodiscard]] static Json course(qint64 id, const QString& fullName, const QString& shortName);
    [[nodiscard]] static Json courseModule(
        qint64 id, const QString& modName, qint64 instance, qint64 courseId, const QString& name);
    [[nodiscard]] static Json assignment(qint64 id, qint64 courseModuleId, qint64 courseId, const QString& name);
    [[nodiscard]] static Json questionHtml(
        qint64 slot, const QString& number, const QString& questionText, const QString& answerHtml, qint64 usageId = 7);
    [[nodiscard]] static QList<FakeMultipartPart> parseMultipart(const QByteArray& contentType, const QByteArray& body);

    // Site state the default handlers serve. Tests and the demo campus fill it.
    QString siteName = QStringLiteral("iVelta");
    QString siteUrl; // the site's own address in its answers; empty: baseUrl()
    QStringList siteFunctions; // site info's "functions" (the token's callable functions); none by default
    QList<Json> events; // action events, served in (timesort, id) order
    QList<Json> courses; // enrolled courses (core_enrol_get_users_courses)
    QList<Json> recentCourses;
    QHash<qint64, Json> courseContents; // course id -> sections list
    QHash<qint64, QList<Json>> courseContacts; // course id -> contacts
    QList<Json> courseModules; // "cm" records for the module look-ups
    QList<Json> assignments; // mod_assign_get_assignments records (with "course")
    QHash<qint64, Json> submissionStatus; // assignment id -> status answer
    QList<Json> forums; // mod_forum_get_forums_by_courses records (with "course")
    QHash<qint64, Json> forumDiscussions; // forum id -> discussions list (both discussion-list functions)
    QHash<qint64, Json> discussionPosts; // discussion id -> posts list
    QHash<qint64, Json> quizAttempts; // quiz id -> attempts list
    QHash<qint64, QList<Json>> attemptPages; // attempt id -> page answers (questions, nextpage, messages)
    QList<Json> savedSubmissions; // the arguments of each mod_assign_save_submission
    QList<Json> savedQuizData; // the arguments of each save/process attempt

    // The browser sign-in at "/login/index.php" (a form whose logintoken belongs to the browser's
    // session cookie) and the dashboard at "/my/", which sends a browser that is not signed in
    // to the form with a 303.
    QString webSessionCookieName = QStringLiteral("MoodleSession");
    QString webSessionCookieAttributes; // appended to the session cookie ("; Domain=campus.test")
    [[nodiscard]] int webSignInAttempts() const { return _webSignInAttempts; }
    // Every browser session ends, as after a site-side sign-out.
    void endWebSessions();
    // Course files at "/pluginfile.php" + key (the decoded path), for a signed-in browser session;
    // a browser that is not signed in is sent to the sign-in form, as the site does.
    QHash<QString, QByteArray> pluginFiles;

private:
    struct WebSession {
        QString loginToken;
        QString username; // empty until signed in
    };
    void _installWebSignIn();
    WebSession* _webSessionOf(const FakeRequest& request);
    FakeResponse& _withNewWebSession(FakeResponse& response, WebSession session);
    FakeResponse _webLoginEndpoint(const FakeRequest& request);
    FakeResponse _loginForm(const FakeRequest& request, const QString& error);
    FakeResponse _dashboard(const FakeRequest& request);
    FakeResponse _pluginFile(const FakeRequest& request);

    FakeResponse _tokenEndpoint(const FakeRequest& request);
    FakeResponse _restEndpoint(const FakeRequest& request);
    FakeResponse _uploadEndpoint(const FakeRequest& request);
    Json _defaultAnswer(const FakeWsCall& call);
    qint64 _userOfToken(const QString& token) const;

    struct User {
        QString username;
        QString password;
        QString fullName;
        qint64 userId = 0;
        QString token;
    };

    FakeHttpServer _server;
    QList<User> _users;
    QSet<QString> _revoked;
    QHash<QString, WsHandler> _handlers;
    QHash<QString, QList<FakeResponse>> _queued;
    std::function<FakeResponse(const FakeUpload&)> _uploadHandler;
    std::function<FakeResponse(const FakeRequest&)> _tokenHandler;
    QList<FakeWsCall> _calls;
    QList<FakeUpload> _uploads;
    qint64 _nextDraftItemId = 381245001;
    qint64 _nextAttemptId = 9001;
    QHash<QString, WebSession> _webSessions;
    int _webSessionSerial = 0;
    int _webSignInAttempts = 0;
};

} // namespace orvu::test
