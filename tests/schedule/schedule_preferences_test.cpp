/*
 * Pins how schedule settings are keyed per account, moved from older keys and read back. The tests
 * seed raw text into an in-memory store, run SchedulePreferences over it and then look at the raw
 * store again, so they fix both the returned value and the keys left behind. The store is held by
 * shared pointer, which lets a test change it after the preferences object was built.
 */
#include "core/owner_digest.h"
#include "pages/schedule/schedule_preferences.h"
#include "support/in_memory_preferences.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

TEST(SchedulePreferences, keysEndInTheOwnerOfTheNormalisedName)
{
    const QString digest = ownerDigest(QStringLiteral("alice"));
    ASSERT_EQ(digest.size(), 64);
    // Trimming and lower-casing come before the digest, so " Alice " and "ALICE" both reach the
    // settings of "alice".
    EXPECT_EQ(SchedulePreferences::weekLayoutKey(QStringLiteral(" Alice ")),
        QStringLiteral("schedule.week_layout.v1.") + digest);
    EXPECT_EQ(SchedulePreferences::showDeadlinesKey(QStringLiteral("ALICE")),
        QStringLiteral("schedule.show_deadlines.v2.") + digest);
    // The older key has the same prefix as the current one and differs only in its owner part, so
    // both can be in one store at once.
    EXPECT_EQ(SchedulePreferences::legacyShowDeadlinesKey(QStringLiteral("Alice")),
        QStringLiteral("schedule.show_deadlines.v2.YWxpY2U="));
    EXPECT_EQ(SchedulePreferences::weekLayoutKey({}), QStringLiteral("schedule.week_layout.v1.signed-out"));
    EXPECT_EQ(SchedulePreferences::showDeadlinesKey(QStringLiteral("  ")),
        QStringLiteral("schedule.show_deadlines.v2.signed-out"));
    // With no user there is no older key at all. The tests below dereference this result, which
    // holds only for a non-empty name.
    EXPECT_EQ(SchedulePreferences::legacyShowDeadlinesKey({}), std::nullopt);
}

TEST(SchedulePreferences, theOlderPerAccountKeyIsMigratedOnceAndTheSharedKeyRemoved)
{
    auto store = std::make_shared<test::InMemoryPreferences>();
    const QString user = QStringLiteral("alice");
    // The two older sources disagree on purpose: a result of false can only have come from the
    // per-account key.
    store->seed(*SchedulePreferences::legacyShowDeadlinesKey(user), QStringLiteral("false"));
    store->seed(SchedulePreferences::kSharedShowDeadlinesKey, QStringLiteral("true"));
    const SchedulePreferences preferences(store);

    EXPECT_EQ(preferences.restoreShowDeadlines(user), false);
    EXPECT_EQ(store->values().value(SchedulePreferences::showDeadlinesKey(user)), QStringLiteral("false"));
    EXPECT_FALSE(store->containsKey(*SchedulePreferences::legacyShowDeadlinesKey(user)));
    EXPECT_FALSE(store->containsKey(SchedulePreferences::kSharedShowDeadlinesKey));

    // The current key wins over an older one that reappears.
    store->seed(*SchedulePreferences::legacyShowDeadlinesKey(user), QStringLiteral("true"));
    EXPECT_EQ(preferences.restoreShowDeadlines(user), false);
    // Once the current key answers, the restore stops there and leaves the older key in place.
    EXPECT_TRUE(store->containsKey(*SchedulePreferences::legacyShowDeadlinesKey(user)));
}

TEST(SchedulePreferences, withoutAUserNoMigrationIsTried)
{
    auto store = std::make_shared<test::InMemoryPreferences>();
    store->seed(SchedulePreferences::kSharedShowDeadlinesKey, QStringLiteral("false"));
    const SchedulePreferences preferences(store);
    // The shared value false is not adopted for a signed-out user, yet its key is still removed.
    EXPECT_EQ(preferences.restoreShowDeadlines({}), std::nullopt);
    EXPECT_FALSE(store->containsKey(SchedulePreferences::kSharedShowDeadlinesKey));
    preferences.persistShowDeadlines({}, false);
    EXPECT_EQ(store->values().keys(), QStringList { QStringLiteral("schedule.show_deadlines.v2.signed-out") });
}

TEST(SchedulePreferences, aFailedMigrationWriteKeepsTheOlderKey)
{
    auto store = std::make_shared<test::InMemoryPreferences>();
    const QString user = QStringLiteral("bob");
    store->seed(*SchedulePreferences::legacyShowDeadlinesKey(user), QStringLiteral("false"));
    store->setFailWrites(true);
    const SchedulePreferences preferences(store);
    // The old value is returned although it could not be stored, and keeping its key lets a later
    // restore try again.
    EXPECT_EQ(preferences.restoreShowDeadlines(user), false);
    EXPECT_TRUE(store->containsKey(*SchedulePreferences::legacyShowDeadlinesKey(user)));
}

TEST(SchedulePreferences, layoutRoundTripAndUnknownText)
{
    auto store = std::make_shared<test::InMemoryPreferences>();
    const SchedulePreferences preferences(store);
    const QString user = QStringLiteral("carol");
    EXPECT_EQ(preferences.restoreWeekLayout(user), std::nullopt);
    preferences.persistWeekLayout(user, ScheduleWeekLayoutMode::list);
    EXPECT_EQ(store->values().value(SchedulePreferences::weekLayoutKey(user)), QStringLiteral("list"));
    EXPECT_EQ(preferences.restoreWeekLayout(user), ScheduleWeekLayoutMode::list);
    EXPECT_EQ(preferences.restoreWeekLayout(QStringLiteral("dave")), std::nullopt);
    store->seed(SchedulePreferences::weekLayoutKey(user), QStringLiteral("timeline"));
    // A name that is not a layout reads like an absent setting, not as an error or a default.
    EXPECT_EQ(preferences.restoreWeekLayout(user), std::nullopt);
}

} // namespace
} // namespace orvu
