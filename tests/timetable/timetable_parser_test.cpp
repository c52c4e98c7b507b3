#include "fixture.h"
#include "models/timetable/timetable_data.h"
#include "services/net/html_document.h"
#include "services/timetable/timetable_parser.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

TimetableMeeting meeting(int weekday, const char* day, const char* start, const char* end, int startMinutes,
    int endMinutes, const char* room)
{
    return TimetableMeeting { weekday, day, start, end, startMinutes, endMinutes, QString::fromUtf8(room) };
}

TEST(TimetablePage, readsProfileSemestersAndCourses)
{
    const TimetableData data = TimetableData::fromHtml(test::timetableFixture("timetable_page.html"));

    EXPECT_EQ(data.profile, (TimetableProfile { "2430012345", "CHAN Tai Man", "Computer Science", "2" }));
    // The placeholder option (no value) and the option without a label are dropped.
    EXPECT_EQ(data.semesters,
        (QList<TimetableSemester> {
            { "2025-26-2", "2025-26 Semester 2", false }, { "2026-27-1", "2026-27 Semester 1", true } }));
    EXPECT_EQ(data.selectedSemesterId, "2026-27-1");
    EXPECT_EQ(data.selectedSemesterName, "2026-27 Semester 1");
    EXPECT_EQ(data.examAvailability, ExamTimetableAvailability::unavailable);
    EXPECT_TRUE(data.exams.isEmpty());

    // Heading rows, the spacer row and the row with seven data cells are skipped.
    ASSERT_EQ(data.courses.size(), 3);

    const TimetableCourse& first = data.courses[0];
    EXPECT_EQ(first.section, "1001");
    EXPECT_EQ(first.category, "Major Required");
    EXPECT_EQ(first.code, "COMP 1001");
    EXPECT_EQ(first.name, "Introduction to Programming");
    EXPECT_EQ(first.teacher, "Dr. WONG Ka Ming; Dr. LEE Siu Fung");
    EXPECT_EQ(first.rooms, (QStringList { "T1-101", "T2-202", "T3-303" }));
    // TBA takes up the second room line: Wednesday is paired with the third.
    EXPECT_EQ(first.meetings,
        (QList<TimetableMeeting> { meeting(1, "Mon", "8:00", "9:50", 480, 590, "T1-101"),
            meeting(3, "Wed", "10:00", "11:50", 600, 710, "T3-303") }));
    EXPECT_EQ(first.meetings[0].timeLabel(), "Mon 8:00-9:50");
    EXPECT_EQ(first.units, "3");
    EXPECT_EQ(first.remark, "");

    const TimetableCourse& second = data.courses[1];
    EXPECT_EQ(second.name, "Chinese & World Cultures");
    EXPECT_EQ(second.rooms, QStringList { "T5-505" });
    // More time lines than room lines; an ideographic space between day and time still separates them.
    EXPECT_EQ(second.meetings,
        (QList<TimetableMeeting> { meeting(2, "Tue", "13:00", "14:50", 780, 890, "T5-505"),
            meeting(4, "Thu", "15:00", "16:50", 900, 1010, "") }));
    EXPECT_EQ(second.remark, "Bilingual");

    // Nine data cells: the first eight are read. A <br> inside a time, a lower-case day and a
    // missing blank make no meeting, but the course stays.
    const TimetableCourse& third = data.courses[2];
    EXPECT_EQ(third.code, "STAT4001");
    EXPECT_EQ(third.units, "2");
    EXPECT_EQ(third.remark, "Lab");
    EXPECT_TRUE(third.meetings.isEmpty());
    EXPECT_EQ(third.rooms, QStringList { "T8-808" });
}

TEST(TimetablePage, pageWithoutTheExpectedElementsGivesEmptyValues)
{
    for (const QString& html : { test::timetableFixture("timetable_without_expected_elements.html"), QString(),
             QStringLiteral("<html><body><select id=semesterList></select>") }) {
        const TimetableData data = TimetableData::fromHtml(html);
        EXPECT_EQ(data, TimetableData {});
    }
}

struct SemesterCase {
    const char* options;
    const char* selectedId;
    const char* selectedName;
};

TEST(TimetablePage, selectedSemester)
{
    const SemesterCase cases[] = {
        { R"(<option value="a" selected>A</option><option value="b" selected="selected">B</option>)", "a", "A" },
        { R"(<option value="a">A</option><option value="b" selected="false">B</option>)", "b", "B" },
        { R"(<option value="">-</option><option value="a"> </option><option value="b">B</option>)", "b", "B" },
        { R"(<option value="a" selected>  </option><option value="b">B</option>)", "b", "B" },
        { R"(<option selected>A</option>)", "", "" },
    };
    for (const auto& c : cases) {
        const auto data = TimetableData::fromHtml(
            QStringLiteral("<select id='semesterList'>%1</select>").arg(QString::fromUtf8(c.options)));
        EXPECT_EQ(data.selectedSemesterId, c.selectedId) << c.options;
        EXPECT_EQ(data.selectedSemesterName, c.selectedName) << c.options;
    }
}

TEST(TimetableMeeting, tryParse)
{
    struct Case {
        QString line;
        std::optional<TimetableMeeting> expected;
    };
    const Case cases[] = {
        { "Mon 8:00-9:50", meeting(1, "Mon", "8:00", "9:50", 480, 590, "R") },
        { "Sun 23:05 - 7:00", meeting(7, "Sun", "23:05", "7:00", 1385, 420, "R") }, // order is not checked
        { "Sat  99:99-0:00", meeting(6, "Sat", "99:99", "0:00", 6039, 0, "R") }, // nor the range
        { QString::fromUtf8("Fri\u00a0\u30008:00\u3000-\u300010:00"),
            meeting(5, "Fri", "8:00", "10:00", 480, 600, "R") },
        { "mon 8:00-9:50", std::nullopt }, { "Mon8:00-9:50", std::nullopt }, { "MON 8:00-9:50", std::nullopt },
        { "Monday 8:00-9:50", std::nullopt }, { "TBA", std::nullopt }, { "Mon 8:00", std::nullopt },
        { "Mon 8:00-9:50\n", std::nullopt }, { " Mon 8:00-9:50", std::nullopt },
        { "Mon 8:00-9:50 (odd weeks)", std::nullopt }, { "Mon 100:00-9:50", std::nullopt },
        { QString::fromUtf8("Mon \u0661:00-9:50"), std::nullopt }, // only ASCII digits count
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimetableMeeting::tryParse(c.line, "R"), c.expected) << c.line.toStdString();
}

TEST(TimetableCellLines, splitAtBreaksAndNewlines)
{
    struct Case {
        const char* cell;
        QStringList lines;
    };
    const Case cases[] = {
        { "<td>a<br>b<BR/>c<br />d</td>", { "a", "b", "c", "d" } },
        { "<td> a \n\n b <br><br>&nbsp;<br>c&amp;d</td>", { "a", "b", "c&d" } },
        { "<td><span>Dr.</span>\u00a0<b>X</b><br><i></i></td>", { "Dr. X" } },
        { "<td>&lt;br&gt;</td>", { "<br>" } },
        { "<td></td>", {} },
    };
    for (const auto& c : cases) {
        const auto document
            = HtmlDocument::parse(QStringLiteral("<table><tr>%1</tr></table>").arg(QString::fromUtf8(c.cell)));
        EXPECT_EQ(extractTimetableCellLines(document.querySelector("td")), c.lines) << c.cell;
    }
}

TEST(TimetableNormalize, blanksAsTheWebMeansThem)
{
    EXPECT_EQ(TimetableData::normalize(QString::fromUtf8("\u00a0Intro\u3000to \n\t Programming\u00a0")),
        "Intro to Programming");
    EXPECT_EQ(TimetableData::normalize(u"   "), "");
}

} // namespace
} // namespace orvu
