// Readers of the course records, kept together because they share the same lenient rules.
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
std::optional<qint64> progressOf(const Json& course)
{
    if (!J::present(course, "progress")) {
        return std::nullopt;
    }
    return J::intOf(course, "progress");
}
} // namespace

CourseSummary CourseSummary::fromMoodleJson(const Json& course)
{
    CourseSummary summary;
    summary.id = J::intOf(course, "id");
    summary.fullName = J::pickName(course, { "fullname", "displayname" }, QStringLiteral("未命名课程"));
    summary.shortName = J::pickName(course, { "shortname" });
    summary.categoryName = J::pickName(course, { "categoryname" });
    summary.progress = progressOf(course);
    summary.startDate = J::timeOf(J::member(course, "startdate"));
    summary.endDate = J::timeOf(J::member(course, "enddate"));
    return summary;
}

RecentCourse RecentCourse::fromMoodleJson(const Json& course)
{
    RecentCourse recent;
    recent.id = J::intOf(course, "id");
    recent.fullName = J::pickName(course, { "fullname", "displayname" }, QStringLiteral("未命名课程"));
    recent.shortName = J::pickName(course, { "shortname" });
    recent.viewUrl = J::pickText(course, { "viewurl" });
    recent.courseImageUrl = J::pickText(course, { "courseimage" });
    recent.lastAccessed = J::intOf(course, "useraccessed");
    recent.progress = progressOf(course);
    return recent;
}

std::optional<Instant> CourseModuleContent::timeModifiedAt() const { return J::timeOf(timeModified); }

CourseModuleContent CourseModuleContent::fromMoodleJson(const Json& content)
{
    CourseModuleContent file;
    file.fileName = J::pickText(content, { "filename", "name" }, QStringLiteral("未命名文件"));
    file.fileUrl = J::pickText(content, { "fileurl", "url" });
    file.fileSize = J::intOf(content, "filesize", "size");
    file.mimeType = J::pickText(content, { "mimetype" });
    file.timeModified = J::intOf(content, "timemodified", "datemodified");
    file.sortOrder = J::intOf(content, "sortorder");
    file.author = J::pickText(content, { "author" });
    return file;
}

std::optional<Instant> CourseModuleDate::dateTime() const { return J::timeOf(timestamp); }

CourseModuleDate CourseModuleDate::fromMoodleJson(const Json& date)
{
    return CourseModuleDate { J::pickText(date, { "label" }), J::intOf(date, "timestamp"),
        J::pickText(date, { "dataid" }) };
}

bool CourseModule::isAssignment() const { return modName.toLower().contains(u"assign"); }

CourseModule CourseModule::fromMoodleJson(const Json& json)
{
    CourseModule module;
    module.id = J::intOf(json, "id");
    module.instanceId = J::intOf(json, "instance");
    module.name = J::pickName(json, { "name" }, QStringLiteral("未命名活动"));
    module.modName = J::pickText(json, { "modname" });
    module.url = J::pickText(json, { "url" });
    module.description = J::pickText(json, { "description" });
    for (const Json* content : J::objectsOf(json, "contents")) {
        module.contents.append(CourseModuleContent::fromMoodleJson(*content));
    }
    for (const Json* date : J::objectsOf(json, "dates")) {
        module.dates.append(CourseModuleDate::fromMoodleJson(*date));
    }
    return module;
}

CourseContentSection CourseContentSection::fromMoodleJson(const Json& json)
{
    CourseContentSection section;
    section.id = J::intOf(json, "id");
    section.sectionNumber = J::intOf(json, "section");
    section.name = J::pickName(json, { "name" }, QStringLiteral("未命名章节"));
    for (const Json* module : J::objectsOf(json, "modules")) {
        section.modules.append(CourseModule::fromMoodleJson(*module));
    }
    return section;
}

} // namespace orvu
