// Readers of the activity-detail records.
#include "models/moodle/forum_discussion.h"
#include "models/moodle/forum_post.h"
#include "models/moodle/moodle_json.h"
#include "models/moodle/submission_file.h"
#include "models/moodle/timeline_detail_data.h"

namespace orvu {

using J = MoodleJson;

SubmissionFile SubmissionFile::fromMoodleJson(const Json& file)
{
    SubmissionFile out;
    out.name = J::pickText(file, { "filename", "fullname" }, QStringLiteral("未命名文件"));
    out.url = J::pickText(file, { "fileurl", "url" });
    out.size = J::intOf(file, "filesize", "size");
    out.mimeType = J::pickText(file, { "mimetype" });
    out.timeModified = J::intOf(file, "timemodified", "datemodified");
    return out;
}

SubmissionFile SubmissionFile::fromMoodleJson(JsonView file) { return fromMoodleJson(file.toJson()); }

ForumDiscussion ForumDiscussion::fromMoodleJson(const Json& discussion)
{
    ForumDiscussion out;
    out.id = J::intOf(discussion, "discussion", "id");
    out.subject = J::pickName(discussion, { "subject", "name" }, QStringLiteral("无标题讨论"));
    out.message = J::plainTextOfHtml(J::pickText(discussion, { "message", "intro" }));
    out.authorName = J::pickName(
        discussion, { "userfullname", "usermodifiedfullname", "usercreatedfullname" }, QStringLiteral("未知用户"));
    out.time = J::intOf(discussion, "timemodified", "timecreated");
    out.replyCount = J::intOf(discussion, "numreplies");
    out.pinned = J::boolOf(discussion, "pinned");
    out.locked = J::boolOf(discussion, "locked");
    return out;
}

ForumDiscussion ForumDiscussion::fromMoodleJson(JsonView discussion) { return fromMoodleJson(discussion.toJson()); }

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
