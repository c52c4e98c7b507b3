/*
 * Exercises TaCourseRepository over a scripted store and checks revisions, refused changes,
 * lenient decoding, migration of older keys and imports. The fixture gives a test a fresh store
 * and a repository on top of it; entries go in through addEntry, while raw payloads are planted
 * with the store's own seed, which leaves no trace in its change log. That log holds "set <key>"
 * and "remove <key>" lines in order, so a test can prove both that nothing was written and that a
 * copy was written before its source was removed. Tests clear the log after their setup, otherwise
 * setup writes would be counted. Refusals come back as values through conflictOf and
 * storageErrorOf.
 */
#include "services/ta_courses/ta_course_repository.h"

#include "platform/shared_preferences.h"
#include "scripted_ta_course_store.h"
#include "ta_course_ids.h"

#include "support/async_test.h"
#include "support/error_message.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace orvu;
using orvu::test::idsOf;

namespace {

// Builds a weekly entry that passes the repository's checks; the end is derived from the start, so
// 480 gives 530. The revision defaults to 0 because addEntry stamps its own on the stored copy.
TaCourseEntry course(const QString& id, int weekday = 1, qint64 start = 480,
    const QString& title = QStringLiteral("习题课"), qint64 revision = 0)
{
    TaCourseEntry entry;
    entry.id = id;
    entry.title = title;
    entry.location = QStringLiteral("A101");
    entry.weekday = weekday;
    entry.startMinutes = start;
    entry.endMinutes = start + 50;
    entry.revision = revision;
    return entry;
}

// Awaits the task and hands back a copy of the conflict it throws. An exception of another type is
// not caught here and fails the calling test. When nothing is thrown, the failure is recorded
// without leaving the function, since a fatal assertion cannot be used in a function that returns
// a value; the caller then gets nullopt and has to check for it.
template <typename T> std::optional<TaCourseConflictException> conflictOf(QCoro::Task<T> task)
{
    try {
        (void)orvu::test::await(std::move(task));
    } catch (const TaCourseConflictException& conflict) {
        return conflict;
    }
    ADD_FAILURE() << "no conflict";
    return std::nullopt;
}

// Narrowed to TaCourseStorageException, so a revision conflict cannot pass for a storage failure.
// The result is the message text, which the tests compare with the wording a user would read.
template <typename T> QString storageErrorOf(QCoro::Task<T> task)
{
    return orvu::test::errorMessageOf<TaCourseStorageException>([&] { (void)orvu::test::await(std::move(task)); });
}

class TaCourseRepositoryTest : public ::testing::Test {
protected:
    // Declared before the repository, which is initialised from it; members are built in
    // declaration order. Shared ownership lets a test script failures while the repository is
    // using the store, and open a second repository over the same data.
    std::shared_ptr<orvu::test::ScriptedTaCourseStore> store = std::make_shared<orvu::test::ScriptedTaCourseStore>();
    TaCourseRepository repository { store };
    const QString alice = QStringLiteral("alice");
    // Payloads seeded under this key are what load() finds by default.
    const QString key = TaCourseRepository::storageKeyForUsername(QStringLiteral("alice"));

    TaCourseState load(const QString& user = QStringLiteral("alice"))
    {
        return orvu::test::await(repository.load(user));
    }

    // Stores `count` entries for alice through the repository; returns the resulting state.
    TaCourseState seed(int count)
    {
        // Starts from the loaded revision and passes the newest one on as the base of the next
        // add, as addEntry refuses an outdated base. After seed(4) the collection is at revision
        // 4, id-0 to id-3 carry 1 to 4 and sit on weekdays 1 to 4, so up to seven entries sort in
        // the order they were added.
        TaCourseState state = load();
        for (int i = 0; i < count; ++i) {
            state = orvu::test::await(
                repository.addEntry(alice, course(QStringLiteral("id-%1").arg(i), i % 7 + 1), state.revision));
        }
        // Drops the "set" lines of the adds above, so that a later check on the log sees just what
        // the test itself caused.
        store->changes.clear();
        return state;
    }
};

} // namespace

// Pins the exact key texts, because stored collections are found by them: another normalisation,
// hash or prefix would leave existing data unreachable. Names are trimmed and lowercased first.
// For the legacy key, " TA~~~?! " becomes the seven bytes "ta~~~?!", whose encoding ends in two
// padding signs and contains both - and _, the two characters where base64url differs from plain
// base64.
TEST_F(TaCourseRepositoryTest, KeysUseTheNormalisedOwner)
{
    EXPECT_EQ(TaCourseRepository::ownerHashForUsername(QStringLiteral("  ALICE ")),
        QStringLiteral("2bd806c97f0e00af1a1fc3328fa763a9269723c8db8fac4f93af71db186d6e90"));
    EXPECT_EQ(
        key, QStringLiteral("orvu.ta_courses.v1.2bd806c97f0e00af1a1fc3328fa763a9269723c8db8fac4f93af71db186d6e90"));
    // base64url keeps its padding.
    EXPECT_EQ(TaCourseRepository::legacyV2KeyForUsername(QStringLiteral(" TA~~~?! ")),
        QStringLiteral("schedule.ta_courses.v2.dGF-fn4_IQ=="));
}

TEST_F(TaCourseRepositoryTest, EmptyAccountLoadsEmptyAndTheFirstAddStartsRevisionOne)
{
    const TaCourseState empty = load();
    EXPECT_EQ(empty.revision, 0);
    EXPECT_TRUE(empty.entries.isEmpty());
    EXPECT_EQ(empty.ownerHash, TaCourseRepository::ownerHashForUsername(alice));
    // Loading an absent collection must not create it.
    EXPECT_TRUE(store->changes.isEmpty());

    const TaCourseState added = orvu::test::await(repository.addEntry(alice, course(QStringLiteral("x")), 0));
    EXPECT_EQ(added.revision, 1);
    ASSERT_EQ(added.entries.size(), 1);
    // The entry was handed in with revision 0; the stored copy takes the revision of the write
    // that added it.
    EXPECT_EQ(added.entries[0].revision, 1);
    EXPECT_EQ(store->changes, QStringList { QStringLiteral("set ") + key });
    // Compared as whole text, so the order of the keys, the "weekly" name and the explicit null
    // for a missing week start are part of the format being held fixed.
    EXPECT_EQ(store->values().value(key),
        QStringLiteral(R"({"version":1,"revision":1,"entries":[{"id":"x","title":"习题课","location":"A101",)"
                       R"("weekday":1,"startMinutes":480,"endMinutes":530,"repeatType":"weekly",)"
                       R"("weekStart":null,"revision":1}]})"));

    // User names that differ only in case or surrounding spaces share one collection.
    EXPECT_EQ(idsOf(load(QStringLiteral("  Alice\t")).entries), QStringList { QStringLiteral("x") });
    EXPECT_TRUE(load(QStringLiteral("bob")).entries.isEmpty());
}

// A write raises the collection revision by one and stamps that number on the entry it touches.
// Here id-0 and id-1 start at 1 and 2; updating id-0 moves the collection and id-0 to 3 and leaves
// id-1 at 2.
TEST_F(TaCourseRepositoryTest, RevisionsMoveOnlyForTheEntriesAWriteTouches)
{
    TaCourseState state = seed(2);
    ASSERT_EQ(state.revision, 2);
    TaCourseEntry changed = state.entries[0];
    changed.title = QStringLiteral("新标题");
    state = orvu::test::await(repository.updateEntry(alice, changed, changed.revision));
    EXPECT_EQ(state.revision, 3);
    EXPECT_EQ(state.entries[0].revision, 3);
    EXPECT_EQ(state.entries[0].title, QStringLiteral("新标题"));
    EXPECT_EQ(state.entries[1].revision, 2);

    // A delete names the entry's own revision, 2, although the collection is already at 3.
    state = orvu::test::await(repository.deleteEntry(alice, QStringLiteral("id-1"), 2));
    EXPECT_EQ(state.revision, 4);
    EXPECT_EQ(idsOf(state.entries), QStringList { QStringLiteral("id-0") });
    // The remaining entry is at 3, so the 4 read back has to come from the stored collection
    // revision and not from the entries.
    EXPECT_EQ(load().revision, 4);
}

// Adds are checked against the collection revision, updates and deletes against the revision of
// the entry they name. The seeded collection is at 4 and id-1 and id-3 are at 2 and 4, so the
// bases 3, 1 and 3 in the table are out of date.
TEST_F(TaCourseRepositoryTest, RefusesChangesWhoseBaseIsNoLongerCurrent)
{
    const TaCourseState state = seed(4);
    ASSERT_EQ(state.revision, 4);
    // Snapshot of the full storage, compared after the cases to show that a refusal changes no
    // stored value.
    const QMap<QString, QString> before = store->values();
    TaCourseEntry stale = state.entries[1];
    stale.title = QStringLiteral("改");

    struct Case {
        const char* name;
        // A function that makes the task, not the task itself, so that an operation starts when
        // the loop reaches its case and not while the table is being built.
        std::function<QCoro::Task<TaCourseState>()> run;
        TaCourseConflictType type;
        // Empty for a conflict about the collection as a whole, where no single entry is to blame.
        std::optional<QString> entryId;
        std::optional<qint64> expected;
        // Empty when there is no stored revision to compare with, as for a missing entry. A
        // duplicate id leaves both revisions empty, since there the clash is the id and the base
        // of 4 was right.
        std::optional<qint64> actual;
    };
    const Case cases[] = {
        { "add on an old collection", [&] { return repository.addEntry(alice, course(QStringLiteral("new")), 3); },
            TaCourseConflictType::collectionRevisionMismatch, std::nullopt, 3, 4 },
        { "add of a stored id", [&] { return repository.addEntry(alice, course(QStringLiteral("id-2")), 4); },
            TaCourseConflictType::duplicateEntry, QStringLiteral("id-2"), std::nullopt, std::nullopt },
        { "update of an unknown id", [&] { return repository.updateEntry(alice, course(QStringLiteral("nope")), 1); },
            TaCourseConflictType::missingEntry, QStringLiteral("nope"), 1, std::nullopt },
        { "update of an old entry", [&] { return repository.updateEntry(alice, stale, 1); },
            TaCourseConflictType::entryRevisionMismatch, stale.id, 1, stale.revision },
        { "delete of an unknown id", [&] { return repository.deleteEntry(alice, QStringLiteral("nope"), 4); },
            TaCourseConflictType::missingEntry, QStringLiteral("nope"), 4, std::nullopt },
        { "delete of an old entry", [&] { return repository.deleteEntry(alice, QStringLiteral("id-3"), 3); },
            TaCourseConflictType::entryRevisionMismatch, QStringLiteral("id-3"), 3, 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto conflict = conflictOf(c.run());
        // Stops the test before the checks below would dereference an empty optional.
        ASSERT_TRUE(conflict.has_value());
        EXPECT_EQ(conflict->type(), c.type);
        EXPECT_EQ(conflict->entryId(), c.entryId);
        EXPECT_EQ(conflict->expectedRevision(), c.expected);
        EXPECT_EQ(conflict->actualRevision(), c.actual);
    }
    EXPECT_EQ(store->values(), before);
    EXPECT_TRUE(store->changes.isEmpty());

    // Absent optionals print as "null" and ids without quotes. The same layout is checked through
    // toString() here and through what() below.
    EXPECT_EQ(TaCourseConflictException(TaCourseConflictType::missingEntry, QStringLiteral("a"), 2).toString(),
        QStringLiteral("TaCourseConflictException(TaCourseConflictType.missingEntry, entryId: a, "
                       "expectedRevision: 2, actualRevision: null)"));
    EXPECT_STREQ(TaCourseConflictException(TaCourseConflictType::collectionRevisionMismatch, std::nullopt, 3, 4).what(),
        "TaCourseConflictException(TaCourseConflictType.collectionRevisionMismatch, entryId: null, "
        "expectedRevision: 3, actualRevision: 4)");
}

// updateEntry compares the course fields of the given entry with the stored ones. When they agree,
// it returns the current state without writing, and neither the collection nor the entry gets a
// new revision.
TEST_F(TaCourseRepositoryTest, AnUpdateWithTheSameCourseFieldsWritesNothing)
{
    const TaCourseState state = seed(2);
    TaCourseEntry same = state.entries[0];
    same.revision = 77; // the revision of the given entry plays no part
    const TaCourseState unchanged = orvu::test::await(repository.updateEntry(alice, same, state.entries[0].revision));
    EXPECT_EQ(unchanged.revision, state.revision);
    EXPECT_EQ(unchanged.entries, state.entries);
    EXPECT_TRUE(store->changes.isEmpty());

    TaCourseEntry spaced = state.entries[0];
    // Titles are compared as they stand: one trailing space makes a different course, so this
    // update is written and moves the collection from 2 to 3.
    spaced.title += u' ';
    const TaCourseState changed = orvu::test::await(repository.updateEntry(alice, spaced, spaced.revision));
    EXPECT_EQ(changed.revision, state.revision + 1);
    EXPECT_EQ(store->changes.size(), 1);
}

// Two grades of damage are told apart. A list element that is no object, fails a range check or
// repeats an id is left out and the rest survives. A value of the wrong JSON type, broken JSON or
// a wrong outer shape makes the payload unreadable, and it loads as an empty collection at
// revision 0.
TEST_F(TaCourseRepositoryTest, DecodesStoredPayloadsLeniently)
{
    struct Case {
        const char* name;
        const char* payload;
        // The loaded revision is the highest among the stored one and those of the entries: 2 with
        // entries at 5 and 1 gives 5. A bare array has no revision of its own, so entries at 3 and
        // 4 give 4.
        qint64 revision;
        QStringList ids;
    };
    const Case cases[] = {
        { "entry revisions above the stored one",
            R"({"version":1,"revision":2,"entries":[{"id":"a","revision":5},{"id":"b","revision":1}]})", 5,
            { "a", "b" } },
        { "a bare array of an older version", R"([{"id":"a","revision":3},{"id":"b","weekday":2,"revision":4}])", 4,
            { "a", "b" } },
        { "an entry failing its checks is skipped", R"({"revision":1,"entries":[{"id":"a","weekday":9},{"id":"b"}]})",
            1, { "b" } },
        { "a repeated id keeps the first",
            R"({"revision":1,"entries":[{"id":"a","title":"1"},{"id":"a","title":"2"}]})", 1, { "a" } },
        { "elements that are not objects are skipped", R"({"revision":1,"entries":[1,"x",null,{"id":"a"}]})", 1,
            { "a" } },
        { "a numeric text is unreadable", R"({"revision":1,"entries":[{"id":"a"},{"id":"b","weekday":"3"}]})", 0, {} },
        { "a textual revision is unreadable", R"({"revision":"1","entries":[{"id":"a"}]})", 0, {} },
        { "not JSON", R"({"revision":1,"entries":[)", 0, {} },
        { "entries that are not a list", R"({"revision":6,"entries":{}})", 0, {} },
        { "a number", "42", 0, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the payload of the case before, so the last one, 42, is still stored when the
        // loop ends.
        store->seed(key, QString::fromUtf8(c.payload));
        const TaCourseState state = load();
        EXPECT_EQ(state.revision, c.revision);
        EXPECT_EQ(idsOf(state.entries), c.ids);
    }
    // Reading writes nothing, so an unreadable value stays until the next write replaces it.
    EXPECT_TRUE(store->changes.isEmpty());
    EXPECT_EQ(store->values().value(key), QStringLiteral("42"));
    // Because the unreadable value loads as revision 0, an add based on 0 is accepted and its
    // result starts again at 1.
    EXPECT_EQ(orvu::test::await(repository.addEntry(alice, course(QStringLiteral("n")), 0)).revision, 1);
}

// The input is shuffled so that each sorting rule decides at least one pair.
TEST_F(TaCourseRepositoryTest, OrdersWeeklyFirstThenByWeekDayTimeAndId)
{
    TaCourseEntry single = course(QStringLiteral("s1"), 1);
    single.repeatType = TaCourseRepeatType::singleWeek;
    // A single-week entry names its week by a start date, here local midnight on a Monday.
    single.weekStart = QDateTime(QDate(2024, 3, 4), QTime(0, 0), Qt::LocalTime);
    TaCourseEntry earlierSingle = single;
    earlierSingle.id = QStringLiteral("s0");
    // A later weekday in an earlier week, which shows that the week start outranks the weekday
    // among single-week entries.
    earlierSingle.weekday = 5;
    earlierSingle.weekStart = QDateTime(QDate(2024, 2, 26), QTime(0, 0), Qt::LocalTime);
    const QList<TaCourseEntry> sorted = TaCourseRepository::sortedEntries({
        single,
        course(QStringLiteral("b"), 2, 600),
        earlierSingle,
        course(QStringLiteral("c"), 2, 480),
        course(QStringLiteral("a"), 2, 600),
        course(QStringLiteral("z"), 1, 900),
    });
    // Worked through: z is on day 1 and leads despite its late start; on day 2, c at 480 precedes
    // a and b at 600, which tie and fall back to their ids. s0 and s1 follow because weekly
    // entries go first, even though s1 is on day 1.
    EXPECT_EQ(idsOf(sorted), (QStringList { "z", "c", "a", "b", "s0", "s1" }));
}

// The first load copies the owner's legacy value to the current key and then removes the old one.
// Owner names are normalised on this path too, so " ALICE " finds the value stored for alice.
TEST_F(TaCourseRepositoryTest, MigratesTheOwnersLegacyValueExactlyOnce)
{
    const QString legacyKey = TaCourseRepository::legacyV2KeyForUsername(alice);
    store->seed(legacyKey, QStringLiteral(R"({"revision":3,"entries":[{"id":"old","revision":2}]})"));

    const TaCourseState first = load(QStringLiteral(" ALICE "));
    // Migrating is not counted as a change: the stored revision 3 is carried over and not raised
    // to 4.
    EXPECT_EQ(first.revision, 3);
    EXPECT_EQ(idsOf(first.entries), QStringList { QStringLiteral("old") });
    // The order matters: with the new value written first, stopping between the two steps leaves
    // the legacy value in place and the next load can try again.
    EXPECT_EQ(store->changes, (QStringList { QStringLiteral("set ") + key, QStringLiteral("remove ") + legacyKey }));
    EXPECT_FALSE(store->values().contains(legacyKey));

    store->changes.clear();
    const TaCourseState second = load();
    EXPECT_EQ(second.revision, 3);
    EXPECT_EQ(second.entries, first.entries);
    // With the legacy key gone, a second load has nothing left to move and writes nothing.
    EXPECT_TRUE(store->changes.isEmpty());
}

// Once a current value exists, the legacy one is removed and its entries are not merged in.
TEST_F(TaCourseRepositoryTest, TheCurrentValueWinsOverALegacyOne)
{
    const QString legacyKey = TaCourseRepository::legacyV2KeyForUsername(alice);
    store->seed(key, QStringLiteral(R"({"revision":1,"entries":[{"id":"now","revision":1}]})"));
    store->seed(legacyKey, QString()); // even an empty legacy value is cleaned up
    EXPECT_EQ(idsOf(load().entries), QStringList { QStringLiteral("now") });
    // A single removal and no "set": the current value is not rewritten during the cleanup.
    EXPECT_EQ(store->changes, QStringList { QStringLiteral("remove ") + legacyKey });

    store->seed(legacyKey, QStringLiteral(R"([{"id":"old"}])"));
    store->failingRemoves.insert(legacyKey);
    // The current value is readable, yet the load fails, so a leftover legacy value is reported
    // and does not go unnoticed.
    EXPECT_EQ(storageErrorOf(repository.load(alice)), QStringLiteral("无法清理旧版 TA 课配置。"));
}

// Covers both ways a migration can stop before the removal: the new value cannot be written, or
// the old one cannot be decoded. The legacy text must survive either way, as it is the sole copy.
TEST_F(TaCourseRepositoryTest, LegacyMigrationFailuresKeepTheLegacyValue)
{
    const QString legacyKey = TaCourseRepository::legacyV2KeyForUsername(alice);
    const QString legacy = QStringLiteral(R"([{"id":"old","revision":2}])");
    store->seed(legacyKey, legacy);
    store->setFailWrites(true);
    EXPECT_EQ(storageErrorOf(repository.load(alice)), QStringLiteral("无法保存 TA 课配置。"));
    EXPECT_EQ(store->values().value(legacyKey), legacy);
    // No half-finished state: the current key is still absent, so a later load starts the
    // migration afresh.
    EXPECT_FALSE(store->values().contains(key));

    // An unreadable legacy value is not migrated (that would replace it by nothing).
    store->setFailWrites(false);
    store->seed(legacyKey, QStringLiteral("[{"));
    EXPECT_TRUE(load().entries.isEmpty());
    EXPECT_TRUE(store->changes.isEmpty());
    EXPECT_EQ(store->values().value(legacyKey), QStringLiteral("[{"));
}

// This older key holds no user name, so its entries cannot be given to an account. Whichever
// account loads first moves the raw text to a backup key and gets an empty collection.
TEST_F(TaCourseRepositoryTest, TheOwnerlessValueIsKeptAsideAndNeverShown)
{
    const QString ownerless = QStringLiteral("schedule.ta_courses");
    const QString backup = QStringLiteral("orvu.ta_courses.legacy_unscoped.v1");
    store->seed(ownerless, QStringLiteral(R"([{"id":"nobody"}])"));

    EXPECT_TRUE(load().entries.isEmpty());
    EXPECT_EQ(store->values().value(backup), QStringLiteral(R"([{"id":"nobody"}])"));
    EXPECT_FALSE(store->values().contains(ownerless));
    EXPECT_EQ(store->changes, (QStringList { QStringLiteral("set ") + backup, QStringLiteral("remove ") + ownerless }));
    // The account that loads second does not receive the entries either.
    EXPECT_TRUE(load(QStringLiteral("bob")).entries.isEmpty());

    // A later ownerless value never overwrites the backup, but is removed all the same.
    store->changes.clear();
    store->seed(ownerless, QStringLiteral(R"([{"id":"later"}])"));
    EXPECT_TRUE(load(QStringLiteral("bob")).entries.isEmpty());
    EXPECT_EQ(store->values().value(backup), QStringLiteral(R"([{"id":"nobody"}])"));
    EXPECT_EQ(store->changes, QStringList { QStringLiteral("remove ") + ownerless });

    // An empty backup counts as absent.
    store->seed(backup, QString());
    // With the backup emptied just above, this value may take its place; with a filled one it
    // would have been dropped, as in the step before.
    store->seed(ownerless, QStringLiteral("x"));
    (void)load();
    EXPECT_EQ(store->values().value(backup), QStringLiteral("x"));
}

// The backup is written before the ownerless value is removed, and a failure of either step makes
// load throw its own message.
TEST_F(TaCourseRepositoryTest, OwnerlessQuarantineFailuresAreReported)
{
    const QString ownerless = QStringLiteral("schedule.ta_courses");
    const QString backup = QStringLiteral("orvu.ta_courses.legacy_unscoped.v1");
    store->seed(ownerless, QStringLiteral("x"));
    // Fails the write of this one key. The load stops there, so the removal is not reached and the
    // source text stays.
    store->failingWrites.insert(backup);
    EXPECT_EQ(storageErrorOf(repository.load(alice)), QStringLiteral("无法保存旧版 TA 课配置迁移备份。"));
    EXPECT_EQ(store->values().value(ownerless), QStringLiteral("x"));

    store->failingWrites.clear();
    store->failingRemoves.insert(ownerless);
    EXPECT_EQ(storageErrorOf(repository.load(alice)), QStringLiteral("无法清理旧版 TA 课配置。"));
    // The backup step that finished stays done.
    EXPECT_EQ(store->values().value(backup), QStringLiteral("x"));
}

// The add names the right base, 1, so the refusal comes from the store and not from a revision
// conflict.
TEST_F(TaCourseRepositoryTest, AFailedWriteLeavesStorageAsItWas)
{
    (void)seed(1);
    const QString before = store->values().value(key);
    store->setFailWrites(true);
    EXPECT_EQ(storageErrorOf(repository.addEntry(alice, course(QStringLiteral("n")), 1)),
        QStringLiteral("无法保存 TA 课配置。"));
    EXPECT_EQ(store->values().value(key), before);
    // A name of nothing but spaces is empty after trimming, and one of 321 characters is too long;
    // both get the account message instead of a storage one.
    EXPECT_EQ(storageErrorOf(repository.load(QStringLiteral("   "))), QStringLiteral("当前登录账号不可用。"));
    EXPECT_EQ(storageErrorOf(repository.load(QString(321, u'a'))), QStringLiteral("当前登录账号不可用。"));
}

// previewImport compares a file with a loaded state by id. Unknown ids become adds, stored ids
// missing from the file become deletes, changed entries become updates if the file's revision
// matches the stored one, and changed entries with another revision or repeated ids become
// conflicts.
TEST_F(TaCourseRepositoryTest, PreviewsAnImportAsAddsUpdatesConflictsAndDeletes)
{
    const TaCourseState state = seed(4); // id-0 .. id-3 at revisions 1 .. 4
    const TaCourseImportDiff same = repository.previewImport(state, state.entries);
    EXPECT_FALSE(same.hasChanges());
    EXPECT_TRUE(same.conflicts.isEmpty());
    EXPECT_EQ(same.baseRevision, 4);
    EXPECT_EQ(same.ownerHash, state.ownerHash);

    QList<TaCourseEntry> file = state.entries;
    file.removeAt(3); // id-3: delete
    file[0].title = QStringLiteral("改过的标题"); // id-0: update
    file[1].title = QStringLiteral("旧文件"); // id-1: changed from an older revision
    // The stored id-1 is at revision 2, so a changed title based on 1 would overwrite an edit the
    // file has not seen.
    file[1].revision = 1;
    file.append(course(QStringLiteral("new-b"), 6));
    file.append(course(QStringLiteral("new-a"), 3));
    // Copied out first, since appending may move the list's storage. Its fields are unchanged; the
    // repetition alone makes id-2 a conflict.
    const TaCourseEntry repeated = file[2];
    file.append(repeated);
    const TaCourseImportDiff diff = repository.previewImport(state, file);
    EXPECT_TRUE(diff.hasChanges());
    // Sorted, not in file order: new-a on day 3 comes before new-b on day 6, though it was
    // appended after it.
    EXPECT_EQ(idsOf(diff.adds), (QStringList { "new-a", "new-b" }));
    ASSERT_EQ(diff.updates.size(), 1);
    EXPECT_EQ(diff.updates[0].entry.id, QStringLiteral("id-0"));
    // The revision the update is based on travels with it.
    EXPECT_EQ(diff.updates[0].expectedRevision, 1);
    ASSERT_EQ(diff.conflicts.size(), 2);
    EXPECT_EQ(diff.conflicts[0].id, QStringLiteral("id-1"));
    EXPECT_EQ(diff.conflicts[1].id, QStringLiteral("id-2"));
    ASSERT_EQ(diff.deletes.size(), 1);
    EXPECT_EQ(diff.deletes[0].entry.id, QStringLiteral("id-3"));
    EXPECT_EQ(diff.deletes[0].revision, 4);

    // A diff with conflicts is refused before storage is read.
    const auto refused = conflictOf(repository.applyImportDiff(alice, diff));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->type(), TaCourseConflictType::importHasConflicts);
    EXPECT_EQ(refused->entryId(), QStringLiteral("id-1"));
}

// A diff remembers the owner hash and collection revision of the state it was previewed against.
// applyImportDiff compares both with what is stored now and refuses the diff as a whole if they
// differ.
TEST_F(TaCourseRepositoryTest, AppliesAnImportOnlyOnTheStateItWasMadeFrom)
{
    const TaCourseState state = seed(3);
    QList<TaCourseEntry> file = state.entries;
    file.removeAt(2);
    file[0].title = QStringLiteral("新");
    file.append(course(QStringLiteral("added"), 7));
    const TaCourseImportDiff diff = repository.previewImport(state, file);

    // Another window changes the collection in between.
    TaCourseRepository otherWindow(store);
    (void)orvu::test::await(otherWindow.addEntry(alice, course(QStringLiteral("other")), state.revision));
    // The other window's add is in the log as well and would spoil the check below that the
    // refused import wrote nothing.
    store->changes.clear();
    const auto conflict = conflictOf(repository.applyImportDiff(alice, diff));
    ASSERT_TRUE(conflict.has_value());
    EXPECT_EQ(conflict->type(), TaCourseConflictType::collectionRevisionMismatch);
    EXPECT_EQ(conflict->expectedRevision(), 3);
    EXPECT_EQ(conflict->actualRevision(), 4);
    EXPECT_TRUE(store->changes.isEmpty());

    // A fresh preview of the same file applies: the collection then equals the file.
    const TaCourseState current = load();
    // Against the current state the file now also lacks "other", so the new diff deletes both id-2
    // and "other". The changed id-0 is still at its stored revision 1 and causes no conflict.
    const TaCourseImportDiff fresh = repository.previewImport(current, file);
    const TaCourseState applied = orvu::test::await(repository.applyImportDiff(alice, fresh));
    // Two deletes, one update and one add go out as a single step from 4 to 5. The touched entries
    // share revision 5, while id-1 keeps 2.
    EXPECT_EQ(applied.revision, 5);
    EXPECT_EQ(idsOf(applied.entries), (QStringList { "id-0", "id-1", "added" }));
    EXPECT_EQ(applied.entries[0].title, QStringLiteral("新"));
    EXPECT_EQ(applied.entries[0].revision, 5);
    EXPECT_EQ(applied.entries[1].revision, 2);
    EXPECT_EQ(applied.entries[2].revision, 5);

    // A diff for another owner is refused; one without changes writes nothing.
    store->changes.clear();
    const TaCourseImportDiff none = repository.previewImport(applied, applied.entries);
    // Refused although the diff is empty, so the owner is checked before the shortcut for diffs
    // without changes.
    EXPECT_EQ(conflictOf(repository.applyImportDiff(QStringLiteral("bob"), none))->type(),
        TaCourseConflictType::collectionRevisionMismatch);
    EXPECT_EQ(orvu::test::await(repository.applyImportDiff(alice, none)).revision, 5);
    EXPECT_TRUE(store->changes.isEmpty());
}

TEST_F(TaCourseRepositoryTest, OperationsRunOneAfterAnother)
{
    // Both adds name revision 0; run one after the other, the second sees the first's write.
    auto first = repository.addEntry(alice, course(QStringLiteral("a")), 0);
    // Started before the first add has been awaited. Were both to read the collection at revision
    // 0, the later write would silently replace the earlier one.
    auto second = repository.addEntry(alice, course(QStringLiteral("b")), 0);
    auto third = repository.load(alice);
    EXPECT_EQ(orvu::test::await(std::move(first)).revision, 1);
    const auto conflict = conflictOf(std::move(second));
    ASSERT_TRUE(conflict.has_value());
    EXPECT_EQ(conflict->type(), TaCourseConflictType::collectionRevisionMismatch);
    EXPECT_EQ(conflict->actualRevision(), 1);
    // A failed operation does not hold up the next one.
    EXPECT_EQ(idsOf(orvu::test::await(std::move(third)).entries), QStringList { QStringLiteral("a") });
}

// A repository built without a store uses the process-wide preferences and looks them up again for
// a call instead of keeping the ones it first met.
TEST(TaCourseRepositoryDefaults, UsesTheProcessWidePreferencesAskedForOnEveryCall)
{
    auto first = std::make_shared<orvu::test::InMemoryPreferences>();
    auto second = std::make_shared<orvu::test::InMemoryPreferences>();
    setSharedPreferences(first);
    TaCourseRepository repository;
    (void)orvu::test::await(repository.addEntry(QStringLiteral("alice"), course(QStringLiteral("a")), 0));
    EXPECT_TRUE(first->containsKey(TaCourseRepository::storageKeyForUsername(QStringLiteral("alice"))));

    // Swapped under the living repository. Had it held on to the first object, the load below
    // would return the entry just added.
    setSharedPreferences(second);
    EXPECT_TRUE(orvu::test::await(repository.load(QStringLiteral("alice"))).entries.isEmpty());
    // Clears the process-wide setting so that later tests in this binary do not inherit these
    // preferences.
    setSharedPreferences(nullptr);
}
