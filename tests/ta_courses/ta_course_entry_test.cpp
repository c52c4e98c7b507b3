/*
 * Pins down the TA course entry as a value: how it is read from JSON and written back, how it gets
 * an id, how a date is reduced to its week, and how entries are compared and labelled. Reading
 * fills in defaults, checks ranges in a fixed order and derives an id from the content when none
 * is stored. Week handling rests on normalizeWeekStart, which turns a moment into the Monday that
 * appliesToWeek and the JSON tests then rely on. Expected ids and texts are literals, so a change
 * in stored data fails here.
 */
#include "models/ta_courses/ta_course_entry.h"

#include "support/scoped_time_zone.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace orvu;

namespace {

Json parse(const char* text) { return Json::parse(text); }

// The result has no fixed offset: it is read in the process's current zone. Tests that switch
// zones must therefore build their values after the switch.
QDateTime local(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

// The two groups capture the digits that identify the kind of UUID: the version at the start of
// the third block and the variant at the start of the fourth. Only lower-case hex matches.
const QRegularExpression uuidPattern(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-([0-9a-f])[0-9a-f]{3}-([0-9a-f])[0-9a-f]{3}-[0-9a-f]{12}$"));

} // namespace

TEST(TaCourseEntryJson, EmptyObjectReadsAsMondayMorningWithANameBasedId)
{
    const auto entry = TaCourseEntry::fromJson(Json::object());
    EXPECT_EQ(entry.repeatType, TaCourseRepeatType::weekly);
    EXPECT_EQ(entry.weekday, 1);
    EXPECT_EQ(entry.startMinutes, 480);
    EXPECT_EQ(entry.endMinutes, 530);
    EXPECT_EQ(entry.title, QString());
    EXPECT_EQ(entry.location, QString());
    EXPECT_FALSE(entry.weekStart.has_value());
    EXPECT_EQ(entry.revision, 0);
    // The canonical text of the seven defaults, hashed independently of this code.
    EXPECT_EQ(entry.id, QStringLiteral("91d01357-4268-558d-af16-3890e958edb6"));
    // Reading the same content again must give the same id, or an entry stored without one would
    // change identity with each load.
    EXPECT_EQ(TaCourseEntry::fromJson(Json::object()).id, entry.id);
}

TEST(TaCourseEntryJson, NameBasedIdHashesTheCanonicalText)
{
    // Quotation mark, backslash, newline and a control character are escaped; Chinese is kept;
    // the weekday is truncated; the repeat type and week start take their raw text.
    const Json map = { { "revision", 9 }, { "weekStart", "2024-03-06" }, { "repeatType", "SingleWeek" },
        { "endMinutes", 690 }, { "startMinutes", 600 }, { "weekday", 3.9 }, { "location", "教101" },
        { "title", "助教 \"A\"\\\n\x01" }, { "extra", true } };
    // The members are given out of order, and revision and extra take no part in the hash. Weekday
    // 3.9 enters as 3, while SingleWeek goes in exactly as spelled, although fromJson would read
    // that spelling as weekly.
    const QString id = TaCourseEntry::stableIdFromJson(map);
    EXPECT_EQ(id, QStringLiteral("0f83d9a6-c82e-5d7f-a995-326749e12e0c"));
    const auto match = uuidPattern.match(id);
    ASSERT_TRUE(match.hasMatch());
    // Version 5 marks a name-based SHA-1 UUID, unlike the random ids of createId(), which carry a
    // 4.
    EXPECT_EQ(match.captured(1), QStringLiteral("5"));
    // The variant's top two bits are 10, so its digit can only be 8, 9, a or b.
    EXPECT_TRUE(QStringLiteral("89ab").contains(match.captured(2)));
}

TEST(TaCourseEntryJson, NameBasedIdIgnoresKeyOrderRevisionAndUnknownKeys)
{
    const QString base = TaCourseEntry::stableIdFromJson(parse(R"({"title":"A","location":"L","weekday":2})"));
    EXPECT_EQ(TaCourseEntry::stableIdFromJson(parse(R"({"weekday":2,"location":"L","title":"A"})")), base);
    EXPECT_EQ(TaCourseEntry::stableIdFromJson(parse(R"({"title":"A","location":"L","weekday":2,"revision":7})")), base);
    EXPECT_EQ(
        TaCourseEntry::stableIdFromJson(parse(R"({"title":"A","location":"L","weekday":2,"id":"","x":1})")), base);

    // Each text differs from the base in one of the seven hashed members. The base omits the
    // times, so 481 and 531 are compared with the defaults 480 and 530.
    const char* changed[] = {
        R"({"title":"B","location":"L","weekday":2})",
        R"({"title":"A","location":"M","weekday":2})",
        R"({"title":"A","location":"L","weekday":3})",
        R"({"title":"A","location":"L","weekday":2,"startMinutes":481})",
        R"({"title":"A","location":"L","weekday":2,"endMinutes":531})",
        R"({"title":"A","location":"L","weekday":2,"repeatType":"singleWeek"})",
        R"({"title":"A","location":"L","weekday":2,"weekStart":"2024-03-04"})",
    };
    QSet<QString> ids { base };
    for (const char* text : changed) {
        ids.insert(TaCourseEntry::stableIdFromJson(parse(text)));
    }
    // The base plus seven variants: a smaller set would mean that some member does not reach the
    // hash, or that two variants collide.
    EXPECT_EQ(ids.size(), 8);
}

TEST(TaCourseEntryJson, DateAndMidnightDateTimeWeekStartsGiveDifferentIdsButTheSameWeek)
{
    const auto date = TaCourseEntry::fromJson(parse(R"({"repeatType":"singleWeek","weekStart":"2024-03-04"})"));
    const auto dateTime
        = TaCourseEntry::fromJson(parse(R"({"repeatType":"singleWeek","weekStart":"2024-03-04T00:00:00.000"})"));
    // The id hashes the week start as written, so two spellings of one day differ here, although
    // both parse to the same Monday.
    EXPECT_NE(date.id, dateTime.id);
    EXPECT_EQ(date.weekStart, dateTime.weekStart);
    EXPECT_TRUE(date.hasSameCourseFields(dateTime));
}

// Some cases break two rules at once, so the message reveals which check ran first. Reordering the
// checks in fromJson would change what is reported for such input.
TEST(TaCourseEntryJson, ChecksRunInOrderWithTheirMessages)
{
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        { R"({"weekday":0})", "TA课 weekday 超出范围" },
        { R"({"weekday":8})", "TA课 weekday 超出范围" },
        // The weekday is checked before the times.
        { R"({"weekday":8,"startMinutes":600,"endMinutes":500})", "TA课 weekday 超出范围" },
        { R"({"startMinutes":600,"endMinutes":600})", "TA课结束时间必须晚于开始时间" },
        { R"({"startMinutes":600,"endMinutes":500})", "TA课结束时间必须晚于开始时间" },
        // Times are checked before the week start.
        { R"({"startMinutes":600,"endMinutes":600,"weekStart":"nonsense"})", "TA课结束时间必须晚于开始时间" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            (void)TaCourseEntry::fromJson(parse(c.json));
            // Reached only if fromJson accepts the input; without it a missing exception would let
            // the case pass.
            ADD_FAILURE() << "no error";
        } catch (const FormatException& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }
    // Month 13 does not exist. Only the exception type is checked here, not its message.
    EXPECT_THROW((void)TaCourseEntry::fromJson(parse(R"({"weekStart":"2024-13-40"})")), FormatException);
}

// A member of the wrong JSON type raises a different exception from a number out of range, so
// callers can tell the two apart. Fractions are not errors; they are truncated.
TEST(TaCourseEntryJson, WrongKindOfNumberIsATypeErrorNotAFormatError)
{
    const char* cases[]
        = { R"({"weekday":"3"})", R"({"startMinutes":true})", R"({"endMinutes":[530]})", R"({"revision":"1"})" };
    for (const char* text : cases) {
        EXPECT_THROW((void)TaCourseEntry::fromJson(parse(text)), TaCourseValueTypeError) << text;
    }
    // The weekday range is checked before the revision is read.
    EXPECT_THROW((void)TaCourseEntry::fromJson(parse(R"({"weekday":9,"revision":"1"})")), FormatException);
}

TEST(TaCourseEntryJson, ReadsLenientValues)
{
    const auto entry = TaCourseEntry::fromJson(parse(
        R"({"id":"  abc  ","title":" 助教 ","location":5,"weekday":3.9,"startMinutes":600.7,"endMinutes":660,"repeatType":"SingleWeek","revision":-5})"));
    // The id is trimmed but the title keeps its blanks, and the number 5 becomes text as a
    // location. 600.7 is cut to 600, not rounded to 601.
    EXPECT_EQ(entry.id, QStringLiteral("abc"));
    EXPECT_EQ(entry.title, QStringLiteral(" 助教 "));
    EXPECT_EQ(entry.location, QStringLiteral("5"));
    EXPECT_EQ(entry.weekday, 3);
    EXPECT_EQ(entry.startMinutes, 600);
    // The repeat type is matched by exact case; an unrecognised spelling falls back to weekly
    // instead of failing.
    EXPECT_EQ(entry.repeatType, TaCourseRepeatType::weekly);
    // A negative revision is raised to 0.
    EXPECT_EQ(entry.revision, 0);

    // Empty, blank and null ids all count as missing. The id member is not hashed, so each gives
    // the same id as an empty object.
    const char* blankIds[] = { R"({"id":""})", R"({"id":"   "})", R"({"id":null})" };
    for (const char* text : blankIds) {
        EXPECT_EQ(TaCourseEntry::fromJson(parse(text)).id, TaCourseEntry::stableIdFromJson(Json::object())) << text;
    }
    EXPECT_EQ(
        TaCourseEntry::fromJson(parse(R"({"repeatType":"singleWeek"})")).repeatType, TaCourseRepeatType::singleWeek);
}

TEST(TaCourseEntryJson, WritesEveryMemberInOrderAndReadsBackEqual)
{
    TaCourseEntry weekly;
    weekly.id = QStringLiteral("id-1");
    weekly.title = QStringLiteral("高数习题课");
    weekly.location = QStringLiteral("A101");
    weekly.weekday = 2;
    weekly.startMinutes = 600;
    weekly.endMinutes = 690;
    weekly.revision = 4;
    // The comparison is on text, so it also fixes the order of the members and requires an
    // explicit null for a missing week start.
    EXPECT_EQ(dumpJsonText(weekly.toJson()),
        QStringLiteral(R"({"id":"id-1","title":"高数习题课","location":"A101","weekday":2,"startMinutes":600,)"
                       R"("endMinutes":690,"repeatType":"weekly","weekStart":null,"revision":4})"));
    EXPECT_EQ(TaCourseEntry::fromJson(weekly.toJson()), weekly);

    TaCourseEntry single = weekly;
    single.repeatType = TaCourseRepeatType::singleWeek;
    single.weekStart = TaCourseEntry::normalizeWeekStart(local(2024, 3, 6, 15));
    // Wednesday 6 March at 15:00 has become Monday at midnight. The text carries no zone suffix,
    // so it is read back as local time; with one it would be taken as an instant and could fall in
    // another week.
    EXPECT_EQ(single.toJson()["weekStart"], "2024-03-04T00:00:00.000");
    EXPECT_EQ(single.toJson()["repeatType"], "singleWeek");
    EXPECT_EQ(TaCourseEntry::fromJson(single.toJson()), single);
}

TEST(TaCourseEntryIds, RandomIdsAreVersionFourAndDistinct)
{
    QSet<QString> ids;
    for (int i = 0; i < 200; ++i) {
        const QString id = TaCourseEntry::createId();
        const auto match = uuidPattern.match(id);
        ASSERT_TRUE(match.hasMatch()) << id.toStdString();
        EXPECT_EQ(match.captured(1), QStringLiteral("4"));
        EXPECT_TRUE(QStringLiteral("89ab").contains(match.captured(2)));
        ids.insert(id);
    }
    // With 200 random ids a repeat is practically impossible, so a smaller set points to a
    // generator that is not random.
    EXPECT_EQ(ids.size(), 200);
}

// The week starts on Monday, so the number of days to go back is the weekday less one: none for
// Monday, two for Wednesday, six for Sunday. The date is taken in the value's own time
// specification before it becomes local midnight.
TEST(TaCourseEntryWeeks, NormalizesToLocalMidnightOfMonday)
{
    struct Case {
        QDateTime time;
        QDate monday;
    };
    const Case cases[] = {
        { local(2024, 3, 6, 15, 30), QDate(2024, 3, 4) }, // Wednesday
        { local(2024, 3, 10, 23, 59), QDate(2024, 3, 4) }, // Sunday: six days earlier
        { local(2024, 3, 4), QDate(2024, 3, 4) }, // Monday itself
        { local(2024, 1, 3), QDate(2024, 1, 1) },
        { local(2025, 1, 1), QDate(2024, 12, 30) }, // across a year
        // A UTC value contributes its UTC date, whatever the local zone.
        { QDateTime(QDate(2024, 3, 10), QTime(20, 0), Qt::UTC), QDate(2024, 3, 4) },
    };
    // The UTC case is chosen to be telling: Sunday 20:00 UTC is already Monday 04:00 at +08:00, so
    // converting to local time first would give 11 March there instead of 4 March.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time.toString(Qt::ISODate).toStdString());
        const QDateTime start = TaCourseEntry::normalizeWeekStart(c.time);
        EXPECT_EQ(start.timeSpec(), Qt::LocalTime);
        EXPECT_EQ(start, QDateTime(c.monday, QTime(0, 0), Qt::LocalTime));
    }

    // Text without a zone is a local date or time, and fromJson normalizes it too: a stored
    // Wednesday comes back as its Monday.
    const auto wednesday = TaCourseEntry::fromJson(parse(R"({"repeatType":"singleWeek","weekStart":"2024-03-06"})"));
    EXPECT_EQ(wednesday.weekStart, local(2024, 3, 4));
    const auto sunday = TaCourseEntry::fromJson(parse(R"({"repeatType":"singleWeek","weekStart":"2024-03-10T18:00"})"));
    EXPECT_EQ(sunday.weekStart, local(2024, 3, 4));
    // With a zone the text is an instant: Monday 02:00 at +08:00 is Sunday in UTC.
    const auto zoned
        = TaCourseEntry::fromJson(parse(R"({"repeatType":"singleWeek","weekStart":"2024-03-11T02:00:00+08:00"})"));
    // 02:00 at +08:00 is 18:00 on Sunday 10 March in UTC, and that date belongs to the week of 4
    // March.
    EXPECT_EQ(zoned.weekStart, local(2024, 3, 4));
}

TEST(TaCourseEntryWeeks, MondayStaysTheMondayAcrossDaylightSavingChanges)
{
    // Israel moves its clocks on a Friday, inside the week.
    const orvu::test::ScopedTimeZone zone("Asia/Jerusalem");
    // The days must be counted on the calendar, not in blocks of 24 hours. The clocks went forward
    // on Friday 29 March, so 120 hours before Saturday's midnight is Sunday 24 March at 23:00,
    // which is the wrong day.
    EXPECT_EQ(TaCourseEntry::normalizeWeekStart(local(2024, 3, 30, 12)), local(2024, 3, 25));
    EXPECT_EQ(TaCourseEntry::normalizeWeekStart(local(2024, 10, 27, 12)).date(), QDate(2024, 10, 21));

    TaCourseEntry single;
    single.repeatType = TaCourseRepeatType::singleWeek;
    single.weekStart = TaCourseEntry::normalizeWeekStart(local(2024, 3, 25, 9));
    // Saturday and Sunday lie after the clock change, the stored Monday before it, and they must
    // still match as one week.
    EXPECT_TRUE(single.appliesToWeek(local(2024, 3, 30, 12)));
    EXPECT_TRUE(single.appliesToWeek(local(2024, 3, 31, 23)));

    // Iran moved its clocks at midnight of Monday 22 March 2010: that midnight never happened.
    const orvu::test::ScopedTimeZone tehran("Asia/Tehran");
    // Only validity and date are checked, because a start of 00:00 cannot be expected on a day
    // that began at 01:00.
    const QDateTime start = TaCourseEntry::normalizeWeekStart(local(2010, 3, 24, 12));
    EXPECT_TRUE(start.isValid());
    EXPECT_EQ(start.date(), QDate(2010, 3, 22));
}

TEST(TaCourseEntryWeeks, AppliesToItsOwnWeekOnly)
{
    TaCourseEntry single;
    single.repeatType = TaCourseRepeatType::singleWeek;
    single.weekStart = local(2024, 3, 4);
    // Monday 4 to Sunday 10 March, late in the evening, so the last round is close to the end of
    // the week.
    for (int day = 4; day <= 10; ++day) {
        EXPECT_TRUE(single.appliesToWeek(local(2024, 3, day, 23, 30))) << day;
    }
    // The limits on either side: one minute before the Monday is outside, and so is the midnight
    // that opens the next week.
    EXPECT_FALSE(single.appliesToWeek(local(2024, 3, 3, 23, 59)));
    EXPECT_FALSE(single.appliesToWeek(local(2024, 3, 11)));
    // Nearly the same calendar day a year later, which guards against comparing weeks without the
    // year.
    EXPECT_FALSE(single.appliesToWeek(local(2025, 3, 5)));

    TaCourseEntry noWeek = single;
    noWeek.weekStart.reset();
    // A single-week entry without a week applies to no week at all, rather than to every one.
    EXPECT_FALSE(noWeek.appliesToWeek(local(2024, 3, 5)));

    // The copy still has its week start, which shows that a weekly entry ignores it.
    TaCourseEntry weekly = single;
    weekly.repeatType = TaCourseRepeatType::weekly;
    EXPECT_TRUE(weekly.appliesToWeek(local(2030, 1, 1)));
}

TEST(TaCourseEntryFields, SameCourseIgnoresIdAndRevisionAndTimeOfDay)
{
    TaCourseEntry a;
    a.id = QStringLiteral("a");
    a.title = QStringLiteral("习题课");
    a.repeatType = TaCourseRepeatType::singleWeek;
    a.weekStart = local(2024, 3, 4);
    TaCourseEntry b = a;
    b.id = QStringLiteral("b");
    b.revision = 9;
    // Six hours later on the same date: week starts are compared by day, so this still counts as
    // the same course.
    b.weekStart = local(2024, 3, 4, 6);
    EXPECT_TRUE(a.hasSameCourseFields(b));

    // Applies one change to a fresh copy and compares in both directions, so a comparison that
    // looked at only one side's optional week would be noticed.
    auto differs = [&](auto change) {
        TaCourseEntry c = a;
        change(c);
        return !a.hasSameCourseFields(c) && !c.hasSameCourseFields(a);
    };
    // A trailing blank makes a different course, as titles are compared untrimmed even though
    // displayTitle() trims them.
    EXPECT_TRUE(differs([](TaCourseEntry& c) { c.title = QStringLiteral("习题课 "); }));
    EXPECT_TRUE(differs([](TaCourseEntry& c) { c.location = QStringLiteral("B2"); }));
    EXPECT_TRUE(differs([](TaCourseEntry& c) { c.weekday = 2; }));
    EXPECT_TRUE(differs([](TaCourseEntry& c) { c.startMinutes = 481; }));
    EXPECT_TRUE(differs([](TaCourseEntry& c) { c.endMinutes = 531; }));
    EXPECT_TRUE(differs([](TaCourseEntry& c) { c.repeatType = TaCourseRepeatType::weekly; }));
    EXPECT_TRUE(differs([](TaCourseEntry& c) { c.weekStart.reset(); }));
    EXPECT_TRUE(differs([](TaCourseEntry& c) { c.weekStart = local(2024, 3, 11); }));

    TaCourseEntry none = a;
    none.weekStart.reset();
    TaCourseEntry none2 = none;
    // Two missing weeks are equal to each other, while one missing week, tested above, is a
    // difference.
    EXPECT_TRUE(none.hasSameCourseFields(none2));
}

TEST(TaCourseEntryLabels, FormatsTimesAndTitles)
{
    // Negative minutes are held at 0:00, but nothing wraps at the top: 1460 is 24 * 60 + 20 and
    // reads 24:20, as for a course that runs past midnight. Minutes are padded to two digits and
    // hours are not, so 785 gives 13:05 and 75 gives 1:15.
    const std::pair<qint64, const char*> minutes[] = { { -10, "0:00" }, { 0, "0:00" }, { 75, "1:15" }, { 480, "8:00" },
        { 785, "13:05" }, { 1439, "23:59" }, { 1460, "24:20" } };
    for (const auto& [m, label] : minutes) {
        EXPECT_EQ(TaCourseEntry::formatMinutes(m), QString::fromLatin1(label)) << m;
    }
    TaCourseEntry entry;
    // A default-constructed entry carries the same 480 to 530 that an empty JSON object reads as.
    EXPECT_EQ(entry.timeRangeLabel(), QStringLiteral("8:00-8:50"));
    entry.title = QStringLiteral("   ");
    // A title of blanks only counts as empty and gets the generic label.
    EXPECT_EQ(entry.displayTitle(), QStringLiteral("TA课"));
    entry.title = QStringLiteral(" 线代答疑 ");
    EXPECT_EQ(entry.displayTitle(), QStringLiteral("线代答疑"));
}
