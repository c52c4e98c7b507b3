// Readers of the course records, kept together because they share the same lenient rules. Each
// reads its object in place, from our tree or straight from the parser's document alike.
#include "models/moodle/course_content_section.h"
#include "models/moodle/course_module.h"
#include "models/moodle/course_module_content.h"
#include "models/moodle/course_module_date.h"
#include "models/moodle/course_summary.h"
#include "models/moodle/moodle_json.h"
#include "models/moodle/recent_course.h"

namespace orvu {

using J = MoodleJson;

namespace {
std::optional<qint64> progressOf(JsonView progress)
{
    if (progress.isNull()) {
        return std::nullopt;
    }
    return J::toInt(progress);
}
} // namespace

CourseSummary CourseSummary::fromMoodleJson(const Json& course) { return fromMoodleJson(JsonView(course)); }

CourseSummary CourseSummary::fromMoodleJson(JsonView course)
{
    static const JsonKeys keys { "id", "fullname", "displayname", "shortname", "categoryname", "progress", "startdate",
        "enddate" };
    const JsonMembers<8> m(course, keys);
    CourseSummary summary;
    summary.id = J::toInt(m["id"]);
    summary.fullName = J::pickName({ m["fullname"], m["displayname"] }, QStringLiteral("未命名课程"));
    summary.shortName = J::pickName({ m["shortname"] });
    summary.categoryName = J::pickName({ m["categoryname"] });
    summary.progress = progressOf(m["progress"]);
    summary.startDate = J::timeOf(m["startdate"]);
    summary.endDate = J::timeOf(m["enddate"]);
    return summary;
}

RecentCourse RecentCourse::fromMoodleJson(const Json& course) { return fromMoodleJson(JsonView(course)); }

RecentCourse RecentCourse::fromMoodleJson(JsonView course)
{
    static const JsonKeys keys { "id", "fullname", "displayname", "shortname", "viewurl", "courseimage", "useraccessed",
        "progress" };
    const JsonMembers<8> m(course, keys);
    RecentCourse recent;
    recent.id = J::toInt(m["id"]);
    recent.fullName = J::pickName({ m["fullname"], m["displayname"] }, QStringLiteral("未命名课程"));
    recent.shortName = J::pickName({ m["shortname"] });
    recent.viewUrl = J::textOf(m["viewurl"]);
    recent.courseImageUrl = J::textOf(m["courseimage"]);
    recent.lastAccessed = J::toInt(m["useraccessed"]);
    recent.progress = progressOf(m["progress"]);
    return recent;
}

std::optional<Instant> CourseModuleContent::timeModifiedAt() const { return J::timeOf(timeModified); }

CourseModuleContent CourseModuleContent::fromMoodleJson(const Json& content)
{
    return fromMoodleJson(JsonView(content));
}

CourseModuleContent CourseModuleContent::fromMoodleJson(JsonView content)
{
    static const JsonKeys keys { "filename", "name", "fileurl", "url", "filesize", "size", "mimetype", "timemodified",
        "datemodified", "sortorder", "author" };
    const JsonMembers<11> m(content, keys);
    CourseModuleContent file;
    file.fileName = J::pickText({ m["filename"], m["name"] }, QStringLiteral("未命名文件"));
    file.fileUrl = J::pickText({ m["fileurl"], m["url"] });
    file.fileSize = J::toInt(J::firstPresent({ m["filesize"], m["size"] }));
    file.mimeType = J::textOf(m["mimetype"]);
    file.timeModified = J::toInt(J::firstPresent({ m["timemodified"], m["datemodified"] }));
    file.sortOrder = J::toInt(m["sortorder"]);
    file.author = J::textOf(m["author"]);
    return file;
}

std::optional<Instant> CourseModuleDate::dateTime() const { return J::timeOf(timestamp); }

CourseModuleDate CourseModuleDate::fromMoodleJson(const Json& date) { return fromMoodleJson(JsonView(date)); }

CourseModuleDate CourseModuleDate::fromMoodleJson(JsonView date)
{
    static const JsonKeys keys { "label", "timestamp", "dataid" };
    const JsonMembers<3> m(date, keys);
    return CourseModuleDate { J::textOf(m["label"]), J::toInt(m["timestamp"]), J::textOf(m["dataid"]) };
}

bool CourseModule::isAssignment() const { return modName.toLower().contains(u"assign"); }

CourseModule CourseModule::fromMoodleJson(const Json& module) { return fromMoodleJson(JsonView(module)); }

CourseModule CourseModule::fromMoodleJson(JsonView json)
{
    static const JsonKeys keys { "id", "instance", "name", "modname", "url", "description", "contents", "dates" };
    const JsonMembers<8> m(json, keys);
    CourseModule module;
    module.id = J::toInt(m["id"]);
    module.instanceId = J::toInt(m["instance"]);
    module.name = J::pickName({ m["name"] }, QStringLiteral("未命名活动"));
    module.modName = J::textOf(m["modname"]);
    module.url = J::textOf(m["url"]);
    module.description = J::textOf(m["description"]);
    for (const JsonView& content : J::objects(m["contents"])) {
        module.contents.append(CourseModuleContent::fromMoodleJson(content));
    }
    for (const JsonView& date : J::objects(m["dates"])) {
        module.dates.append(CourseModuleDate::fromMoodleJson(date));
    }
    return module;
}

CourseContentSection CourseContentSection::fromMoodleJson(const Json& section)
{
    return fromMoodleJson(JsonView(section));
}

CourseContentSection CourseContentSection::fromMoodleJson(JsonView json)
{
    static const JsonKeys keys { "id", "section", "name", "modules" };
    const JsonMembers<4> m(json, keys);
    CourseContentSection section;
    section.id = J::toInt(m["id"]);
    section.sectionNumber = J::toInt(m["section"]);
    section.name = J::pickName({ m["name"] }, QStringLiteral("未命名章节"));
    for (const JsonView& module : J::objects(m["modules"])) {
        section.modules.append(CourseModule::fromMoodleJson(module));
    }
    return section;
}

} // namespace orvu
