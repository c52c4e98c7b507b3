// Readers of the activity-detail records.
#include "models/moodle/forum_discussion.h"
#include "models/moodle/forum_post.h"
#include "models/moodle/moodle_json.h"
#include "models/moodle/submission_file.h"
#include "models/moodle/timeline_detail_data.h"

namespace orvu {

using J = MoodleJson;

SubmissionFile SubmissionFile::fromMoodleJson(const Json& file) { return fromMoodleJson(JsonView(file)); }

SubmissionFile SubmissionFile::fromMoodleJson(JsonView file)
{
    static const JsonKeys keys { "filename", "fullname", "fileurl", "url", "filesize", "size", "mimetype",
        "timemodified", "datemodified" };
    const JsonMembers<9> m(file, keys);
    SubmissionFile out;
    out.name = J::pickText({ m["filename"], m["fullname"] }, QStringLiteral("未命名文件"));
    out.url = J::pickText({ m["fileurl"], m["url"] });
    out.size = J::toInt(J::firstPresent({ m["filesize"], m["size"] }));
    out.mimeType = J::textOf(m["mimetype"]);
    out.timeModified = J::toInt(J::firstPresent({ m["timemodified"], m["datemodified"] }));
    return out;
}

ForumDiscussion ForumDiscussion::fromMoodleJson(const Json& discussion) { return fromMoodleJson(JsonView(discussion)); }

ForumDiscussion ForumDiscussion::fromMoodleJson(JsonView discussion)
{
    static const JsonKeys keys { "discussion", "id", "subject", "name", "message", "intro", "userfullname",
        "usermodifiedfullname", "usercreatedfullname", "timemodified", "timecreated", "numreplies", "pinned",
        "locked" };
    const JsonMembers<14> m(discussion, keys);
    ForumDiscussion out;
    out.id = J::toInt(J::firstPresent({ m["discussion"], m["id"] }));
    out.subject = J::pickName({ m["subject"], m["name"] }, QStringLiteral("无标题讨论"));
    out.message = J::plainTextOfHtml(J::pickText({ m["message"], m["intro"] }));
    out.authorName = J::pickName(
        { m["userfullname"], m["usermodifiedfullname"], m["usercreatedfullname"] }, QStringLiteral("未知用户"));
    out.time = J::toInt(J::firstPresent({ m["timemodified"], m["timecreated"] }));
    out.replyCount = J::toInt(m["numreplies"]);
    out.pinned = J::toBool(m["pinned"]);
    out.locked = J::toBool(m["locked"]);
    return out;
}

std::optional<Instant> ForumPost::timeCreatedAt() const { return J::timeOf(time); }

ForumPost ForumPost::fromMoodleJson(const Json& post) { return fromMoodleJson(JsonView(post)); }

ForumPost ForumPost::fromMoodleJson(JsonView post)
{
    static const JsonKeys keys { "subject", "message", "author", "userfullname", "modified", "created", "timecreated",
        "isprivatereply" };
    static const JsonKeys authorKeys { "fullname" };
    const JsonMembers<8> m(post, keys);
    ForumPost out;
    out.subject = J::pickName({ m["subject"] }, QStringLiteral("无标题"));
    out.message = J::plainTextOfHtml(J::textOf(m["message"]));
    // Current sites name the author in "author"; older ones in "userfullname".
    JsonView authorName;
    m["author"].readMembers(authorKeys, &authorName);
    out.authorName = J::pickName({ authorName });
    if (out.authorName.isEmpty()) {
        out.authorName = J::pickName({ m["userfullname"] }, QStringLiteral("未知用户"));
    }
    out.time = J::toInt(J::firstPresent({ m["modified"], m["created"], m["timecreated"] }));
    out.isPrivateReply = J::toBool(m["isprivatereply"]);
    return out;
}

std::optional<Instant> TimelineDetailData::openDate() const { return J::timeOf(openTime); }

std::optional<Instant> TimelineDetailData::dueDate() const { return J::timeOf(dueTime); }

std::optional<Instant> TimelineDetailData::cutoffDate() const { return J::timeOf(cutoffTime); }

std::optional<Instant> TimelineDetailData::gradingDueDate() const { return J::timeOf(gradingDueTime); }

} // namespace orvu
