/*
 * Drives the client's timeline detail, forum post and file address functions against a fake Moodle
 * site, and checks both the resulting data and the requests sent for it. Most tests follow one
 * pattern: fill the site's records, build a timeline item, await the client, then compare the
 * detail and the call log. The records refer to each other by id, so a course module, its instance
 * and its course must be changed together. Answers set on the site last through a test, which
 * makes the order of the steps inside a test matter. The last test needs no site and checks a pure
 * address function through a table.
 */
#include "moodle/moodle_test_support.h"

namespace orvu::test {
namespace {

using MoodleDetailTest = MoodleSiteTest;

// The name "时间线名称" differs from the names given to the site's records, so an expectation can tell
// whether a title came from the item or from the site. An id of 0 or an empty address means that
// this way to the activity is closed.
TimelineItem itemFor(const QString& moduleName, const QString& url, qint64 instanceId, qint64 courseId)
{
    TimelineItem item;
    item.id = 812;
    item.name = QStringLiteral("时间线名称");
    item.moduleName = moduleName;
    item.activityType = moduleName;
    item.url = url;
    item.instanceId = instanceId;
    item.courseId = courseId;
    return item;
}

// A submitted attempt with traps for the reader: the file lies on a foreign host, the online text
// is empty, the first feedback field holds nothing but blanks, and the last plugin has no fields
// at all.
Json submissionStatusAnswer()
{
    return Json::parse(R"({
      "gradingsummary": null,
      "lastattempt": {
        "submission": {"id": 5, "userid": 42, "attemptnumber": 0, "timecreated": 1764547200,
          "timemodified": 1764550000, "status": "submitted", "groupid": 0, "assignment": 31, "latest": 1,
          "plugins": [
            {"type": "file", "name": "文件提交",
             "fileareas": [{"area": "submission_files", "files": [
               {"filename": "报告.pdf", "filepath": "/", "filesize": 2048,
                "fileurl": "https://other.example/webservice/pluginfile.php/9/assignsubmission_file/submission_files/5/%E6%8A%A5%E5%91%8A.pdf",
                "timemodified": 1764550000, "mimetype": "application/pdf", "isexternalfile": false}]}]},
            {"type": "onlinetext", "name": "在线文本", "editorfields": [{"name": "onlinetext", "description": "在线文本", "text": "", "format": 1}]},
            {"type": "assignfeedback_comments", "name": "评语", "editorfields": [{"name": "comments", "text": "  ", "format": 1},
              {"name": "comments2", "text": " <p>做得好</p> ", "format": 1}]},
            {"type": "comments", "name": "提交评论"}
          ]},
        "submissiongroupmemberswhoneedtosubmit": [], "submissionsenabled": true, "locked": false,
        "graded": false, "canedit": true, "caneditowner": true, "cansubmit": false, "extensionduedate": null,
        "timelimit": 0, "blindmarking": false, "gradingstatus": "notgraded", "usergroups": []},
      "warnings": []})");
}

TEST_F(MoodleDetailTest, AssignmentResolvesThroughLookUpsAndReadsTheFullDetail)
{
    // The URL's course module 55 is a forum: rejected; the instance id 31 is then tried as a
    // course module (none), then as an assignment instance.
    site.courseModules = { FakeMoodleSite::courseModule(55, QStringLiteral("forum"), 31, 7, QStringLiteral("讨论区")),
        FakeMoodleSite::courseModule(44, QStringLiteral("assign"), 31, 8, QStringLiteral("实验一")) };
    // The item below names course 7 while the assignment belongs to course 8. The search within
    // the item's course therefore has to fail and be repeated without a course.
    site.courses = { FakeMoodleSite::course(7, QStringLiteral("数据结构"), "DS"),
        FakeMoodleSite::course(8, QStringLiteral("编译原理"), "CP") };
    Json assignment = FakeMoodleSite::assignment(31, 44, 8, QStringLiteral("实验一"));
    // The name is percent-encoded here but plain in the attachment's "filename". The intro uses
    // both spellings, and both must lead to this one file.
    const QString fileUrl = site.baseUrl()
        + QStringLiteral("/webservice/pluginfile.php/90/mod_assign/intro/%E5%AE%9E%E9%AA%8C%20%E8%AF%B4%E6%98%8E.png");
    // arg() replaces the lowest-numbered marker, which is %1. The encoded file name also holds
    // sequences that count as markers, such as %8C, %9E and %20; a second arg() on this string
    // would overwrite one of those.
    assignment["intro"] = QStringLiteral(
        "<p><img src=\"@@PLUGINFILE@@/实验 说明.png\"><img "
        "src=\"@@PLUGINFILE@@/%E5%AE%9E%E9%AA%8C%20%E8%AF%B4%E6%98%8E.png\">"
        "<a href=\"https://other.example/pluginfile.php/1/a.pdf\">外站</a>"
        "<a href=\"%1/pluginfile.php/2/b.pdf?forcedownload=1\">本站</a> @@PLUGINFILE@@/missing.txt</p>")
                              .arg(site.baseUrl())
                              .toStdString();
    assignment["introattachments"] = Json::array({ Json { { "filename", "实验 说明.png" }, { "filepath", "/" },
        { "filesize", 512 }, { "fileurl", fileUrl.toStdString() }, { "timemodified", 1764547200 },
        { "mimetype", "image/png" }, { "isexternalfile", false } } });
    site.assignments = { assignment };
    site.submissionStatus.insert(31, submissionStatusAnswer());

    const TimelineItem item
        = itemFor(QStringLiteral("assign"), site.baseUrl() + QStringLiteral("/mod/assign/view.php?id=55"), 31, 7);
    const TimelineDetailData detail = await(client->fetchTimelineDetail(item, token));

    // The full sequence is compared, so an extra or reordered request fails the test. Course
    // module 55 and then 31 are tried, the instance look-up finds the assignment, and the two
    // searches are for course 7 and for no course in particular. The submission status comes last
    // because it needs the resolved assignment.
    EXPECT_EQ(site.calledFunctions(),
        (QStringList { "core_course_get_course_module", "core_course_get_course_module",
            "core_course_get_course_module_by_instance", "mod_assign_get_assignments", "mod_assign_get_assignments",
            "mod_assign_get_submission_status" }));
    EXPECT_EQ(site.calls()[0].field(QStringLiteral("cmid")), QStringLiteral("55"));
    EXPECT_EQ(site.calls()[1].field(QStringLiteral("cmid")), QStringLiteral("31"));
    EXPECT_EQ(site.calls()[2].field(QStringLiteral("module")), QStringLiteral("assign"));
    EXPECT_EQ(site.calls()[3].field(QStringLiteral("courseids[0]")), QStringLiteral("7"));
    // The three fields left are the ones sent with other calls too; any course id would make a
    // fourth.
    EXPECT_EQ(site.calls()[4].fields.size(), 3) << "the second search sends no course ids";

    EXPECT_EQ(detail.type, TimelineDetailType::assignment);
    // The item is returned as it was given, still with course 7, although the assignment was found
    // in course 8.
    EXPECT_EQ(detail.item, item);
    EXPECT_EQ(detail.instanceId, 31);
    EXPECT_EQ(detail.title, QStringLiteral("实验一"));
    EXPECT_EQ(detail.openTime, 1764547200);
    // Times are held as Unix seconds and turned into an Instant on request.
    EXPECT_EQ(detail.dueDate(), Instant::fromUnixSeconds(1767225600));
    // Zero stands for "no cut-off", so cutoffDate() must be empty and not the start of the Unix
    // epoch.
    EXPECT_EQ(detail.cutoffTime, 0);
    EXPECT_FALSE(detail.cutoffDate().has_value());
    EXPECT_EQ(detail.gradingDueTime, 1767830400);
    EXPECT_EQ(detail.submissionStatus, QStringLiteral("submitted"));
    EXPECT_EQ(detail.gradingStatus, QStringLiteral("notgraded"));
    EXPECT_TRUE(detail.canEdit);
    // The first field of the feedback plugin is blank and is skipped; the second is used with its
    // outer blanks trimmed and its tags kept.
    EXPECT_EQ(detail.feedback, QStringLiteral("<p>做得好</p>"));
    EXPECT_TRUE(detail.fileSubmissionEnabled);
    // The assignment's configuration alone leaves online text off, as the bare status in the next
    // test shows. The plugin in the submission turns it on, even though its text is empty.
    EXPECT_TRUE(detail.onlineTextEnabled) << "the submission has an online-text plugin";
    EXPECT_EQ(detail.maxFiles, 5);
    EXPECT_EQ(detail.maxBytes, 10485760);
    ASSERT_EQ(detail.submittedFiles.size(), 1);
    EXPECT_EQ(detail.submittedFiles[0].name, QStringLiteral("报告.pdf"));
    EXPECT_FALSE(detail.submittedFiles[0].url.contains(u"token=")) << "submitted file URLs are kept as sent";
    EXPECT_TRUE(detail.notes.isEmpty());

    ASSERT_EQ(detail.introFiles.size(), 1);
    const QString decorated = detail.introFiles[0].url;
    // The address had no query before, so the token follows a "?".
    EXPECT_TRUE(decorated.endsWith(QStringLiteral("?token=") + token)) << decorated.toStdString();
    // The plain text has no use for links and images, so the placeholder stays in it as written,
    // while the HTML below has it replaced.
    EXPECT_EQ(detail.introText, QStringLiteral("外站 本站 @@PLUGINFILE@@/missing.txt"));
    // Both spellings of the file name point at the decorated file URL.
    EXPECT_EQ(detail.introHtml.count(decorated), 2) << detail.introHtml.toStdString();
    // The path looks like a plugin file, but the host is not the site's. A token added here would
    // be sent to a stranger.
    EXPECT_TRUE(detail.introHtml.contains(u"href=\"https://other.example/pluginfile.php/1/a.pdf\""));
    // This address already has a query, so the token is joined with "&".
    EXPECT_TRUE(detail.introHtml.contains(
        site.baseUrl() + QStringLiteral("/pluginfile.php/2/b.pdf?forcedownload=1&token=") + token));
    // No attachment is called missing.txt. Its placeholder still becomes the site's address, so
    // that no raw marker is left in the HTML.
    EXPECT_TRUE(detail.introHtml.contains(site.baseUrl() + QStringLiteral("/missing.txt")));
    EXPECT_FALSE(detail.introHtml.contains(u"@@PLUGINFILE@@"));
}

// One assignment is read under changing conditions. The steps build on each other: the status
// removed for the reduced detail stays removed afterwards, and the later failures are laid over
// that state.
TEST_F(MoodleDetailTest, AssignmentEdgeRoads)
{
    site.courseModules
        = { FakeMoodleSite::courseModule(44, QStringLiteral("assign"), 31, 7, QStringLiteral("实验一")) };
    site.courses = { FakeMoodleSite::course(7, QStringLiteral("数据结构"), "DS") };
    site.assignments = { FakeMoodleSite::assignment(31, 44, 7, QStringLiteral("实验一")) };
    const TimelineItem item
        = itemFor(QStringLiteral("assign"), site.baseUrl() + QStringLiteral("/mod/assign/view.php?id=44"), 31, 7);

    // A status without "lastattempt".
    site.submissionStatus.insert(31, Json { { "warnings", Json::array() } });
    // With no attempt in the answer the status fields are empty and editing is off, but what the
    // assignment itself allows is still known.
    const TimelineDetailData bare = await(client->fetchTimelineDetail(item, token));
    EXPECT_EQ(bare.submissionStatus, QString());
    EXPECT_EQ(bare.gradingStatus, QString());
    EXPECT_FALSE(bare.canEdit);
    EXPECT_TRUE(bare.fileSubmissionEnabled) << "from the assignment's configuration";
    EXPECT_FALSE(bare.onlineTextEnabled);
    // The assignment is in the item's own course this time, so the second, wider search is not
    // made.
    EXPECT_EQ(site.calls(QStringLiteral("mod_assign_get_assignments")).size(), 1) << "found in the course";

    // The site has no record of the assignment: a reduced detail, not an error.
    site.submissionStatus.remove(31);
    // The whole detail is reduced, not just its status: instance id and title are left out
    // although the assignment record can still be found. The note tells the user why.
    const TimelineDetailData reduced = await(client->fetchTimelineDetail(item, token));
    EXPECT_EQ(reduced.type, TimelineDetailType::assignment);
    EXPECT_EQ(reduced.instanceId, 0);
    EXPECT_EQ(reduced.title, QString());
    EXPECT_EQ(reduced.notes,
        QStringList { QStringLiteral("该 Timeline 事件的作业记录在服务端不可用，已切换为安全降级展示。") });
    EXPECT_EQ(reduced.item, item);

    // Other failures propagate.
    site.enqueueAnswer(QStringLiteral("mod_assign_get_submission_status"), FakeResponse::failure(FakeFault::hang));
    // The queued failure applies to the status call. A timeout says nothing about whether the
    // record exists, so it must reach the caller and not end in the reduced detail.
    const auto timeout = moodleErrorOf(client->fetchTimelineDetail(item, token));
    ASSERT_TRUE(timeout);
    EXPECT_EQ(timeout->message(), QStringLiteral("接口 mod_assign_get_submission_status请求超时，请稍后重试。"));
    site.setAnswer(QStringLiteral("mod_assign_get_assignments"), Json::array());
    // The assignment search runs before the status call, so its malformed answer decides the
    // outcome here.
    const auto shape = moodleErrorOf(client->fetchTimelineDetail(item, token));
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->message(), QStringLiteral("接口返回格式异常，预期对象。"));

    // Nothing resolves: a note and no further calls.
    site.clearLog();
    // The item has neither an address nor an instance id. Its course 7 is not enough: the client
    // does not guess among the assignments of a course.
    const TimelineDetailData unresolved
        = await(client->fetchTimelineDetail(itemFor(QStringLiteral("assign"), QString(), 0, 7), token));
    EXPECT_EQ(unresolved.notes, QStringList { QStringLiteral("未能识别作业实例 ID，暂无法获取提交状态。") });
    EXPECT_TRUE(site.calls().isEmpty());
}

// Several marks can point to different kinds, and the first match wins: assignment, then forum,
// then mediasite, then generic. An item named "forum" with an assignment address is thus an
// assignment, and "quiz" with a mediasite address is a mediasite.
TEST_F(MoodleDetailTest, KindsInOrder)
{
    site.courseModules
        = { FakeMoodleSite::courseModule(61, QStringLiteral("mediasite"), 12, 7, QStringLiteral("录播")) };
    // "ASSIGN" shows that the module name is matched without regard to case, and "hsuforum" that a
    // forum variant counts as a forum. An address is enough on its own, even with id=0.
    const struct {
        QString moduleName;
        QString url;
        TimelineDetailType type;
    } cases[] = {
        { QStringLiteral("ASSIGN"), QString(), TimelineDetailType::assignment },
        { QString(), QStringLiteral("https://x/mod/assign/view.php?id=0"), TimelineDetailType::assignment },
        { QStringLiteral("forum"), QStringLiteral("https://x/mod/assign/view.php"), TimelineDetailType::assignment },
        { QStringLiteral("hsuforum"), QString(), TimelineDetailType::forum },
        { QString(), QStringLiteral("https://x/mod/forum/view.php"), TimelineDetailType::forum },
        { QStringLiteral("quiz"), QStringLiteral("https://x/mod/mediasite/view.php"), TimelineDetailType::mediasite },
        { QStringLiteral("quiz"), QStringLiteral("https://x/mod/quiz/view.php?id=3"), TimelineDetailType::generic },
    };
    for (const auto& c : cases) {
        // Instance and course are 0, so most rows cannot be resolved to an activity. The type has
        // to be set all the same, since it decides how the notes are shown.
        const TimelineDetailData detail = await(client->fetchTimelineDetail(itemFor(c.moduleName, c.url, 0, 0), token));
        EXPECT_EQ(detail.type, c.type) << c.moduleName.toStdString() << " " << c.url.toStdString();
    }

    site.clearLog();
    // Even with a usable instance id a generic item causes no request. The attempts of a quiz are
    // read through fetchQuizAttempt() instead.
    const TimelineDetailData generic
        = await(client->fetchTimelineDetail(itemFor(QStringLiteral("quiz"), QString(), 5, 7), token));
    EXPECT_EQ(generic.notes, QStringList { QStringLiteral("该事件类型暂未完全原生化，后续会继续搬运。") });
    EXPECT_TRUE(site.calls().isEmpty());

    // The host "x" is not the site's, yet id=61 is read from the address and looked up on the
    // site.
    const TimelineItem media
        = itemFor(QStringLiteral("mediasite"), QStringLiteral("https://x/mod/mediasite/view.php?id=61"), 0, 7);
    const TimelineDetailData mediasite = await(client->fetchTimelineDetail(media, token));
    EXPECT_EQ(mediasite.instanceId, 12);
    // The title is the item's name; the course module's own name "录播" is not used.
    EXPECT_EQ(mediasite.title, QStringLiteral("时间线名称"));
    EXPECT_EQ(mediasite.entryUrl, media.url);
    EXPECT_EQ(mediasite.notes,
        (QStringList { QStringLiteral("已支持识别 Mediasite 活动并展示基础信息。"),
            QStringLiteral("后续将补齐播放/上传等原生交互能力。") }));
}

TEST_F(MoodleDetailTest, ForumWithDiscussionsAndTolerantSideCalls)
{
    site.courseModules = { FakeMoodleSite::courseModule(70, QStringLiteral("forum"), 15, 7, QStringLiteral("答疑区")) };
    // The forum of another id comes first in the list, so taking the first entry would give the
    // name "别的论坛". The match has to be made by the id 15.
    site.forums = { Json { { "id", 14 }, { "course", 7 }, { "name", "别的论坛" } },
        Json { { "id", 15 }, { "course", 7 }, { "type", "general" }, { "name", "课程答疑" },
            { "intro", "<p>有问题&nbsp;请在此提问</p>" }, { "introformat", 1 } } };
    site.forumDiscussions.insert(15, Json::parse(R"([
        {"id": 301, "name": "期中", "groupid": -1, "timemodified": 1764550000, "usermodified": 5, "timestart": 0,
         "timeend": 0, "discussion": 201, "parent": 0, "userid": 5, "created": 1764540000, "modified": 1764550000,
         "mailed": 0, "subject": "期中考试安排", "message": "<p>周三上午</p>", "messageformat": 1,
         "messagetrust": 0, "attachment": false, "totalscore": 0, "mailnow": 0, "userfullname": "王老师",
         "usermodifiedfullname": "王老师", "userpictureurl": "", "usermodifiedpictureurl": "", "numreplies": 4,
         "numunread": 0, "pinned": true, "locked": false, "starred": false, "canreply": true, "canlock": false,
         "canfavourite": true}])"));
    const TimelineItem item
        = itemFor(QStringLiteral("forum"), site.baseUrl() + QStringLiteral("/mod/forum/view.php?id=70"), 0, 7);
    const TimelineDetailData detail = await(client->fetchTimelineDetail(item, token));
    EXPECT_EQ(detail.type, TimelineDetailType::forum);
    EXPECT_EQ(detail.forumId, 15);
    EXPECT_EQ(detail.forumName, QStringLiteral("课程答疑"));
    // The intro is reduced to plain text, and the no-break space becomes an ordinary blank.
    EXPECT_EQ(detail.forumIntro, QStringLiteral("有问题 请在此提问"));
    EXPECT_TRUE(detail.canStartDiscussion);
    // A forum's name has its own field, and the general title stays empty.
    EXPECT_EQ(detail.title, QString());
    ASSERT_EQ(detail.discussions.size(), 1);
    EXPECT_EQ(detail.discussions[0].id, 201);
    EXPECT_EQ(detail.discussions[0].replyCount, 4);
    EXPECT_TRUE(detail.notes.isEmpty());
    // No list of offered functions is passed in this test, and the paginated function is the one
    // called. Its sort order is given by two named fields, unlike the single number of the current
    // function.
    const FakeWsCall paged = site.calls(QStringLiteral("mod_forum_get_forum_discussions_paginated")).front();
    EXPECT_EQ(paged.fields.mid(3),
        (QList<std::pair<QString, QString>> { { "forumid", "15" }, { "sortby", "timemodified" },
            { "sortdirection", "DESC" }, { "page", "0" }, { "perpage", "10" } }));

    // Failing side calls leave the defaults; no discussions give the note.
    site.setAnswer(
        QStringLiteral("mod_forum_get_forums_by_courses"), FakeMoodleSite::exception("nopermissions", "无权限"));
    // The two side calls fail in different ways, one with an exception and this one with a list
    // where an object belongs. Neither may spoil the detail.
    site.setAnswer(QStringLiteral("mod_forum_get_forum_access_information"), Json::array());
    site.forumDiscussions.clear();
    const TimelineDetailData quiet = await(client->fetchTimelineDetail(item, token));
    // The item's name steps in for the forum name that could not be read.
    EXPECT_EQ(quiet.forumName, QStringLiteral("时间线名称"));
    // The right to start a discussion is off unless the site grants it, so a failed call cannot
    // offer an action the site would refuse.
    EXPECT_FALSE(quiet.canStartDiscussion);
    EXPECT_TRUE(quiet.discussions.isEmpty());
    EXPECT_EQ(quiet.notes, QStringList { QStringLiteral("当前没有可见讨论，或课程暂未发布讨论帖。") });

    // With no address and no instance id the forum stays unknown, which gets a note of its own,
    // distinct from the one for an empty forum.
    const TimelineDetailData unknown
        = await(client->fetchTimelineDetail(itemFor(QStringLiteral("forum"), QString(), 0, 7), token));
    EXPECT_EQ(unknown.notes, QStringList { QStringLiteral("未能识别论坛实例 ID，已切换为基础展示。") });
}

TEST_F(MoodleDetailTest, DiscussionPostsInTimeOrder)
{
    // The posts arrive out of order and carry their time under different keys. Post 2 has
    // "timecreated" 300, post 1 falls back to "created" 100, and post 3 uses "modified" 200 ahead
    // of its "created" 50. Sorted, that is 1, 3, 2; by "created", post 3 would have come first.
    site.discussionPosts.insert(201, Json::parse(R"([
        {"id": 2, "subject": "回复", "message": "<p>收到</p>", "author": {"fullname": "李四"}, "userfullname": "李四",
         "timecreated": 300, "isprivatereply": true},
        {"id": 1, "subject": "", "message": "<p>原帖</p>", "created": 100},
        {"id": 3, "modified": 200, "created": 50}])"));
    const QList<ForumPost> posts = await(client->fetchForumDiscussionPosts(201, token));
    ASSERT_EQ(posts.size(), 3);
    EXPECT_EQ(posts[0].time, 100);
    // An empty subject gets a placeholder just as a missing author does.
    EXPECT_EQ(posts[0].subject, QStringLiteral("无标题"));
    EXPECT_EQ(posts[0].authorName, QStringLiteral("未知用户"));
    EXPECT_EQ(posts[1].time, 200);
    EXPECT_EQ(posts[2].message, QStringLiteral("收到"));
    EXPECT_TRUE(posts[2].isPrivateReply);

    site.clearLog();
    // A discussion id of 0 means there is none, so the result is empty at once and no request goes
    // out.
    EXPECT_TRUE(await(client->fetchForumDiscussionPosts(0, token)).isEmpty());
    EXPECT_TRUE(site.calls().isEmpty());
}

// The token gives access to the user's account, so it may be added just to plugin file addresses
// of the site itself. Anything else has to come back without it.
TEST(MoodleTokenDecorationTest, OnlySameOriginPluginFiles)
{
    MoodleApiClient client(MoodleApiClientOptions { QStringLiteral("https://ivelta.campus.test"), QString() });
    const QString t = QStringLiteral("abc123");
    // Same origin means scheme, host and port together: letter case does not matter and :443
    // equals the https default, but :8443, http and "//" with another host are foreign. A path
    // without a host belongs to the site. A token already present is kept, while a blank one (%20)
    // is dropped and the new one goes to the end, after x=1.
    const struct {
        QString url;
        QString expected;
    } cases[] = {
        { QString(), QString() },
        { QStringLiteral("  "), QString() },
        { QStringLiteral("https://ivelta.campus.test/pluginfile.php/1/a.pdf"),
            QStringLiteral("https://ivelta.campus.test/pluginfile.php/1/a.pdf?token=abc123") },
        { QStringLiteral("HTTPS://IVELTA.campus.test:443/webservice/pluginfile.php/1/a.pdf?forcedownload=1"),
            QStringLiteral(
                "https://ivelta.campus.test:443/webservice/pluginfile.php/1/a.pdf?forcedownload=1&token=abc123") },
        { QStringLiteral("https://ivelta.campus.test:8443/pluginfile.php/1/a.pdf"),
            QStringLiteral("https://ivelta.campus.test:8443/pluginfile.php/1/a.pdf") },
        { QStringLiteral("http://ivelta.campus.test/pluginfile.php/1/a.pdf"),
            QStringLiteral("http://ivelta.campus.test/pluginfile.php/1/a.pdf") },
        { QStringLiteral("https://evil.example/pluginfile.php/1/a.pdf"),
            QStringLiteral("https://evil.example/pluginfile.php/1/a.pdf") },
        { QStringLiteral("//evil.example/pluginfile.php/1/a.pdf"),
            QStringLiteral("//evil.example/pluginfile.php/1/a.pdf") },
        { QStringLiteral("/pluginfile.php/1/a.pdf"), QStringLiteral("/pluginfile.php/1/a.pdf?token=abc123") },
        { QStringLiteral("https://ivelta.campus.test/pluginfile.php/1/a.pdf?token=old"),
            QStringLiteral("https://ivelta.campus.test/pluginfile.php/1/a.pdf?token=old") },
        { QStringLiteral("https://ivelta.campus.test/pluginfile.php/1/a.pdf?token=%20&x=1"),
            QStringLiteral("https://ivelta.campus.test/pluginfile.php/1/a.pdf?x=1&token=abc123") },
        { QStringLiteral("https://ivelta.campus.test/course/view.php?id=1"),
            QStringLiteral("https://ivelta.campus.test/course/view.php?id=1") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(client._decoratePluginFileUrlWithToken(c.url, t), c.expected) << c.url.toStdString();
    }
}

} // namespace
} // namespace orvu::test
