#include "core/exceptions.h"
#include "fixture.h"
#include "models/timetable/timetable_data.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

TimetableData sample()
{
    TimetableData data = TimetableData::fromHtml(test::timetableFixture("timetable_page.html"));
    return data.withExamTimetable(ExamTimetableData { ExamTimetableAvailability::available,
        { ExamTimetableEntry { "COMP1001", "Programming", QDate(2026, 12, 17), 570, 690, "Gym", "A1", "" },
            ExamTimetableEntry { "GEST2001", "", QDate(2026, 12, 16), 840, 960, "T1", "", "Open book" },
            ExamTimetableEntry {
                "comp1001 ", "programming", QDate(2026, 12, 17), 570, 690, "gym", "a1", "Bring ID" } } });
}

TEST(TimetableJson, roundTripsEveryFieldInOrder)
{
    const TimetableData data = sample();
    ASSERT_EQ(data.exams.size(), 2);
    const Json json = data.toJson();
    const auto keysOf = [](const Json& object) {
        QStringList keys;
        for (const auto& [key, value] : object.items())
            keys.append(QString::fromStdString(key));
        return keys;
    };
    EXPECT_EQ(keysOf(json),
        (QStringList { "profile", "semesters", "selectedSemesterId", "selectedSemesterName", "courses",
            "examAvailability", "exams" }));
    EXPECT_EQ(keysOf(json["profile"]), (QStringList { "studentId", "name", "programme", "year" }));
    EXPECT_EQ(keysOf(json["semesters"][0]), (QStringList { "id", "name", "isSelected" }));
    EXPECT_EQ(keysOf(json["courses"][0]),
        (QStringList { "section", "category", "code", "name", "teacher", "meetings", "rooms", "units", "remark" }));
    EXPECT_EQ(keysOf(json["courses"][0]["meetings"][0]),
        (QStringList { "weekday", "startMinutes", "endMinutes", "dayLabel", "startLabel", "endLabel", "room" }));
    EXPECT_EQ(keysOf(json["exams"][0]),
        (QStringList { "courseCode", "courseName", "date", "startMinutes", "endMinutes", "room", "seat", "remark" }));
    EXPECT_EQ(json["examAvailability"], "available");
    EXPECT_EQ(json["exams"][0]["date"], "2026-12-16");
    EXPECT_EQ(dumpJson(json["courses"][0]["meetings"][0]),
        R"({"weekday":1,"startMinutes":480,"endMinutes":590,"dayLabel":"Mon","startLabel":"8:00","endLabel":"9:50","room":"T1-101"})");

    EXPECT_EQ(TimetableData::fromJson(parseJson(dumpJson(json))), data);
}

TEST(TimetableJson, lenientDefaults)
{
    const Json json = Json::parse(R"({
        "profile": {"studentId": 7, "name": null},
        "semesters": [{"id": "a", "name": "A", "isSelected": "true"}, {"isSelected": true}],
        "selectedSemesterId": ["x"],
        "courses": [{"meetings": [{"weekday": 2.9, "startMinutes": 480.0, "endMinutes": -5}], "rooms": ["R1", 3, null]}],
        "examAvailability": "available"
    })");
    const TimetableData data = TimetableData::fromJson(json);
    EXPECT_EQ(data.profile, TimetableProfile {});
    EXPECT_EQ(data.semesters, (QList<TimetableSemester> { { "a", "A", false }, { "", "", true } }));
    EXPECT_EQ(data.selectedSemesterId, "");
    ASSERT_EQ(data.courses.size(), 1);
    EXPECT_EQ(data.courses[0].rooms, (QStringList { "R1", "", "" }));
    EXPECT_EQ(data.courses[0].meetings, (QList<TimetableMeeting> { { 2, "", "", "", 480, -5, "" } }));
    // Without exams the availability read stays what was stored.
    EXPECT_EQ(data.examAvailability, ExamTimetableAvailability::available);
    EXPECT_TRUE(data.exams.isEmpty());

    for (const char* other : { R"("AVAILABLE")", "1", "null" }) {
        Json copy = json;
        copy["examAvailability"] = Json::parse(other);
        EXPECT_EQ(TimetableData::fromJson(copy).examAvailability, ExamTimetableAvailability::unavailable) << other;
    }
    Json nullExams = json;
    nullExams["exams"] = nullptr;
    EXPECT_TRUE(TimetableData::fromJson(nullExams).exams.isEmpty());
}

TEST(TimetableJson, storedExamsAreDeduplicatedAndSortedAgain)
{
    Json json = TimetableData {}.toJson();
    json["exams"] = Json::parse(R"([
        {"courseCode": "B", "date": "2026-12-20", "startMinutes": 600, "endMinutes": 700},
        {"courseCode": "A", "date": "16 Dec 2026", "startMinutes": 600.7, "endMinutes": 700},
        {"courseCode": "b", "date": "2026-12-20", "startMinutes": 600, "endMinutes": 700, "remark": "moved"}
    ])");
    const TimetableData data = TimetableData::fromJson(json);
    ASSERT_EQ(data.exams.size(), 2);
    EXPECT_EQ(data.exams[0].courseCode, "A");
    EXPECT_EQ(data.exams[0].startMinutes, 600);
    EXPECT_EQ(data.exams[1].courseCode, "b");
    EXPECT_EQ(data.exams[1].remark, "moved");
}

TEST(TimetableJson, firstFaultDecidesTheMessage)
{
    const Json valid = sample().toJson();
    struct Case {
        const char* name;
        std::function<void(Json&)> damage;
        const char* message;
    };
    const Case cases[] = {
        { "not an object", [](Json& j) { j = Json::array(); }, "Invalid timetable cache object." },
        { "no profile", [](Json& j) { j.erase("profile"); }, "Invalid timetable cache object." },
        { "profile list", [](Json& j) { j["profile"] = Json::array(); }, "Invalid timetable cache object." },
        { "semesters missing", [](Json& j) { j.erase("semesters"); }, "Invalid timetable cache list." },
        { "semester item", [](Json& j) { j["semesters"][0] = "x"; }, "Invalid timetable cache object." },
        { "courses object", [](Json& j) { j["courses"] = Json::object(); }, "Invalid timetable cache list." },
        { "course item", [](Json& j) { j["courses"][1] = 3; }, "Invalid timetable cache object." },
        { "meetings missing", [](Json& j) { j["courses"][0].erase("meetings"); }, "Invalid timetable cache list." },
        { "meeting item", [](Json& j) { j["courses"][0]["meetings"][0] = nullptr; },
            "Invalid timetable cache object." },
        { "rooms text", [](Json& j) { j["courses"][0]["rooms"] = "T1"; }, "Invalid timetable cache list." },
        { "weekday text", [](Json& j) { j["courses"][0]["meetings"][0]["weekday"] = "1"; },
            "Invalid timetable cache number." },
        { "start text", [](Json& j) { j["courses"][0]["meetings"][0]["startMinutes"] = "480"; },
            "Invalid timetable cache number." },
        { "end missing", [](Json& j) { j["courses"][0]["meetings"][0].erase("endMinutes"); },
            "Invalid timetable cache number." },
        { "exams object", [](Json& j) { j["exams"] = Json::object(); }, "Invalid timetable cache list." },
        { "exam item", [](Json& j) { j["exams"][0] = "x"; }, "Invalid timetable cache object." },
        { "exam date", [](Json& j) { j["exams"][0]["date"] = "31/02/2026"; }, "Invalid exam timetable cache entry." },
        { "exam no date", [](Json& j) { j["exams"][0].erase("date"); }, "Invalid exam timetable cache entry." },
        { "exam minutes", [](Json& j) { j["exams"][0]["endMinutes"] = "690"; }, "Invalid exam timetable cache entry." },
        // The profile is read first, so its fault wins over a later one.
        { "two faults",
            [](Json& j) {
                j["courses"] = 1;
                j["profile"] = 1;
            },
            "Invalid timetable cache object." },
        { "list before number",
            [](Json& j) {
                j["courses"][0]["meetings"][0]["weekday"] = "1";
                j["semesters"] = 1;
            },
            "Invalid timetable cache list." },
    };
    for (const auto& c : cases) {
        Json damaged = valid;
        c.damage(damaged);
        try {
            (void)TimetableData::fromJson(damaged);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const FormatException& error) {
            EXPECT_EQ(error.message(), c.message) << c.name;
        }
    }
}

} // namespace
} // namespace orvu
