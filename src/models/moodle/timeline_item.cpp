#include "models/moodle/timeline_item.h"

#include "models/moodle/moodle_json.h"
#include "models/moodle/timeline_item_shape.h"

namespace orvu {

TimelineItem TimelineItem::fromMoodleJson(const Json& event)
{
    using J = MoodleJson;
    TimelineItem item;
    item.id = J::intOf(event, "id");
    item.name = J::pickName(event, { "activityname", "name", "eventname", "title" }, QStringLiteral("未命名事件"));
    item.eventTypeText = J::pickText(event, { "activitystr", "normalisedeventtypetext", "eventtype" });
    item.activityType = J::pickText(event, { "modulename", "eventtype", "activitytype", "activityname" });
    item.moduleName = J::pickText(event, { "modulename", "eventtype" });
    item.description = J::plainTextOfHtml(J::pickText(event, { "description" }));
    if (item.description.isEmpty()) {
        item.description = J::plainTextOfHtml(J::pickText(event, { "formatteddescription" }));
    }
    const Json& course = J::member(event, "course");
    if (course.is_object()) {
        item.courseName = J::pickName(course, { "fullname", "displayname", "shortname" });
    } else if (course.is_string()) {
        item.courseName = J::decodeEntities(QString::fromStdString(course.get<std::string>())).trimmed();
    }
    item.courseId = J::present(event, "courseid") ? J::intOf(event, "courseid") : J::intOf(course, "id");
    item.instanceId = J::intOf(event, "instance", "activityinstance");
    const Json& action = J::member(event, "action");
    // The action's address is written for an HTML attribute ("&amp;" between parameters).
    item.url = J::pickName(action, { "url" });
    if (item.url.isEmpty()) {
        item.url = J::pickText(event, { "viewurl", "url" });
    }
    // A present "timesort" of 0 means no time, even when a later key has one.
    item.time = J::timeOf(J::firstPresent(event, { "timesort", "timedue", "timestart", "timecreated" }));
    item.formattedTime = J::pickText(event, { "formattedtime" });
    item.overdue = J::boolOf(event, "overdue");
    return item;
}

const JsonShape& timelineItemMoodleShape()
{
    // Every key read above, and nothing else.
    static const JsonShape shape
        = JsonShape::only(
            { "id", "activityname", "name", "eventname", "title", "activitystr", "normalisedeventtypetext", "eventtype",
                "modulename", "activitytype", "description", "formatteddescription", "course", "courseid", "instance",
                "activityinstance", "action", "viewurl", "url", "timesort", "timedue", "timestart", "timecreated",
                "formattedtime", "overdue" })
              .with("course", JsonShape::only({ "fullname", "displayname", "shortname", "id" }))
              .with("action", JsonShape::only({ "url" }));
    return shape;
}

} // namespace orvu
