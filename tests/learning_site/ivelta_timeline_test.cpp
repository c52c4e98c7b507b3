/*
 * Pins down the timeline's rules for filtering, ordering, grouping and wording by calling free
 * functions, with no page or site involved. The rules that depend on the present moment take it as
 * an argument, so results do not change with the day the tests run. The ordering test follows the
 * real path of the data: filteredTimeline sorts the items first, and its result goes to
 * buildDateEntries or buildCourseEntries, which put headers between them.
 */
#include "pages/learning_site/ivelta_timeline.h"

#include "support/qt_printers.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace orvu {
namespace {

namespace T = IveltaTimeline;

// Reads the numbers as local wall time, so expectations about local midnights hold in whichever
// time zone the machine uses.
Instant local(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return Instant::fromDateTime(QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime));
}

// The overdue flag is independent of the time, so a test can flag an item whose time is still
// ahead.
TimelineItem item(
    qint64 id, std::optional<Instant> time, const QString& course = QStringLiteral("高等数学"), bool overdue = false)
{
    TimelineItem i;
    i.id = id;
    i.name = QStringLiteral("事项 %1").arg(id);
    i.courseName = course;
    i.time = time;
    i.overdue = overdue;
    return i;
}

QList<qint64> ids(const QList<TimelineItem>& items)
{
    QList<qint64> out;
    for (const TimelineItem& i : items) {
        out.append(i.id);
    }
    return out;
}

TEST(IveltaTimelineFilter, boundsOfEachFilter)
{
    const Instant now = local(2026, 3, 10, 10, 0);
    struct Case {
        const char* what;
        TimelineItem item;
        TimelineDateFilter filter;
        bool passes;
    };
    // Both ends of the day windows are fixed here: 7 x 86400 = 604800 s still passes and 604801 s
    // does not, while one second in the past is out. Overdue and upcoming do not exclude each
    // other: the flagged item five days ahead passes both filters. An undated item can be overdue
    // only through its flag.
    const QList<Case> cases {
        { "30 s ahead is upcoming", item(1, now.addSeconds(30)), TimelineDateFilter::next7Days, true },
        { "30 s ahead is not overdue", item(1, now.addSeconds(30)), TimelineDateFilter::overdue, false },
        { "exactly 7 x 24 h", item(2, now.addSeconds(604800)), TimelineDateFilter::next7Days, true },
        { "one second more", item(3, now.addSeconds(604801)), TimelineDateFilter::next7Days, false },
        { "exactly 30 x 24 h", item(4, now.addSeconds(2592000)), TimelineDateFilter::next30Days, true },
        { "a second ago", item(5, now.addSeconds(-1)), TimelineDateFilter::next7Days, false },
        { "a second ago is overdue", item(5, now.addSeconds(-1)), TimelineDateFilter::overdue, true },
        { "flag with a time next week: overdue", item(6, now.addSeconds(5 * 86400), {}, true),
            TimelineDateFilter::overdue, true },
        { "flag with a time next week: upcoming", item(6, now.addSeconds(5 * 86400), {}, true),
            TimelineDateFilter::next7Days, true },
        { "undated passes all", item(7, std::nullopt), TimelineDateFilter::all, true },
        { "undated is not upcoming", item(7, std::nullopt), TimelineDateFilter::next6Months, false },
        { "undated with the flag is overdue", item(8, std::nullopt, {}, true), TimelineDateFilter::overdue, true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(T::matchesDateFilter(c.item, c.filter, now), c.passes) << c.what;
    }
}

// Month windows follow the calendar: the month moves on, the day number stays, and days the target
// month lacks run over into the next. January 31 plus three months is April 31, hence May 1;
// November 30 plus three is February 30, hence March 2, or March 1 in a leap year. The time of day
// is dropped.
TEST(IveltaTimelineFilter, monthBoundsAreLocalMidnightsWithDayOverflow)
{
    const Instant jan31 = local(2026, 1, 31, 15, 0);
    EXPECT_EQ(T::monthsBound(jan31, 3), local(2026, 5, 1));
    EXPECT_TRUE(T::matchesDateFilter(item(1, local(2026, 4, 30, 23, 0)), TimelineDateFilter::next3Months, jan31));
    EXPECT_FALSE(T::matchesDateFilter(item(2, local(2026, 5, 1, 8, 0)), TimelineDateFilter::next3Months, jan31));
    EXPECT_EQ(T::monthsBound(local(2026, 11, 30, 9), 3), local(2027, 3, 2));
    EXPECT_EQ(T::monthsBound(local(2027, 11, 30, 9), 3), local(2028, 3, 1)) << "leap year";
    EXPECT_EQ(T::monthsBound(local(2026, 8, 31, 9), 6), local(2027, 3, 3));
    EXPECT_EQ(T::monthsBound(local(2026, 3, 29, 12), 6), local(2026, 9, 29)) << "across a daylight-saving change";
}

TEST(IveltaTimelineOrder, undatedAndBlankCoursesInBothOrders)
{
    const Instant now = local(2026, 3, 10, 10, 0);
    // Items 1 and 2 name the same course, once padded with spaces; items 4 and 5 have a blank and
    // an empty name.
    const QList<TimelineItem> items { item(1, now.addSeconds(7200), QStringLiteral(" 线性代数 ")),
        item(2, std::nullopt, QStringLiteral("线性代数")), item(3, now.addSeconds(3600), QStringLiteral("高等数学")),
        item(4, now.addSeconds(60), QStringLiteral("  ")), item(5, now.addSeconds(86400 * 3), QStringLiteral("")) };

    const QList<TimelineItem> byDates
        = T::filteredTimeline(items, TimelineDateFilter::all, TimelineSortMode::byDates, now);
    EXPECT_EQ(ids(byDates), (QList<qint64> { 4, 3, 1, 5, 2 }));
    // Items 4, 3 and 1 fall on the day of now, item 5 three days later, and item 2 has no date, so
    // its header closes the list.
    const QList<TimelineEntry> dateEntries = T::buildDateEntries(byDates);
    QStringList headers;
    for (const TimelineEntry& e : dateEntries) {
        if (e.isHeader) {
            headers << e.label;
        }
    }
    EXPECT_EQ(headers.last(), QStringLiteral("无日期"));
    EXPECT_EQ(headers.first(), now.toLocalDateTime().toString(QStringLiteral("yyyy年M月d日")));
    EXPECT_FALSE(dateEntries.last().isHeader);
    EXPECT_EQ(dateEntries.last().item.id, 2);

    const QList<TimelineItem> byCourses
        = T::filteredTimeline(items, TimelineDateFilter::all, TimelineSortMode::byCourses, now);
    // Code-unit order: 未 (U+672A) < 线 (U+7EBF) < 高 (U+9AD8); undated first within its course.
    EXPECT_EQ(ids(byCourses), (QList<qint64> { 4, 5, 2, 1, 3 }));
    // The undated item 2 leads its course here, although it came last by date. The padded and the
    // plain name end up under one header, and both nameless items under the header for an unknown
    // course.
    QStringList courseHeaders;
    for (const TimelineEntry& e : T::buildCourseEntries(byCourses)) {
        if (e.isHeader) {
            courseHeaders << e.label;
        }
    }
    EXPECT_EQ(courseHeaders, (QStringList { "未知课程", "线性代数", "高等数学" }));
}

TEST(IveltaTimelineTexts, dueHintsAndTypeKeys)
{
    const Instant now = local(2026, 3, 10, 10, 0);
    struct Case {
        qint64 seconds;
        const char* hint;
    };
    // Up to exactly 48 hours the hint gives hours and minutes and drops seconds; beyond that it
    // gives days, rounded up from whole minutes. 48 h 30 s is still 2880 minutes, so 2 days, while
    // 49 h is 2940 minutes, so 3. With less than a minute left the hint already reads overdue,
    // though countsAsOverdue below still says no at 30 s.
    for (const Case& c :
        { Case { 47 * 3600 + 59 * 60, "47h 59m" }, Case { 48 * 3600, "48h 0m" }, Case { 48 * 3600 + 30, "2 天" },
            Case { 49 * 3600, "3 天" }, Case { 72 * 3600 + 60, "4 天" }, Case { 5 * 3600 + 7 * 60 + 59, "5h 7m" },
            Case { 59, "已逾期" }, Case { 0, "已逾期" }, Case { -3600, "已逾期" } }) {
        EXPECT_EQ(T::dueHint(item(1, now.addSeconds(c.seconds)), now), QString::fromUtf8(c.hint)) << c.seconds;
    }
    EXPECT_EQ(T::dueHint(item(1, std::nullopt), now), QStringLiteral("无日期"));
    EXPECT_EQ(T::dueHint(item(1, now.addSeconds(86400), {}, true), now), QStringLiteral("已逾期"));
    EXPECT_FALSE(T::countsAsOverdue(item(1, now.addSeconds(30)), now));
    EXPECT_TRUE(T::countsAsOverdue(item(1, now.addSeconds(86400), {}, true), now));

    // The module name decides, trimmed and in lower case; the activity type is used only when the
    // module name is blank.
    TimelineItem typed = item(1, now);
    typed.activityType = QStringLiteral("quiz");
    typed.moduleName = QStringLiteral(" Assign ");
    EXPECT_EQ(T::typeKey(typed), QStringLiteral("assign"));
    typed.moduleName = QStringLiteral("  ");
    EXPECT_EQ(T::typeKey(typed), QStringLiteral("quiz"));
}

TEST(IveltaTimelineNames, memberNamesAreExact)
{
    EXPECT_EQ(T::dateFilterNamed(QStringLiteral("next30Days")), TimelineDateFilter::next30Days);
    EXPECT_FALSE(T::dateFilterNamed(QStringLiteral("Next30Days")));
    EXPECT_FALSE(T::dateFilterNamed(std::nullopt));
    EXPECT_EQ(T::sortModeNamed(QStringLiteral("byCourses")), TimelineSortMode::byCourses);
    EXPECT_FALSE(T::sortModeNamed(QStringLiteral("bycourses")));
    // Ties the two directions together: a filter in kDateFilters whose name cannot be looked up
    // again fails here.
    for (TimelineDateFilter f : T::kDateFilters) {
        EXPECT_EQ(T::dateFilterNamed(T::memberName(f)), f);
    }
}

} // namespace
} // namespace orvu
