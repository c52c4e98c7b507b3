// Activity detail: assignment, forum and media pages.
#include "core/exceptions.h"
#include "models/moodle/moodle_json.h"
#include "services/moodle/moodle_api_client.h"
#include "services/moodle/moodle_assignment_record.h"
#include "services/net/url_origin.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

namespace orvu {

namespace {

using J = MoodleJson;

// The discussion list's "newest first" order (by latest post) in mod_forum_get_forum_discussions.
constexpr int kDiscussionsByLatestPostFirst = 1;

// The comparison is case-sensitive, so callers must pass the three activity strings in lower case.
// One hit is enough: an empty module name with an address containing "/mod/forum/" still counts as
// a forum.
bool containsAny(
    const QString& moduleName, const QString& activityType, const QString& url, QStringView word, QStringView path)
{
    return moduleName.contains(word) || activityType.contains(word) || url.contains(path);
}

// The "value" of the configuration entry for plugin and name, or absent.
JsonView configValue(JsonView configs, QStringView plugin, QStringView name)
{
    // The first matching entry wins. The returned view still points into the document behind
    // configs, so it must be used while that document lives.
    static const JsonKeys keys { "plugin", "name", "value" };
    for (const JsonView& config : J::objects(configs)) {
        const JsonMembers<3> entry(config, keys);
        if (J::textOf(entry["plugin"]).compare(plugin, Qt::CaseInsensitive) == 0
            && J::textOf(entry["name"]).compare(name, Qt::CaseInsensitive) == 0) {
            return entry["value"];
        }
    }
    return {};
}

// The first text of a plugin's editor fields that is not blank.
QString firstEditorText(JsonView fields)
{
    // An empty result tells the caller that this plugin had no text, which lets it go on to the
    // next plugin.
    static const JsonKeys keys { "text" };
    for (const JsonView& field : J::objects(fields)) {
        JsonView text;
        field.readMembers(keys, &text);
        QString value = J::textOf(text);
        if (!value.isEmpty()) {
            return value;
        }
    }
    return {};
}

// Decides whether _assignmentDetail shows a reduced page or passes the error on. The error code is
// tested first, then the message, lower-cased because the phrases here are lower case. The table
// phrase is a prefix match, so a message about a table such as assign_submission matches as well.
bool isMissingAssignmentRecord(const MoodleApiException& error)
{
    if (error.errorCode() == u"invalidrecord") {
        return true;
    }
    const QString message = error.message().toLower();
    return message.contains(u"can't find data record in database table assign") || message.contains(u"invalidrecord");
}

} // namespace

// Compares scheme, host and port but not the path, so two addresses in different directories of
// one host have the same origin. This decides whether a link may carry the user's token.
bool MoodleApiClient::_hasSameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && effectiveUrlPort(a) == effectiveUrlPort(b);
}

// Returns the trimmed input unchanged whenever a token is not due: empty or invalid text, another
// kind of path, a foreign origin, or a link that already has a token. Callers can therefore pass
// links of unknown kind without checking them first.
QString MoodleApiClient::_decoratePluginFileUrlWithToken(const QString& url, const QString& token) const
{
    const QString text = url.trimmed();
    if (text.isEmpty()) {
        return text;
    }
    QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid()) {
        return text;
    }
    // Looks at the path alone, so the same text inside a query string does not count. Both
    // /pluginfile.php/5/a.png and /webservice/pluginfile.php/5/a.png match.
    if (!parsed.path().contains(u"/pluginfile.php")) {
        return text;
    }
    // The token goes only to the learning site itself.
    if ((!parsed.isRelative() || !parsed.authority().isEmpty()) && !_hasSameOrigin(parsed, QUrl(_baseUrl))) {
        return text;
    }
    QUrlQuery query(parsed.query(QUrl::FullyEncoded));
    // Keeping an existing token makes the method repeatable. Intro file links pass through here in
    // _readAssignmentDetail, again in _normalizeAssignmentIntroHtml, and a third time once they
    // stand in the intro text.
    if (!query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).trimmed().isEmpty()) {
        return text;
    }
    // At this point a token parameter can only be blank. Removing it first keeps the address from
    // carrying the parameter twice.
    query.removeAllQueryItems(QStringLiteral("token"));
    // QUrlQuery takes the value as already percent-encoded, so a "%" in the token has to go in as
    // "%25" to reach the server as itself.
    query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    parsed.setQuery(query.query(QUrl::FullyEncoded), QUrl::TolerantMode);
    return parsed.toString(QUrl::FullyEncoded);
}

// Works in three passes whose order matters: placeholders of known files become full links,
// same-origin file links in the text receive the token, and leftover placeholders become the
// site's base address.
QString MoodleApiClient::_normalizeAssignmentIntroHtml(
    const QString& html, const QList<SubmissionFile>& introFiles, const QString& token) const
{
    QString out = html.trimmed();
    if (out.isEmpty()) {
        return out;
    }
    static const QString placeholder = QStringLiteral("@@PLUGINFILE@@");
    for (const SubmissionFile& file : introFiles) {
        const QString decorated = _decoratePluginFileUrlWithToken(file.url, token);
        const QString name = file.name.trimmed();
        // An empty link would erase the reference from the text, and an empty name would match the
        // start of placeholders that belong to other files.
        if (decorated.isEmpty() || name.isEmpty()) {
            continue;
        }
        // The text may hold the file name raw or percent-encoded, so both forms are replaced: "my
        // file.png" here and "my%20file.png" on the next line.
        out.replace(placeholder + u'/' + name, decorated);
        out.replace(placeholder + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(name)), decorated);
    }
    // Every same-origin pluginfile link (the web-service form included) gets the token.
    static const QRegularExpression pluginFileRun(
        QStringLiteral("https?://[^\"\\s>]*/pluginfile\\.php[^\"\\s>]*"), QRegularExpression::CaseInsensitiveOption);
    QString decoratedHtml;
    decoratedHtml.reserve(out.size());
    // Marks the end of the text copied so far. The offsets refer to out, so the result is built in
    // a second string and out must not change during the scan. For a match at 10 to 40, characters
    // 0 to 9 are copied, the decorated link is added, and at becomes 40.
    qsizetype at = 0;
    for (auto it = pluginFileRun.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        decoratedHtml.append(QStringView(out).sliced(at, match.capturedStart() - at));
        decoratedHtml.append(_decoratePluginFileUrlWithToken(match.captured(), token));
        at = match.capturedEnd();
    }
    // Copies the rest after the last match, or the whole text when nothing matched.
    decoratedHtml.append(QStringView(out).sliced(at));
    // Runs after the token pass, so links built from these leftover placeholders get the base
    // address but no token.
    decoratedHtml.replace(placeholder, _baseUrl);
    return decoratedHtml;
}

// Turns a service error into "not found", so that _resolveModuleInstanceId can go on to its next
// way of reading the id. Exceptions of other types still reach the caller.
QCoro::Task<std::optional<qint64>> MoodleApiClient::_lookUpModuleInstance(
    QString wsfunction, Json arguments, QString module, QString token)
{
    Json answer;
    try {
        answer = co_await _callWebService(wsfunction, std::move(arguments), token);
    } catch (const MoodleApiException&) {
        co_return std::nullopt;
    }
    const Json& cm = J::member(answer, "cm");
    // A number tried as a course module id may belong to a different activity. If id 12 turns out
    // to be a quiz while a forum is wanted, the answer is discarded instead of yielding a wrong
    // instance.
    if (!cm.is_object() || J::pickText(cm, { "modname" }).compare(module, Qt::CaseInsensitive) != 0) {
        co_return std::nullopt;
    }
    const qint64 instance = J::intOf(cm, "instance");
    co_return instance > 0 ? std::optional<qint64>(instance) : std::nullopt;
}

// Finds the activity's instance id by trying the id in the item's address, then item.instanceId as
// a course module id, then item.instanceId as an instance id. The first confirmed answer wins. A
// result of 0 means unresolved, and callers must test for it.
QCoro::Task<qint64> MoodleApiClient::_resolveModuleInstanceId(TimelineItem item, QString module, QString token)
{
    const QUrl url(item.url);
    // An address ending in view.php?id=57 gives 57. This is a course module id, a different
    // numbering from the instance id that the assignment and forum functions expect, so it has to
    // be looked up.
    const qint64 courseModuleId
        = url.isValid() ? J::toInt(Json(QUrlQuery(url).queryItemValue(QStringLiteral("id")).toStdString())) : 0;
    if (courseModuleId > 0) {
        Json arguments = Json::object();
        arguments["cmid"] = courseModuleId;
        const std::optional<qint64> found = co_await _lookUpModuleInstance(
            QStringLiteral("core_course_get_course_module"), std::move(arguments), module, token);
        if (found) {
            co_return *found;
        }
    }
    // Also reached when the address had an id but its lookup failed or named another module.
    if (item.instanceId > 0) {
        Json byCourseModule = Json::object();
        byCourseModule["cmid"] = item.instanceId;
        const std::optional<qint64> asCourseModule = co_await _lookUpModuleInstance(
            QStringLiteral("core_course_get_course_module"), std::move(byCourseModule), module, token);
        if (asCourseModule) {
            co_return *asCourseModule;
        }
        // Last attempt: the same number is now read as an instance id. The server must still
        // confirm it, and the value returned comes from its answer.
        Json byInstance = Json::object();
        byInstance["module"] = module.toStdString();
        byInstance["instance"] = item.instanceId;
        const std::optional<qint64> asInstance = co_await _lookUpModuleInstance(
            QStringLiteral("core_course_get_course_module_by_instance"), std::move(byInstance), module, token);
        if (asInstance) {
            co_return *asInstance;
        }
    }
    co_return 0;
}

// Picks the detail loader by activity kind. The tests run in a fixed order and the first match
// wins, so an item matching both assignment and forum is loaded as an assignment. siteFunctions
// matters only to the forum branch.
QCoro::Task<TimelineDetailData> MoodleApiClient::fetchTimelineDetail(
    TimelineItem item, QString token, QStringList siteFunctions)
{
    // Lower-cased copies serve the matching. The item keeps its original spelling for display and
    // for the id lookup.
    const QString moduleName = item.moduleName.toLower();
    const QString activityType = item.activityType.toLower();
    const QString url = item.url.toLower();
    if (containsAny(moduleName, activityType, url, u"assign", u"/mod/assign/")) {
        co_return co_await _assignmentDetail(std::move(item), std::move(token));
    }
    if (containsAny(moduleName, activityType, url, u"forum", u"/mod/forum/")) {
        co_return co_await _forumDetail(std::move(item), std::move(token), std::move(siteFunctions));
    }
    TimelineDetailData detail;
    if (containsAny(moduleName, activityType, url, u"mediasite", u"/mod/mediasite/")) {
        detail.type = TimelineDetailType::mediasite;
        // The item is copied into this call, not moved, because its name and address are read
        // afterwards. An unresolved id is stored as 0 and the basic page is still returned.
        detail.instanceId = co_await _resolveModuleInstanceId(item, QStringLiteral("mediasite"), token);
        detail.title = item.name;
        detail.entryUrl = item.url;
        detail.notes = { QStringLiteral("已支持识别 Mediasite 活动并展示基础信息。"),
            QStringLiteral("后续将补齐播放/上传等原生交互能力。") };
    } else {
        detail.notes = { QStringLiteral("该事件类型暂未完全原生化，后续会继续搬运。") };
    }
    // Moved last, after the branches above have finished reading the item.
    detail.item = std::move(item);
    co_return detail;
}

// Loads a forum in three independent steps: name and intro, the right to post, and the discussion
// list. Each step catches its own service errors, so one failing function still leaves a page with
// the parts that worked.
QCoro::Task<TimelineDetailData> MoodleApiClient::_forumDetail(
    TimelineItem item, QString token, QStringList siteFunctions)
{
    TimelineDetailData detail;
    detail.type = TimelineDetailType::forum;
    const qint64 forumId = co_await _resolveModuleInstanceId(item, QStringLiteral("forum"), token);
    if (forumId < 1) {
        detail.notes = { QStringLiteral("未能识别论坛实例 ID，已切换为基础展示。") };
        detail.item = std::move(item);
        co_return detail;
    }
    detail.forumId = forumId;
    detail.forumName = item.name;
    // The forum list is requested by course, so without a course id the name from the item stands
    // and the intro stays unset.
    if (item.courseId > 0) {
        try {
            Json arguments = Json::object();
            arguments["courseids"] = Json::array({ item.courseId });
            const Json answer = co_await _callWebService(
                QStringLiteral("mod_forum_get_forums_by_courses"), std::move(arguments), token);
            // Accepts a bare list as well as an object with a "forums" list.
            const Json& forums = answer.is_array() ? answer : J::member(answer, "forums");
            for (const Json* forum : J::objects(forums)) {
                // The answer covers the whole course, so the wanted forum is picked by its id.
                if (J::intOf(*forum, "id") == forumId) {
                    detail.forumName = J::pickName(*forum, { "name" }, item.name);
                    detail.forumIntro = J::plainTextOfHtml(J::pickText(*forum, { "intro", "description" }));
                    break;
                }
            }
        } catch (const MoodleApiException&) {
            // The name and intro stay as the item gives them.
        }
    }
    try {
        Json arguments = Json::object();
        arguments["forumid"] = forumId;
        const Json answer = co_await _callWebService(
            QStringLiteral("mod_forum_get_forum_access_information"), std::move(arguments), token);
        detail.canStartDiscussion = J::boolOf(_asJsonMap(answer), "canstartdiscussion");
    } catch (const MoodleApiException&) {
        // If the permission cannot be read, starting a discussion is not offered.
        detail.canStartDiscussion = false;
    }
    try {
        // The paginated list went in Moodle 3.7; a site that still lists only it gets it.
        static const QString current = QStringLiteral("mod_forum_get_forum_discussions");
        static const QString legacy = QStringLiteral("mod_forum_get_forum_discussions_paginated");
        // The older function is chosen when the site lists it without the current one, or when the
        // list of site functions is empty. If the site lists both, or neither, the current one is
        // called.
        const bool useLegacy
            = !siteFunctions.contains(current) && (siteFunctions.isEmpty() || siteFunctions.contains(legacy));
        Json arguments = Json::object();
        arguments["forumid"] = forumId;
        // The two functions take the sort order in different parameters, so the arguments must
        // match the function chosen above.
        if (useLegacy) {
            arguments["sortby"] = "timemodified";
            arguments["sortdirection"] = "DESC";
        } else {
            arguments["sortorder"] = kDiscussionsByLatestPostFirst;
        }
        // Requests the first page of ten discussions; later pages are not loaded here.
        arguments["page"] = 0;
        arguments["perpage"] = 10;
        const QString& function = useLegacy ? legacy : current;
        const QByteArray body = co_await _callWebServiceBody(function, std::move(arguments), token);
        detail.discussions = _decodeForumDiscussions(body, function);
    } catch (const MoodleApiException&) {
        detail.discussions.clear();
    }
    // An empty list can mean no discussions or a failed request, and both lead to this note.
    if (detail.discussions.isEmpty()) {
        detail.notes = { QStringLiteral("当前没有可见讨论，或课程暂未发布讨论帖。") };
    }
    detail.item = std::move(item);
    co_return detail;
}

// Searches the assignments of each course in the answer for the id. The result carries the parsed
// document along with the view of the record, because the view would dangle without it.
std::optional<MoodleApiClient::_AssignmentRecord> MoodleApiClient::_findAssignmentIn(
    const QByteArray& body, const QString& wsfunction, qint64 assignmentId)
{
    JsonDocument document = _parseAnswer(body, wsfunction);
    static const JsonKeys answerKeys { "courses" };
    static const JsonKeys courseKeys { "assignments" };
    static const JsonKeys assignmentKeys { "id" };
    JsonView courses;
    _asJsonMap(document.root()).readMembers(answerKeys, &courses);
    for (const JsonView& course : J::objects(courses)) {
        JsonView assignments;
        course.readMembers(courseKeys, &assignments);
        for (const JsonView& assignment : J::objects(assignments)) {
            JsonView id;
            assignment.readMembers(assignmentKeys, &id);
            // The braces are evaluated left to right, so the document has already moved when the
            // view is copied. Returning at once matters too, as the loops must not go on reading
            // from a moved document.
            if (J::toInt(id) == assignmentId) {
                // The record lives in the document's own storage, which moves with it.
                return _AssignmentRecord { std::move(document), assignment };
            }
        }
    }
    return std::nullopt;
}

// Asks for the item's own course first, which keeps the answer small, and then repeats the request
// without a course filter. An error in the first request goes straight to the caller; the second
// is made only when the first answer lacks the assignment.
QCoro::Task<std::optional<MoodleApiClient::_AssignmentRecord>> MoodleApiClient::_findAssignment(
    qint64 assignmentId, qint64 courseId, QString token)
{
    const QString function = QStringLiteral("mod_assign_get_assignments");
    if (courseId > 0) {
        Json arguments = Json::object();
        arguments["courseids"] = Json::array({ courseId });
        const QByteArray body = co_await _callWebServiceBody(function, std::move(arguments), token);
        std::optional<_AssignmentRecord> found = _findAssignmentIn(body, function, assignmentId);
        if (found) {
            co_return std::move(found);
        }
    }
    const QByteArray body = co_await _callWebServiceBody(function, Json::object(), token);
    std::optional<_AssignmentRecord> found = _findAssignmentIn(body, function, assignmentId);
    co_return std::move(found);
}

// Fills detail from two sources: the assignment record for title, intro, dates and settings, and
// the status answer for the submission and feedback. A null assignment is allowed; its fields then
// read as absent and the title comes from fallbackTitle. The views point into both documents, so
// these must live until the method returns.
void MoodleApiClient::_readAssignmentDetail(TimelineDetailData& detail, const _AssignmentRecord* assignment,
    const QByteArray& statusBody, const QString& fallbackTitle, const QString& token) const
{
    const JsonDocument statusAnswer = _parseAnswer(statusBody, QStringLiteral("mod_assign_get_submission_status"));
    static const JsonKeys statusKeys { "lastattempt", "feedback" };
    const JsonMembers<2> status(_asJsonMap(statusAnswer.root()), statusKeys);
    static const JsonKeys lastAttemptKeys { "submission", "gradingstatus", "canedit" };
    const JsonMembers<3> lastAttempt(status["lastattempt"], lastAttemptKeys);
    static const JsonKeys submissionKeys { "status", "submissionstatus", "plugins" };
    const JsonMembers<3> submission(lastAttempt["submission"], submissionKeys);
    static const JsonKeys summaryKeys { "name", "intro", "activity", "introattachments", "introfiles",
        "allowsubmissionsfromdate", "duedate", "cutoffdate", "gradingduedate", "configs" };
    const JsonMembers<10> summary(assignment ? assignment->record : JsonView(), summaryKeys);

    detail.title = J::pickName({ summary["name"] }, fallbackTitle);
    const QString introSource = J::pickText({ summary["intro"], summary["activity"] });
    detail.introText = J::plainTextOfHtml(introSource);
    // The second name is used only when the first is missing or null. An introattachments list
    // that is present but empty still wins.
    const JsonView attachments
        = summary["introattachments"].isNull() ? summary["introfiles"] : summary["introattachments"];
    for (const JsonView& file : J::objects(attachments)) {
        SubmissionFile introFile = SubmissionFile::fromMoodleJson(file);
        introFile.url = _decoratePluginFileUrlWithToken(introFile.url, token);
        detail.introFiles.append(std::move(introFile));
    }
    // Must follow the loop above, since the placeholders in the intro are replaced with the links
    // collected there.
    detail.introHtml = _normalizeAssignmentIntroHtml(introSource, detail.introFiles, token);
    detail.openTime = J::toInt(summary["allowsubmissionsfromdate"]);
    detail.dueTime = J::toInt(summary["duedate"]);
    detail.cutoffTime = J::toInt(summary["cutoffdate"]);
    detail.gradingDueTime = J::toInt(summary["gradingduedate"]);
    detail.submissionStatus = J::pickText({ submission["status"], submission["submissionstatus"] });
    detail.gradingStatus = J::textOf(lastAttempt["gradingstatus"]);
    detail.canEdit = J::toBool(lastAttempt["canedit"]);

    static const JsonKeys pluginKeys { "type", "editorfields", "fileareas" };
    static const JsonKeys areaKeys { "files" };
    bool hasFilePlugin = false;
    bool hasOnlineTextPlugin = false;
    for (const JsonView& plugin : J::objects(submission["plugins"])) {
        const JsonMembers<3> p(plugin, pluginKeys);
        const QString type = J::textOf(p["type"]);
        // The flag needs the exact type "file", while the collection of files below accepts types
        // that merely contain the word.
        hasFilePlugin = hasFilePlugin || type == u"file";
        hasOnlineTextPlugin = hasOnlineTextPlugin || type == u"onlinetext";
        // The first text found is kept; later plugins do not overwrite it.
        if (detail.feedback.isEmpty() && type.contains(u"feedback")) {
            detail.feedback = firstEditorText(p["editorfields"]);
        }
        if (type.contains(u"file")) {
            for (const JsonView& area : J::objects(p["fileareas"])) {
                JsonView files;
                area.readMembers(areaKeys, &files);
                for (const JsonView& file : J::objects(files)) {
                    detail.submittedFiles.append(SubmissionFile::fromMoodleJson(file));
                }
            }
        }
    }
    // Current sites put the teacher's comments in the feedback's own plugins.
    static const JsonKeys feedbackKeys { "plugins" };
    // Read after the submission's plugins, so these comments fill the feedback only if it is still
    // empty.
    JsonView feedbackPlugins;
    status["feedback"].readMembers(feedbackKeys, &feedbackPlugins);
    for (const JsonView& plugin : J::objects(feedbackPlugins)) {
        if (!detail.feedback.isEmpty()) {
            break;
        }
        const JsonMembers<3> p(plugin, pluginKeys);
        if (J::textOf(p["type"]) != u"comments") {
            continue;
        }
        detail.feedback = firstEditorText(p["editorfields"]);
    }
    const JsonView configs = summary["configs"];
    // Either sign is enough. When no assignment record was found there are no settings to read,
    // but a file plugin in the submission still marks file submission as enabled.
    detail.fileSubmissionEnabled = J::toBool(configValue(configs, u"file", u"enabled")) || hasFilePlugin;
    detail.onlineTextEnabled = J::toBool(configValue(configs, u"onlinetext", u"enabled")) || hasOnlineTextPlugin;
    // The two limits have no second source: they come from the assignment's settings alone.
    detail.maxFiles = J::toInt(configValue(configs, u"file", u"maxfilesubmissions"));
    detail.maxBytes = J::toInt(configValue(configs, u"file", u"maxsubmissionsizebytes"));
}

// Resolves the instance id, finds the assignment record, fetches the submission status and merges
// them. A record that is not found does not stop the page, because the status is requested by id
// alone.
QCoro::Task<TimelineDetailData> MoodleApiClient::_assignmentDetail(TimelineItem item, QString token)
{
    TimelineDetailData detail;
    detail.type = TimelineDetailType::assignment;
    const qint64 assignmentId = co_await _resolveModuleInstanceId(item, QStringLiteral("assign"), token);
    if (assignmentId < 1) {
        detail.notes = { QStringLiteral("未能识别作业实例 ID，暂无法获取提交状态。") };
        detail.item = std::move(item);
        co_return detail;
    }
    try {
        // Must stay in scope until _readAssignmentDetail returns, as that method gets a pointer
        // into it.
        const std::optional<_AssignmentRecord> assignment
            = co_await _findAssignment(assignmentId, item.courseId, token);
        Json statusArguments = Json::object();
        statusArguments["assignid"] = assignmentId;
        const QByteArray statusBody = co_await _callWebServiceBody(
            QStringLiteral("mod_assign_get_submission_status"), std::move(statusArguments), token);
        detail.instanceId = assignmentId;
        _readAssignmentDetail(detail, assignment ? &*assignment : nullptr, statusBody, item.name, token);
    } catch (const MoodleApiException& error) {
        // Only a record missing on the server leads to the reduced page. Other service errors,
        // such as a refused request, are passed on to the caller.
        if (!isMissingAssignmentRecord(error)) {
            throw;
        }
        // Starts again from an empty detail, because instanceId and further fields may already be
        // set when the error arrives from _readAssignmentDetail.
        detail = TimelineDetailData {};
        detail.type = TimelineDetailType::assignment;
        detail.notes = { QStringLiteral("该 Timeline 事件的作业记录在服务端不可用，已切换为安全降级展示。") };
    }
    // Moved at the end, since the course id and name are still needed inside the try block.
    detail.item = std::move(item);
    co_return detail;
}

// Keeps the order of the server's list, which was already sorted by the request in _forumDetail.
QList<ForumDiscussion> MoodleApiClient::_decodeForumDiscussions(const QByteArray& body, const QString& wsfunction)
{
    const JsonDocument document = _parseAnswer(body, wsfunction);
    static const JsonKeys keys { "discussions" };
    // Stays an empty view if the answer has no "discussions" member.
    JsonView list;
    document.root().readMembers(keys, &list);
    const std::vector<JsonView> elements = J::objects(list);
    QList<ForumDiscussion> discussions;
    discussions.reserve(qsizetype(elements.size()));
    for (const JsonView& discussion : elements) {
        discussions.append(ForumDiscussion::fromMoodleJson(discussion));
    }
    return discussions;
}

QList<ForumPost> MoodleApiClient::_decodeForumPosts(const QByteArray& body, const QString& wsfunction)
{
    // The document is local, so the posts must be built from its views before the method returns.
    const JsonDocument document = _parseAnswer(body, wsfunction);
    static const JsonKeys keys { "posts" };
    JsonView list;
    _asJsonMap(document.root()).readMembers(keys, &list);
    QList<ForumPost> posts;
    for (const JsonView& post : J::objects(list)) {
        posts.append(ForumPost::fromMoodleJson(post));
    }
    return posts;
}

QCoro::Task<QList<ForumPost>> MoodleApiClient::fetchForumDiscussionPosts(qint64 discussionId, QString token)
{
    QList<ForumPost> posts;
    // Valid ids start at 1. Anything lower gives an empty list without a request.
    if (discussionId < 1) {
        co_return posts;
    }
    Json arguments = Json::object();
    arguments["discussionid"] = discussionId;
    const QString function = QStringLiteral("mod_forum_get_discussion_posts");
    const QByteArray body = co_await _callWebServiceBody(function, std::move(arguments), token);
    posts = _decodeForumPosts(body, function);
    // Puts the oldest post first. Posts with equal times keep the order in which the server sent
    // them.
    std::stable_sort(
        posts.begin(), posts.end(), [](const ForumPost& a, const ForumPost& b) { return a.time < b.time; });
    co_return posts;
}

} // namespace orvu
