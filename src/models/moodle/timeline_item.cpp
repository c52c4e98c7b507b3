/*
 * Turns the timeline answer of the learning site into records. The page reader finds the list of
 * events and passes each object in it to the item reader, which fetches the members it needs in
 * one readMembers call and then fills the record from the resulting array of views. The key lists
 * are built once and shared by later calls. Missing or odd values end in defaults, so one poor
 * event does not stop the page.
 */
#include "models/moodle/timeline_item.h"
#include "models/moodle/timeline_page.h"

#include "models/moodle/moodle_json.h"

#include <array>

namespace orvu {

namespace {

// The members of an event the record reads, in the order of this list.
enum EventKey {
    kId,
    kActivityName,
    kName,
    kEventName,
    kTitle,
    kActivityStr,
    kNormalisedEventTypeText,
    kEventType,
    kModuleName,
    kActivityType,
    kDescription,
    kFormattedDescription,
    kCourse,
    kCourseId,
    kInstance,
    kActivityInstance,
    kAction,
    kViewUrl,
    kUrl,
    kTimeSort,
    kTimeDue,
    kTimeStart,
    kTimeCreated,
    kFormattedTime,
    kOverdue,
    kEventKeyCount
};

const JsonKeys& eventKeys()
{
    // The strings must keep the order of EventKey, because a view is looked up by its enum value:
    // "course" is the thirteenth string and kCourse is 12. Add or move a key in both places.
    static const JsonKeys keys { "id", "activityname", "name", "eventname", "title", "activitystr",
        "normalisedeventtypetext", "eventtype", "modulename", "activitytype", "description", "formatteddescription",
        "course", "courseid", "instance", "activityinstance", "action", "viewurl", "url", "timesort", "timedue",
        "timestart", "timecreated", "formattedtime", "overdue" };
    return keys;
}

enum CourseKey { kCourseFullName, kCourseDisplayName, kCourseShortName, kCourseOwnId, kCourseKeyCount };

const JsonKeys& courseKeys()
{
    static const JsonKeys keys { "fullname", "displayname", "shortname", "id" };
    return keys;
}

const JsonKeys& actionKeys()
{
    static const JsonKeys keys { "url" };
    return keys;
}

} // namespace

TimelineItem TimelineItem::fromMoodleJson(const Json& event) { return fromMoodleJson(JsonView(event)); }

TimelineItem TimelineItem::fromMoodleJson(JsonView event)
{
    using J = MoodleJson;
    // The count stands last in the enum, so it equals the number of keys, 25, and gives one slot
    // for each.
    std::array<JsonView, kEventKeyCount> e;
    event.readMembers(eventKeys(), e.data());
    TimelineItem item;
    item.id = J::toInt(e[kId]);
    item.name = J::pickName({ e[kActivityName], e[kName], e[kEventName], e[kTitle] }, QStringLiteral("未命名事件"));
    item.eventTypeText = J::pickText({ e[kActivityStr], e[kNormalisedEventTypeText], e[kEventType] });
    // Both usually come from "modulename": one text, shared.
    const QString module = J::textOf(e[kModuleName]);
    if (!module.isEmpty()) {
        item.activityType = module;
        item.moduleName = module;
    } else {
        // Without a module name the two fields can differ: an event with only "activitytype" set
        // to "quiz" gets that activity type and an empty module name.
        item.activityType = J::pickText({ e[kEventType], e[kActivityType], e[kActivityName] });
        item.moduleName = J::textOf(e[kEventType]);
    }
    item.description = J::plainTextOfHtml(J::textOf(e[kDescription]));
    // The test comes after the HTML is stripped, so a description made only of tags, such as
    // "<p></p>", also falls back to the formatted one.
    if (item.description.isEmpty()) {
        item.description = J::plainTextOfHtml(J::textOf(e[kFormattedDescription]));
    }
    const JsonView course = e[kCourse];
    std::array<JsonView, kCourseKeyCount> c;
    course.readMembers(courseKeys(), c.data());
    // The course may be an object with several names or just a text that is the name itself; any
    // other kind leaves the course name empty.
    if (course.isObject()) {
        item.courseName = J::pickName({ c[kCourseFullName], c[kCourseDisplayName], c[kCourseShortName] });
    } else if (course.isString()) {
        // The view carries its own length, which is passed on instead of relying on a closing zero
        // byte.
        const std::string_view text = course.text();
        item.courseName = J::decodeEntities(QString::fromUtf8(text.data(), qsizetype(text.size()))).trimmed();
    }
    // A "courseid" that is not null wins even when it is 0: with 0 there and 42 in the course
    // object, the result is 0.
    item.courseId = !e[kCourseId].isNull() ? J::toInt(e[kCourseId]) : J::toInt(c[kCourseOwnId]);
    item.instanceId = J::toInt(J::firstPresent({ e[kInstance], e[kActivityInstance] }));
    JsonView actionUrl;
    // There is one key, so the address of a single view serves as the output array.
    e[kAction].readMembers(actionKeys(), &actionUrl);
    // The action's address is written for an HTML attribute ("&amp;" between parameters).
    item.url = J::pickName({ actionUrl });
    if (item.url.isEmpty()) {
        item.url = J::pickText({ e[kViewUrl], e[kUrl] });
    }
    // A present "timesort" of 0 means no time, even when a later key has one.
    item.time = J::timeOf(J::firstPresent({ e[kTimeSort], e[kTimeDue], e[kTimeStart], e[kTimeCreated] }));
    item.formattedTime = J::textOf(e[kFormattedTime]);
    item.overdue = J::toBool(e[kOverdue]);
    return item;
}

TimelinePage TimelinePage::fromMoodleJson(JsonView page)
{
    enum { kEvents, kData, kLastId, kLastEventId, kCanLoadMore, kPageKeyCount };
    static const JsonKeys pageKeys { "events", "data", "lastid", "lasteventid", "canloadmore" };
    static const JsonKeys dataKeys { "events" };
    std::array<JsonView, kPageKeyCount> p;
    page.readMembers(pageKeys, p.data());
    JsonView events = p[kEvents];
    // An array at the top wins even when it is empty; "data" is looked at only when there is none.
    if (!events.isArray()) {
        p[kData].readMembers(dataKeys, &events);
    }
    TimelinePage result;
    const std::vector<JsonView> elements = events.elements();
    // An upper bound, since elements that are not objects are skipped: five elements with one null
    // reserve five places and fill four.
    result.events.reserve(qsizetype(elements.size()));
    for (const JsonView& event : elements) {
        if (event.isObject()) {
            result.events.append(TimelineItem::fromMoodleJson(event));
        }
    }
    result.lastId = MoodleJson::toInt(p[kLastId]);
    result.lastEventId = MoodleJson::toInt(p[kLastEventId]);
    result.canLoadMore = MoodleJson::toBool(p[kCanLoadMore]);
    return result;
}

} // namespace orvu
