// Timeline, courses and course contents.
#include "core/exceptions.h"
#include "models/moodle/moodle_json.h"
#include "services/moodle/moodle_api_client.h"

#include <QSet>

#include <algorithm>

namespace orvu {

namespace {

using J = MoodleJson;

// This is both the limit sent to the server and the size that counts as a full page. A page with
// 50 or more events leads to another request even when the server reports nothing more to load.
constexpr int kTimelinePageSize = 50;
// Caps one fetch at 50 requests, so at 50 events a page the result stays within 2500 events.
constexpr int kTimelineMaxPages = 50;
constexpr qint64 kTimelineSortTo = 4102444800; // 2100-01-01
// Milliseconds, unlike kTimelineSortTo, which is in seconds. The key is compared with event times
// in milliseconds and must stay larger than real ones.
constexpr qint64 kNoTimeSortKey = 253402300799000; // last millisecond of the year 9999
constexpr int kMaxTeacherNames = 8;

// The views read from the parsed document, so callers keep their JsonDocument in a local variable
// until this returns.
template <typename Record> QList<Record> recordsOf(JsonView list)
{
    QList<Record> out;
    const std::vector<JsonView> elements = J::objects(list);
    out.reserve(qsizetype(elements.size()));
    for (const JsonView& element : elements) {
        out.append(Record::fromMoodleJson(element));
    }
    return out;
}

// The list itself, or the "courses" list of an object.
JsonView courseListOf(JsonView answer)
{
    if (answer.isArray()) {
        return answer;
    }
    static const JsonKeys keys { "courses" };
    JsonView courses;
    answer.readMembers(keys, &courses);
    return courses;
}

} // namespace

QList<CourseContentSection> MoodleApiClient::_decodeCourseContents(const QByteArray& body, const QString& wsfunction)
{
    const JsonDocument answer = _parseAnswer(body, wsfunction);
    // An object (no error) holds no sections.
    QList<CourseContentSection> sections = recordsOf<CourseContentSection>(answer.root());
    // A stable sort keeps the server's order for sections that share a number.
    std::stable_sort(sections.begin(), sections.end(),
        [](const auto& a, const auto& b) { return a.sectionNumber < b.sectionNumber; });
    return sections;
}

// Walks the timeline by event id and then sorts by time. The token is taken by value because the
// coroutine suspends at each request and a reference could outlive the caller's string.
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
        const QString function = QStringLiteral("core_calendar_get_action_events_by_timesort");
        const QByteArray body = co_await _callWebServiceBody(function, std::move(arguments), token);
        TimelinePage page = _decodeTimelinePage(body, function);
        if (page.events.isEmpty()) {
            break;
        }
        // Counts what the server sent, including events skipped below, because the count decides
        // whether the page was full.
        const qsizetype eventCount = page.events.size();
        // Starts at the cursor, so a page without a higher id yields no progress and ends the loop
        // further down.
        qint64 largestId = cursor;
        for (TimelineItem& item : page.events) {
            largestId = std::max(largestId, item.id);
            // Pages may overlap, so an id already taken is dropped. Ids below 1 cannot serve as a
            // cursor or a unique key and are dropped too.
            if (item.id < 1 || seen.contains(item.id)) {
                continue;
            }
            seen.insert(item.id);
            result.append(std::move(item));
        }
        qint64 next = page.lastId;
        if (next == 0) {
            next = page.lastEventId;
        }
        // Falls back to the highest id on the page when the server's own cursor does not move
        // forward. With cursor 120, both server values 0 and events up to 170, the next request
        // starts after 170.
        if (next <= cursor) {
            next = largestId;
        }
        if (!page.canLoadMore && eventCount < kTimelinePageSize) {
            break;
        }
        // Without this check an unchanged cursor would request the same page again until the page
        // cap.
        if (next <= cursor) {
            break;
        }
        ++pages;
        cursor = next;
    }
    // Events with no time, or a time of 0 or less, get the far-future key and land at the end, in
    // the order they arrived.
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
    const QString function = QStringLiteral("core_enrol_get_users_courses");
    const QByteArray body = co_await _callWebServiceBody(function, std::move(arguments), token);
    const JsonDocument answer = _parseAnswer(body, function);
    QList<CourseSummary> courses = recordsOf<CourseSummary>(courseListOf(answer.root()));
    co_return courses;
}

QCoro::Task<QList<RecentCourse>> MoodleApiClient::fetchRecentCourses(QString token, qint64 userId)
{
    Json arguments = Json::object();
    arguments["userid"] = userId;
    arguments["limit"] = 10;
    const QString function = QStringLiteral("core_course_get_recent_courses");
    const QByteArray body = co_await _callWebServiceBody(function, std::move(arguments), token);
    const JsonDocument answer = _parseAnswer(body, function);
    QList<RecentCourse> courses = recordsOf<RecentCourse>(courseListOf(answer.root()));
    co_return courses;
}

QCoro::Task<QList<CourseContentSection>> MoodleApiClient::fetchCourseContents(qint64 courseId, QString token)
{
    Json arguments = Json::object();
    arguments["courseid"] = courseId;
    const QString function = QStringLiteral("core_course_get_contents");
    const QByteArray body = co_await _callWebServiceBody(function, std::move(arguments), token);
    QList<CourseContentSection> sections = _decodeCourseContents(body, function);
    co_return sections;
}

QCoro::Task<QStringList> MoodleApiClient::fetchCourseTeacherNames(qint64 courseId, QString token)
{
    Json arguments = Json::object();
    arguments["field"] = "id";
    // The value goes out as text, so course 42 is sent as "42".
    arguments["value"] = QString::number(courseId).toStdString();
    const Json answer
        = co_await _callWebService(QStringLiteral("core_course_get_courses_by_field"), std::move(arguments), token);
    QStringList names;
    const Json& courses = J::member(answer, "courses");
    // The emptiness test must come before front(), which is undefined on an empty array. An
    // unusable answer gives an empty list, not an error.
    if (!courses.is_array() || courses.empty() || !courses.front().is_object()) {
        co_return names;
    }
    for (const Json* contact : J::objectsOf(courses.front(), "contacts")) {
        const QString name = J::pickText(*contact, { "fullname", "displayname" });
        if (name.isEmpty() || names.contains(name)) {
            continue;
        }
        names.append(name);
        // Checked after the append, so the cap counts distinct, non-empty names and not contacts.
        if (names.size() >= kMaxTeacherNames) {
            break;
        }
    }
    co_return names;
}

} // namespace orvu
