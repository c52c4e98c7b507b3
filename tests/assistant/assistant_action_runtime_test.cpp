/*
 * Pins the identity digests of AssistantActionRuntime to fixed values and checks its owner and
 * expiry rules. A digest ties an action to the content of its target, so a change in trimming,
 * letter case, field choice or field order shows up here as a mismatch. The last test runs small
 * tables through the two checks that decide whether an action still belongs to a user and is still
 * in time.
 */
#include "services/assistant/assistant_action_runtime.h"

#include "support/qt_printers.h"
#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

using namespace orvu;

namespace {

// Stands in for a session lease: username() is all it offers, so actionBelongsToLease() may ask
// nothing more of the lease type.
struct Lease {
    QString name;
    [[nodiscard]] const QString& username() const { return name; }
};

// Sets just the fields that the owner and expiry checks look at, plus a title.
AssistantAction ownedBy(std::optional<QString> owner, std::optional<Instant> expiresAt = std::nullopt)
{
    AssistantAction action;
    action.title = QStringLiteral("打开");
    action.sessionOwner = std::move(owner);
    action.expiresAt = expiresAt;
    return action;
}

} // namespace

// Each expected digest was computed outside this code, e.g.
// printf 'mail\x1finbox\x1f42\x1f7' | sha256sum
TEST(AssistantActionRuntime, IdentityDigestsMatchVectorsComputedElsewhere)
{
    // The folder is passed in capitals with spaces around it, while the hashed text in the example
    // above has plain inbox, so the folder is trimmed and lower-cased before hashing.
    EXPECT_EQ(AssistantActionRuntime::mailIdentity(QStringLiteral(" INBOX "), 42, 7),
        QStringLiteral("0250af27ae169282042b127f7c3a4bfe33a55ac6fba881add54f199ab27eeec9"));
    EXPECT_EQ(AssistantActionRuntime::mailAttachmentIdentity(QStringLiteral("trash"), 5, 9, QStringLiteral(" 1.2 ")),
        QStringLiteral("2c1a3bd89b1b7012701da9b1f83ebd32a52ebc3a85300c839d6725d379033a37"));

    CourseSummary course;
    course.id = 12;
    course.fullName = QStringLiteral("  Linear Algebra ");
    course.shortName = QStringLiteral("MATH 101");
    course.categoryName = QStringLiteral("理学院");
    EXPECT_EQ(AssistantActionRuntime::courseIdentity(course),
        QStringLiteral("b7bb7b24b42024d960e21b1fc673ff8c2b9aeee6a58077968c344047495c025a"));

    TimelineItem item;
    item.id = 3;
    item.courseId = 12;
    item.instanceId = 99;
    item.name = QStringLiteral(" Essay One ");
    item.eventTypeText = QStringLiteral("due"); // not part of the identity
    item.activityType = QStringLiteral("assign");
    item.moduleName = QStringLiteral("Assignment");
    item.description = QStringLiteral("ignored");
    item.time = Instant::parseIso8601(u"2024-03-01T00:00:00Z");
    EXPECT_EQ(AssistantActionRuntime::timelineIdentity(item),
        QStringLiteral("82fb0ecccb8bb505405c7b891bf1e4a4d6ccd80fc60d88835e4897422b6c84d7"));
    // A missing time must still give a fixed digest, and one that differs from the same item with
    // a time.
    item.time.reset();
    EXPECT_EQ(AssistantActionRuntime::timelineIdentity(item),
        QStringLiteral("6100309b706f125b037242a4def83a05361fec60d13860c03881b307b0235049"));

    EXPECT_EQ(AssistantActionRuntime::taCourseCollectionIdentity(8),
        QStringLiteral("09dcddf6bd2c65c071d8ea360fc30f1dae18b7e5123de8cfea0f3887db0a6ba6"));
}

TEST(AssistantActionRuntime, TaCourseEntryIdentityWritesTheWeekStartAsAUtcInstant)
{
    // The week start is local midnight of the Monday: at the campus that is 16:00 UTC the day before.
    test::ScopedTimeZone zone("Asia/Shanghai");
    TaCourseEntry entry;
    entry.id = QStringLiteral("ABC-1");
    entry.title = QStringLiteral("Lab ");
    entry.location = QStringLiteral("Room 5");
    entry.weekday = 2;
    entry.startMinutes = 600;
    entry.endMinutes = 690;
    entry.repeatType = TaCourseRepeatType::singleWeek;
    // Midnight of 4 March in Asia/Shanghai is 2024-03-03T16:00:00Z. The value is built as local
    // time, so the zone set above must be in force first; on a machine in another zone the digest
    // would otherwise differ.
    entry.weekStart = QDateTime(QDate(2024, 3, 4), QTime(0, 0), Qt::LocalTime);
    entry.revision = 3;
    EXPECT_EQ(AssistantActionRuntime::taCourseEntryIdentity(8, entry),
        QStringLiteral("f625ba4bd1aa0aef79f24c5ec12f88e1fa9a239e830700e5d893410038313ca6"));
    // Weekly entries are tried without a week start, which covers the digest of an absent date as
    // well as the other repeat type.
    entry.repeatType = TaCourseRepeatType::weekly;
    entry.weekStart.reset();
    EXPECT_EQ(AssistantActionRuntime::taCourseEntryIdentity(8, entry),
        QStringLiteral("d729746f3a3553339817174271d3ed64f7a58f16684addcf5b27024198a0b9bb"));
    // Any change of the entry or of the collection gives another identity.
    EXPECT_NE(AssistantActionRuntime::taCourseEntryIdentity(9, entry),
        QStringLiteral("d729746f3a3553339817174271d3ed64f7a58f16684addcf5b27024198a0b9bb"));
}

// Owner names match after trimming and without regard to case, so Student01 owns what a lease for
// student01 with spaces around it asks for. A blank or absent owner belongs to nobody, not even to
// a lease whose name is just as blank; otherwise an unbound action would pass for a session
// without a user.
TEST(AssistantActionRuntime, OwnerAndExpiry)
{
    struct OwnerCase {
        std::optional<QString> owner;
        QString user;
        bool belongs;
    } owners[] = {
        { QStringLiteral("Student01"), QStringLiteral(" student01 "), true },
        { QStringLiteral("student01"), QStringLiteral("student02"), false },
        { QStringLiteral("  "), QStringLiteral("  "), false },
        { QString(), QString(), false },
        { std::nullopt, QString(), false },
        { std::nullopt, QStringLiteral("student01"), false },
    };
    for (const OwnerCase& c : owners) {
        EXPECT_EQ(AssistantActionRuntime::actionBelongsToLease(ownedBy(c.owner), Lease { c.user }), c.belongs)
            << c.owner.value_or(QStringLiteral("<none>")).toStdString() << " / " << c.user.toStdString();
    }

    // The limit itself counts as expired: an expiry equal to now is over, and one microsecond
    // later is still in time. An action without an expiry does not run out.
    const Instant now = Instant::fromUnixSeconds(1709251200);
    struct ExpiryCase {
        std::optional<Instant> expiresAt;
        bool expired;
    } expiries[] = {
        { std::nullopt, false },
        { now, true },
        { now.addMicroseconds(-1), true },
        { now.addMicroseconds(1), false },
    };
    for (const ExpiryCase& c : expiries) {
        EXPECT_EQ(AssistantActionRuntime::actionExpired(ownedBy(QStringLiteral("a"), c.expiresAt), now), c.expired);
    }
}
