/*
 * Checks how the home tab chooses one deadline from the timeline and how it words the time left.
 * findRelevantDeadline() picks the item and its phase, homeDeadlinePhase() sets the bounds between
 * phases, and deadlineStatusLabel() turns the result into text. The instant is passed in
 * throughout, so no test waits or reads the clock. The last tests cover the activity's name and
 * the date line, which do not depend on a deadline.
 */
#include "services/home/home_overview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace orvu {
namespace {

using namespace std::chrono_literals;

// The Z marks UTC, so the instant is the same in whatever zone the tests run.
const Instant kNow = *Instant::parseIso8601(u"2026-10-14T09:20:00Z");

// The time and the overdue flag are set apart from each other, so an item can be flagged while its
// time still lies ahead.
TimelineItem item(qint64 id, std::optional<Instant> time, bool overdue = false)
{
    TimelineItem result;
    result.id = id;
    result.name = QStringLiteral("Task %1").arg(id);
    result.time = time;
    result.overdue = overdue;
    return result;
}

TEST(HomeOverviewDeadline, picksTheDeadlineThatMattersMost)
{
    // No expected id means that no deadline is found, and the phase is then not compared.
    struct Case {
        const char* name;
        QList<TimelineItem> items;
        std::optional<qint64> expectedId;
        HomeDeadlinePhase phase;
    };
    // The flag takes an item out of the upcoming ones: one flagged and due in 10 minutes loses to
    // one due in 2 hours. Among overdue items the latest time wins, so the same flagged item beats
    // one that passed an hour ago.
    const Case cases[] = {
        { "empty timeline", {}, std::nullopt, {} },
        { "only items without a time", { item(1, std::nullopt), item(2, std::nullopt, true) }, std::nullopt, {} },
        { "upcoming beats a more recent overdue one", { item(1, kNow - 5min), item(2, kNow + 30min) }, 2,
            HomeDeadlinePhase::within1Hour },
        { "upcoming beats one overdue for months", { item(1, kNow - 24h * 90), item(2, kNow + 24h * 40) }, 2,
            HomeDeadlinePhase::future },
        { "earliest upcoming first", { item(1, kNow + 5h), item(2, kNow + 2h), item(3, kNow + 3h) }, 2,
            HomeDeadlinePhase::within24Hours },
        { "only overdue: the one passed most recently", { item(1, kNow - 3h), item(2, kNow - 1h), item(3, kNow - 2h) },
            2, HomeDeadlinePhase::overdue },
        { "flagged overdue while still ahead counts as overdue", { item(1, kNow + 10min, true), item(2, kNow + 2h) }, 2,
            HomeDeadlinePhase::within24Hours },
        { "flagged overdue and ahead, nothing upcoming", { item(1, kNow + 10min, true), item(2, kNow - 1h) }, 1,
            HomeDeadlinePhase::overdue },
        { "due exactly now is upcoming", { item(1, kNow - 1min), item(2, kNow) }, 2, HomeDeadlinePhase::within1Hour },
        { "equal due times keep the timeline's order", { item(7, kNow + 1h), item(3, kNow + 1h) }, 7,
            HomeDeadlinePhase::within1Hour },
        { "items without a time are skipped", { item(1, std::nullopt), item(2, kNow + 100h) }, 2,
            HomeDeadlinePhase::future },
    };
    for (const Case& c : cases) {
        const auto deadline = findRelevantDeadline(c.items, kNow);
        // Fatal, because the id is dereferenced once a deadline was found.
        ASSERT_EQ(deadline.has_value(), c.expectedId.has_value()) << c.name;
        if (deadline) {
            EXPECT_EQ(deadline->item.id, *c.expectedId) << c.name;
            EXPECT_EQ(deadline->phase, c.phase) << c.name;
            // A chosen item has a time, as those without one are skipped, so it can be
            // dereferenced here.
            EXPECT_EQ(deadline->dueAt, *deadline->item.time) << c.name;
        }
    }
}

// A deadline exactly on a bound belongs to the nearer phase: 24 hours is still within24Hours and
// one second more is within3Days.
TEST(HomeOverviewDeadline, phaseBoundsAreInclusive)
{
    struct Case {
        // Microseconds are fine enough to show that a deadline is overdue as soon as it has
        // passed, while zero time left is not.
        std::chrono::microseconds left;
        HomeDeadlinePhase phase;
    };
    const Case cases[] = {
        { -1us, HomeDeadlinePhase::overdue },
        { 0us, HomeDeadlinePhase::within1Hour },
        { 1h, HomeDeadlinePhase::within1Hour },
        { 1h + 1s, HomeDeadlinePhase::within24Hours },
        { 24h, HomeDeadlinePhase::within24Hours },
        { 24h + 1s, HomeDeadlinePhase::within3Days },
        { 72h, HomeDeadlinePhase::within3Days },
        { 72h + 1s, HomeDeadlinePhase::future },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(homeDeadlinePhase(kNow + c.left, kNow), c.phase) << c.left.count() << " us";
    }
}

// The phase picks the unit, then the number is rounded down and kept at one or more.
TEST(HomeOverviewDeadline, statusLabels)
{
    struct Case {
        std::chrono::microseconds left; // negative: overdue
        bool flaggedOverdue;
        const char16_t* label;
    };
    // Exactly 1h is within1Hour and counts minutes, giving 60; 90 minutes counts hours and gives
    // 1. 71h is two full days and 23 hours, shown as 2 days. 20 seconds would round down to 0 and
    // become 1 minute.
    const Case cases[] = {
        { 90min, false, u"仅剩 1 小时" },
        { 3min, false, u"仅剩 3 分钟" },
        { 20s, false, u"仅剩 1 分钟" },
        { 0s, false, u"仅剩 1 分钟" },
        { 1h, false, u"仅剩 60 分钟" },
        { 24h, false, u"仅剩 24 小时" },
        { 24h + 1s, false, u"剩余 1 天" },
        { 71h, false, u"剩余 2 天" },
        { 72h, false, u"剩余 3 天" },
        { 24h * 5, false, u"剩余 5 天" },
        { -26h, false, u"已逾期 1 天" },
        { -90min, false, u"已逾期 1 小时" },
        { -20s, false, u"已逾期 1 分钟" },
        { -59min - 59s, false, u"已逾期 59 分钟" },
        // The site flags it overdue while its time still lies ahead: the negative lateness is
        // clamped to one minute.
        { 10min, true, u"已逾期 1 分钟" },
    };
    for (const Case& c : cases) {
        // With a single item there is no choice to make, so the label tested belongs to this row
        // even when it is overdue.
        const auto deadline = findRelevantDeadline({ item(1, kNow + c.left, c.flaggedOverdue) }, kNow);
        ASSERT_TRUE(deadline);
        EXPECT_EQ(home_text::deadlineStatusLabel(*deadline, kNow), QString::fromUtf16(c.label))
            << c.left.count() << " us";
    }
}

// Phases and labels must be worked out from elapsed time, never from the difference between two
// local clock readings.
TEST(HomeOverviewDeadline, boundsCountElapsedTimeAcrossDaylightSavingChanges)
{
    // Each "now" lies a day before a clock change of London or Los Angeles, so under those zones
    // the wall-clock distance to the deadline is an hour more or less than the time that passes.
    const char16_t* const nows[] = {
        u"2026-03-07T12:00:00Z", // Los Angeles springs forward on 8 March
        u"2026-03-28T12:00:00Z", // London springs forward on 29 March
        u"2026-10-24T12:00:00Z", // London falls back on 25 October
        u"2026-10-31T12:00:00Z", // Los Angeles falls back on 1 November
    };
    struct Case {
        std::chrono::microseconds left; // negative: overdue
        HomeDeadlinePhase phase;
        const char16_t* label;
    };
    // 24h after noon UTC on 24 October, London's clock has moved from 13:00 to 12:00 the next day,
    // a difference of only 23 hours; the label must still say 24. One second past 72h changes the
    // phase but not the label, as it is still three full days.
    const Case cases[] = {
        { 1h, HomeDeadlinePhase::within1Hour, u"仅剩 60 分钟" },
        { 1h + 1s, HomeDeadlinePhase::within24Hours, u"仅剩 1 小时" },
        { 24h, HomeDeadlinePhase::within24Hours, u"仅剩 24 小时" },
        { 24h + 1s, HomeDeadlinePhase::within3Days, u"剩余 1 天" },
        { 48h - 1s, HomeDeadlinePhase::within3Days, u"剩余 1 天" },
        { 72h, HomeDeadlinePhase::within3Days, u"剩余 3 天" },
        { 72h + 1s, HomeDeadlinePhase::future, u"剩余 3 天" },
        { -23h - 59min, HomeDeadlinePhase::overdue, u"已逾期 23 小时" },
        { -26h, HomeDeadlinePhase::overdue, u"已逾期 1 天" },
    };
    // Each offset is tried from each of the four instants, so springing forward and falling back
    // are both covered for all the bounds.
    for (const char16_t* text : nows) {
        const Instant now = *Instant::parseIso8601(text);
        for (const Case& c : cases) {
            const auto deadline = findRelevantDeadline({ item(1, now + c.left) }, now);
            ASSERT_TRUE(deadline);
            // Names the instant and the offset, as a failure in the nested loops could not be told
            // apart otherwise.
            const std::string name
                = QString::fromUtf16(text).toStdString() + " + " + std::to_string(c.left.count()) + " us";
            EXPECT_EQ(deadline->phase, c.phase) << name;
            EXPECT_EQ(home_text::deadlineStatusLabel(*deadline, now), QString::fromUtf16(c.label)) << name;
        }
    }
}

// The module name comes first, then the activity type, then a fixed text. Values are trimmed, and
// one made up of spaces counts as missing.
TEST(HomeOverviewDeadline, activityLabelFallsBackInOrder)
{
    TimelineItem module = item(1, kNow);
    module.moduleName = QStringLiteral("  Assignment 2 ");
    module.activityType = QStringLiteral("assign");
    EXPECT_EQ(home_text::activityLabel(module), QStringLiteral("Assignment 2"));
    module.moduleName = QStringLiteral("   ");
    EXPECT_EQ(home_text::activityLabel(module), QStringLiteral("assign"));
    // The module name is still blank from the step before, so now neither value can be used.
    module.activityType = QStringLiteral(" ");
    EXPECT_EQ(home_text::activityLabel(module), QStringLiteral("iVelta 待办事项"));
}

// One minute before midnight and midnight itself: a shift to another zone on the way would change
// the date shown.
TEST(HomeOverviewLabels, todayLabelUsesTheLocalDate)
{
    EXPECT_EQ(home_text::todayLabel(QDateTime(QDate(2026, 3, 3), QTime(23, 59))), QStringLiteral("3月3日 周二"));
    EXPECT_EQ(home_text::todayLabel(QDateTime(QDate(2026, 11, 15), QTime(0, 0))), QStringLiteral("11月15日 周日"));
    EXPECT_EQ(home_text::weekdayName(1), QStringLiteral("周一"));
    // Zero is no weekday and gives an empty text. QString's comparison does not tell a null string
    // from an empty one.
    EXPECT_EQ(home_text::weekdayName(0), QString());
}

} // namespace
} // namespace orvu
