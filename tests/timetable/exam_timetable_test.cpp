/*
 * Covers the path from an exam page's HTML to a sorted list of entries, and from entries to cache
 * JSON and back. Header texts are mapped to column positions, cells go through the date and time
 * parsers, and the resulting entries are deduplicated by identity key and ordered by date and
 * start. Page rows that cannot be read are skipped, while a cached entry with a bad date or bad
 * minutes raises a FormatException. Times are minutes after midnight throughout, so 570 is 09:30.
 */
#include "core/exceptions.h"
#include "fixture.h"
#include "models/timetable/exam_timetable.h"
#include "services/timetable/exam_timetable_parser.h"

#include <gtest/gtest.h>

namespace orvu {

// GoogleTest finds this by argument-dependent lookup, so it has to sit in orvu beside the type;
// inside the unnamed namespace it would not be found. It prints column positions in field order,
// with "-" for a column that is absent.
void PrintTo(const ExamTimetableColumns& c, std::ostream* os)
{
    for (const auto& column : { c.courseCode, c.courseName, c.date, c.time, c.room, c.seat, c.remark })
        *os << (column ? std::to_string(*column) : std::string("-")) << ' ';
}

namespace {

// Arguments follow the field order of the aggregate; start and end are minutes after midnight.
ExamTimetableEntry exam(const char* code, const char* name, QDate date, int start, int end, const char* room = "",
    const char* seat = "", const char* remark = "")
{
    return ExamTimetableEntry { QString::fromUtf8(code), QString::fromUtf8(name), date, start, end,
        QString::fromUtf8(room), QString::fromUtf8(seat), QString::fromUtf8(remark) };
}

TEST(ExamTimetablePage, titleRowAboveTheHeadersAndEveryNotation)
{
    const auto data = ExamTimetableData::fromHtml(test::timetableFixture("exam_page.html"));
    EXPECT_EQ(data.availability, ExamTimetableAvailability::available);
    // Reversed times, an impossible date, a row without course and the footnote are skipped;
    // exams starting together keep their page order.
    EXPECT_EQ(data.entries,
        (QList<ExamTimetableEntry> {
            exam("COMP1001", "Introduction to Programming", QDate(2026, 12, 16), 570, 690, "Gym Hall", "A12"),
            exam("CHEM1001", "Chemistry", QDate(2026, 12, 16), 570, 690, "T3-303", "7"),
            exam("GEST2001", "Chinese & World Cultures", QDate(2026, 12, 16), 840, 960, "T1-101", "15", "Open book"),
            exam("STAT4001", "", QDate(2026, 12, 18), 0, 60),
        }));
    // With no course name the display name falls back to the code.
    EXPECT_EQ(data.entries[3].displayName(), "STAT4001");
    EXPECT_EQ(data.entries[2].timeLabel(), "14:00-16:00");
}

TEST(ExamTimetablePage, nestedTablesAndRepeatedListingsMergeIntoOneExam)
{
    const auto data = ExamTimetableData::fromHtml(test::timetableFixture("exam_nested_tables.html"));
    // The room t4-404 is expected in lower case because stored fields keep their spelling; letter
    // case is folded only in the identity key.
    EXPECT_EQ(data.entries,
        (QList<ExamTimetableEntry> {
            exam("ECON1001", "经济学导论", QDate(2026, 12, 19), 840, 960, "T4-405", "9"),
            exam("ACCT2001", "会计学原理", QDate(2026, 12, 22), 540, 660, "t4-404", "8", "Calculator allowed"),
        }));
}

TEST(ExamTimetablePage, sharedRoomAndSeatColumn)
{
    const auto data = ExamTimetableData::fromHtml(test::timetableFixture("exam_shared_room_seat_column.html"));
    ASSERT_EQ(data.entries.size(), 1);
    // One column serves as both room and seat, so each field receives the whole cell text; it is
    // not split at the slash.
    EXPECT_EQ(data.entries[0], exam("LANG1001", "", QDate(2026, 12, 21), 485, 600, "T9-909 / 12", "T9-909 / 12"));
    EXPECT_EQ(data.entries[0].timeLabel(), "08:05-10:00");
}

TEST(ExamTimetablePage, pagesWithoutUsableTableAreEmpty)
{
    // A null string and an ordinary course timetable page are handled like an exam page without a
    // usable table: the result is empty, not an error.
    for (const QString& html : { test::timetableFixture("exam_without_usable_table.html"),
             test::timetableFixture("timetable_page.html"), QString() }) {
        const auto data = ExamTimetableData::fromHtml(html);
        EXPECT_EQ(data.availability, ExamTimetableAvailability::empty);
        EXPECT_TRUE(data.entries.isEmpty());
    }
}

TEST(ExamTimetableColumns, fromHeaders)
{
    using C = ExamTimetableColumns;
    struct Case {
        QStringList headers;
        C expected;
    };
    // Expected positions are in the order code, name, date, time, room, seat, remark. Letter case
    // and repeated spaces inside a header do not matter, and "Room/Seat" fills two fields with
    // position 4. "Exam Date/Time" counts as the date only, and "Course" alone is neither code nor
    // name. "Date" matches but "Date " does not, so header texts must arrive trimmed.
    const Case cases[] = {
        { { "Course Code", "Course Title", "Exam Date", "Exam Time", "Venue", "Seat No.", "Remarks" },
            C { 0, 1, 2, 3, 4, 5, 6 } },
        { { "课程代码", "课程名称", "考试日期", "考试时间", "考场", "座位", "备注" }, C { 0, 1, 2, 3, 4, 5, 6 } },
        { { "MODULE  CODE", "Module Name", "Date", "Time", "Room/Seat", "Notes" }, C { 0, 1, 2, 3, 4, 4, 5 } },
        { { "Date of Exam", "Exam Time", "Coursecode" }, C { 2, {}, {}, 1, {}, {}, {} } },
        { { "Exam Date/Time", "Course" }, C { {}, {}, 0, {}, {}, {}, {} } },
        { { "Date ", "Time (HKT)" }, C { {}, {}, {}, {}, {}, {}, {} } },
        { {}, C {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(C::fromHeaders(c.headers), c.expected) << c.headers.join('|').toStdString();
    // A course name without a code is enough for a header row, but a missing date column, or the
    // lack of both course columns, rules it out.
    EXPECT_TRUE((C { {}, 1, 2, 3, {}, {}, {} }).isHeaderRow());
    EXPECT_FALSE((C { 0, 1, {}, 3, {}, {}, {} }).isHeaderRow());
    EXPECT_FALSE((C { {}, {}, 2, 3, {}, {}, {} }).isHeaderRow());
}

TEST(ExamTimetableParsing, timeRanges)
{
    using Range = std::optional<std::pair<int, int>>;
    // The end must be later than the start, so equal times are refused as well as reversed ones.
    // AM or PM belongs to its own time: in "11:00 - 12:00 PM" the start is read on the 24-hour
    // clock, giving 660 and 720. With a marker the hour must be 1 to 12, which refuses both 13:00
    // PM and 0:30 AM.
    const std::pair<QString, Range> cases[] = {
        { "9:30 AM - 11:30 AM", Range { { 570, 690 } } },
        { QString::fromUtf8("09:30\u201311:30"), Range { { 570, 690 } } },
        { QString::fromUtf8("09:30 \u2014 11:30"), Range { { 570, 690 } } },
        { "9:30 to 11:30", Range { { 570, 690 } } }, { "9:30 TO 11:30", Range { { 570, 690 } } },
        { "9:30am-11:30am", Range { { 570, 690 } } }, { " 11:00 am - 1:00 pm ", Range { { 660, 780 } } },
        { "12:00 AM - 1:00 AM", Range { { 0, 60 } } }, { "11:00 - 12:00 PM", Range { { 660, 720 } } },
        { "11:30-9:30", std::nullopt }, { "9:30-9:30", std::nullopt }, { "13:00 PM - 14:00", std::nullopt },
        { "0:30 AM - 1:00", std::nullopt }, { "9:60-10:00", std::nullopt }, { "24:00-25:00", std::nullopt },
        { "9:30", std::nullopt }, { "9.30-11.30", std::nullopt }, { "9:30 until 11:30", std::nullopt },
        { "9:30-11:30\n", Range { { 570, 690 } } }, // trimmed first
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseExamTimeRange(text), expected) << text.toStdString();
    // Twelve is the special hour: 12:15 pm is 12 * 60 + 15 = 735, while 12:15 AM is 15.
    EXPECT_EQ(parseExamClockMinutes(" 12:15 pm "), 735);
    EXPECT_EQ(parseExamClockMinutes("12:15AM"), 15);
    EXPECT_EQ(parseExamClockMinutes("23:59"), 1439);
    // The whole text has to match; a search within it would find 23:00.
    EXPECT_EQ(parseExamClockMinutes("123:00"), std::nullopt);
}

TEST(ExamTimetableParsing, dates)
{
    const QDate december16(2026, 12, 16);
    // Numeric dates that end in the year are day first, so 1/2/2026 is 1 February. Month names are
    // three-letter abbreviations in exact case, and the form that starts with the month needs its
    // comma. Trailing text such as a weekday is refused. A day that does not exist gives no date;
    // it does not roll over as CampusDateTime::fromFields does, so 29 February passes for 2028 but
    // not for 2027.
    const std::pair<const char*, std::optional<QDate>> cases[] = {
        { "2026-12-16", december16 },
        { "2026/12/16", december16 },
        { "16/12/2026", december16 },
        { "16-12-2026", december16 },
        { "16 Dec 2026", december16 },
        { "Dec 16, 2026", december16 },
        { " 2026-12-16 ", december16 },
        { "2026-1-2", QDate(2026, 1, 2) },
        { "1/2/2026", QDate(2026, 2, 1) },
        { "16 dec 2026", std::nullopt },
        { "2026-12-16 (Wed)", std::nullopt },
        { "31/02/2026", std::nullopt },
        { "2026-13-01", std::nullopt },
        { "16 December 2026", std::nullopt },
        { "Dec 16 2026", std::nullopt },
        { "", std::nullopt },
        { "2026.12.16", std::nullopt },
        { "2026-12-", std::nullopt },
        { "29/02/2028", QDate(2028, 2, 29) },
        { "29/02/2027", std::nullopt },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ExamTimetableEntry::parseDate(QString::fromUtf8(text)), expected) << text;
}

TEST(ExamTimetableEntry, derivedValues)
{
    const auto entry = exam(" COMP1001 ", "Programming", QDate(2026, 12, 16), 485, 600, " Gym ", "A1", "r");
    EXPECT_EQ(entry.timeLabel(), "08:05-10:00");
    // The key joins the trimmed, lower-case fields with U+001F and leaves the remark out, so
    // listings that differ only by remark are the same exam. The literal is split because a hex
    // escape takes in every hex digit after it: \x1F followed directly by 2026 or a1 would be read
    // as one longer escape.
    EXPECT_EQ(entry.identityKey(),
        QString::fromUtf8("comp1001\x1Fprogramming\x1F"
                          "2026-12-16\x1F"
                          "485\x1F"
                          "600\x1Fgym\x1F"
                          "a1"));
    EXPECT_EQ(entry.startsAt(), CampusDateTime::fromFields(2026, 12, 16, 8, 5));
    EXPECT_EQ(entry.endsAt(), CampusDateTime::fromFields(2026, 12, 16, 10, 0));
    // When both are present the name wins over the code.
    EXPECT_EQ(entry.displayName(), "Programming");
}

TEST(ExamTimetableEntry, deduplicateKeepsTheFirstPlaceAndPrefersARemark)
{
    const QDate day(2026, 12, 16);
    const auto a = exam("A", "", day, 600, 700, "R1");
    const auto b = exam("B", "", day, 600, 700, "R2");
    // Case and outer spaces differ from the first entry, yet the identity key is equal. This
    // listing replaces the first because it has a remark, and it keeps its own spelling.
    const auto aWithRemark = exam("a", "", day, 600, 700, " r1 ", "", "moved");
    const auto aOtherRemark = exam("A", "", day, 600, 700, "R1", "", "later");
    // It starts at 900, later in the day than the others, but a day earlier, so it comes first:
    // the date outranks the start time.
    const auto early = exam("C", "", day.addDays(-1), 900, 960);
    // Same start as B: a's place before B shows where the replacement sits.
    EXPECT_EQ(ExamTimetableData::deduplicateEntries({ a, b, aWithRemark, aOtherRemark, early }),
        (QList<ExamTimetableEntry> { early, aWithRemark, b }));
    // A kept remark is not replaced, and a later listing without one changes nothing.
    EXPECT_EQ(ExamTimetableData::deduplicateEntries({ aWithRemark, a, aOtherRemark }),
        QList<ExamTimetableEntry> { aWithRemark });
}

TEST(ExamTimetableEntry, jsonRoundTripAndErrors)
{
    const auto entry = exam("COMP1001", "编程", QDate(2026, 12, 16), 570, 690, "Gym", "A1", "Open book");
    // The text is compared whole, so key order and unescaped Chinese characters are part of the
    // expectation.
    EXPECT_EQ(dumpJson(entry.toJson()),
        R"({"courseCode":"COMP1001","courseName":"编程","date":"2026-12-16","startMinutes":570,"endMinutes":690,"room":"Gym","seat":"A1","remark":"Open book"})");
    EXPECT_EQ(ExamTimetableEntry::fromJson(entry.toJson()), entry);
    // Reading checks neither the order of the minutes nor the text fields' types.
    const auto loose = ExamTimetableEntry::fromJson(
        Json::parse(R"({"courseCode":1,"date":"Dec 16, 2026","startMinutes":700.9,"endMinutes":600})"));
    // The numeric course code is read as empty text, 700.9 is cut to 700, and the date may use the
    // notations of the page parser.
    EXPECT_EQ(loose, exam("", "", QDate(2026, 12, 16), 700, 600));
    // A missing or numeric date, minutes given as text and a missing end all lead to the same
    // message.
    for (const char* bad :
        { R"({"startMinutes":1,"endMinutes":2})", R"({"date":20261216,"startMinutes":1,"endMinutes":2})",
            R"({"date":"2026-12-16","startMinutes":"1","endMinutes":2})",
            R"({"date":"2026-12-16","startMinutes":1})" }) {
        try {
            (void)ExamTimetableEntry::fromJson(Json::parse(bad));
            // Reached only when nothing was thrown.
            ADD_FAILURE() << bad;
        } catch (const FormatException& error) {
            EXPECT_EQ(error.message(), "Invalid exam timetable cache entry.") << bad;
        }
    }
}

} // namespace
} // namespace orvu
