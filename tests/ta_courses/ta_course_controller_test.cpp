/*
 * Drives TaCourseController with a fake session and a scripted store, checking its owner,
 * generation, revision, entries, errors and notifications. The store answers on a later turn of
 * the event loop, and a QCoro task starts running when it is created. A task that has been made
 * but not awaited is therefore in flight, which lets tests switch accounts, dispose or destroy the
 * controller halfway through a change. Revisions start at 0 and rise by one with each successful
 * change, so the numbers passed to the calls follow from the changes before them.
 */
#include "state/ta_courses/ta_course_controller.h"

#include "scripted_ta_course_store.h"
#include "ta_course_ids.h"

#include "support/async_test.h"
#include "support/fake_session_owner_source.h"
#include "support/in_memory_preferences.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace orvu;
using orvu::test::idsOf;
using namespace std::chrono_literals;

namespace {

// Leaves the revision at its default and fixes the times, so two courses with the same weekday
// share one time slot.
TaCourseEntry course(const QString& id, int weekday = 1, const QString& title = QStringLiteral("答疑"))
{
    TaCourseEntry entry;
    entry.id = id;
    entry.title = title;
    entry.weekday = weekday;
    entry.startMinutes = 600;
    entry.endMinutes = 650;
    return entry;
}

// Expected from a change whose account was switched, or whose controller was disposed or
// destroyed, before it could finish.
const QString sessionChanged = QStringLiteral("登录状态已变化，请重新操作。");

class TaCourseControllerTest : public ::testing::Test {
protected:
    // Declared before the controller, which keeps using it, so that it is destroyed after the
    // controller.
    orvu::test::FakeSessionOwnerSource session;
    std::shared_ptr<orvu::test::ScriptedTaCourseStore> store = std::make_shared<orvu::test::ScriptedTaCourseStore>();
    std::unique_ptr<TaCourseController> controller = std::make_unique<TaCourseController>(&session, store);

    // Writes below the store's logging, so seeding does not show up in store->changes.
    void seedAccount(const QString& user, const char* payload)
    {
        store->seed(TaCourseRepository::storageKeyForUsername(user), QString::fromUtf8(payload));
    }
    // Counts reads of the current storage key only, not of the legacy keys; 0 when it was never
    // read.
    int currentKeyReads(const QString& user) const
    {
        return store->reads.value(TaCourseRepository::storageKeyForUsername(user));
    }
    TaCourseMutationResult run(QCoro::Task<TaCourseMutationResult> task) { return orvu::test::await(std::move(task)); }
    // The ASSERT leaves only this helper; after a failed load the calling test still runs on.
    void signInAndLoad(const QString& user)
    {
        session.signIn(user);
        ASSERT_TRUE(run(controller->ensureLoaded()).isSuccess());
    }
};

} // namespace

TEST_F(TaCourseControllerTest, SigningInLoadsOnceForEveryCaller)
{
    EXPECT_FALSE(controller->owner().has_value());
    EXPECT_FALSE(controller->isLoading());
    seedAccount(QStringLiteral("alice"), R"({"version":1,"revision":2,"entries":[{"id":"b","weekday":3},{"id":"a"}]})");

    QSignalSpy spy(controller.get(), &TaCourseController::changed);
    // The name is trimmed and lower-cased before use, so "  Alice " finds the data seeded for
    // "alice".
    session.signIn(QStringLiteral("  Alice "));
    EXPECT_EQ(controller->owner(), QStringLiteral("alice"));
    EXPECT_EQ(controller->ownerHash(), TaCourseRepository::ownerHashForUsername(QStringLiteral("alice")));
    EXPECT_EQ(controller->generation(), 1);
    // Signing in starts the load by itself, before anyone calls ensureLoaded.
    EXPECT_TRUE(controller->isLoading());
    EXPECT_EQ(spy.count(), 1);

    std::vector<QCoro::Task<TaCourseMutationResult>> callers;
    // All three calls are made before the first is awaited, so they have to join the load already
    // running. Separate loads would push the read count above 1.
    for (int i = 0; i < 3; ++i) {
        callers.push_back(controller->ensureLoaded());
    }
    for (auto& caller : callers) {
        EXPECT_TRUE(run(std::move(caller)).isSuccess());
    }
    EXPECT_EQ(currentKeyReads(QStringLiteral("alice")), 1);
    EXPECT_FALSE(controller->isLoading());
    EXPECT_EQ(controller->revision(), 2);
    // The payload lists b before a, so this also checks that the collection is put in order rather
    // than kept as stored.
    EXPECT_EQ(idsOf(controller->entries()), (QStringList { "a", "b" }));

    // Loaded already: no further read.
    EXPECT_TRUE(run(controller->ensureLoaded()).isSuccess());
    EXPECT_EQ(currentKeyReads(QStringLiteral("alice")), 1);

    // The same account again (another notification of the session) changes nothing.
    const int notifications = spy.count();
    // Normalises to the same "alice", so neither the generation nor the notification count may
    // move.
    session.signIn(QStringLiteral("ALICE"));
    EXPECT_EQ(controller->generation(), 1);
    EXPECT_EQ(spy.count(), notifications);
}

TEST_F(TaCourseControllerTest, SigningOutClearsTheCollection)
{
    seedAccount(QStringLiteral("alice"), R"({"revision":1,"entries":[{"id":"a","revision":1}]})");
    signInAndLoad(QStringLiteral("alice"));
    ASSERT_EQ(controller->entries().size(), 1);

    QSignalSpy spy(controller.get(), &TaCourseController::changed);
    session.signOut();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(controller->entries().isEmpty());
    EXPECT_EQ(controller->revision(), 0);
    EXPECT_FALSE(controller->owner().has_value());
    EXPECT_FALSE(controller->ownerHash().has_value());
    // The generation counts changes of account in both directions: 1 after signing in, 2 after
    // signing out.
    EXPECT_EQ(controller->generation(), 2);
    // With nobody signed in there is nothing to load, and that counts as success.
    EXPECT_TRUE(run(controller->ensureLoaded()).isSuccess());

    // A blank name counts as signed out.
    session.signIn(QStringLiteral("   "));
    EXPECT_FALSE(controller->owner().has_value());
}

TEST_F(TaCourseControllerTest, ChangesWhileSignedOutFailWithTheSignInMessage)
{
    QSignalSpy spy(controller.get(), &TaCourseController::changed);
    const TaCourseMutationResult result = run(controller->addEntry(course(QStringLiteral("a")), 0));
    EXPECT_FALSE(result.isSuccess());
    EXPECT_FALSE(result.conflict().has_value());
    // The two texts differ on purpose of the check: the caller gets the sign-in request, while the
    // controller stores the general save failure.
    EXPECT_EQ(result.errorText(), QStringLiteral("请先登录后管理 TA 课。"));
    EXPECT_EQ(controller->errorMessage(), QStringLiteral("TA 课配置保存失败，请稍后重试。"));
    EXPECT_EQ(spy.count(), 1);

    controller->clearErrors();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(controller->errorMessage().has_value());
    controller->clearErrors(); // nothing stored: no notification
    EXPECT_EQ(spy.count(), 2);
    // The change is refused before it reaches the store.
    EXPECT_TRUE(store->changes.isEmpty());
}

TEST_F(TaCourseControllerTest, AChangeReplacesTheCollectionInMemory)
{
    signInAndLoad(QStringLiteral("alice"));
    QSignalSpy spy(controller.get(), &TaCourseController::changed);
    // Records the saving flag as a listener would see it at the moment of each notification.
    std::vector<bool> savingSeen;
    QObject::connect(
        controller.get(), &TaCourseController::changed, [&] { savingSeen.push_back(controller->isSaving()); });

    EXPECT_TRUE(run(controller->addEntry(course(QStringLiteral("a")), 0)).isSuccess());
    EXPECT_EQ(controller->revision(), 1);
    ASSERT_EQ(controller->entries().size(), 1);
    EXPECT_EQ(controller->entries()[0].revision, 1);
    EXPECT_FALSE(controller->isSaving());
    // One change notifies three times, and the flag is already down at the last, so a listener
    // that redraws then does not stay in the saving state. Checked before the next change, because
    // the listener goes on recording.
    EXPECT_EQ(savingSeen, (std::vector<bool> { true, true, false }));

    TaCourseEntry changed = controller->entries()[0];
    changed.title = QStringLiteral("新");
    // Adding took the revision from 0 to 1; this update makes it 2 and the delete below makes it
    // 3.
    EXPECT_TRUE(run(controller->updateEntry(changed, 1)).isSuccess());
    EXPECT_EQ(controller->entries()[0].title, QStringLiteral("新"));
    EXPECT_TRUE(run(controller->deleteEntry(QStringLiteral("a"), 2)).isSuccess());
    EXPECT_TRUE(controller->entries().isEmpty());
    // An emptied collection keeps counting; the revision does not fall back to 0.
    EXPECT_EQ(controller->revision(), 3);
}

TEST_F(TaCourseControllerTest, ConflictsAreKeptWithTheirMessages)
{
    signInAndLoad(QStringLiteral("alice"));
    ASSERT_TRUE(run(controller->addEntry(course(QStringLiteral("a")), 0)).isSuccess());
    ASSERT_TRUE(run(controller->addEntry(course(QStringLiteral("b"), 2), 1)).isSuccess());

    // A second window loaded earlier and is now behind.
    orvu::test::FakeSessionOwnerSource otherSession;
    // Shares the store but not the memory of the first controller. It loads a and b at revision 2;
    // the delete below then takes the store to 3, leaving this window with an outdated copy.
    TaCourseController otherWindow(&otherSession, store);
    otherSession.signIn(QStringLiteral("alice"));
    ASSERT_TRUE(run(otherWindow.ensureLoaded()).isSuccess());
    ASSERT_TRUE(run(controller->deleteEntry(QStringLiteral("b"), 2)).isSuccess());

    // Only the conflicts are filled in, without owner hash or base revision, yet the conflict is
    // what has to be reported.
    TaCourseImportDiff conflicting;
    conflicting.conflicts.append({ QStringLiteral("a") });
    TaCourseEntry stale = controller->entries()[0];
    stale.title = QStringLiteral("改");

    // Each case makes its task from the given controller; the fixture's run() then awaits it.
    struct Case {
        const char* name;
        TaCourseController* target;
        std::function<QCoro::Task<TaCourseMutationResult>(TaCourseController&)> run;
        TaCourseConflictType type;
        const char* message;
    };
    // The expected revision decides which check is reached. The store is at 3, so adding with 2 is
    // stale, while adding the existing id a with 3 passes the revision check and fails on the id.
    // Entry a has revision 1, so updating it with 0 is an entry mismatch. Entry b was deleted
    // through the first controller, so the other window finds it missing.
    const Case cases[] = {
        { "stale collection", &otherWindow,
            [](TaCourseController& c) { return c.addEntry(course(QStringLiteral("n")), 2); },
            TaCourseConflictType::collectionRevisionMismatch, "TA 课配置已变化，请重新打开后再操作。" },
        { "stale entry", controller.get(), [&](TaCourseController& c) { return c.updateEntry(stale, 0); },
            TaCourseConflictType::entryRevisionMismatch, "这条 TA 课已被更新，请重新打开后再保存。" },
        { "missing entry", &otherWindow, [](TaCourseController& c) { return c.deleteEntry(QStringLiteral("b"), 2); },
            TaCourseConflictType::missingEntry, "这条 TA 课已不存在，请刷新后再操作。" },
        { "taken id", controller.get(),
            [](TaCourseController& c) { return c.addEntry(course(QStringLiteral("a")), 3); },
            TaCourseConflictType::duplicateEntry, "导入内容包含重复 TA 课，请检查文件后重试。" },
        { "import with conflicts", controller.get(),
            [&](TaCourseController& c) { return c.applyImportDiff(conflicting); },
            TaCourseConflictType::importHasConflicts, "导入内容与当前 TA 课配置冲突，请先处理冲突。" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TaCourseMutationResult result = run(c.run(*c.target));
        ASSERT_TRUE(result.conflict().has_value());
        EXPECT_EQ(result.conflict()->type(), c.type);
        // The error is the conflict itself.
        EXPECT_EQ(result.errorText(), result.conflict()->toString());
        EXPECT_EQ(c.target->errorMessage(), QString::fromUtf8(c.message));
        ASSERT_TRUE(c.target->lastConflict().has_value());
        EXPECT_FALSE(c.target->isSaving());
    }
    // Refused changes leave the revision where the three successful ones put it, which is why the
    // next add passes 3.
    EXPECT_EQ(controller->revision(), 3);

    // The next successful change clears the conflict.
    ASSERT_TRUE(run(controller->addEntry(course(QStringLiteral("c"), 4), 3)).isSuccess());
    EXPECT_FALSE(controller->errorMessage().has_value());
}

TEST_F(TaCourseControllerTest, StorageFailuresShowTheirMessageUntilCleared)
{
    signInAndLoad(QStringLiteral("alice"));
    // Fails inside the preferences, so the error comes up through the real adapter and the
    // repository.
    store->setFailWrites(true);
    const TaCourseMutationResult result = run(controller->addEntry(course(QStringLiteral("a")), 0));
    // A storage failure is no conflict, and unlike the signed-out case the same text is both
    // returned and stored.
    EXPECT_FALSE(result.conflict().has_value());
    EXPECT_EQ(result.errorText(), QStringLiteral("无法保存 TA 课配置。"));
    EXPECT_EQ(controller->errorMessage(), QStringLiteral("无法保存 TA 课配置。"));
    // The entry must not appear in memory when it could not be saved.
    EXPECT_TRUE(controller->entries().isEmpty());
    EXPECT_FALSE(controller->isSaving());
    controller->clearErrors();
    EXPECT_FALSE(controller->errorMessage().has_value());

    // A load that fails keeps its error too.
    session.signOut();
    // Writes work again, so the failure below can come only from the refused remove.
    store->setFailWrites(false);
    // Bob has a current value and a leftover legacy one. Loading tries to remove the legacy value,
    // and the refusal fails the whole load even though the current value is there.
    store->seed(TaCourseRepository::legacyV2KeyForUsername(QStringLiteral("bob")), QStringLiteral("[]"));
    store->seed(TaCourseRepository::storageKeyForUsername(QStringLiteral("bob")), QStringLiteral("[]"));
    store->failingRemoves.insert(TaCourseRepository::legacyV2KeyForUsername(QStringLiteral("bob")));
    session.signIn(QStringLiteral("bob"));
    const TaCourseMutationResult load = run(controller->ensureLoaded());
    EXPECT_EQ(load.errorText(), QStringLiteral("无法清理旧版 TA 课配置。"));
    EXPECT_FALSE(controller->isLoading());
    EXPECT_EQ(controller->errorMessage(), QStringLiteral("无法清理旧版 TA 课配置。"));
}

TEST_F(TaCourseControllerTest, SwitchingAccountDuringAChangeLeavesTheNewAccountAlone)
{
    signInAndLoad(QStringLiteral("alice"));
    // Not awaited yet: the change is suspended in the store when the session moves to bob.
    auto change = controller->addEntry(course(QStringLiteral("late")), 0);
    session.signIn(QStringLiteral("bob"));
    const TaCourseMutationResult result = run(std::move(change));
    EXPECT_EQ(result.errorText(), sessionChanged);
    // Returned only, never stored.
    EXPECT_FALSE(controller->errorMessage().has_value());

    EXPECT_TRUE(run(controller->ensureLoaded()).isSuccess());
    EXPECT_EQ(controller->owner(), QStringLiteral("bob"));
    EXPECT_TRUE(controller->entries().isEmpty());
    EXPECT_EQ(controller->revision(), 0);
    // The abandoned change must not leave the new account marked as saving.
    EXPECT_FALSE(controller->isSaving());
    // Nor may alice's entry be written under bob's key.
    EXPECT_FALSE(store->values().contains(TaCourseRepository::storageKeyForUsername(QStringLiteral("bob"))));

    // A change started while the first account was still loading ends the same way.
    session.signIn(QStringLiteral("carol"));
    // Carol's load has not been awaited, so this change is caught waiting for it rather than for
    // its own write.
    auto early = controller->addEntry(course(QStringLiteral("early")), 0);
    session.signIn(QStringLiteral("dave"));
    EXPECT_EQ(run(std::move(early)).errorText(), sessionChanged);
    EXPECT_TRUE(run(controller->ensureLoaded()).isSuccess());
    EXPECT_TRUE(controller->entries().isEmpty());
    EXPECT_FALSE(controller->isLoading());
}

TEST_F(TaCourseControllerTest, PreviewsImportsAgainstTheCollectionInMemory)
{
    signInAndLoad(QStringLiteral("alice"));
    ASSERT_TRUE(run(controller->addEntry(course(QStringLiteral("a")), 0)).isSuccess());
    // The import stands for the whole wanted collection: b is new and becomes an add, and a is
    // absent from it and becomes a delete.
    const TaCourseImportDiff diff = controller->previewImport({ course(QStringLiteral("b"), 2) });
    EXPECT_EQ(diff.ownerHash, controller->ownerHash());
    EXPECT_EQ(diff.baseRevision, 1);
    EXPECT_EQ(idsOf(diff.adds), QStringList { QStringLiteral("b") });
    ASSERT_EQ(diff.deletes.size(), 1);
    EXPECT_TRUE(run(controller->applyImportDiff(diff)).isSuccess());
    EXPECT_EQ(idsOf(controller->entries()), QStringList { QStringLiteral("b") });
    // The add and the delete are applied as one change, so the revision goes from 1 to 2, not 3.
    EXPECT_EQ(controller->revision(), 2);

    session.signOut();
    // Previewing while signed out still returns a diff, with an empty owner hash.
    EXPECT_EQ(controller->previewImport({}).ownerHash, QString());
}

TEST_F(TaCourseControllerTest, NothingIsNotifiedAfterDispose)
{
    signInAndLoad(QStringLiteral("alice"));
    auto running = controller->addEntry(course(QStringLiteral("a")), 0);
    // Created after the change has begun, so notifications from its start are not counted and the
    // total has to stay at 0.
    QSignalSpy spy(controller.get(), &TaCourseController::changed);
    controller->dispose();
    // The running change still answers but changes nothing in memory.
    EXPECT_EQ(run(std::move(running)).errorText(), sessionChanged);
    EXPECT_TRUE(controller->entries().isEmpty());
    session.signIn(QStringLiteral("bob"));
    // A disposed controller no longer follows the session and keeps its last owner.
    EXPECT_EQ(controller->owner(), QStringLiteral("alice"));
    // New changes are turned away with the same message as the one that was running.
    EXPECT_EQ(run(controller->addEntry(course(QStringLiteral("b")), 1)).errorText(), sessionChanged);
    controller->clearErrors();
    EXPECT_EQ(spy.count(), 0);

    // Destroying the controller with a change in flight is safe.
    auto controller2 = std::make_unique<TaCourseController>(&session, store);
    auto orphan = controller2->addEntry(course(QStringLiteral("c")), 0);
    // The task outlives its controller and must still finish with a result.
    controller2.reset();
    EXPECT_EQ(run(std::move(orphan)).errorText(), sessionChanged);
}

TEST(TaCourseControllerOverPreferences, WorksOverTheImmediatePreferencesStore)
{
    orvu::test::FakeSessionOwnerSource session;
    auto preferences = std::make_shared<orvu::test::InMemoryPreferences>();
    // Uses the adapter directly, without the scripted store's wait, so a load need not pass
    // through the event loop before it answers.
    auto store = std::make_shared<SharedPreferencesTaCourseStore>([preferences] { return preferences; });
    session.signIn(QStringLiteral("alice"));
    // Built after the sign-in, so it has to take the account from the session itself rather than
    // wait for a notification.
    TaCourseController controller(&session, store);
    auto first = controller.ensureLoaded();
    // Asked for before the first is awaited; both must succeed and the loading flag must not stay
    // set, even if the load finished at once.
    auto second = controller.ensureLoaded();
    EXPECT_TRUE(orvu::test::await(std::move(first)).isSuccess());
    EXPECT_TRUE(orvu::test::await(std::move(second)).isSuccess());
    EXPECT_FALSE(controller.isLoading());
    EXPECT_TRUE(orvu::test::await(controller.addEntry(course(QStringLiteral("a")), 0)).isSuccess());
    EXPECT_EQ(controller.revision(), 1);
    EXPECT_TRUE(preferences->containsKey(TaCourseRepository::storageKeyForUsername(QStringLiteral("alice"))));
}
