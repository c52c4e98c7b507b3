/*
 * Writes the widget snapshot as one JSON object: the snapshot's toJson calls that of each course
 * and deadline, keeping their list order, and writes times as ISO 8601 text.
 */
#include "models/widget_snapshot/orvu_widget_snapshot.h"

#include "models/timetable/campus_time.h"

namespace orvu {

Json OrvuWidgetCourseOccurrence::toJson() const
{
    Json map = Json::object();
    map["title"] = title.toStdString();
    map["code"] = code.toStdString();
    map["room"] = room.toStdString();
    map["teacher"] = teacher.toStdString();
    map["startsAt"] = startsAt.toIso8601().toStdString();
    map["endsAt"] = endsAt.toIso8601().toStdString();
    map["isTaCourse"] = isTaCourse;
    return map;
}

Json OrvuWidgetDeadline::toJson() const
{
    Json map = Json::object();
    map["title"] = title.toStdString();
    map["courseName"] = courseName.toStdString();
    map["dueAt"] = dueAt.toIso8601().toStdString();
    return map;
}

Json OrvuWidgetSnapshot::toJson() const
{
    Json map = Json::object();
    // A fixed number written with the data, not taken from a member.
    map["schemaVersion"] = 1;
    map["generatedAt"] = generatedAt.toIso8601().toStdString();
    map["campusTimeZone"] = orvuCampusTimeZoneName;
    // Starts as an array because a default Json is null: without courses the reader gets [], not
    // null. The deadlines below do the same.
    Json courseList = Json::array();
    for (const auto& course : courses) {
        courseList.push_back(course.toJson());
    }
    // Moved to spare a copy; courseList is not used afterwards.
    map["courses"] = std::move(courseList);
    Json deadlineList = Json::array();
    for (const auto& deadline : deadlines) {
        deadlineList.push_back(deadline.toJson());
    }
    map["deadlines"] = std::move(deadlineList);
    return map;
}

} // namespace orvu
