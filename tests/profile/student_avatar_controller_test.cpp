/*
 * Checks how avatar profiles are stored per owner, and how the controller shows and saves them.
 * Both the store and the controller get their preferences from a GatedPreferences opener, so a
 * test can hold each open, look at the state in between and then let the work go on. The store
 * tests pin down the record key, the owner rules, the treatment of unreadable text and the order
 * of queued work. The controller tests count changed() signals as well as comparing state, because
 * a stale load or save shows up as one notification too many.
 */
#include "core/exceptions.h"
#include "profile/gated_preferences.h"
#include "services/profile/shared_preferences_student_avatar_store.h"
#include "state/profile/student_avatar_controller.h"
#include "support/async_test.h"
#include "support/error_message.h"

#include <QCryptographicHash>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using test::GatedPreferences;

// The key a record must have: the prefix followed by the SHA-256 of the owner as 64 hex digits.
// Nothing is normalised here, so callers pass the name already trimmed and in lower case.
QString expectedKey(const char* normalizedOwner)
{
    return QStringLiteral("orvu.student_avatar.v1.")
        + QString::fromLatin1(QCryptographicHash::hash(normalizedOwner, QCryptographicHash::Sha256).toHex());
}

// Two profiles that change different fields of the default, so a comparison tells which of them
// was shown or stored.
const StudentAvatarProfile kBun = StudentAvatarProfile::defaultProfile().copyWith(
    { .hairStyle = StudentAvatarHairStyle::bun, .mood = StudentAvatarMood::focused });
const StudentAvatarProfile kScarf
    = StudentAvatarProfile::defaultProfile().copyWith({ .accessory = StudentAvatarAccessory::scarf });

// The exact text a record must hold. Tests compare it as a string, so a change in how the JSON is
// written counts as a difference too.
QString stored(const StudentAvatarProfile& profile) { return dumpJsonText(profile.toJson()); }

TEST(SharedPreferencesStudentAvatarStore, OwnersDifferingInCaseAndBlanksShareOneRecord)
{
    GatedPreferences gate;
    SharedPreferencesStudentAvatarStore store(gate.opener());
    // Saved under one spelling and loaded under another: both have to come down to
    // "chen.wei@example", and the list of keys shows that no second record was made.
    test::await(store.save(QStringLiteral("  Chen.Wei@Example "), kBun));
    EXPECT_EQ(gate.preferences->values().keys(), QStringList { expectedKey("chen.wei@example") });
    EXPECT_EQ(gate.preferences->values().first(), stored(kBun));
    EXPECT_EQ(test::await(store.load(QStringLiteral("chen.wei@EXAMPLE"))), kBun);
}

TEST(SharedPreferencesStudentAvatarStore, OwnerLengthIsCheckedAfterTrimming)
{
    GatedPreferences gate;
    SharedPreferencesStudentAvatarStore store(gate.opener());
    // The longest owner accepted has 320 characters; with the extra letter below it has 321 and is
    // refused.
    const QString longest = QString(320, QLatin1Char('a'));
    for (const QString& owner : { QStringLiteral("   "), QString(), longest + QLatin1Char('b') }) {
        // save refuses before anything is queued; load fails its task.
        EXPECT_EQ(test::errorMessageOf<ArgumentException>([&] { (void)store.save(owner, kBun); }),
            QStringLiteral("Invalid avatar owner"));
        const auto loadError = test::errorOf<ArgumentException>(store.load(owner));
        ASSERT_TRUE(loadError);
        EXPECT_EQ(loadError->message(), QStringLiteral("Invalid avatar owner"));
    }
    // None of the refused calls got as far as opening the preferences.
    EXPECT_EQ(gate.opens(), 0);
    // 323 characters as typed, but 320 once the blanks are gone, so this owner is accepted and
    // shares its record with the bare name.
    test::await(store.save(QStringLiteral("  ") + longest + QStringLiteral(" "), kBun));
    EXPECT_EQ(test::await(store.load(longest)), kBun);
}

TEST(SharedPreferencesStudentAvatarStore, UnreadableStoredTextReadsAsNothingAndStays)
{
    const QString key = expectedKey("alice");
    // These two are well-formed objects that must still be refused: one has an unknown value for a
    // known member, the other a schema version the reader doesn't support.
    Json badMember = StudentAvatarProfile::defaultProfile().toJson();
    badMember["shoes"] = "boots";
    Json newer = StudentAvatarProfile::defaultProfile().toJson();
    newer["schema_version"] = 2;
    for (const QString& text : { QStringLiteral("[1,2,3]"), QStringLiteral("42"), QStringLiteral("\"x\""),
             QStringLiteral("{not json"), QString(), dumpJsonText(badMember), dumpJsonText(newer) }) {
        GatedPreferences gate;
        gate.preferences->seed(key, text);
        SharedPreferencesStudentAvatarStore store(gate.opener());
        EXPECT_EQ(test::await(store.load(QStringLiteral("alice"))), std::nullopt) << text.toStdString();
        // Loading must not delete or rewrite what it can't read; otherwise merely looking at a
        // newer record would destroy it.
        EXPECT_EQ(gate.preferences->values().value(key), text);
    }
}

TEST(SharedPreferencesStudentAvatarStore, ARefusedWriteFailsOnlyItself)
{
    GatedPreferences gate;
    SharedPreferencesStudentAvatarStore store(gate.opener());
    // Held before anything is queued, so all three requests are pending before the first write is
    // attempted.
    gate.hold();
    gate.preferences->setFailWrites(true);
    auto refused = store.save(QStringLiteral("alice"), kBun);
    auto next = store.save(QStringLiteral("alice"), kScarf);
    auto read = store.load(QStringLiteral("alice"));
    // Writes and the read after them open one at a time, in the order they were asked for.
    ASSERT_TRUE(test::waitUntil([&] { return gate.waiting() == 1; }));
    // Lets only the refused save through. The gate stays held, so the next save stops at its own
    // open and writes can be made to work again before it gets there.
    gate.releaseNext();
    const auto error = test::errorOf<StudentAvatarStorageException>(std::move(refused));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("Unable to persist student avatar"));
    gate.preferences->setFailWrites(false);
    gate.releaseAll();
    test::await(std::move(next));
    EXPECT_EQ(test::await(std::move(read)), kScarf);
}

// A controller over gated in-memory preferences, with its notifications counted.
struct ControllerFixture {
    GatedPreferences gate;
    StudentAvatarController controller { gate.opener() };
    QSignalSpy notified { &controller, &StudentAvatarController::changed };
};

TEST(StudentAvatarController, SwitchingAThenBShowsOnlyB)
{
    ControllerFixture f;
    f.gate.preferences->seed(expectedKey("alice"), stored(kScarf));
    f.gate.preferences->seed(expectedKey("bob"), stored(kBun));
    f.gate.hold();
    // Neither switch is awaited yet. The owner changes within the call, before any loading, so bob
    // is the owner while both loads are still outstanding.
    auto toAlice = f.controller.switchOwner(QStringLiteral("Alice"));
    auto toBob = f.controller.switchOwner(QStringLiteral(" BOB "));
    EXPECT_EQ(f.controller.owner(), QStringLiteral("bob"));
    f.gate.releaseAll();
    test::await(std::move(toAlice));
    test::await(std::move(toBob));
    EXPECT_EQ(f.controller.profile(), kBun);
    // If alice's late result were applied as well, there would be a fourth notification.
    EXPECT_EQ(f.notified.count(), 3) << "reset to A, reset to B, B's profile";
}

TEST(StudentAvatarController, TheSameOwnerAgainChangesNothing)
{
    ControllerFixture f;
    f.gate.preferences->seed(expectedKey("alice"), stored(kScarf));
    test::await(f.controller.switchOwner(QStringLiteral("alice")));
    // Hides the stage, so a repeated switch that wrongly counted as a new owner would be noticed:
    // a new owner reveals it again.
    f.controller.toggleReveal();
    f.notified.clear();
    test::await(f.controller.switchOwner(QStringLiteral("  ALICE")));
    EXPECT_EQ(f.notified.count(), 0);
    EXPECT_FALSE(f.controller.isRevealed());
    EXPECT_EQ(f.controller.profile(), kScarf);
    // The one open is the first load; the repeated switch reads nothing.
    EXPECT_EQ(f.gate.opens(), 1);

    // None equals none, and an empty name is none.
    ControllerFixture nobody;
    test::await(nobody.controller.switchOwner(QStringLiteral("  ")));
    test::await(nobody.controller.switchOwner(std::nullopt));
    EXPECT_EQ(nobody.notified.count(), 0);
}

TEST(StudentAvatarController, ANewOwnerShowsTheStageAndTheDefaultUntilLoaded)
{
    ControllerFixture f;
    f.gate.preferences->seed(expectedKey("bob"), stored(kBun));
    test::await(f.controller.switchOwner(QStringLiteral("alice")));
    EXPECT_EQ(f.controller.profile(), StudentAvatarProfile::defaultProfile()) << "nothing stored for alice";
    // Hides the stage for alice, so that finding it revealed below can only come from the switch
    // to bob.
    f.controller.toggleReveal();
    // Held to make the time between the switch and the end of bob's load observable.
    f.gate.hold();
    auto toBob = f.controller.switchOwner(QStringLiteral("bob"));
    EXPECT_TRUE(f.controller.isRevealed());
    EXPECT_EQ(f.controller.profile(), StudentAvatarProfile::defaultProfile());
    f.gate.releaseAll();
    test::await(std::move(toBob));
    EXPECT_EQ(f.controller.profile(), kBun);

    // Signing out shows the default and loads nothing.
    const int opens = f.gate.opens();
    test::await(f.controller.switchOwner(std::nullopt));
    EXPECT_EQ(f.controller.owner(), std::nullopt);
    EXPECT_EQ(f.controller.profile(), StudentAvatarProfile::defaultProfile());
    EXPECT_EQ(f.gate.opens(), opens);
}

TEST(StudentAvatarController, UpdateWithoutOwnerStaysInMemory)
{
    ControllerFixture f;
    test::await(f.controller.update(kBun));
    EXPECT_EQ(f.controller.profile(), kBun);
    EXPECT_FALSE(f.controller.isSaving());
    // One notification for the new profile and none for saving, since no save starts without an
    // owner.
    EXPECT_EQ(f.notified.count(), 1);
    EXPECT_EQ(f.gate.preferences->writeCount(), 0);
}

TEST(StudentAvatarController, SavingClearsOnlyWithTheLatestSave)
{
    ControllerFixture f;
    // Loaded before the gate is held, so the single waiting open below belongs to the first save
    // and not to this load.
    test::await(f.controller.switchOwner(QStringLiteral("alice")));
    f.gate.hold();
    auto first = f.controller.update(kBun);
    auto second = f.controller.update(kScarf);
    EXPECT_EQ(f.controller.profile(), kScarf) << "shown before anything is stored";
    EXPECT_TRUE(f.controller.isSaving());
    ASSERT_TRUE(test::waitUntil([&] { return f.gate.waiting() == 1; }));
    // Ends the first save alone. The flag must follow the latest save: cleared here, it would
    // report the work as done with kScarf still unwritten.
    f.gate.releaseNext();
    test::await(std::move(first));
    EXPECT_TRUE(f.controller.isSaving()) << "the second save still runs";
    f.gate.releaseAll();
    test::await(std::move(second));
    EXPECT_FALSE(f.controller.isSaving());
    EXPECT_EQ(f.gate.preferences->values().value(expectedKey("alice")), stored(kScarf));
}

TEST(StudentAvatarController, ARefusedSaveIsSwallowedAndTheNextOneRuns)
{
    ControllerFixture f;
    test::await(f.controller.switchOwner(QStringLiteral("alice")));
    f.gate.preferences->setFailWrites(true);
    // The await returning without an error is part of the check: the storage failure must not come
    // out of update(). The choice stays on screen although nothing was stored.
    test::await(f.controller.update(kBun));
    EXPECT_FALSE(f.controller.isSaving());
    EXPECT_EQ(f.controller.profile(), kBun);
    EXPECT_TRUE(f.gate.preferences->values().isEmpty());
    f.gate.preferences->setFailWrites(false);
    test::await(f.controller.update(kScarf));
    EXPECT_EQ(f.gate.preferences->values().value(expectedKey("alice")), stored(kScarf));
}

TEST(StudentAvatarController, AnOwnerSwitchDuringASaveClearsSavingAtOnce)
{
    ControllerFixture f;
    test::await(f.controller.switchOwner(QStringLiteral("alice")));
    f.gate.hold();
    auto saving = f.controller.update(kBun);
    auto toBob = f.controller.switchOwner(QStringLiteral("bob"));
    EXPECT_FALSE(f.controller.isSaving());
    // Drops the notifications of the update and of the switch itself, so that only what happens
    // after the release is counted.
    f.notified.clear();
    f.gate.releaseAll();
    test::await(std::move(saving));
    test::await(std::move(toBob));
    EXPECT_EQ(f.notified.count(), 1) << "only bob's load; alice's save ends silently";
    EXPECT_EQ(f.controller.profile(), StudentAvatarProfile::defaultProfile());
    // The save belongs to the owner at the time of the update; the switch neither cancels it nor
    // redirects it to bob.
    EXPECT_EQ(f.gate.preferences->values().value(expectedKey("alice")), stored(kBun)) << "alice's save still lands";
}

TEST(StudentAvatarController, ResetStoresTheDefaultAndAnOverlongOwnerFailsQuietly)
{
    ControllerFixture f;
    f.gate.preferences->seed(expectedKey("alice"), stored(kBun));
    test::await(f.controller.switchOwner(QStringLiteral("alice")));
    test::await(f.controller.reset());
    EXPECT_EQ(f.controller.profile(), StudentAvatarProfile::defaultProfile());
    // Reset writes the default profile as a record of its own; it does not remove the record.
    EXPECT_EQ(f.gate.preferences->values().value(expectedKey("alice")), stored(StudentAvatarProfile::defaultProfile()));

    ControllerFixture overlong;
    // One character over the limit of 320, so the store refuses both the load and the later save.
    // The controller must swallow both errors and still show the profile chosen in memory.
    test::await(overlong.controller.switchOwner(QString(321, QLatin1Char('x'))));
    EXPECT_EQ(overlong.controller.profile(), StudentAvatarProfile::defaultProfile());
    test::await(overlong.controller.update(kBun));
    EXPECT_FALSE(overlong.controller.isSaving());
    EXPECT_EQ(overlong.controller.profile(), kBun);
    EXPECT_TRUE(overlong.gate.preferences->values().isEmpty());
}

TEST(StudentAvatarController, ACorruptRecordShowsTheDefault)
{
    ControllerFixture f;
    f.gate.preferences->seed(expectedKey("alice"), QStringLiteral("[\"bun\"]"));
    test::await(f.controller.switchOwner(QStringLiteral("alice")));
    EXPECT_EQ(f.controller.profile(), StudentAvatarProfile::defaultProfile());
    // One notification for the switch and one for the end of the load, although the default is
    // shown both times.
    EXPECT_EQ(f.notified.count(), 2);
}

} // namespace
} // namespace orvu
