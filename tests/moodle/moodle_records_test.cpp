/*
 * Runs literal JSON through the fromMoodleJson factories of the Moodle record types and compares
 * the resulting members, with no client or server involved. The payloads mix well-formed answers
 * with absent keys, nulls, zeros, blank strings and values of the wrong type, since the factories
 * are expected to fall back to another key or a placeholder instead of throwing. Zero is handled
 * at two levels: raw integer members keep it, while members and accessors that yield an Instant
 * report no value. The tests share no state and can run in any order.
 */
#include "models/moodle/course_content_section.h"
#include "models/moodle/course_summary.h"
#include "models/moodle/forum_discussion.h"
#include "models/moodle/forum_post.h"
#include "models/moodle/recent_course.h"
#include "models/moodle/submission_file.h"
#include "models/moodle/timeline_item.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

// An action event as core_calendar_get_action_events_by_timesort returns it.
const char* kAssignEvent = R"({
  "id": 812, "name": "作业一 应交截止", "description": "<p>请提交&nbsp;实验报告</p>",
  "descriptionformat": 1, "location": "", "categoryid": null, "groupid": null, "userid": 2,
  "repeatid": null, "eventcount": null, "component": "mod_assign", "modulename": "assign",
  "activityname": "作业一", "activitystr": "作业到期", "instance": 31, "eventtype": "due",
  "timestart": 1767225600, "timeduration": 0, "timesort": 1767225600, "timeusermidnight": 1767196800,
  "visible": 1, "timemodified": 1764547200, "overdue": false, "icon": {"key": "icon", "component": "assign"},
  "course": {"id": 7, "fullname": "数据结构", "shortname": "DS", "idnumber": "", "summary": ""},
  "subscription": {"displayeventsource": false}, "canedit": false, "candelete": false,
  "deleteurl": "https://ivelta.orvu.edu/calendar/delete.php?id=812",
  "editurl": "https://ivelta.orvu.edu/course/mod.php?update=44&return=1",
  "viewurl": "https://ivelta.orvu.edu/calendar/view.php?view=day&time=1767225600#event_812",
  "formattedtime": "<span class=\"dimmed_text\">2026年1月1日</span>", "isactionevent": true,
  "iscourseevent": false, "iscategoryevent": false, "groupname": null, "normalisedeventtype": "course",
  "normalisedeventtypetext": "课程事件", "action": {"name": "添加提交",
  "url": "https://ivelta.orvu.edu/mod/assign/view.php?id=44&action=editsubmission",
  "itemcount": 1, "actionable": true, "showitemcount": false},
  "url": "https://ivelta.orvu.edu/mod/assign/view.php?id=44"
})";

// The payload offers several candidates for the same member, so the expectations also fix
// precedence: the name comes from "activityname" and not the longer "name", the type text from
// "activitystr" and not "normalisedeventtypetext", the activity type from "modulename" and not
// "eventtype", and the link from the nested action and not from "url" or "viewurl".
TEST(TimelineItemTest, ReadsAnActionEvent)
{
    const TimelineItem item = TimelineItem::fromMoodleJson(Json::parse(kAssignEvent));
    EXPECT_EQ(item.id, 812);
    EXPECT_EQ(item.name, QStringLiteral("作业一"));
    EXPECT_EQ(item.eventTypeText, QStringLiteral("作业到期"));
    EXPECT_EQ(item.activityType, QStringLiteral("assign"));
    EXPECT_EQ(item.moduleName, QStringLiteral("assign"));
    // Descriptions are reduced to plain text: the p tags go and the &nbsp; entity turns into a
    // space.
    EXPECT_EQ(item.description, QStringLiteral("请提交 实验报告"));
    EXPECT_EQ(item.courseName, QStringLiteral("数据结构"));
    EXPECT_EQ(item.courseId, 7);
    EXPECT_EQ(item.instanceId, 31);
    EXPECT_EQ(item.url, QStringLiteral("https://ivelta.orvu.edu/mod/assign/view.php?id=44&action=editsubmission"));
    EXPECT_EQ(item.time, Instant::fromUnixSeconds(1767225600));
    // Unlike the description, the formatted time keeps its markup, so whoever displays it has to
    // expect HTML.
    EXPECT_EQ(item.formattedTime, QStringLiteral("<span class=\"dimmed_text\">2026年1月1日</span>"));
    EXPECT_FALSE(item.overdue);
}

// Walks the fallback chains of a timeline item: which key steps in when the preferred one is
// missing, null, blank or of the wrong type, and what remains when no key helps.
TEST(TimelineItemTest, FallbackKeysAndDefaults)
{
    const TimelineItem empty = TimelineItem::fromMoodleJson(Json::object());
    // An empty object still gives a usable record: the name gets a placeholder and the time stays
    // unset.
    EXPECT_EQ(empty.name, QStringLiteral("未命名事件"));
    EXPECT_FALSE(empty.time.has_value());

    // A present "timesort" of 0 wins over a later "timedue".
    const TimelineItem noTime = TimelineItem::fromMoodleJson(Json::parse(R"({"timesort":0,"timedue":1767225600})"));
    // The chosen 0 then becomes an absent time, not the first second of 1970.
    EXPECT_FALSE(noTime.time.has_value());
    // Null counts as absent, unlike 0, so the lookup moves on to "timedue".
    const TimelineItem due = TimelineItem::fromMoodleJson(Json::parse(R"({"timesort":null,"timedue":1767225600})"));
    EXPECT_EQ(due.time, Instant::fromUnixSeconds(1767225600));

    // One payload drives several fallbacks. The full name is blank, so "OS" is used; the action's
    // url is a number, so "viewurl" is used; there is no "modulename", so "eventtype" gives the
    // activity type; "activityinstance" and "formatteddescription" stand in for the missing
    // "instance" and "description".
    const TimelineItem shortOnly = TimelineItem::fromMoodleJson(Json::parse(
        R"({"course":{"id":9,"fullname":"  ","shortname":"OS"},"courseid":0,"activityinstance":4,
            "action":{"url":5},"viewurl":"https://x/view","eventtype":"open","overdue":"1",
            "formatteddescription":"<b>加粗</b>"})"));
    EXPECT_EQ(shortOnly.courseName, QStringLiteral("OS"));
    // The top-level 0 beats the 9 inside the course object, because presence decides and not
    // whether the value is useful.
    EXPECT_EQ(shortOnly.courseId, 0) << "a present courseid of 0 is kept";
    EXPECT_EQ(shortOnly.instanceId, 4);
    EXPECT_EQ(shortOnly.url, QStringLiteral("https://x/view"));
    EXPECT_EQ(shortOnly.activityType, QStringLiteral("open"));
    EXPECT_EQ(shortOnly.description, QStringLiteral("加粗"));
    // Flags may arrive as text: "1" reads as true.
    EXPECT_TRUE(shortOnly.overdue);

    // A course given as a bare string supplies the trimmed name and no id, which leaves courseId
    // at 0.
    const TimelineItem textCourse = TimelineItem::fromMoodleJson(Json::parse(R"({"course":" 线代 "})"));
    EXPECT_EQ(textCourse.courseName, QStringLiteral("线代"));
    EXPECT_EQ(textCourse.courseId, 0);
}

// Covers the two course list records. Progress is the delicate member: it may come as text, as a
// fraction, as null or not at all, and an unknown progress must stay distinct from 0 percent.
TEST(CourseRecordsTest, SummaryProgressAndDates)
{
    const CourseSummary course = CourseSummary::fromMoodleJson(Json::parse(
        R"({"id":7,"shortname":"DS","fullname":"数据结构","displayname":"数据结构","enrolledusercount":88,
            "idnumber":"","visible":1,"summary":"","summaryformat":1,"format":"topics","showgrades":true,
            "lang":"","enablecompletion":true,"completionhascriteria":false,"completionusertracked":true,
            "category":3,"progress":"55","completed":false,"startdate":0,"enddate":1767225600,
            "marker":0,"lastaccess":1764547200,"isfavourite":false,"hidden":false,"overviewfiles":[],
            "showactivitydates":true,"showcompletionconditions":true,"categoryname":"计算机学院"})"));
    EXPECT_EQ(course.id, 7);
    EXPECT_EQ(course.fullName, QStringLiteral("数据结构"));
    EXPECT_EQ(course.categoryName, QStringLiteral("计算机学院"));
    // The payload holds the text "55", which is converted to a number.
    EXPECT_EQ(course.progress, 55);
    // A "startdate" of 0 means that no date is set, while the non-zero "enddate" beside it gives
    // an Instant.
    EXPECT_FALSE(course.startDate.has_value());
    EXPECT_EQ(course.endDate, Instant::fromUnixSeconds(1767225600));

    EXPECT_FALSE(CourseSummary::fromMoodleJson(Json::parse(R"({"progress":null})")).progress.has_value());
    // A fraction is brought to a whole number. 33.3 gives 33 whether it is cut or rounded, so this
    // value does not tell the two apart.
    EXPECT_EQ(CourseSummary::fromMoodleJson(Json::parse(R"({"progress":33.3})")).progress, 33);
    EXPECT_EQ(CourseSummary::fromMoodleJson(Json::object()).fullName, QStringLiteral("未命名课程"));

    // There is no "fullname" here, so the display name fills in. The last access stays a plain
    // count of seconds, not an Instant, and the missing progress stays unset.
    const RecentCourse recent = RecentCourse::fromMoodleJson(
        Json::parse(R"({"id":3,"displayname":"操作系统","viewurl":"https://x/course/view.php?id=3",
                        "courseimage":"data:image/svg+xml;base64,AA","useraccessed":1764547200})"));
    EXPECT_EQ(recent.fullName, QStringLiteral("操作系统"));
    EXPECT_EQ(recent.lastAccessed, 1764547200);
    EXPECT_FALSE(recent.progress.has_value());
}

// Parses a whole section in one go, so the nested factories for modules, dates and files are
// exercised through their parent, including stray values inside the arrays.
TEST(CourseRecordsTest, SectionsModulesFilesAndDates)
{
    const CourseContentSection section = CourseContentSection::fromMoodleJson(Json::parse(R"({
      "id": 100, "name": "", "visible": 1, "summary": "", "summaryformat": 1, "section": 2,
      "hiddenbynumsections": 0, "uservisible": true,
      "modules": [
        {"id": 44, "url": "https://x/mod/assign/view.php?id=44", "name": "作业一", "instance": 31,
         "contextid": 90, "description": "<p>说明</p>", "visible": 1, "uservisible": true, "visibleoncoursepage": 1,
         "modicon": "https://x/theme/image.php/boost/assign/1/icon", "modname": "Assign", "modplural": "作业",
         "availability": null, "indent": 0, "onclick": "", "afterlink": null, "customdata": "{}",
         "noviewlink": false, "completion": 0,
         "dates": [{"label": "开放时间：", "timestamp": 1764547200, "dataid": "allowsubmissionsfromdate"}, 3]},
        "junk",
        {"id": 45, "name": "课件", "modname": "resource", "instance": 12,
         "contents": [{"type": "file", "filename": "第1章.pdf", "filepath": "/", "filesize": 1024,
                       "fileurl": "https://x/webservice/pluginfile.php/90/mod_resource/content/1/%E7%AC%AC1%E7%AB%A0.pdf?forcedownload=1",
                       "timecreated": 1764000000, "timemodified": 0, "datemodified": 1764000001, "sortorder": 1,
                       "mimetype": "application/pdf", "isexternalfile": false, "userid": 5, "author": "张老师",
                       "license": "unknown"},
                      {"type": "file", "name": "备用", "url": "https://x/f", "size": 7, "datemodified": 9}]}
      ]})"));
    EXPECT_EQ(section.name, QStringLiteral("未命名章节"));
    EXPECT_EQ(section.sectionNumber, 2);
    // The array has three entries, but the string "junk" is skipped, so the resource module moves
    // up to index 1. The assertion is fatal because the lines below index into the list.
    ASSERT_EQ(section.modules.size(), 2);
    const CourseModule& assign = section.modules[0];
    // The payload spells the module name "Assign", so the check must not depend on case.
    EXPECT_TRUE(assign.isAssignment());
    // Module descriptions keep their HTML, whereas timeline descriptions are stripped.
    EXPECT_EQ(assign.description, QStringLiteral("<p>说明</p>"));
    // The bare 3 next to the date object is dropped, which leaves one date.
    ASSERT_EQ(assign.dates.size(), 1);
    EXPECT_EQ(assign.dates[0].dataId, QStringLiteral("allowsubmissionsfromdate"));
    EXPECT_EQ(assign.dates[0].dateTime(), Instant::fromUnixSeconds(1764547200));
    const CourseModule& resource = section.modules[1];
    EXPECT_FALSE(resource.isAssignment());
    ASSERT_EQ(resource.contents.size(), 2);
    EXPECT_EQ(resource.contents[0].fileName, QStringLiteral("第1章.pdf"));
    // The 0 in "timemodified" is not replaced by the non-zero "datemodified" of the same file.
    EXPECT_EQ(resource.contents[0].timeModified, 0) << "a present 0 is kept";
    // The accessor turns the stored 0 into no value, so callers that want a date should use it and
    // not the raw member.
    EXPECT_FALSE(resource.contents[0].timeModifiedAt().has_value());
    EXPECT_EQ(resource.contents[0].author, QStringLiteral("张老师"));
    // The second file uses the alternative keys "name", "url", "size" and "datemodified", and has
    // to fill the same members as the first.
    EXPECT_EQ(resource.contents[1].fileName, QStringLiteral("备用"));
    EXPECT_EQ(resource.contents[1].fileUrl, QStringLiteral("https://x/f"));
    EXPECT_EQ(resource.contents[1].fileSize, 7);
    EXPECT_EQ(resource.contents[1].timeModified, 9);
}

// Covers forum discussions, forum posts and submission files, mainly which of two similar keys
// wins and which placeholder appears when neither is there.
TEST(ActivityRecordsTest, DiscussionPostAndFileDefaults)
{
    const ForumDiscussion discussion = ForumDiscussion::fromMoodleJson(Json::parse(
        R"({"id":900,"discussion":17,"name":"期中安排","subject":"","message":"<p>周三&nbsp;考试</p>",
            "usermodifiedfullname":"王助教","timemodified":1764547200,"numreplies":"3","pinned":true,"locked":0})"));
    // "discussion" (17) takes precedence over "id" (900). Mixing them up would make later lookups
    // use the wrong number.
    EXPECT_EQ(discussion.id, 17);
    // An empty subject counts as missing, so the "name" key supplies the title.
    EXPECT_EQ(discussion.subject, QStringLiteral("期中安排"));
    EXPECT_EQ(discussion.message, QStringLiteral("周三 考试"));
    EXPECT_EQ(discussion.authorName, QStringLiteral("王助教"));
    // The count arrives as the text "3", and the flags below as a boolean and as the number 0.
    EXPECT_EQ(discussion.replyCount, 3);
    EXPECT_TRUE(discussion.pinned);
    EXPECT_FALSE(discussion.locked);
    const ForumDiscussion blank = ForumDiscussion::fromMoodleJson(Json::object());
    EXPECT_EQ(blank.subject, QStringLiteral("无标题讨论"));
    EXPECT_EQ(blank.authorName, QStringLiteral("未知用户"));

    const ForumPost post = ForumPost::fromMoodleJson(Json::parse(R"({"created":100,"timecreated":200})"));
    EXPECT_EQ(post.subject, QStringLiteral("无标题"));
    // With both keys present "created" wins, so the post has 100 and not 200.
    EXPECT_EQ(post.time, 100);
    EXPECT_EQ(post.timeCreatedAt(), Instant::fromUnixSeconds(100));

    // "fullname" and "size" fill the name and size when they are the keys at hand.
    const SubmissionFile file = SubmissionFile::fromMoodleJson(Json::parse(R"({"fullname":"报告.docx","size":5})"));
    EXPECT_EQ(file.name, QStringLiteral("报告.docx"));
    EXPECT_EQ(file.size, 5);
    EXPECT_EQ(SubmissionFile::fromMoodleJson(Json::object()).name, QStringLiteral("未命名文件"));
}

} // namespace
} // namespace orvu
