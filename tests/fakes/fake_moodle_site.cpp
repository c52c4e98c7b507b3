#include "fakes/fake_moodle_site.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace orvu::test {

namespace {

std::string s(const QString& text) { return text.toStdString(); }

Json jsonList(const QList<Json>& items)
{
    Json list = Json::array();
    for (const Json& item : items) {
        list.push_back(item);
    }
    return list;
}

// Site info's "functions": each callable function with the version of its component.
Json functionList(const QStringList& names)
{
    Json list = Json::array();
    for (const QString& name : names) {
        list.push_back(Json { { "name", s(name) }, { "version", "2025041400" } });
    }
    return list;
}

bool allDigits(const std::string& key)
{
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// PHP reads "a[0]" as a list: objects whose keys are all indexes become arrays.
Json listsFromIndexes(Json value)
{
    if (!value.is_object()) {
        return value;
    }
    bool indexed = !value.empty();
    for (auto& [key, child] : value.items()) {
        child = listsFromIndexes(child);
        indexed = indexed && allDigits(key);
    }
    if (!indexed) {
        return value;
    }
    std::vector<std::pair<long, Json>> entries;
    for (auto& [key, child] : value.items()) {
        entries.emplace_back(std::stol(key), child);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json list = Json::array();
    for (auto& entry : entries) {
        list.push_back(std::move(entry.second));
    }
    return list;
}

Json nestedArguments(const QList<std::pair<QString, QString>>& fields)
{
    static const QSet<QString> protocol { QStringLiteral("wstoken"), QStringLiteral("moodlewsrestformat"),
        QStringLiteral("wsfunction") };
    Json root = Json::object();
    for (const auto& [key, value] : fields) {
        if (protocol.contains(key)) {
            continue;
        }
        QStringList path;
        const qsizetype bracket = key.indexOf(u'[');
        path.append(key.left(bracket < 0 ? key.size() : bracket));
        static const QRegularExpression segment(QStringLiteral("\\[([^\\]]*)\\]"));
        if (bracket >= 0) {
            for (auto it = segment.globalMatch(key, bracket); it.hasNext();) {
                path.append(it.next().captured(1));
            }
        }
        Json* node = &root;
        for (qsizetype i = 0; i < path.size(); ++i) {
            if (!node->is_object()) {
                *node = Json::object();
            }
            Json& child = (*node)[s(path[i])];
            if (i + 1 == path.size()) {
                child = s(value);
            }
            node = &child;
        }
    }
    return listsFromIndexes(root);
}

qint64 intOf(const Json& value)
{
    if (value.is_number_integer()) {
        return value.get<qint64>();
    }
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>()).toLongLong();
    }
    return 0;
}

qint64 intMember(const Json& object, const char* key)
{
    return object.is_object() && object.contains(key) ? intOf(object[key]) : 0;
}

QString stringMember(const Json& object, const char* key)
{
    return object.is_object() && object.contains(key) && object[key].is_string()
        ? QString::fromStdString(object[key].get<std::string>())
        : QString();
}

QByteArray headerParameter(const QByteArray& header, const QByteArray& name)
{
    // name="value" (quotes may hold any byte but a quote) or name=token
    const QByteArray key = name + '=';
    qsizetype at = 0;
    while ((at = header.indexOf(key, at)) >= 0) {
        const bool boundaryOk = at == 0 || header[at - 1] == ';' || header[at - 1] == ' ';
        at += key.size();
        if (!boundaryOk) {
            continue;
        }
        if (at < header.size() && header[at] == '"') {
            const qsizetype end = header.indexOf('"', at + 1);
            return header.mid(at + 1, end < 0 ? -1 : end - at - 1);
        }
        const qsizetype end = header.indexOf(';', at);
        return header.mid(at, end < 0 ? -1 : end - at).trimmed();
    }
    return {};
}

} // namespace

std::optional<QString> FakeWsCall::field(const QString& key) const
{
    for (const auto& [name, value] : fields) {
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

qint64 FakeWsCall::intArgument(const char* key) const { return intMember(arguments, key); }

FakeMoodleSite::FakeMoodleSite(FakeHttpServer::Scheme scheme)
    : _server(scheme)
{
    _server.route("*", QStringLiteral("/login/token.php"),
        [this](const FakeRequest& request) { return _tokenEndpoint(request); });
    _server.route("*", QStringLiteral("/webservice/rest/server.php"),
        [this](const FakeRequest& request) { return _restEndpoint(request); });
    _server.route("*", QStringLiteral("/webservice/upload.php"),
        [this](const FakeRequest& request) { return _uploadEndpoint(request); });
    _installWebSignIn();
}

void FakeMoodleSite::addUser(const QString& username, const QString& password, const QString& fullName, qint64 userId)
{
    // Tokens of the site are 32 hexadecimal digits.
    const QString token = QStringLiteral("%1").arg(QString::number(0x5eed0000 + userId, 16), 32, u'0');
    _users.append(User { username, password, fullName, userId, token });
}

QString FakeMoodleSite::tokenFor(const QString& username) const
{
    for (const User& user : _users) {
        if (user.username == username) {
            return user.token;
        }
    }
    return {};
}

void FakeMoodleSite::revokeTokens()
{
    for (User& user : _users) {
        _revoked.insert(user.token);
        user.token = QStringLiteral("%1").arg(
            QString::number(0x7e110000 + user.userId + _revoked.size() * 1000, 16), 32, u'0');
    }
}

void FakeMoodleSite::setHandler(const QString& function, WsHandler handler)
{
    _handlers.insert(function, std::move(handler));
}

void FakeMoodleSite::setAnswer(const QString& function, const Json& answer)
{
    setHandler(function, [answer](const FakeWsCall&) { return FakeResponse::json(answer); });
}

void FakeMoodleSite::enqueueAnswer(const QString& function, const FakeResponse& response)
{
    _queued[function].append(response);
}

void FakeMoodleSite::setUploadHandler(std::function<FakeResponse(const FakeUpload&)> handler)
{
    _uploadHandler = std::move(handler);
}

void FakeMoodleSite::setTokenHandler(std::function<FakeResponse(const FakeRequest&)> handler)
{
    _tokenHandler = std::move(handler);
}

QList<FakeWsCall> FakeMoodleSite::calls(const QString& function) const
{
    QList<FakeWsCall> out;
    for (const FakeWsCall& call : _calls) {
        if (call.function == function) {
            out.append(call);
        }
    }
    return out;
}

QStringList FakeMoodleSite::calledFunctions() const
{
    QStringList out;
    for (const FakeWsCall& call : _calls) {
        out.append(call.function);
    }
    return out;
}

void FakeMoodleSite::clearLog()
{
    _calls.clear();
    _uploads.clear();
    _server.clearLog();
}

qint64 FakeMoodleSite::_userOfToken(const QString& token) const
{
    for (const User& user : _users) {
        if (!token.isEmpty() && user.token == token) {
            return user.userId;
        }
    }
    return 0;
}

Json FakeMoodleSite::exception(const QString& errorCode, const QString& message, const QString& exceptionClass)
{
    return Json { { "exception", s(exceptionClass) }, { "errorcode", s(errorCode) }, { "message", s(message) } };
}

Json FakeMoodleSite::invalidRecord(const QString& table)
{
    Json error = exception(QStringLiteral("invalidrecord"),
        QStringLiteral("Can't find data record in database table %1.").arg(table),
        QStringLiteral("dml_missing_record_exception"));
    error["debuginfo"] = s(QStringLiteral("SELECT * FROM {%1} WHERE id = ?\n[array (\n  0 => 0,\n)]").arg(table));
    return error;
}

FakeResponse FakeMoodleSite::_tokenEndpoint(const FakeRequest& request)
{
    if (_tokenHandler) {
        return _tokenHandler(request);
    }
    const QString username = request.formValue(QStringLiteral("username")).value_or(QString());
    const QString password = request.formValue(QStringLiteral("password")).value_or(QString());
    const QString service = request.formValue(QStringLiteral("service")).value_or(QString());
    if (service != u"moodle_mobile_app") {
        return FakeResponse::json(
            Json { { "error", "Web service is not available (it doesn't exist or might be disabled)" },
                { "errorcode", "servicenotavailable" }, { "stacktrace", nullptr }, { "debuginfo", nullptr },
                { "reproductionlink", nullptr } });
    }
    for (const User& user : _users) {
        if (user.username == username && user.password == password) {
            return FakeResponse::json(Json { { "token", s(user.token) }, { "privatetoken", nullptr } });
        }
    }
    return FakeResponse::json(Json { { "error", "用户名或密码错误，请重试。" }, { "errorcode", "invalidlogin" },
        { "stacktrace", nullptr }, { "debuginfo", nullptr }, { "reproductionlink", nullptr } });
}

FakeResponse FakeMoodleSite::_restEndpoint(const FakeRequest& request)
{
    FakeWsCall call;
    call.fields = request.method == "POST" ? request.formFields() : request.query().queryItems(QUrl::FullyDecoded);
    call.function = call.field(QStringLiteral("wsfunction")).value_or(QString());
    call.token = call.field(QStringLiteral("wstoken")).value_or(QString());
    call.arguments = nestedArguments(call.fields);
    call.userId = _userOfToken(call.token);
    _calls.append(call);

    if (call.field(QStringLiteral("moodlewsrestformat")).value_or(QString()) != u"json") {
        // Without the format field the site answers in XML.
        return FakeResponse::ok(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<RESPONSE>\n</RESPONSE>\n", "application/xml; charset=utf-8");
    }
    auto queued = _queued.find(call.function);
    if (queued != _queued.end() && !queued->isEmpty()) {
        return queued->takeFirst();
    }
    if (call.userId == 0) {
        return FakeResponse::json(exception(QStringLiteral("invalidtoken"), QStringLiteral("无效的令牌 - 找不到令牌")));
    }
    if (const auto handler = _handlers.find(call.function); handler != _handlers.end()) {
        return (*handler)(call);
    }
    return FakeResponse::json(_defaultAnswer(call));
}

QList<FakeMultipartPart> FakeMoodleSite::parseMultipart(const QByteArray& contentType, const QByteArray& body)
{
    QList<FakeMultipartPart> parts;
    const QByteArray boundary = headerParameter(contentType, "boundary");
    if (boundary.isEmpty()) {
        return parts;
    }
    const QByteArray delimiter = "--" + boundary;
    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        at += delimiter.size();
        if (body.mid(at, 2) == "--") {
            break;
        }
        at += 2; // CRLF
        const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
        const qsizetype next = body.indexOf("\r\n" + delimiter, at);
        if (headEnd < 0 || next < 0) {
            break;
        }
        FakeMultipartPart part;
        for (const QByteArray& line : body.mid(at, headEnd - at).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            const qsizetype colon = trimmed.indexOf(':');
            if (colon > 0) {
                part.headers.append({ trimmed.left(colon).trimmed(), trimmed.mid(colon + 1).trimmed() });
            }
        }
        for (const auto& [name, value] : part.headers) {
            if (name.compare("Content-Disposition", Qt::CaseInsensitive) == 0) {
                part.name = headerParameter(value, "name");
                part.fileName = headerParameter(value, "filename");
            }
        }
        part.body = body.mid(headEnd + 4, next - headEnd - 4);
        parts.append(part);
        at = next + 2;
    }
    return parts;
}

FakeResponse FakeMoodleSite::_uploadEndpoint(const FakeRequest& request)
{
    FakeUpload upload;
    upload.token = request.queryValue(QStringLiteral("token"));
    upload.itemId = request.queryValue(QStringLiteral("itemid")).toLongLong();
    upload.filePath = request.queryValue(QStringLiteral("filepath"));
    upload.parts = parseMultipart(request.header("Content-Type"), request.body);
    _uploads.append(upload);
    if (_uploadHandler) {
        return _uploadHandler(upload);
    }
    const qint64 userId = _userOfToken(upload.token);
    if (userId == 0) {
        return FakeResponse::json(exception(QStringLiteral("invalidtoken"), QStringLiteral("无效的令牌 - 找不到令牌")));
    }
    const qint64 itemId = upload.itemId > 0 ? upload.itemId : _nextDraftItemId++;
    QString author;
    for (const User& user : _users) {
        if (user.userId == userId) {
            author = user.fullName;
        }
    }
    Json files = Json::array();
    for (const FakeMultipartPart& part : upload.parts) {
        if (part.fileName.isEmpty()) {
            continue;
        }
        files.push_back(
            Json { { "component", "user" }, { "contextid", 5000 + userId }, { "userid", s(QString::number(userId)) },
                { "filearea", "draft" }, { "filename", part.fileName.toStdString() },
                { "filepath", s(upload.filePath.isEmpty() ? QStringLiteral("/") : upload.filePath) },
                { "itemid", itemId }, { "license", "unknown" }, { "author", s(author) }, { "source", "" } });
    }
    return FakeResponse::json(files);
}

Json FakeMoodleSite::_defaultAnswer(const FakeWsCall& call)
{
    const QString& f = call.function;
    const Json& a = call.arguments;
    if (f == u"core_webservice_get_site_info") {
        const QString origin = siteUrl.isEmpty() ? baseUrl() : siteUrl;
        for (const User& user : _users) {
            if (user.userId == call.userId) {
                return Json { { "sitename", s(siteName) }, { "username", s(user.username) },
                    { "firstname", s(user.fullName.mid(1)) }, { "lastname", s(user.fullName.left(1)) },
                    { "fullname", s(user.fullName) }, { "lang", "zh_cn" }, { "userid", user.userId },
                    { "siteurl", s(origin) },
                    { "userpictureurl", s(origin + QStringLiteral("/theme/image.php/boost/core/1/u/f1")) },
                    { "functions", functionList(siteFunctions) }, { "downloadfiles", 1 }, { "uploadfiles", 1 },
                    { "release", "4.1.2+ (Build: 20230317)" }, { "version", "2022112802.05" }, { "mobilecssurl", "" },
                    { "advancedfeatures", Json::array({ Json { { "name", "usecomments" }, { "value", 1 } } }) },
                    { "usercanmanageownfiles", true }, { "userquota", 104857600 }, { "usermaxuploadfilesize", -1 },
                    { "userhomepage", 1 }, { "userprivateaccesskey", "9f1c2a" }, { "siteid", 1 },
                    { "sitecalendartype", "gregorian" }, { "usercalendartype", "gregorian" },
                    { "userissiteadmin", false }, { "theme", "boost" } };
            }
        }
    }
    if (f == u"core_calendar_get_action_events_by_timesort") {
        QList<Json> sorted = events;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Json& x, const Json& y) {
            const qint64 tx = intMember(x, "timesort");
            const qint64 ty = intMember(y, "timesort");
            return tx != ty ? tx < ty : intMember(x, "id") < intMember(y, "id");
        });
        const qint64 after = call.intArgument("aftereventid");
        const qint64 limit = a.contains("limitnum") ? call.intArgument("limitnum") : 20;
        qsizetype start = 0;
        if (after > 0) {
            for (qsizetype i = 0; i < sorted.size(); ++i) {
                if (intMember(sorted[i], "id") == after) {
                    start = i + 1;
                }
            }
        }
        Json page = Json::array();
        for (qsizetype i = start; i < sorted.size() && qint64(page.size()) < limit; ++i) {
            page.push_back(sorted[i]);
        }
        Json answer { { "events", page } };
        answer["firstid"] = page.empty() ? 0 : intMember(page.front(), "id");
        answer["lastid"] = page.empty() ? 0 : intMember(page.back(), "id");
        return answer;
    }
    if (f == u"core_enrol_get_users_courses") {
        return jsonList(courses);
    }
    if (f == u"core_course_get_recent_courses") {
        return jsonList(recentCourses);
    }
    if (f == u"core_course_get_contents") {
        const qint64 courseId = call.intArgument("courseid");
        if (!courseContents.contains(courseId)) {
            return invalidRecord(QStringLiteral("course"));
        }
        return courseContents.value(courseId);
    }
    if (f == u"core_course_get_courses_by_field") {
        Json found = Json::array();
        const qint64 id = QString::fromStdString(a.value("value", std::string())).toLongLong();
        for (const Json& course : courses) {
            if (intMember(course, "id") == id) {
                Json record = course;
                const QList<Json> contacts = courseContacts.value(id);
                record["contacts"] = jsonList(contacts);
                found.push_back(record);
            }
        }
        return Json { { "courses", found }, { "warnings", Json::array() } };
    }
    if (f == u"core_course_get_course_module" || f == u"core_course_get_course_module_by_instance") {
        const bool byInstance = f == u"core_course_get_course_module_by_instance";
        for (const Json& cm : courseModules) {
            const bool match = byInstance ? (stringMember(cm, "modname") == stringMember(a, "module")
                                   && intMember(cm, "instance") == call.intArgument("instance"))
                                          : intMember(cm, "id") == call.intArgument("cmid");
            if (match) {
                return Json { { "cm", cm }, { "warnings", Json::array() } };
            }
        }
        return invalidRecord(QStringLiteral("course_modules"));
    }
    if (f == u"mod_assign_get_assignments") {
        QSet<qint64> wanted;
        if (a.contains("courseids") && a["courseids"].is_array()) {
            for (const Json& id : a["courseids"]) {
                wanted.insert(intOf(id));
            }
        }
        Json byCourse = Json::array();
        for (const Json& course : courses) {
            const qint64 courseId = intMember(course, "id");
            if (!wanted.isEmpty() && !wanted.contains(courseId)) {
                continue;
            }
            Json list = Json::array();
            for (const Json& assignment : assignments) {
                if (intMember(assignment, "course") == courseId) {
                    list.push_back(assignment);
                }
            }
            byCourse.push_back(Json { { "id", courseId }, { "fullname", course.value("fullname", "") },
                { "shortname", course.value("shortname", "") }, { "timemodified", 1764547200 },
                { "assignments", list } });
        }
        return Json { { "courses", byCourse }, { "warnings", Json::array() } };
    }
    if (f == u"mod_assign_get_submission_status") {
        const qint64 id = call.intArgument("assignid");
        if (!submissionStatus.contains(id)) {
            return invalidRecord(QStringLiteral("assign"));
        }
        return submissionStatus.value(id);
    }
    if (f == u"mod_assign_save_submission") {
        savedSubmissions.append(a);
        return Json::array();
    }
    if (f == u"core_files_get_unused_draft_itemid") {
        return Json { { "component", "user" }, { "contextid", 5000 + call.userId }, { "userid", call.userId },
            { "filearea", "draft" }, { "itemid", _nextDraftItemId++ }, { "warnings", Json::array() } };
    }
    if (f == u"mod_forum_get_forums_by_courses") {
        Json list = Json::array();
        for (const Json& forum : forums) {
            list.push_back(forum);
        }
        return list;
    }
    if (f == u"mod_forum_get_forum_access_information") {
        return Json { { "canaddinstance", false }, { "canviewdiscussion", true }, { "canstartdiscussion", true },
            { "canreplypost", true }, { "warnings", Json::array() } };
    }
    if (f == u"mod_forum_get_forum_discussions") {
        // Moodle 3.7 on: an integer sort order of the discussion list, no sortby/sortdirection.
        if (a.contains("sortby") || a.contains("sortdirection")) {
            return exception(QStringLiteral("invalidparameter"), QStringLiteral("检测到无效的参数"),
                QStringLiteral("invalid_parameter_exception"));
        }
        return Json { { "discussions", forumDiscussions.value(call.intArgument("forumid"), Json::array()) },
            { "warnings", Json::array() } };
    }
    if (f == u"mod_forum_get_forum_discussions_paginated") {
        return Json { { "discussions", forumDiscussions.value(call.intArgument("forumid"), Json::array()) },
            { "warnings", Json::array() } };
    }
    if (f == u"mod_forum_get_discussion_posts") {
        return Json { { "posts", discussionPosts.value(call.intArgument("discussionid"), Json::array()) },
            { "forumid", 0 }, { "courseid", 0 }, { "ratinginfo", nullptr }, { "warnings", Json::array() } };
    }
    if (f == u"mod_quiz_get_user_attempts") {
        return Json { { "attempts", quizAttempts.value(call.intArgument("quizid"), Json::array()) },
            { "warnings", Json::array() } };
    }
    if (f == u"mod_quiz_get_attempt_data") {
        const QList<Json> pages = attemptPages.value(call.intArgument("attemptid"));
        const qint64 page = call.intArgument("page");
        if (page < 0 || page >= pages.size()) {
            return exception(QStringLiteral("Invalid page number"), QStringLiteral("页码无效"));
        }
        Json answer = pages[page];
        if (!answer.contains("attempt")) {
            answer["attempt"] = Json { { "id", call.intArgument("attemptid") }, { "state", "inprogress" } };
        }
        if (!answer.contains("messages")) {
            answer["messages"] = Json::array();
        }
        if (!answer.contains("nextpage")) {
            answer["nextpage"] = page + 1 < pages.size() ? page + 1 : -1;
        }
        answer["warnings"] = Json::array();
        return answer;
    }
    if (f == u"mod_quiz_start_attempt") {
        const qint64 quizId = call.intArgument("quizid");
        Json attempts = quizAttempts.value(quizId, Json::array());
        for (const Json& attempt : attempts) {
            if (attempt.value("state", "") == "inprogress") {
                return exception(
                    QStringLiteral("attemptstillinprogress"), QStringLiteral("此测验有一个未完成的作答。"));
            }
        }
        const qint64 attemptId = _nextAttemptId++;
        Json attempt { { "id", attemptId }, { "quiz", quizId }, { "userid", call.userId },
            { "attempt", attempts.size() + 1 }, { "uniqueid", attemptId + 100 }, { "layout", "1,0" },
            { "currentpage", 0 }, { "preview", 0 }, { "state", "inprogress" }, { "timestart", 1767225600 },
            { "timefinish", 0 }, { "timemodified", 1767225600 }, { "timemodifiedoffline", 0 },
            { "timecheckstate", nullptr }, { "sumgrades", nullptr } };
        attempts.push_back(attempt);
        quizAttempts.insert(quizId, attempts);
        if (!attemptPages.contains(attemptId)) {
            attemptPages.insert(attemptId, { Json { { "questions", Json::array() } } });
        }
        return Json { { "attempt", attempt }, { "warnings", Json::array() } };
    }
    if (f == u"mod_quiz_save_attempt" || f == u"mod_quiz_process_attempt") {
        savedQuizData.append(a);
        if (f == u"mod_quiz_save_attempt") {
            return Json { { "status", true }, { "warnings", Json::array() } };
        }
        return Json { { "state", intMember(a, "finishattempt") == 1 ? "finished" : "inprogress" },
            { "warnings", Json::array() } };
    }
    return exception(QStringLiteral("invalidrecord"),
        QStringLiteral("Can't find data record in database table external_functions."),
        QStringLiteral("dml_missing_record_exception"));
}

Json FakeMoodleSite::event(qint64 id, const QString& name, const QString& moduleName, qint64 timeSort, qint64 courseId,
    const QString& courseName, qint64 instance, qint64 courseModuleId)
{
    const QString origin = QStringLiteral("https://ivelta.campus.test");
    const QString viewUrl = QStringLiteral("%1/mod/%2/view.php?id=%3").arg(origin, moduleName).arg(courseModuleId);
    return Json { { "id", id }, { "name", s(name + QStringLiteral(" 截止")) }, { "description", "<p>请按时完成。</p>" },
        { "descriptionformat", 1 }, { "location", "" }, { "categoryid", nullptr }, { "groupid", nullptr },
        { "userid", 2 }, { "repeatid", nullptr }, { "eventcount", nullptr },
        { "component", s(QStringLiteral("mod_") + moduleName) }, { "modulename", s(moduleName) },
        { "activityname", s(name) }, { "activitystr", moduleName == u"quiz" ? "测验结束" : "作业到期" },
        { "instance", instance }, { "eventtype", moduleName == u"quiz" ? "close" : "due" }, { "timestart", timeSort },
        { "timeduration", 0 }, { "timesort", timeSort }, { "timeusermidnight", timeSort - timeSort % 86400 },
        { "visible", 1 }, { "timemodified", 1764547200 }, { "overdue", false },
        { "icon", Json { { "key", "monologo" }, { "component", s(moduleName) }, { "alttext", "活动" } } },
        { "course",
            Json { { "id", courseId }, { "fullname", s(courseName) }, { "shortname", s(courseName.left(4)) },
                { "idnumber", "" }, { "summary", "" }, { "summaryformat", 1 }, { "startdate", 1756656000 },
                { "enddate", 1767196800 }, { "visible", true }, { "showactivitydates", true },
                { "showcompletionconditions", true }, { "fullnamedisplay", s(courseName) },
                { "viewurl", s(QStringLiteral("%1/course/view.php?id=%2").arg(origin).arg(courseId)) },
                { "courseimage", "data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=" }, { "progress", 0 },
                { "hasprogress", true }, { "isfavourite", false }, { "hidden", false }, { "showshortname", false },
                { "coursecategory", "计算机学院" } } },
        { "subscription", Json { { "displayeventsource", false } } }, { "canedit", false }, { "candelete", false },
        { "deleteurl", s(QStringLiteral("%1/calendar/delete.php?id=%2").arg(origin).arg(id)) },
        { "editurl", s(QStringLiteral("%1/course/mod.php?update=%2&return=1").arg(origin).arg(courseModuleId)) },
        { "viewurl",
            s(QStringLiteral("%1/calendar/view.php?view=day&time=%2#event_%3").arg(origin).arg(timeSort).arg(id)) },
        { "formattedtime",
            s(QStringLiteral("<a href=\"%1/calendar/view.php?view=day&amp;time=%2\">截止</a>")
                    .arg(origin)
                    .arg(timeSort)) },
        { "isactionevent", true }, { "iscourseevent", false }, { "iscategoryevent", false }, { "groupname", nullptr },
        { "normalisedeventtype", "course" }, { "normalisedeventtypetext", "课程事件" },
        { "action",
            Json { { "name", "添加提交" }, { "url", s(viewUrl) }, { "itemcount", 1 }, { "actionable", true },
                { "showitemcount", false } } },
        { "purpose", "assessment" }, { "url", s(viewUrl) } };
}

Json FakeMoodleSite::course(qint64 id, const QString& fullName, const QString& shortName)
{
    return Json { { "id", id }, { "shortname", s(shortName) }, { "fullname", s(fullName) },
        { "displayname", s(fullName) }, { "enrolledusercount", 86 }, { "idnumber", "" }, { "visible", 1 },
        { "summary", "<p>课程简介</p>" }, { "summaryformat", 1 }, { "format", "topics" }, { "showgrades", true },
        { "lang", "" }, { "enablecompletion", true }, { "completionhascriteria", false },
        { "completionusertracked", true }, { "category", 3 }, { "progress", 40 }, { "completed", false },
        { "startdate", 1756656000 }, { "enddate", 1767196800 }, { "marker", 0 }, { "lastaccess", 1764547200 },
        { "isfavourite", false }, { "hidden", false }, { "overviewfiles", Json::array() },
        { "showactivitydates", true }, { "showcompletionconditions", true }, { "timemodified", 1756656000 } };
}

Json FakeMoodleSite::courseModule(
    qint64 id, const QString& modName, qint64 instance, qint64 courseId, const QString& name)
{
    return Json { { "id", id }, { "course", courseId }, { "module", 1 }, { "name", s(name) }, { "modname", s(modName) },
        { "instance", instance }, { "section", 12 }, { "sectionnum", 1 }, { "groupmode", 0 }, { "groupingid", 0 },
        { "completion", 1 }, { "idnumber", "" }, { "added", 1756656000 }, { "score", 0 }, { "indent", 0 },
        { "visible", 1 }, { "visibleoncoursepage", 1 }, { "visibleold", 1 }, { "completiongradeitemnumber", nullptr },
        { "completionview", 0 }, { "completionexpected", 0 }, { "showdescription", 0 }, { "downloadcontent", 1 },
        { "availability", nullptr } };
}

Json FakeMoodleSite::assignment(qint64 id, qint64 courseModuleId, qint64 courseId, const QString& name)
{
    return Json { { "id", id }, { "cmid", courseModuleId }, { "course", courseId }, { "name", s(name) },
        { "nosubmissions", 0 }, { "submissiondrafts", 0 }, { "sendnotifications", 0 }, { "sendlatenotifications", 0 },
        { "sendstudentnotifications", 1 }, { "duedate", 1767225600 }, { "allowsubmissionsfromdate", 1764547200 },
        { "grade", 100 }, { "timemodified", 1764547200 }, { "completionsubmit", 1 }, { "cutoffdate", 0 },
        { "gradingduedate", 1767830400 }, { "teamsubmission", 0 }, { "requireallteammemberssubmit", 0 },
        { "teamsubmissiongroupingid", 0 }, { "blindmarking", 0 }, { "hidegrader", 0 }, { "revealidentities", 0 },
        { "attemptreopenmethod", "none" }, { "maxattempts", -1 }, { "markingworkflow", 0 }, { "markingallocation", 0 },
        { "requiresubmissionstatement", 0 }, { "preventsubmissionnotingroup", 0 },
        { "configs",
            Json::array({ Json { { "plugin", "file" }, { "subtype", "assignsubmission" }, { "name", "enabled" },
                              { "value", "1" } },
                Json { { "plugin", "file" }, { "subtype", "assignsubmission" }, { "name", "maxfilesubmissions" },
                    { "value", "5" } },
                Json { { "plugin", "file" }, { "subtype", "assignsubmission" }, { "name", "maxsubmissionsizebytes" },
                    { "value", "10485760" } },
                Json { { "plugin", "onlinetext" }, { "subtype", "assignsubmission" }, { "name", "enabled" },
                    { "value", "0" } },
                Json { { "plugin", "comments" }, { "subtype", "assignfeedback" }, { "name", "enabled" },
                    { "value", "1" } } }) },
        { "intro", "<p>完成实验报告并提交。</p>" }, { "introformat", 1 }, { "introfiles", Json::array() },
        { "introattachments", Json::array() } };
}

Json FakeMoodleSite::questionHtml(
    qint64 slot, const QString& number, const QString& questionText, const QString& answerHtml, qint64 usageId)
{
    const QString prefix = QStringLiteral("q%1:%2_").arg(usageId).arg(slot);
    const QString html
        = QStringLiteral("<div id=\"question-%1-%2\" class=\"que shortanswer deferredfeedback notyetanswered\">"
                         "<div class=\"info\"><h3 class=\"no\">题目 <span class=\"qno\">%3</span></h3>"
                         "<div class=\"state\">还未作答</div><div class=\"grade\">满分 1.00</div></div>"
                         "<div class=\"content\"><div class=\"formulation clearfix\"><h4 class=\"accesshide\">题干</h4>"
                         "<input type=\"hidden\" name=\"%4:sequencecheck\" value=\"1\" />"
                         "<div class=\"qtext\"><p>%5</p></div><div class=\"ablock\">%6</div></div></div></div>")
              .arg(usageId)
              .arg(slot)
              .arg(number, prefix, questionText, QString(answerHtml).replace(QStringLiteral("{prefix}"), prefix));
    return Json { { "slot", slot }, { "type", "shortanswer" }, { "page", 0 }, { "questionnumber", s(number) },
        { "number", slot }, { "html", s(html) }, { "responsefileareas", Json::array() }, { "sequencecheck", 1 },
        { "lastactiontime", 0 }, { "hasautosavedstep", false }, { "flagged", false }, { "status", "还未作答" },
        { "blockedbyprevious", false }, { "maxmark", 1 } };
}

} // namespace orvu::test
