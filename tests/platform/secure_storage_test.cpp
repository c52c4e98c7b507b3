/*
 * Tests secret storage in three settings. The live tests use a real secret service and are skipped
 * unless the environment says that one is running. For the case without a service, the test binary
 * starts itself again as a child with a dead bus address, and the parent then searches the child's
 * folders for leaked text. The last tests check the in-memory double, whose scripted failures and
 * delays other tests can build on.
 */
#include "platform/keychain_secure_storage.h"

#include "support/async_test.h"
#include "support/in_memory_secure_storage.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using test::await;

// Builds a key such as orvu.test.record. followed by a new UUID. Entries left behind by an aborted
// run can then never match, and the first read of a test finds nothing.
QString uniqueKey(const char* name)
{
    return QStringLiteral("orvu.test.") + QLatin1String(name) + QLatin1Char('.')
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Runs against the gnome-keyring that scripts/test starts on a private session bus.
class KeychainSecureStorageLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("ORVU_TEST_SECRET_SERVICE") != QLatin1String("1")) {
            GTEST_SKIP() << "needs the test session's secret service (run through scripts/test)";
        }
    }
    KeychainSecureStorage _storage;
};

TEST_F(KeychainSecureStorageLive, WriteReadReplaceAndRemove)
{
    const QString key = uniqueKey("record");
    const SecureStorageOptions primary { QStringLiteral("app.handsorvu.orvu.test") };
    EXPECT_EQ(await(_storage.read(key, primary)), std::nullopt);

    // Quotes, a backslash, a plus sign and non-ASCII letters show that the value is stored as it
    // is, without being reinterpreted.
    const QString record = QStringLiteral(R"({"username":"张三","password":"p+ss w\"ord"})");
    await(_storage.write(key, record, primary));
    EXPECT_EQ(await(_storage.read(key, primary)), record);

    // The second write under the same key and account replaces the first and is not an error.
    await(_storage.write(key, QStringLiteral("second"), primary));
    EXPECT_EQ(await(_storage.read(key, primary)), QStringLiteral("second"));

    await(_storage.remove(key, primary));
    EXPECT_EQ(await(_storage.read(key, primary)), std::nullopt);
    // Deleting what is not there is not an error.
    await(_storage.remove(key, primary));
}

TEST_F(KeychainSecureStorageLive, AccountNamesKeepEntriesApart)
{
    const QString key = uniqueKey("split");
    const SecureStorageOptions primary { QStringLiteral("app.handsorvu.orvu.test") };
    // No account name is set here. Entries stored this way must not be found under a named
    // account, even with the same key.
    const SecureStorageOptions legacy {};
    await(_storage.write(key, QStringLiteral("legacy value"), legacy));
    EXPECT_EQ(await(_storage.read(key, primary)), std::nullopt);
    await(_storage.write(key, QStringLiteral("primary value"), primary));
    EXPECT_EQ(await(_storage.read(key, legacy)), QStringLiteral("legacy value"));
    EXPECT_EQ(await(_storage.read(key, primary)), QStringLiteral("primary value"));

    await(_storage.remove(key, legacy));
    EXPECT_EQ(await(_storage.read(key, legacy)), std::nullopt);
    // Removing the entry without an account must not touch the one of the same key under the named
    // account.
    EXPECT_EQ(await(_storage.read(key, primary)), QStringLiteral("primary value"));
    await(_storage.remove(key, primary));
}

TEST_F(KeychainSecureStorageLive, EmptyValueIsStoredNotMissing)
{
    const QString key = uniqueKey("empty");
    await(_storage.write(key, QString()));
    const std::optional<QString> value = await(_storage.read(key));
    // Stops the test before the optional is dereferenced. A store that treats empty as missing
    // would return nullopt here.
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(value->isEmpty());
    await(_storage.remove(key));
}

// The parent sets this variable and the child checks it, so both sides must use the same name.
constexpr const char* kChildSwitch = "ORVU_SECURE_STORAGE_NO_BUS_CHILD";
// A text distinctive enough that finding it in a file can only mean that the child wrote it there.
constexpr const char* kChildSecret = "orvu-child-secret-9f2c";

// Runs only as the child of the test below, on a session bus address where nothing listens.
TEST(KeychainSecureStorageChild, DISABLED_EveryCallFailsAsUnavailable)
{
    // DISABLED_ alone is not enough: a run with --gtest_also_run_disabled_tests would start this
    // test on a working bus, where the calls could succeed.
    if (qEnvironmentVariable(kChildSwitch) != QLatin1String("1")) {
        GTEST_SKIP() << "runs only as a child process";
    }
    KeychainSecureStorage storage;
    const QString key = QStringLiteral("orvu.credentials.v1");
    // Wraps one call at a time and reports without returning from the test, so a write that
    // wrongly succeeds does not hide what read and remove do.
    auto expectUnavailable = [](auto&& call) {
        try {
            call();
            ADD_FAILURE() << "expected PlatformException";
        } catch (const PlatformException& error) {
            EXPECT_EQ(error.code(), QLatin1String(secure_storage_error::unavailable));
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("Secure storage is unavailable")))
                << error.message().toStdString();
        }
    };
    expectUnavailable([&] { await(storage.write(key, QString::fromLatin1(kChildSecret))); });
    expectUnavailable([&] { await(storage.read(key)); });
    // Even a remove with nothing to delete must fail here. With a working service the same call is
    // no error, so the two cases stay distinct.
    expectUnavailable(
        [&] { await(storage.remove(key, SecureStorageOptions { QStringLiteral("app.handsorvu.orvu") })); });
}

TEST(KeychainSecureStorage, WithoutSecretServiceFailsQuicklyAndWritesNoFile)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildSwitch), QStringLiteral("1"));
    // Nothing creates a socket at this path, so connecting to the bus fails.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + scratch.filePath("no-bus"));
    // The home, config, data, cache and runtime folders all lie inside scratch, so a fallback file
    // written to one of them falls within the search below.
    env.insert(QStringLiteral("HOME"), scratch.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath("config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath("data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), scratch.filePath("cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch.path());
    env.remove(QStringLiteral("DISPLAY"));

    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same binary. The filter picks the child suite alone, so the child does not run
    // this test and start children of its own.
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=KeychainSecureStorageChild.*"),
            QStringLiteral("--gtest_also_run_disabled_tests") });
    ASSERT_TRUE(child.waitForStarted());
    if (!child.waitForFinished(30000)) {
        // The process is killed and waited for before FAIL returns, so that no running child is
        // left when the QProcess is destroyed.
        child.kill();
        child.waitForFinished();
        FAIL() << "secure storage hung without a secret service";
    }
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // An exit code of 0 is not proof, because a skipped test or a filter that matches nothing also
    // gives 0. This line shows that one test really ran and passed.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();

    // No plaintext fallback: nothing under the child's home holds the secret.
    QDirIterator files(scratch.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(kChildSecret)) << file.fileName().toStdString();
    }
}

TEST(InMemorySecureStorage, ScriptedFailuresMatchAndRunOut)
{
    test::InMemorySecureStorage storage;
    const SecureStorageOptions primary { QStringLiteral("app") };
    storage.put(QStringLiteral("k"), QStringLiteral("legacy"));
    // Matches one write without an account name. The empty key optional matches whatever key is
    // used, and times limits the failure to a single call.
    storage.addFailure({ .operation = test::InMemorySecureStorage::Operation::write,
        .accountName = QString(),
        .key = std::nullopt,
        .error = PlatformException(QStringLiteral("boom"), QStringLiteral("write failed")),
        .times = 1 });

    try {
        await(storage.write(QStringLiteral("k"), QStringLiteral("new")));
        ADD_FAILURE() << "expected PlatformException";
    } catch (const PlatformException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("boom"));
    }
    // The failed write must leave the old value in place.
    EXPECT_EQ(storage.value(QStringLiteral("k")), QStringLiteral("legacy"));
    // Another account is not matched, and the failure was used up.
    await(storage.write(QStringLiteral("k"), QStringLiteral("primary"), primary));
    await(storage.write(QStringLiteral("k"), QStringLiteral("new")));
    EXPECT_EQ(await(storage.read(QStringLiteral("k"))), QStringLiteral("new"));
    EXPECT_EQ(await(storage.read(QStringLiteral("k"), primary)), QStringLiteral("primary"));

    // A failure with default fields also hits a remove under a named account, so its defaults are
    // not tied to writes or to the empty account.
    storage.addFailure({});
    EXPECT_THROW(await(storage.remove(QStringLiteral("k"), primary)), PlatformException);
    EXPECT_TRUE(storage.contains(QStringLiteral("k"), QStringLiteral("app")));
    storage.clearFailures();
    await(storage.remove(QStringLiteral("k"), primary));
    EXPECT_FALSE(storage.contains(QStringLiteral("k"), QStringLiteral("app")));

    using Op = test::InMemorySecureStorage::Operation;
    // Calls that failed are logged as well: the first write and the first remove are both in the
    // list. Setup and checks through put, value and contains are not.
    const QList<test::InMemorySecureStorage::Call> expected { { Op::write, QString(), QStringLiteral("k") },
        { Op::write, QStringLiteral("app"), QStringLiteral("k") }, { Op::write, QString(), QStringLiteral("k") },
        { Op::read, QString(), QStringLiteral("k") }, { Op::read, QStringLiteral("app"), QStringLiteral("k") },
        { Op::remove, QStringLiteral("app"), QStringLiteral("k") },
        { Op::remove, QStringLiteral("app"), QStringLiteral("k") } };
    EXPECT_EQ(storage.calls(), expected);
}

TEST(InMemorySecureStorage, LatencyLetsCallsOverlap)
{
    test::InMemorySecureStorage storage;
    storage.setLatency(std::chrono::milliseconds(20));
    storage.put(QStringLiteral("a"), QStringLiteral("1"));
    // The tasks begin running when they are created, before await is called. With a delay of 20
    // ms, both are still pending at the count below.
    auto first = storage.read(QStringLiteral("a"));
    auto second = storage.read(QStringLiteral("b"));
    // Both started before either finished.
    EXPECT_EQ(storage.calls().size(), 2);
    EXPECT_EQ(await(std::move(first)), QStringLiteral("1"));
    // Key b was never stored. Its result must be nullopt and not the value of the overlapping read
    // of a.
    EXPECT_EQ(await(std::move(second)), std::nullopt);
}

} // namespace
} // namespace orvu
