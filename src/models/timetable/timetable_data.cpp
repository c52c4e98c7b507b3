/*
 * Turns timetable values into their stored JSON form and back, and reads a meeting out of one line
 * of page text. The toJson methods nest: the timetable writes its profile, semesters, courses and
 * exams, and a course writes its meetings. Reading follows the same path through small helpers
 * that raise FormatException when a required object, list or number is missing or of the wrong
 * kind, so one bad meeting rejects the whole cache. The keys of a toJson and its fromJson must
 * stay equal. Exam lists pass through ExamTimetableData::deduplicateEntries both from the cache
 * and in withExamTimetable.
 */
#include "models/timetable/timetable_data.h"

#include "core/exceptions.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace orvu {

namespace {

const QString objectError = QStringLiteral("Invalid timetable cache object.");
const QString listError = QStringLiteral("Invalid timetable cache list.");
const QString numberError = QStringLiteral("Invalid timetable cache number.");

// Groups 1 to 3 are the day, the start and the end. tryParse reads them by number, so a new group
// in front would shift them.
const QRegularExpression meetingPattern = webRegularExpression(
    QStringLiteral("^(Mon|Tue|Wed|Thu|Fri|Sat|Sun)\\s+(\\d{1,2}:\\d{2})\\s*-\\s*(\\d{1,2}:\\d{2})$"));

// Gives minutes after midnight: "8:30" becomes 8 * 60 + 30 = 510. A label without exactly one
// colon gives 0, and a part that is not a number counts as 0.
int parseMinutes(const QString& label)
{
    const QStringList parts = label.split(u':');
    if (parts.size() != 2)
        return 0;
    bool hoursOk = false, minutesOk = false;
    const int hours = parts[0].toInt(&hoursOk);
    const int minutes = parts[1].toInt(&minutesOk);
    return (hoursOk ? hours : 0) * 60 + (minutesOk ? minutes : 0);
}

QString textOf(const Json& map, const char* key) { return jsonStringOr(map, key); }

// The result refers into map, so map must outlive it. A missing key and a value of another kind
// raise the same message.
const Json& objectOf(const Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_object())
        throw FormatException(objectError);
    return *it;
}

// A null raises as well, so a list that may be left out has to be looked up by the caller, as
// TimetableData::fromJson does for the exams.
const Json& listOf(const Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_array())
        throw FormatException(listError);
    return *it;
}

// Stops at the first item that is not an object. What T::fromJson raises passes through too, so
// the caller gets a full list or none.
template <typename T> QList<T> objectsOf(const Json& list)
{
    QList<T> result;
    result.reserve(qsizetype(list.size()));
    for (const Json& item : list) {
        if (!item.is_object())
            throw FormatException(objectError);
        result.append(T::fromJson(item));
    }
    return result;
}

// Any number cut to its whole part; there is no range check beyond what an int holds.
int numberOf(const Json& map, const char* key)
{
    const auto it = map.find(key);
    const std::optional<qint64> value = it == map.end() ? std::nullopt : jsonWholeNumber(*it);
    if (!value)
        throw FormatException(numberError);
    // Clamping has to come before the cast, which would otherwise wrap: 3000000000 becomes
    // 2147483647, not a negative number.
    return int(std::clamp<qint64>(*value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

template <typename T> Json listJson(const QList<T>& items)
{
    Json list = Json::array();
    for (const T& item : items)
        list.push_back(item.toJson());
    return list;
}

} // namespace

std::optional<TimetableMeeting> TimetableMeeting::tryParse(const QString& line, const QString& room)
{
    const QRegularExpressionMatch match = meetingPattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    static const QStringList days = { "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun" };
    TimetableMeeting meeting;
    meeting.dayLabel = match.captured(1);
    // indexOf counts from 0, so "Wed" at index 2 gives weekday 3. The pattern admits just the
    // names in this list; one added to the pattern alone would give -1 + 1 = 0.
    meeting.weekday = int(days.indexOf(meeting.dayLabel)) + 1;
    meeting.startLabel = match.captured(2);
    meeting.endLabel = match.captured(3);
    meeting.startMinutes = parseMinutes(meeting.startLabel);
    meeting.endMinutes = parseMinutes(meeting.endLabel);
    meeting.room = room;
    return meeting;
}

Json TimetableMeeting::toJson() const
{
    Json json = Json::object();
    json["weekday"] = weekday;
    json["startMinutes"] = startMinutes;
    json["endMinutes"] = endMinutes;
    json["dayLabel"] = dayLabel.toStdString();
    json["startLabel"] = startLabel.toStdString();
    json["endLabel"] = endLabel.toStdString();
    json["room"] = room.toStdString();
    return json;
}

TimetableMeeting TimetableMeeting::fromJson(const Json& map)
{
    // Designated initializers must follow the order in which the struct declares its members, or
    // this does not compile.
    return TimetableMeeting {
        .weekday = numberOf(map, "weekday"),
        .dayLabel = textOf(map, "dayLabel"),
        .startLabel = textOf(map, "startLabel"),
        .endLabel = textOf(map, "endLabel"),
        .startMinutes = numberOf(map, "startMinutes"),
        .endMinutes = numberOf(map, "endMinutes"),
        .room = textOf(map, "room"),
    };
}

Json TimetableCourse::toJson() const
{
    Json json = Json::object();
    json["section"] = section.toStdString();
    json["category"] = category.toStdString();
    json["code"] = code.toStdString();
    json["name"] = name.toStdString();
    json["teacher"] = teacher.toStdString();
    json["meetings"] = listJson(meetings);
    // The qualifier is needed: inside this method a plain toJson finds the member function, which
    // hides the free one for string lists.
    json["rooms"] = orvu::toJson(rooms);
    json["units"] = units.toStdString();
    json["remark"] = remark.toStdString();
    return json;
}

TimetableCourse TimetableCourse::fromJson(const Json& map)
{
    TimetableCourse course;
    course.section = textOf(map, "section");
    course.category = textOf(map, "category");
    course.code = textOf(map, "code");
    course.name = textOf(map, "name");
    course.teacher = textOf(map, "teacher");
    course.meetings = objectsOf<TimetableMeeting>(listOf(map, "meetings"));
    // The list itself is required, but an entry that yields no string becomes "" instead of
    // raising, so the rooms after it keep their positions.
    for (const Json& room : listOf(map, "rooms"))
        course.rooms.append(jsonString(room).value_or(QString()));
    course.units = textOf(map, "units");
    course.remark = textOf(map, "remark");
    return course;
}

Json TimetableProfile::toJson() const
{
    Json json = Json::object();
    json["studentId"] = studentId.toStdString();
    json["name"] = name.toStdString();
    json["programme"] = programme.toStdString();
    json["year"] = year.toStdString();
    return json;
}

TimetableProfile TimetableProfile::fromJson(const Json& map)
{
    // Filled by position, and the four members are all strings, so a swapped pair would still
    // compile. Keep the order of the struct.
    return TimetableProfile { textOf(map, "studentId"), textOf(map, "name"), textOf(map, "programme"),
        textOf(map, "year") };
}

Json TimetableSemester::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["name"] = name.toStdString();
    json["isSelected"] = isSelected;
    return json;
}

TimetableSemester TimetableSemester::fromJson(const Json& map)
{
    // A missing flag or one that is not a boolean reads as false. The kind is tested before
    // get<bool>, which throws for other kinds.
    const auto selected = map.find("isSelected");
    return TimetableSemester { textOf(map, "id"), textOf(map, "name"),
        selected != map.end() && selected->is_boolean() && selected->get<bool>() };
}

Json TimetableData::toJson() const
{
    Json json = Json::object();
    json["profile"] = profile.toJson();
    json["semesters"] = listJson(semesters);
    json["selectedSemesterId"] = selectedSemesterId.toStdString();
    json["selectedSemesterName"] = selectedSemesterName.toStdString();
    json["courses"] = listJson(courses);
    json["examAvailability"] = examTimetableAvailabilityName(examAvailability).toStdString();
    json["exams"] = listJson(exams);
    return json;
}

TimetableData TimetableData::fromJson(const Json& map)
{
    if (!map.is_object())
        throw FormatException(objectError);
    TimetableData data;
    // The first read that raises decides the message: with both profile and courses missing, the
    // object message is raised, not the list one.
    data.profile = TimetableProfile::fromJson(objectOf(map, "profile"));
    data.semesters = objectsOf<TimetableSemester>(listOf(map, "semesters"));
    data.selectedSemesterId = textOf(map, "selectedSemesterId");
    data.selectedSemesterName = textOf(map, "selectedSemesterName");
    data.courses = objectsOf<TimetableCourse>(listOf(map, "courses"));
    data.examAvailability = examTimetableAvailabilityFromName(textOf(map, "examAvailability"));
    // Unlike semesters and courses, exams may be missing or null, which leaves the list empty.
    // Another kind that is not an array still raises.
    const auto exams = map.find("exams");
    if (exams != map.end() && !exams->is_null()) {
        if (!exams->is_array())
            throw FormatException(listError);
        data.exams = ExamTimetableData::deduplicateEntries(objectsOf<ExamTimetableEntry>(*exams));
    }
    return data;
}

TimetableData TimetableData::withExamTimetable(const ExamTimetableData& exam) const
{
    // Works on a copy, so holders of this timetable see no change. Availability and exams are
    // replaced together; earlier exams are dropped, not merged with the new ones.
    TimetableData copy = *this;
    copy.examAvailability = exam.availability;
    copy.exams = ExamTimetableData::deduplicateEntries(exam.entries);
    return copy;
}

} // namespace orvu
