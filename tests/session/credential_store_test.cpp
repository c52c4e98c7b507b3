/*
 * Drives SecureCredentialStore through save, load and clear, and checks both the result of each
 * call and the entries it leaves behind. Most tests prepare entries or failures in an in-memory
 * storage, run one coroutine to its end with await, then look at the keys under the primary and
 * the legacy account name. Two rules run through them: a sign-out marker outranks every stored
 * copy, and credentials found in an older place move to the primary record. The channel tests let
 * lambdas answer in place of the platform, and the last test uses the real keychain.
 */
#include "services/session/credential_store.h"

#include "platform/keychain_secure_storage.h"
#include "support/async_test.h"
#include "support/in_memory_secure_storage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using test::await;
using test::InMemorySecureStorage;
using Op = InMemorySecureStorage::Operation;

const QString record = QString::fromLatin1(credential_keys::record);
const QString marker = QString::fromLatin1(credential_keys::logoutMarker);
const QString splitUser = QString::fromLatin1(credential_keys::legacyUsername);
const QString splitPassword = QString::fromLatin1(credential_keys::legacyPassword);
const QString legacy; // the facility's default account name

// Turns the thrown PlatformException into a return value, so a test can check code and message
// separately. A task that ends without an error is reported as a failure here, and the blank
// exception returned then lets the caller's own comparisons run on. Exceptions of other types are
// not caught and fail the test directly.
template <typename Task> PlatformException platformErrorOf(Task task)
{
    try {
        await(std::move(task));
    } catch (const PlatformException& error) {
        return error;
    }
    ADD_FAILURE() << "expected a platform error";
    return PlatformException({}, {});
}

// GoogleTest builds a new fixture object for each test, so entries, handlers and config changes
// made in one test never reach another.
class CredentialStoreTest : public ::testing::Test {
protected:
    CredentialStoreTest()
        : config(CredentialStoreConfig::desktop())
        , primary(config.primary.accountName)
    {
    }

    // The config is handed over at this call, so a test that changes it does so first. Stores made
    // here share the fixture's storage and channels, and a later store sees what an earlier one
    // wrote.
    SecureCredentialStore store() { return SecureCredentialStore(storage, channels, config); }
    // Checks two accounts with three keys each, six places in all. The marker is left out on
    // purpose of the search: it has to survive a clear, while no credential may.
    [[nodiscard]] bool anyCopyLeft() const
    {
        for (const QString& account : { primary, legacy }) {
            for (const QString& key : { record, splitUser, splitPassword }) {
                if (storage->contains(key, account)) {
                    return true;
                }
            }
        }
        return false;
    }

    // Must stay declared before primary: members are initialised in declaration order, and primary
    // reads its account name from here.
    CredentialStoreConfig config;
    QString primary;
    // Shared with the store under test, so entries put here after the store was built are seen by
    // its next call.
    std::shared_ptr<InMemorySecureStorage> storage = std::make_shared<InMemorySecureStorage>();
    std::shared_ptr<MethodChannelRegistry> channels = std::make_shared<MethodChannelRegistry>();
};

// The user name is trimmed, the password is not: "  s2301  " is stored as "s2301", while three
// blanks stay three blanks.
TEST_F(CredentialStoreTest, SaveWritesTheRecordAndLoadReadsItBack)
{
    auto s = store();
    await(s.save({ QStringLiteral("  s2301  "), QStringLiteral("   ") }));
    // Compares the raw text, which also pins the field order and the compact form of the record.
    EXPECT_EQ(storage->value(record, primary), R"({"username":"s2301","password":"   "})");
    EXPECT_FALSE(primary.isEmpty());
    const auto loaded = await(s.load());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->username, "s2301");
    EXPECT_EQ(loaded->password, "   "); // a password of blanks is kept as typed
}

// Each case breaks one field. A user name of blanks counts as empty because it is trimmed first; a
// password is refused only when it has no characters at all.
TEST_F(CredentialStoreTest, SaveRefusesEmptyFields)
{
    auto s = store();
    for (const StoredCredentials& bad : { StoredCredentials { QStringLiteral("   "), QStringLiteral("pw") },
             StoredCredentials { QStringLiteral("u"), QString() } }) {
        try {
            await(s.save(bad));
            ADD_FAILURE() << "expected an argument error";
        } catch (const ArgumentException& error) {
            EXPECT_EQ(error.message(), "Username and password must not be empty.");
        }
    }
    // The refusal comes before any write, so neither a record nor a marker is left from the two
    // attempts.
    EXPECT_EQ(storage->size(), 0);
}

// Walks through the marker's life: clear sets it, load obeys it for as long as it stands, and the
// next save lifts it.
TEST_F(CredentialStoreTest, ClearMarksSignedOutUntilTheNextSave)
{
    auto s = store();
    await(s.save({ QStringLiteral("u"), QStringLiteral("p") }));
    await(s.clear());
    // The marker goes to both accounts, and one of them is enough for load to treat the user as
    // signed out.
    EXPECT_EQ(storage->value(marker, primary), "true");
    EXPECT_EQ(storage->value(marker, legacy), "true");
    EXPECT_FALSE(anyCopyLeft());

    // A copy that reappears is deleted, not used.
    storage->put(splitUser, QStringLiteral("u"), legacy);
    storage->put(splitPassword, QStringLiteral("p"), legacy);
    storage->put(record, R"({"username":"u","password":"p"})", primary);
    // Load now faces split keys in the legacy account and a combined record in the primary one.
    // With the marker still set it returns nothing and deletes both forms.
    EXPECT_FALSE(await(s.load()).has_value());
    EXPECT_FALSE(anyCopyLeft());

    // Uses another pair than before, so the load below can only succeed with what this save wrote.
    await(s.save({ QStringLiteral("v"), QStringLiteral("q") }));
    EXPECT_FALSE(storage->contains(marker, primary));
    EXPECT_FALSE(storage->contains(marker, legacy));
    EXPECT_EQ(await(s.load()), (StoredCredentials { QStringLiteral("v"), QStringLiteral("q") }));
}

// One failing location does not stop the clean-up. Clear still deletes the primary record and sets
// the primary marker, and reports the failure at the end with a single error.
TEST_F(CredentialStoreTest, ClearWithUnreachableLegacyLocationStillDeletesThePrimaryRecord)
{
    auto s = store();
    await(s.save({ QStringLiteral("u"), QStringLiteral("p") }));
    InMemorySecureStorage::Failure unreachable;
    unreachable.accountName = legacy;
    storage->addFailure(unreachable);
    const PlatformException error = platformErrorOf(s.clear());
    EXPECT_EQ(error.code(), "credential_clear_failed");
    EXPECT_EQ(error.message(), "One or more credential records could not be cleared.");
    EXPECT_FALSE(storage->contains(record, primary));
    EXPECT_EQ(storage->value(marker, primary), "true");
    // With the legacy location reachable again, the marker written to the primary account is
    // enough to make load return nothing.
    storage->clearFailures();
    EXPECT_FALSE(await(s.load()).has_value());
}

// A signed-out load has to delete leftover copies. When a deletion fails it throws instead of
// returning nothing, since an empty result would hide that a credential is still stored.
TEST_F(CredentialStoreTest, SignedOutLoadThatCannotDeleteFails)
{
    auto s = store();
    storage->put(marker, QStringLiteral("true"), legacy);
    storage->put(record, R"({"username":"u","password":"p"})", primary);
    storage->addFailure({ .operation = Op::remove, .accountName = primary, .key = record });
    EXPECT_EQ(platformErrorOf(s.load()).code(), "credential_clear_failed");
}

// The move also normalises the record: " moved " is trimmed, written to the primary account and
// then removed from the legacy one.
TEST_F(CredentialStoreTest, LegacyCombinedRecordMovesToThePrimaryLocation)
{
    storage->put(record, R"({"username":" moved ","password":"pw2"})", legacy);
    auto s = store();
    EXPECT_EQ(await(s.load()), (StoredCredentials { QStringLiteral("moved"), QStringLiteral("pw2") }));
    EXPECT_EQ(storage->value(record, primary), R"({"username":"moved","password":"pw2"})");
    EXPECT_FALSE(storage->contains(record, legacy));

    // Empties the call log so that only the second load is judged. Once the primary record exists,
    // the legacy record is no longer read.
    storage->clearCalls();
    EXPECT_EQ(await(s.load())->username, "moved");
    EXPECT_TRUE(storage->calls().contains(InMemorySecureStorage::Call { Op::read, primary, record }));
    EXPECT_FALSE(storage->calls().contains(InMemorySecureStorage::Call { Op::read, legacy, record }));
}

// The record lies in the very place a migration would read from, yet the marker wins: it is
// deleted, not moved.
TEST_F(CredentialStoreTest, MarkerInTheLegacyLocationAlsoMeansSignedOut)
{
    storage->put(marker, QStringLiteral("true"), legacy);
    storage->put(record, R"({"username":"u","password":"p"})", legacy);
    auto s = store();
    EXPECT_FALSE(await(s.load()).has_value());
    EXPECT_FALSE(anyCopyLeft());
}

// A record that exists but can't be used is an error, unlike a missing one, for which load returns
// nothing. The number 7 as user name is not converted to text; it counts as an incomplete field.
TEST_F(CredentialStoreTest, CorruptRecordsFailWithTheirReason)
{
    struct Case {
        QString text;
        QString message; // empty: only the prefix is checked
    };
    const QString invalid = QStringLiteral("The primary credential record is invalid: ");
    const QList<Case> cases = {
        { QString(), QStringLiteral("The primary credential record is empty.") },
        { QStringLiteral("  \n"), QStringLiteral("The primary credential record is empty.") },
        { QStringLiteral("{}"), invalid + QStringLiteral("Credential fields are incomplete.") },
        { QStringLiteral("[1,2]"), invalid + QStringLiteral("Credential record is not an object.") },
        { QStringLiteral(R"({"username":"  ","password":"p"})"),
            invalid + QStringLiteral("Credential fields are incomplete.") },
        { QStringLiteral(R"({"username":"u","password":""})"),
            invalid + QStringLiteral("Credential fields are incomplete.") },
        { QStringLiteral(R"({"username":7,"password":"p"})"),
            invalid + QStringLiteral("Credential fields are incomplete.") },
        { QStringLiteral("{not json"), QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Replaces the record of the case before, so each load meets only its own text.
        storage->put(record, c.text, primary);
        auto s = store();
        const PlatformException error = platformErrorOf(s.load());
        EXPECT_EQ(error.code(), "credential_record_corrupt");
        // For text that is not JSON the reason after the prefix is not pinned. It only has to be
        // there, hence the check that the message is longer than the prefix.
        if (c.message.isEmpty()) {
            EXPECT_TRUE(error.message().startsWith(invalid)) << error.message().toStdString();
            EXPECT_GT(error.message().size(), invalid.size());
        } else {
            EXPECT_EQ(error.message(), c.message);
        }
        EXPECT_EQ(storage->value(record, primary), c.text); // left in place
    }
}

// Half a pair is refused as corrupt, a whole pair becomes one combined record and both split keys
// go.
TEST_F(CredentialStoreTest, SplitKeysAreMigratedOrRefusedWhenIncomplete)
{
    {
        storage->put(splitUser, QStringLiteral("u"), legacy);
        auto s = store();
        const PlatformException error = platformErrorOf(s.load());
        EXPECT_EQ(error.code(), "legacy_credential_record_corrupt");
        EXPECT_EQ(error.message(), "Legacy secure credential fields are incomplete.");
    }
    {
        // A separate storage keeps the half pair of the first block out of this one. The store is
        // built by hand because store() would use the fixture's storage.
        auto fresh = std::make_shared<InMemorySecureStorage>();
        fresh->put(splitUser, QStringLiteral("u"), primary);
        fresh->put(splitPassword, QStringLiteral("p"), primary);
        SecureCredentialStore s(fresh, channels, config);
        EXPECT_EQ(await(s.load()), (StoredCredentials { QStringLiteral("u"), QStringLiteral("p") }));
        EXPECT_TRUE(fresh->contains(record, primary));
        EXPECT_FALSE(fresh->contains(splitUser, primary));
        EXPECT_FALSE(fresh->contains(splitPassword, primary));
    }
}

// Pins the order of a migration: write the combined record, try to remove each split key, then
// report what remains. A failed clean-up therefore loses no credentials.
TEST_F(CredentialStoreTest, PrimarySplitMigrationFailsWhenTheStrictCleanUpFails)
{
    storage->put(splitUser, QStringLiteral("u"), primary);
    storage->put(splitPassword, QStringLiteral("p"), primary);
    // Only the removal of the password key fails, which shows that the user name key is still
    // removed on its own.
    storage->addFailure({ .operation = Op::remove, .accountName = primary, .key = splitPassword });
    auto s = store();
    const PlatformException error = platformErrorOf(s.load());
    EXPECT_EQ(error.code(), "legacy_credential_cleanup_failed");
    EXPECT_EQ(error.message(), "One or more legacy credential records remain.");
    EXPECT_TRUE(storage->contains(record, primary)); // written before the clean-up
    EXPECT_FALSE(storage->contains(splitUser, primary)); // each step was still tried
}

// The platform channel is a further source of older credentials. Its answer must be an object with
// both fields; anything else that is not null is reported as corrupt.
TEST_F(CredentialStoreTest, ChannelLegacyCredentials)
{
    struct Case {
        const char* name;
        Json answer;
        std::optional<QString> message; // nothing: migrated
    };
    const QList<Case> cases = {
        { "map", Json { { "username", "ch" }, { "password", "pw" } }, std::nullopt },
        { "not a map", Json("text"), QStringLiteral("Legacy credential data has an invalid format.") },
        { "incomplete", Json { { "username", "ch" } }, QStringLiteral("Legacy credential fields are incomplete.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, because the "map" case leaves a migrated record behind.
        auto fresh = std::make_shared<InMemorySecureStorage>();
        auto registry = std::make_shared<MethodChannelRegistry>();
        QStringList methods;
        registry->setHandler(QString::fromLatin1(credentialStoreChannel),
            [&methods, answer = c.answer](QString method, Json) -> QCoro::Task<Json> {
                methods.append(method);
                if (method == "readLegacyCredentials") {
                    co_return answer;
                }
                // Confirms every other request, among them the clearing of the older credentials.
                // A false here would make the migration's clean-up fail.
                co_return Json(true);
            });
        SecureCredentialStore s(fresh, registry, config);
        if (c.message) {
            const PlatformException error = platformErrorOf(s.load());
            EXPECT_EQ(error.code(), "legacy_credential_record_corrupt");
            EXPECT_EQ(error.message(), *c.message);
        } else {
            EXPECT_EQ(await(s.load()), (StoredCredentials { QStringLiteral("ch"), QStringLiteral("pw") }));
            EXPECT_TRUE(fresh->contains(record, primary));
            EXPECT_TRUE(methods.contains("clearLegacyCredentials"));
        }
    }
}

// A channel without a handler means there are no older credentials there, so it is not an error
// for load or for clear.
TEST_F(CredentialStoreTest, NoChannelHandlerMeansNothingStoredAndNothingToClear)
{
    auto s = store();
    EXPECT_FALSE(await(s.load()).has_value());
    await(s.clear()); // succeeds although nobody answers the channel
}

// An answer of false differs from no answer: something is there and was not cleared. Save cleans
// up older copies too, so it fails as well, but with its own code.
TEST_F(CredentialStoreTest, ChannelClearNotConfirmedFailsClear)
{
    channels->setHandler(
        QString::fromLatin1(credentialStoreChannel), [](QString, Json) -> QCoro::Task<Json> { co_return Json(false); });
    auto s = store();
    EXPECT_EQ(platformErrorOf(s.clear()).code(), "credential_clear_failed");
    EXPECT_EQ(platformErrorOf(s.save({ QStringLiteral("u"), QStringLiteral("p") })).code(),
        "legacy_credential_cleanup_failed");
}

// In this mode the record and the sign-out state live behind the channel. The lambda plays the
// platform side with two entries, "record" and "blocked", and each change needs a true as
// confirmation.
TEST_F(CredentialStoreTest, NativeChannelModeNeedsConfirmedWrites)
{
    config.useNativeCredentialChannel = true;
    QMap<QString, Json> native;
    bool confirm = true;
    channels->setHandler(
        QString::fromLatin1(credentialStoreChannel), [&](QString method, Json arguments) -> QCoro::Task<Json> {
            if (method == "writeSecureCredentials") {
                native.insert(QStringLiteral("record"), arguments["value"]);
            } else if (method == "readSecureCredentials") {
                // A null answer stands for no stored record.
                co_return native.value(QStringLiteral("record"), Json(nullptr));
            } else if (method == "setLogoutTombstone") {
                native.insert(QStringLiteral("blocked"), arguments["blocked"]);
            } else if (method == "readLogoutTombstone") {
                co_return native.value(QStringLiteral("blocked"), Json(false));
            } else if (method == "readLegacyCredentials") {
                co_return Json(nullptr);
            }
            // Both writing methods reach this line after storing their value, while the reading
            // ones have returned already. One flag thus decides whether changes are confirmed.
            co_return Json(confirm);
        });
    auto s = store();
    await(s.save({ QStringLiteral("u"), QStringLiteral("p") }));
    EXPECT_FALSE(storage->contains(record, primary));
    EXPECT_EQ(await(s.load())->username, "u");
    await(s.clear());
    EXPECT_EQ(native.value(QStringLiteral("blocked")), Json(true));
    EXPECT_FALSE(await(s.load()).has_value());

    // With everything refused, save reports the record write. The handler below refuses only
    // setLogoutTombstone, so the write passes and the failed marker update shows its own code.
    confirm = false;
    EXPECT_EQ(platformErrorOf(s.save({ QStringLiteral("u"), QStringLiteral("p") })).code(), "credential_write_failed");
    channels->setHandler(QString::fromLatin1(credentialStoreChannel),
        [](QString method, Json) -> QCoro::Task<Json> { co_return Json(method != "setLogoutTombstone"); });
    const PlatformException error = platformErrorOf(s.save({ QStringLiteral("u"), QStringLiteral("p") }));
    EXPECT_EQ(error.code(), "logout_tombstone_failed");
    EXPECT_EQ(error.message(), "Unable to durably update logout state.");
}

// A failed read keeps the storage's own error code, so a caller can tell an unreachable keychain
// from a corrupt record.
TEST_F(CredentialStoreTest, SecureStorageErrorsPassThrough)
{
    InMemorySecureStorage::Failure failure;
    failure.operation = Op::read;
    storage->addFailure(failure);
    auto s = store();
    EXPECT_EQ(platformErrorOf(s.load()).code(), secure_storage_error::unavailable);
}

// Against the gnome-keyring of the test session.
TEST(CredentialStoreKeyring, RoundTripLeavesNoPasswordInAnyFile)
{
    // Skips unless the variable is exactly "1", because from here on entries are written to a real
    // keychain.
    if (qEnvironmentVariable("ORVU_TEST_SECRET_SERVICE") != QLatin1String("1")) {
        GTEST_SKIP() << "needs the test session's secret service (run through scripts/test)";
    }
    auto config = CredentialStoreConfig::desktop();
    // The random suffix gives each run its own primary account, apart from the regular one and
    // from other runs.
    config.primary.accountName += QStringLiteral(".test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Random as well, so a match in a file can only stem from this run.
    const QString password = QStringLiteral("pw-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    SecureCredentialStore s(
        std::make_shared<KeychainSecureStorage>(), std::make_shared<MethodChannelRegistry>(), config);
    await(s.save({ QStringLiteral("keyring-user"), password }));
    EXPECT_EQ(await(s.load()), (StoredCredentials { QStringLiteral("keyring-user"), password }));

    // Searches while the password is still stored, before the clear below. Hidden files and
    // subdirectories count; files of 10 MiB or more and files that can't be opened are passed
    // over.
    QDirIterator files(
        QDir::homePath(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.size() < 10 * 1024 * 1024 && file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains(password.toUtf8())) << file.fileName().toStdString();
        }
    }
    await(s.clear());
    EXPECT_FALSE(await(s.load()).has_value());
}

} // namespace
} // namespace orvu
