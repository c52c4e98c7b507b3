// Answers shaped as a current site (Moodle 5) writes them: errors by code, upload and save
// errors, the current forum functions, author objects, feedback plugins, empty objects as "[]",
// course-module ids in the timeline and HTML-encoded names.
#include "moodle/moodle_test_support.h"

#include "models/moodle/moodle_json.h"

namespace orvu::test {
namespace {

using MoodleCurrentSiteTest = MoodleSiteTest;

// Online text and files are both handed in through this call. One answer set for it therefore
// covers both ways, and its absence from the call log shows that a submission stopped earlier.
const QString kSave = QStringLiteral("mod_assign_save_submission");

// webservice/upload.php's error object (the AJAX shape, not the web-service one).
Json uploadError(const char* errorCode, const char* text)
{
    // The readable text sits under "error" here, while a web-service exception carries it under
    // "message". The null members are present as keys, so the client has to cope with a key that
    // exists but holds nothing.
    return Json { { "error", text }, { "errorcode", errorCode }, { "stacktrace", nullptr }, { "debuginfo", nullptr },
        { "reproductionlink", nullptr } };
}

// The pair of item and item id says what the warning is about. The quiz writes below succeed or
// fail by that pair, not by the warning's code.
Json warning(const char* item, qint64 itemId, const char* code, const char* message)
{
    return Json { { "item", item }, { "itemid", itemId }, { "warningcode", code }, { "message", message } };
}

// The address and the instance id are parameters because the client may take the quiz id from
// either one. The event id 640 matches no other id in these tests, so a mix-up with it would show
// in the expected quiz ids.
TimelineItem quizAt(const QString& url, qint64 instanceId)
{
    TimelineItem item;
    item.id = 640;
    item.moduleName = QStringLiteral("quiz");
    item.url = url;
    item.instanceId = instanceId;
    return item;
}

// Two kinds of failure go through the same call: an exception object written by the site, and a
// bare HTTP status with no Moodle answer behind it. The error code tells them apart.
TEST_F(MoodleCurrentSiteTest, AWebServiceErrorKeepsTheSiteTextAndItsCode)
{
    site.setAnswer(QStringLiteral("core_course_get_contents"),
        FakeMoodleSite::exception(QStringLiteral("invalidtoken"), QStringLiteral("无效令牌——找不到令牌")));
    // The result tests as false when the call did not fail as expected. ASSERT_TRUE must therefore
    // come before the first "->": on failure it leaves the test body, where EXPECT_TRUE would run
    // on into an empty value.
    const auto error = moodleErrorOf(client->fetchCourseContents(7, token));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("无效令牌——找不到令牌"));
    EXPECT_EQ(error->errorCode(), QStringLiteral("invalidtoken"));
    // Asking again with the same token would get the same refusal, so this error must not invite a
    // retry.
    EXPECT_FALSE(error->retryable());

    // Failures of our own carry no code.
    site.setHandler(
        QStringLiteral("core_course_get_contents"), [](const FakeWsCall&) { return FakeResponse::withStatus(502); });
    // The status 502 is not turned into a code. A caller can thus take a non-empty errorCode() as
    // the site's own word and compare it with names such as "invalidtoken".
    const auto transport = moodleErrorOf(client->fetchCourseContents(7, token));
    ASSERT_TRUE(transport);
    EXPECT_TRUE(transport->errorCode().isEmpty());
}

// Submitting files takes two steps, the upload and then the save that refers to it. Here the
// upload is answered with an error in several shapes, and the save must not follow.
TEST_F(MoodleCurrentSiteTest, UploadErrorsAreShownAndNoFileCountsAsUploaded)
{
    // A successful upload is answered with a list of files, so an error can also arrive as an
    // entry inside a list. The fourth case covers that: a client that checked only for a top-level
    // object would take the entry for an uploaded file.
    const struct {
        const char* name;
        Json answer;
        QString message;
        QString errorCode;
    } cases[] = {
        { "quota exceeded", uploadError("userquotalimit", "您已超出文件空间配额。"),
            QStringLiteral("您已超出文件空间配额。"), QStringLiteral("userquotalimit") },
        { "uploads disabled", uploadError("nopermissions", "抱歉，您目前无权执行此操作（上传文件）"),
            QStringLiteral("抱歉，您目前无权执行此操作（上传文件）"), QStringLiteral("nopermissions") },
        { "expired token", uploadError("invalidtoken", "无效令牌——找不到令牌"), QStringLiteral("无效令牌——找不到令牌"),
            QStringLiteral("invalidtoken") },
        { "an entry of the list is an error", Json::array({ uploadError("upload_error_ini_size", "文件过大。") }),
            QStringLiteral("文件过大。"), QStringLiteral("upload_error_ini_size") },
        { "the web-service shape",
            FakeMoodleSite::exception(QStringLiteral("invalidparameter"), QStringLiteral("检测到无效的参数")),
            QStringLiteral("检测到无效的参数"), QStringLiteral("invalidparameter") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler holds the case by reference. That works because moodleErrorOf() has its
        // result before the next round replaces the handler, and the table outlives the loop.
        site.setUploadHandler([&](const FakeUpload&) { return FakeResponse::json(c.answer); });
        // The log is emptied per case, so the check for save calls at the end of the round sees
        // this case alone.
        site.clearLog();
        const auto error = moodleErrorOf(client->submitAssignmentFiles(
            31, { UploadFilePayload { QStringLiteral("a.txt"), std::nullopt, QByteArray("a") } }, token));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), c.message);
        EXPECT_EQ(error->errorCode(), c.errorCode);
        EXPECT_TRUE(site.calls(kSave).isEmpty()) << "nothing is submitted after a failed upload";
    }
}

// These writes can be refused inside an answer that is well formed and carries no exception. The
// client has to read the warnings to notice, and its rule differs between assignments and quizzes.
TEST_F(MoodleCurrentSiteTest, WritesAnsweredWithWarningsAboutTheItemFail)
{
    // mod_assign_save_submission answers its warnings alone: any of them means nothing was saved.
    site.setAnswer(kSave,
        Json::array({ warning("assignment", 31, "couldnotsavesubmission", "本作业已过截止日期，无法提交。"),
            warning("assignment", 31, "couldnotsavesubmission", "第二条") }));
    // Of the two warnings in the answer the first one supplies the message; "第二条" must not appear.
    const auto text = moodleErrorOf(client->submitAssignmentOnlineText(31, QStringLiteral("答案"), token));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->message(), QStringLiteral("本作业已过截止日期，无法提交。"));
    // No upload error is set up in this test, so the upload passes and the message can only come
    // from the save that follows it.
    const auto files = moodleErrorOf(client->submitAssignmentFiles(
        31, { UploadFilePayload { QStringLiteral("a.txt"), std::nullopt, QByteArray("a") } }, token));
    ASSERT_TRUE(files);
    EXPECT_EQ(files->message(), QStringLiteral("本作业已过截止日期，无法提交。"));
    site.setAnswer(kSave, Json::array());
    // The empty list is the success answer of this function. No expectation follows, since the
    // check is that the call completes at all.
    await(client->submitAssignmentOnlineText(31, QStringLiteral("答案"), token));

    // Quiz writes: only a warning about the attempt written counts.
    QuizAttemptSnapshot snapshot;
    // This id is what a warning's item id is compared with: 9001 in the second case below matches,
    // 5 in the third does not.
    snapshot.attemptId = 9001;
    snapshot.state = QStringLiteral("inprogress");
    // The question goes through the client's own parser, so the snapshot holds fields as a real
    // attempt would. The parser returns an optional, and value() throws if the HTML was not
    // understood, which ends the test here instead of in the quiz calls.
    snapshot.questions = { MoodleApiClient::_parseQuizQuestion(
        FakeMoodleSite::questionHtml(1, QStringLiteral("1"), QStringLiteral("题目"),
            QStringLiteral("<input type=\"text\" name=\"{prefix}answer\"/>")))
                               .value() };
    // The field name has to equal the one parsed from the question in slot 1, where "{prefix}"
    // stands for "q7:1_" and gives "q7:1_answer".
    const QList<QuizAnswerDraft> drafts { { 1, QStringLiteral("q7:1_answer"), QStringLiteral("x") } };
    // An empty failure means that both saving and finishing must succeed; a text is the message
    // expected from both.
    const struct {
        const char* name;
        Json warnings;
        std::optional<QString> failure;
    } cases[] = {
        { "none", Json::array(), std::nullopt },
        { "about the attempt", Json::array({ warning("attempt", 9001, "notsaved", "作答已关闭。") }),
            QStringLiteral("作答已关闭。") },
        { "about another item", Json::array({ warning("quiz", 5, "info", "测验设置已更新。") }), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The status stays true in the failing case too. A client that trusted it alone would
        // report lost answers as saved.
        site.setAnswer(
            QStringLiteral("mod_quiz_save_attempt"), Json { { "status", true }, { "warnings", c.warnings } });
        site.setAnswer(
            QStringLiteral("mod_quiz_process_attempt"), Json { { "state", "finished" }, { "warnings", c.warnings } });
        if (!c.failure) {
            await(client->saveQuizAttempt(drafts, snapshot, token));
            await(client->finishQuizAttempt(drafts, snapshot, token));
            continue;
        }
        // Finishing is held to the same rule as saving: the state "finished" does not outweigh a
        // warning about attempt 9001.
        const auto saving = moodleErrorOf(client->saveQuizAttempt(drafts, snapshot, token));
        const auto finishing = moodleErrorOf(client->finishQuizAttempt(drafts, snapshot, token));
        ASSERT_TRUE(saving && finishing);
        EXPECT_EQ(saving->message(), *c.failure);
        EXPECT_EQ(finishing->message(), *c.failure);
    }
}

// A refused start is no exception either: "attempt" comes back empty, written by PHP as a list.
// The site's warning gives the message, and a text of the client's own fills in when there is
// none.
TEST_F(MoodleCurrentSiteTest, ARefusedQuizStartFailsWithTheSiteReason)
{
    const struct {
        const char* name;
        Json answer;
        QString message;
    } cases[] = {
        { "wrong password",
            Json { { "attempt", Json::array() },
                { "warnings", Json::array({ warning("quiz", 5, "1", "您输入的密码不正确。") }) } },
            QStringLiteral("您输入的密码不正确。") },
        { "no reason given", Json { { "attempt", Json::array() }, { "warnings", Json::array() } },
            QStringLiteral("测验暂时无法开始，请稍后重试。") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site.setAnswer(QStringLiteral("mod_quiz_start_attempt"), c.answer);
        site.clearLog();
        // With no address there is no course module to look up, so the instance id 5 goes out as
        // the quiz id directly.
        const auto error = moodleErrorOf(client->startQuizAttempt(quizAt(QString(), 5), token));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), c.message);
        // Comparing the whole list of functions proves two things: no look-up came before the
        // start, and no attempt data was requested after the refusal.
        EXPECT_EQ(site.calledFunctions(), QStringList { QStringLiteral("mod_quiz_start_attempt") });
    }
}

TEST_F(MoodleCurrentSiteTest, TheTimelineQuizOpensThroughItsCourseModule)
{
    // The event's instance 77 is the course module; the quiz behind it is 5.
    site.courseModules = { FakeMoodleSite::courseModule(77, QStringLiteral("quiz"), 5, 7, QStringLiteral("单元测验")),
        FakeMoodleSite::courseModule(78, QStringLiteral("forum"), 9, 7, QStringLiteral("讨论区")) };
    // For 77 the look-up finds a quiz and yields its instance 5. Module 78 is a forum, so its
    // instance 9 must not be used as a quiz id and the event's own 77 stays. The same fallback
    // applies when there is no address to read an id from.
    const struct {
        const char* name;
        QString url;
        qint64 quizId;
    } cases[] = {
        { "the module's address", site.baseUrl() + QStringLiteral("/mod/quiz/view.php?id=77"), 5 },
        { "a module that is no quiz", site.baseUrl() + QStringLiteral("/mod/quiz/view.php?id=78"), 77 },
        { "no address", QString(), 77 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site.clearLog();
        const QuizAttemptSnapshot snapshot = await(client->fetchQuizAttempt(quizAt(c.url, 77), token));
        EXPECT_EQ(snapshot.quizId, c.quizId);
        // The id is checked in the request as well as in the snapshot. A snapshot could carry the
        // right id while the site had been asked about the wrong quiz.
        EXPECT_EQ(site.calls(QStringLiteral("mod_quiz_get_user_attempts")).front().intArgument("quizid"), c.quizId);
    }
    site.clearLog();
    // Starting resolves the quiz on its own and does not rely on an earlier fetch. Without that
    // step it would send 77, the id of the course module.
    const QuizAttemptSnapshot started = await(
        client->startQuizAttempt(quizAt(site.baseUrl() + QStringLiteral("/mod/quiz/view.php?id=77"), 77), token));
    EXPECT_EQ(site.calls(QStringLiteral("mod_quiz_start_attempt")).front().intArgument("quizid"), 5);
    EXPECT_EQ(started.quizId, 5);
}

TEST_F(MoodleCurrentSiteTest, ForumDiscussionsComeFromTheFunctionTheSiteOffers)
{
    site.courseModules = { FakeMoodleSite::courseModule(70, QStringLiteral("forum"), 15, 7, QStringLiteral("答疑区")) };
    // The list is stored under the forum instance 15, not under the course module 70. Its entry
    // has two ids, and posts are fetched by "discussion" (201), so taking "id" (301) would open
    // the wrong thread.
    site.forumDiscussions.insert(15,
        Json::array({ Json { { "id", 301 }, { "discussion", 201 }, { "name", "期中" }, { "subject", "期中考试安排" },
            { "userfullname", "王老师" }, { "numreplies", 4 }, { "timemodified", 1764550000 } } }));
    TimelineItem item;
    item.id = 812;
    item.moduleName = QStringLiteral("forum");
    item.url = site.baseUrl() + QStringLiteral("/mod/forum/view.php?id=70");
    const QString current = QStringLiteral("mod_forum_get_forum_discussions");
    const QString legacy = QStringLiteral("mod_forum_get_forum_discussions_paginated");
    // The second case lists the older function first, which shows that the current one wins by
    // preference and not by position. When neither is listed the current one is still called.
    const struct {
        const char* name;
        QStringList offered;
        QString called;
    } cases[] = {
        { "a current site", { QStringLiteral("core_webservice_get_site_info"), current }, current },
        { "a site with both", { legacy, current }, current },
        { "an old site", { QStringLiteral("core_webservice_get_site_info"), legacy }, legacy },
        { "a site that lists neither", { QStringLiteral("core_webservice_get_site_info") }, current },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site.clearLog();
        const TimelineDetailData detail = await(client->fetchTimelineDetail(item, token, c.offered));
        ASSERT_EQ(detail.discussions.size(), 1);
        EXPECT_EQ(detail.discussions[0].id, 201);
        const QList<FakeWsCall> calls = site.calls(c.called);
        ASSERT_EQ(calls.size(), 1);
        // The other function must stay unused: the choice is made from the offered list
        // beforehand, not by trying one and falling back.
        EXPECT_EQ(site.calls(c.called == current ? legacy : current).size(), 0);
        // The two functions take different sort arguments, so this comparison fits the current one
        // alone. mid(3) drops the three leading fields and leaves the call's own arguments,
        // compared in order.
        if (c.called == current) {
            // Newest first by the latest post, ten a page.
            EXPECT_EQ(calls[0].fields.mid(3),
                (QList<std::pair<QString, QString>> {
                    { "forumid", "15" }, { "sortorder", "1" }, { "page", "0" }, { "perpage", "10" } }));
        }
    }
}

// The name is looked for in "author" first, then in the older "userfullname", and a placeholder
// comes last. Post 2 has an author with an empty name and so moves on to the second source; post 3
// has a list for an author and no other name.
TEST_F(MoodleCurrentSiteTest, PostAuthorsComeFromTheAuthorObject)
{
    site.discussionPosts.insert(201, Json::parse(R"([
        {"id": 1, "subject": "原帖", "message": "<p>a</p>", "timecreated": 100,
         "author": {"id": 5, "fullname": "王老师", "isdeleted": false, "groups": [],
                    "urls": {"profile": "https://x/user/view.php?id=5", "profileimage": "https://x/u/f1"}}},
        {"id": 2, "subject": "回复", "message": "<p>b</p>", "timecreated": 200, "author": {"id": 6, "fullname": ""},
         "userfullname": "李四"},
        {"id": 3, "subject": "回复", "message": "<p>c</p>", "timecreated": 300, "author": []}])"));
    const QList<ForumPost> posts = await(client->fetchForumDiscussionPosts(201, token));
    ASSERT_EQ(posts.size(), 3);
    EXPECT_EQ(posts[0].authorName, QStringLiteral("王老师"));
    EXPECT_EQ(posts[1].authorName, QStringLiteral("李四"));
    EXPECT_EQ(posts[2].authorName, QStringLiteral("未知用户"));
}

TEST_F(MoodleCurrentSiteTest, FeedbackPluginsAndEmptyObjectsWrittenAsLists)
{
    // The records have to agree for the look-up to succeed: course module 44 leads to assignment
    // 31, and that belongs to course 7.
    site.courses = { FakeMoodleSite::course(7, QStringLiteral("数据结构"), "DS") };
    site.courseModules
        = { FakeMoodleSite::courseModule(44, QStringLiteral("assign"), 31, 7, QStringLiteral("实验一")) };
    site.assignments = { FakeMoodleSite::assignment(31, 44, 7, QStringLiteral("实验一")) };
    // No instance id is set, so the 31 expected below can only be reached through id=44 in the
    // address.
    TimelineItem item;
    item.id = 812;
    item.moduleName = QStringLiteral("assign");
    item.url = site.baseUrl() + QStringLiteral("/mod/assign/view.php?id=44");
    item.courseId = 7;

    // Nothing submitted yet: PHP writes the empty "lastattempt" and "assignmentdata" as lists.
    site.submissionStatus.insert(31, Json::parse(R"({
        "lastattempt": [], "assignmentdata": [],
        "feedback": {"grade": {"id": 3, "grade": "90.00000"}, "gradefordisplay": "90.00 / 100.00",
          "gradeddate": 1764600000,
          "plugins": [
            {"type": "file", "name": "反馈文件", "fileareas": [{"area": "feedback_files", "files": []}]},
            {"type": "comments", "name": "反馈评语",
             "editorfields": [{"name": "comments", "description": "反馈评语", "text": "<p>思路清楚</p>", "format": 1}]}]},
        "warnings": []})"));
    const TimelineDetailData detail = await(client->fetchTimelineDetail(item, token));
    EXPECT_EQ(detail.instanceId, 31);
    // The feedback is the text of the "comments" plugin, with its HTML kept. The file plugin ahead
    // of it has no editor fields and must be passed over, and the displayed grade is not taken for
    // feedback.
    EXPECT_EQ(detail.feedback, QStringLiteral("<p>思路清楚</p>"));
    // An empty list in place of "lastattempt" reads like a missing object, so status and editing
    // right keep their defaults.
    EXPECT_TRUE(detail.submissionStatus.isEmpty());
    EXPECT_FALSE(detail.canEdit);

    // A whole answer that should be an object stays a format error.
    site.submissionStatus.insert(31, Json::array());
    // The tolerance ends at nested members. If a bare list passed as a whole answer, a broken
    // reply would look like an assignment without a submission.
    const auto shape = moodleErrorOf(client->fetchTimelineDetail(item, token));
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->message(), QStringLiteral("接口返回格式异常，预期对象。"));
}

TEST(MoodleSiteTextTest, CharacterReferencesAreDecoded)
{
    using J = MoodleJson;
    // Decoding makes a single pass: "&amp;lt;" gives "&lt;", and a second pass would wrongly give
    // "<". &#x1F600; lies above the 16-bit range and needs two QChars. The rows left as written
    // hold a lone surrogate, a zero, a bad digit and a missing semicolon.
    const struct {
        QString text;
        QString decoded;
    } cases[] = {
        { QStringLiteral("R&amp;D &lt;实验&gt;"), QStringLiteral("R&D <实验>") },
        { QStringLiteral("Tom&#39;s &quot;quiz&quot;"), QStringLiteral("Tom's \"quiz\"") },
        { QStringLiteral("&#20013;&#x6587;&#X1F600;"), QStringLiteral("中文\U0001F600") },
        { QStringLiteral("A&ndash;B&hellip;"), QStringLiteral("A–B…") },
        // Not references: stay as written.
        { QStringLiteral("a & b; &unknown; &#xD800; &#0; &#12a; &amp"),
            QStringLiteral("a & b; &unknown; &#xD800; &#0; &#12a; &amp") },
        { QStringLiteral("&amp;lt;"), QStringLiteral("&lt;") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(J::decodeEntities(c.text), c.decoded) << c.text.toStdString();
    }
    // In HTML, a decoded "<" is text, not a tag; a no-break space is a blank.
    EXPECT_EQ(J::plainTextOfHtml(QStringLiteral("<p>1 &lt; 2&nbsp;&amp;&#160;3</p>")), QStringLiteral("1 < 2 & 3"));
    // Tags must be removed before references are decoded. The other way round, the decoded "<b>"
    // would be stripped as markup and just "x" would remain.
    EXPECT_EQ(J::plainTextOfHtml(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")), QStringLiteral("<b>x</b>"));
}

TEST(MoodleSiteTextTest, NamesAndTheActionAddressOfATimelineEventAreDecoded)
{
    // The names and addresses differ on purpose: "activityname" is preferred to "name", and the
    // action's address to the event's own.
    const TimelineItem item = TimelineItem::fromMoodleJson(Json::parse(R"({
        "id": 9, "name": "Q&amp;A 截止", "activityname": "Q&amp;A &#8211; 第1周", "modulename": "quiz",
        "instance": 77, "course": {"id": 7, "fullname": "C&amp;C++ 程序设计"},
        "action": {"name": "开始作答", "url": "https://ivelta.campus.test/mod/quiz/view.php?id=77&amp;forceview=1"},
        "url": "https://ivelta.campus.test/mod/quiz/view.php?id=77", "timesort": 1767225600})"));
    EXPECT_EQ(item.name, QStringLiteral("Q&A – 第1周"));
    EXPECT_EQ(item.courseName, QStringLiteral("C&C++ 程序设计"));
    // Left undecoded, the second parameter of this address would be called "amp;forceview".
    EXPECT_EQ(item.url, QStringLiteral("https://ivelta.campus.test/mod/quiz/view.php?id=77&forceview=1"));

    const ForumDiscussion discussion = ForumDiscussion::fromMoodleJson(
        Json::parse(R"({"discussion": 3, "subject": "&lt;期中&gt; 安排", "userfullname": "O&#39;Neil"})"));
    EXPECT_EQ(discussion.subject, QStringLiteral("<期中> 安排"));
    EXPECT_EQ(discussion.authorName, QStringLiteral("O'Neil"));
    // With a subject as its sole member, this also shows that a post can be read when the rest is
    // absent.
    const ForumPost post = ForumPost::fromMoodleJson(Json::parse(R"({"subject": "Re: &lt;期中&gt;"})"));
    EXPECT_EQ(post.subject, QStringLiteral("Re: <期中>"));
}

TEST(MoodleQuizSiteTest, TheFlagIsNoAnswerAndADescriptionHasNoNumber)
{
    // Besides the answer box the markup has a hidden input and a checkbox that share the name
    // "q7:3_:flagged", and a hidden input with no name. Counted as fields, they would be treated
    // as answers to the question.
    const QString flagged = QStringLiteral(
        "<input type=\"text\" name=\"q7:3_answer\" value=\"\"/>"
        "<div class=\"questionflag editable\"><input type=\"hidden\" name=\"q7:3_:flagged\" value=\"0\"/>"
        "<input type=\"hidden\" value=\"qaid=71&amp;qubaid=7&amp;qid=12&amp;slot=3\" class=\"questionflagpostdata\"/>"
        "<input type=\"checkbox\" id=\"q7:3_:flaggedcheckbox\" name=\"q7:3_:flagged\" value=\"1\"/>"
        "<label id=\"q7:3_:flaggedlabel\" for=\"q7:3_:flaggedcheckbox\">标记题目</label></div>");
    const auto question = MoodleApiClient::_parseQuizQuestion(
        FakeMoodleSite::questionHtml(3, QStringLiteral("3"), QStringLiteral("题目"), flagged));
    ASSERT_TRUE(question);
    ASSERT_EQ(question->fields.size(), 1);
    EXPECT_EQ(question->fields[0].name, QStringLiteral("q7:3_answer"));

    // The "number" key is removed, not just emptied, so the parser has to accept its absence. A
    // description must still yield a question, with no number and no fields.
    Json description = FakeMoodleSite::questionHtml(4, QString(), QStringLiteral("阅读以下材料"), QString());
    description["type"] = "description";
    description.erase("number");
    const auto info = MoodleApiClient::_parseQuizQuestion(description);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->number.isEmpty());
    EXPECT_TRUE(info->fields.isEmpty());
}

} // namespace
} // namespace orvu::test
