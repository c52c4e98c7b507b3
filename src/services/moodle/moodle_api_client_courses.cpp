// Timeline, courses and course contents.
#include "core/exceptions.h"
#include "models/moodle/moodle_json.h"
#include "models/moodle/timeline_item_shape.h"
#include "services/moodle/moodle_api_client.h"

#include <QSet>

#include <algorithm>

namespace orvu {

namespace {

using J = MoodleJson;

constexpr int kTimelinePageSize = 50;
constexpr int kTimelineMaxPages = 50;
constexpr qint64 kTimelineSortTo = 4102444800; // 2100-01-01
constexpr qint64 kNoTimeSortKey = 253402300799000; // last millisecond of the year 9999
constexpr int kMaxTeacherNames = 8;

const Json& timelineEvents(const Json& page)
{
    const Json& events = J::member(page, "events");
    if (events.is_array()) {
        return events;
    }
    return J::member(J::member(page, "data"), "events");
}

template <typename Record> QList<Record> parseAll(const Json& list)
{
    QList<Record> out;
    for (const Json* element : J::objects(list)) {
        out.append(Record::fromMoodleJson(*element));
    }
    return out;
}

// The list itself, or the "courses" list of an object.
const Json& courseList(const Json& answer)
{
    if (answer.is_array()) {
        return answer;
    }
    return J::member(answer, "courses");
}

// A timeline page: its own members whole, its events (at the top or under "data") only as far as
// the records read them.
const JsonShape& timelineShape()
{
    static const JsonShape shape = JsonShape()
                                       .with("events", timelineItemMoodleShape())
                                       .with("data", JsonShape().with("events", timelineItemMoodleShape()));
    return shape;
}

} // namespace

const JsonShape& MoodleApiClient::timelinePageShape() { return timelineShape(); }

QCoro::Task<QList<TimelineItem>> MoodleApiClient::fetchAllTimeline(QString token)
{
    QList<TimelineItem> result;
    QSet<qint64> seen;
    qint64 cursor = 0;
    int pages = 0;
    while (pages < kTimelineMaxPages) {
        Json arguments = Json::object();
        arguments["timesortfrom"] = 0;
        arguments["timesortto"] = kTimelineSortTo;
        arguments["limitnum"] = kTimelinePageSize;
        arguments["aftereventid"] = cursor;
        const Json answer = co_await _callWebService(QStringLiteral("core_calendar_get_action_events_by_timesort"),
            std::move(arguments), token, &timelinePageShape());
        const Json& page = _asJsonMap(answer);
        const std::vector<const Json*> events = J::objects(timelineEvents(page));
        if (events.empty()) {
            break;
        }
        qint64 largestId = cursor;
        for (const Json* event : events) {
            TimelineItem item = TimelineItem::fromMoodleJson(*event);
            largestId = std::max(largestId, item.id);
            if (item.id < 1 || seen.contains(item.id)) {
                continue;
            }
            seen.insert(item.id);
            result.append(std::move(item));
        }
        qint64 next = J::intOf(page, "lastid");
        if (next == 0) {
            next = J::intOf(page, "lasteventid");
        }
        if (next <= cursor) {
            next = largestId;
        }
        if (!J::boolOf(page, "canloadmore") && events.size() < std::size_t(kTimelinePageSize)) {
            break;
        }
        if (next <= cursor) {
            break;
        }
        ++pages;
        cursor = next;
    }
    std::stable_sort(result.begin(), result.end(), [](const TimelineItem& a, const TimelineItem& b) {
        const auto key = [](const TimelineItem& item) {
            const qint64 ms = item.time ? item.time->millisecondsSinceEpoch() : 0;
            return ms > 0 ? ms : kNoTimeSortKey;
        };
        return key(a) < key(b);
    });
    co_return result;
}

QCoro::Task<QList<CourseSummary>> MoodleApiClient::fetchMyCourses(QString token, qint64 userId)
{
    Json arguments = Json::object();
    arguments["userid"] = userId;
    const Json answer
        = co_await _callWebService(QStringLiteral("core_enrol_get_users_courses"), std::move(arguments), token);
    co_return parseAll<CourseSummary>(courseList(answer));
}

QCoro::Task<QList<RecentCourse>> MoodleApiClient::fetchRecentCourses(QString token, qint64 userId)
{
    Json arguments = Json::object();
    arguments["userid"] = userId;
    arguments["limit"] = 10;
    const Json answer
        = co_await _callWebService(QStringLiteral("core_course_get_recent_courses"), std::move(arguments), token);
    co_return parseAll<RecentCourse>(courseList(answer));
}

QCoro::Task<QList<CourseContentSection>> MoodleApiClient::fetchCourseContents(qint64 courseId, QString token)
{
    Json arguments = Json::object();
    arguments["courseid"] = courseId;
    const Json answer
        = co_await _callWebService(QStringLiteral("core_course_get_contents"), std::move(arguments), token);
    QList<CourseContentSection> sections = parseAll<CourseContentSection>(answer.is_array() ? answer : Json());
    std::stable_sort(sections.begin(), sections.end(),
        [](const auto& a, const auto& b) { return a.sectionNumber < b.sectionNumber; });
    co_return sections;
}

QCoro::Task<QStringList> MoodleApiClient::fetchCourseTeacherNames(qint64 courseId, QString token)
{
    Json arguments = Json::object();
    arguments["field"] = "id";
    arguments["value"] = QString::number(courseId).toStdString();
    const Json answer
        = co_await _callWebService(QStringLiteral("core_course_get_courses_by_field"), std::move(arguments), token);
    QStringList names;
    const Json& courses = J::member(answer, "courses");
    if (!courses.is_array() || courses.empty() || !courses.front().is_object()) {
        co_return names;
    }
    for (const Json* contact : J::objectsOf(courses.front(), "contacts")) {
        const QString name = J::pickText(*contact, { "fullname", "displayname" });
        if (name.isEmpty() || names.contains(name)) {
            continue;
        }
        names.append(name);
        if (names.size() >= kMaxTeacherNames) {
            break;
        }
    }
    co_return names;
}

} // namespace orvu
