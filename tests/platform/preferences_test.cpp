/*
 * Holds two Preferences implementations to one contract, then checks what is special to each. The
 * contract tests are parameterized: a factory builds the implementation in a temporary folder and
 * the same expectations run on it through the base class. The QSettings tests that follow look at
 * the file itself: its path, when it is written, failed writes, unreadable content and
 * permissions. The last test covers the switch that makes writes to the in-memory double fail.
 */
#include "platform/qsettings_preferences.h"

#include "support/in_memory_preferences.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace orvu {
namespace {

// Both implementations must behave alike, so later tests can trust the double.
struct PreferencesKind {
    // Also becomes the last part of the test name, so it must be unique among the kinds and hold
    // only characters that GoogleTest accepts there.
    const char* name;
    // Builds a new, empty store owned by the caller. The folder is an offer: the in-memory kind
    // ignores it.
    std::function<std::unique_ptr<Preferences>(const QString& dir)> make;
};

class PreferencesContract : public ::testing::TestWithParam<PreferencesKind> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        _prefs = GetParam().make(_dir.path());
    }
    // Declared before _prefs so that it is destroyed after it. The store is closed before its
    // folder is deleted.
    QTemporaryDir _dir;
    std::unique_ptr<Preferences> _prefs;
};

TEST_P(PreferencesContract, ValuesRoundTripAndReadAsText)
{
    Preferences& prefs = *_prefs;
    EXPECT_EQ(prefs.getString(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(prefs.getBool(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(prefs.getInt(QStringLiteral("missing")), std::nullopt);

    // Comma, semicolon, equals sign and non-ASCII text all need escaping or quoting in an INI
    // file. An unquoted comma, for one, would make QSettings read a list.
    ASSERT_TRUE(prefs.setString(QStringLiteral("text"), QStringLiteral("课表, 第一周 @home=1;x")));
    // QSettings marks encoded values with a leading @, so plain text that looks like such a mark
    // must come back unchanged.
    ASSERT_TRUE(prefs.setString(QStringLiteral("at"), QStringLiteral("@Variant(x)")));
    ASSERT_TRUE(prefs.setString(QStringLiteral("empty"), QString()));
    ASSERT_TRUE(prefs.setBool(QStringLiteral("orvu.usage_sync.enabled.ab12"), true));
    ASSERT_TRUE(prefs.setBool(QStringLiteral("off"), false));
    // This is -(2^53 + 1), which a double cannot hold. A path through double would return a value
    // ending in 992 instead of 993.
    ASSERT_TRUE(prefs.setInt(QStringLiteral("big"), -9007199254740993LL));

    EXPECT_EQ(prefs.getString(QStringLiteral("text")), QStringLiteral("课表, 第一周 @home=1;x"));
    EXPECT_EQ(prefs.getString(QStringLiteral("at")), QStringLiteral("@Variant(x)"));
    // The optional must hold a value to equal QString(), so a stored empty text is told apart from
    // a missing key, which reads as nullopt.
    EXPECT_EQ(prefs.getString(QStringLiteral("empty")), QString());
    EXPECT_TRUE(prefs.containsKey(QStringLiteral("empty")));
    EXPECT_EQ(prefs.getBool(QStringLiteral("orvu.usage_sync.enabled.ab12")), true);
    EXPECT_EQ(prefs.getBool(QStringLiteral("off")), false);
    EXPECT_EQ(prefs.getInt(QStringLiteral("big")), -9007199254740993LL);

    // Other kinds read through their text, and mismatches read as nothing.
    EXPECT_EQ(prefs.getString(QStringLiteral("off")), QStringLiteral("false"));
    EXPECT_EQ(prefs.getString(QStringLiteral("big")), QStringLiteral("-9007199254740993"));
    EXPECT_EQ(prefs.getBool(QStringLiteral("big")), std::nullopt);
    EXPECT_EQ(prefs.getInt(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(prefs.getBool(QStringLiteral("text")), std::nullopt);
}

TEST_P(PreferencesContract, RemoveContainsAndPrefixedKeys)
{
    Preferences& prefs = *_prefs;
    ASSERT_TRUE(prefs.setString(QStringLiteral("app.appearance.theme_mode"), QStringLiteral("dark")));
    ASSERT_TRUE(prefs.setBool(QStringLiteral("app.appearance.liquid_glass"), false));
    // Shares the letters of the prefix but not its final dot, so it must stay out of the filtered
    // list below.
    ASSERT_TRUE(prefs.setString(QStringLiteral("app.appearancex"), QStringLiteral("other")));
    ASSERT_TRUE(prefs.setInt(QStringLiteral("shell.navigation_expanded.v1"), 1));

    // The expected order is alphabetical, not the order of storing: theme_mode was written first
    // but comes second.
    EXPECT_EQ(prefs.keys(QStringLiteral("app.appearance.")),
        (QStringList { QStringLiteral("app.appearance.liquid_glass"), QStringLiteral("app.appearance.theme_mode") }));
    EXPECT_EQ(prefs.keys().size(), 4);

    EXPECT_TRUE(prefs.remove(QStringLiteral("app.appearance.theme_mode")));
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("app.appearance.theme_mode")));
    EXPECT_EQ(prefs.getString(QStringLiteral("app.appearance.theme_mode")), std::nullopt);
    // Removing a key that was never stored counts as success. False is left for a write that
    // failed.
    EXPECT_TRUE(prefs.remove(QStringLiteral("never.stored")));
    EXPECT_EQ(
        prefs.keys(QStringLiteral("app.appearance.")), QStringList { QStringLiteral("app.appearance.liquid_glass") });
}

INSTANTIATE_TEST_SUITE_P(Kinds, PreferencesContract,
    ::testing::Values(PreferencesKind { "QSettings",
                          [](const QString& dir) -> std::unique_ptr<Preferences> {
                              // The orvu subfolder does not exist yet, so the first write has to
                              // create it.
                              return std::make_unique<QSettingsPreferences>(
                                  dir + QStringLiteral("/orvu/preferences.ini"));
                          } },
        PreferencesKind { "InMemory",
            [](const QString&) -> std::unique_ptr<Preferences> {
                return std::make_unique<test::InMemoryPreferences>();
            } }),
    [](const ::testing::TestParamInfo<PreferencesKind>& info) { return std::string(info.param.name); });

TEST(QSettingsPreferences, DefaultFileIsInTheXdgConfigDir)
{
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty()) {
        GTEST_SKIP() << "XDG_CONFIG_HOME is not set";
    }
    EXPECT_EQ(QSettingsPreferences::defaultFilePath(), configHome + QStringLiteral("/orvu/preferences.ini"));
}

TEST(QSettingsPreferences, WritesReachTheFileAndSurviveANewInstance)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("orvu/preferences.ini"));
    {
        QSettingsPreferences prefs(path);
        ASSERT_TRUE(prefs.setString(QStringLiteral("timetable.cache.v1.ff"), QStringLiteral("{\"a\":[1,2]}")));
        ASSERT_TRUE(prefs.setBool(QStringLiteral("flag"), true));
        // Checked while prefs is still alive, so a file that is written only on destruction would
        // fail here.
        ASSERT_TRUE(QFile::exists(path));
        // Written through: another instance sees it while the first is still alive.
        QSettingsPreferences other(path);
        EXPECT_EQ(other.getBool(QStringLiteral("flag")), true);
    }
    QSettingsPreferences reopened(path);
    EXPECT_EQ(reopened.getString(QStringLiteral("timetable.cache.v1.ff")), QStringLiteral("{\"a\":[1,2]}"));
    EXPECT_EQ(reopened.getBool(QStringLiteral("flag")), true);
}

TEST(QSettingsPreferences, FailedWriteReportsFalseAndLeavesNoPhantomValue)
{
    QTemporaryDir dir;
    // The folder of the file is a plain file, so nothing can be written.
    QFile blocker(dir.filePath(QStringLiteral("orvu")));
    // Opening for writing creates the file, and an empty one is enough to stop a folder of that
    // name from being made.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSettingsPreferences prefs(dir.filePath(QStringLiteral("orvu/preferences.ini")));

    EXPECT_FALSE(prefs.setBool(QStringLiteral("orvu.usage_sync.enabled.ab"), true));
    // The rejected value must not linger in memory either. Otherwise the program would see a
    // setting that is gone after a restart.
    EXPECT_EQ(prefs.getBool(QStringLiteral("orvu.usage_sync.enabled.ab")), std::nullopt);
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("orvu.usage_sync.enabled.ab")));
    EXPECT_FALSE(prefs.setString(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_TRUE(prefs.keys().isEmpty());

    // Once the folder can be made, writes are stored and reported as such again.
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    EXPECT_TRUE(prefs.setString(QStringLiteral("k"), QStringLiteral("v")));
    // A second instance reads from disk, so this proves that the value was stored and not just
    // remembered by prefs.
    EXPECT_EQ(QSettingsPreferences(dir.filePath(QStringLiteral("orvu/preferences.ini"))).getString(QStringLiteral("k")),
        QStringLiteral("v"));
    // The rejected boolean must not slip into the file along with the later write that succeeds,
    // so k is the single key.
    EXPECT_EQ(prefs.keys(), QStringList { QStringLiteral("k") });
}

TEST(QSettingsPreferences, UnparsableFileIsKeptAsideAndWhatCouldBeReadCarriesOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.ini"));
    // The section header is never closed and the text holds bytes that are not valid UTF-8, so the
    // file does not parse as INI.
    const QByteArray broken = "[General\nkept=1\nlost \xff\x01\n[";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(broken);
    }
    QSettingsPreferences prefs(path);
    EXPECT_TRUE(prefs.setBool(QStringLiteral("new"), true));
    EXPECT_EQ(prefs.getBool(QStringLiteral("new")), true);

    const QStringList aside
        = QDir(dir.path()).entryList({ QStringLiteral("preferences.ini.unreadable-*") }, QDir::Files);
    // Exactly one copy is expected, although the store is written and read several times. The
    // pattern leaves the end of the name open.
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The copy must match byte for byte, so nothing of the user's old file is lost when a new one
    // takes its place.
    EXPECT_EQ(kept.readAll(), broken);
    EXPECT_EQ(QSettingsPreferences(path).getBool(QStringLiteral("new")), true);
}

TEST(QSettingsPreferences, FileIsTheOwnersAloneWhateverTheUmask)
{
    QTemporaryDir dir;
    // With 022 a new file would normally get 0644. Getting 0600 below therefore shows that the
    // store sets the mode itself.
    const mode_t saved = ::umask(022);
    const auto owner = QFile::ReadOwner | QFile::WriteOwner;
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
        | QFile::ExeOther;
    // QFile::permissions also reports the rights of the current user as separate flags. The mask
    // drops them so that the result can be compared with the owner, group and other bits alone.
    const auto modeOf
        = [&](const QString& path) { return QFile::permissions(path) & (owner | QFile::ExeOwner | others); };

    // New: 0600 in a new 0700 folder, also when the first write comes after the folder was blocked.
    const QString path = dir.filePath(QStringLiteral("orvu/preferences.ini"));
    {
        QSettingsPreferences prefs(path);
        ASSERT_TRUE(prefs.setString(QStringLiteral("timetable.cache.v1.ff"), QStringLiteral("{}")));
    }
    EXPECT_EQ(modeOf(path), owner);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("orvu"))), owner | QFile::ExeOwner);

    // Existing and readable by others (an older version wrote it): tightened when opened, kept so.
    const QString old = dir.filePath(QStringLiteral("old.ini"));
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nkept=1\n");
    }
    ASSERT_TRUE(QFile::setPermissions(old, owner | QFile::ReadGroup | QFile::ReadOther));
    {
        QSettingsPreferences prefs(old);
        // Checked before a write takes place: opening the store is enough to go from 0644 to 0600.
        EXPECT_EQ(modeOf(old), owner);
        ASSERT_TRUE(prefs.setBool(QStringLiteral("flag"), true));
        EXPECT_EQ(prefs.getString(QStringLiteral("kept")), QStringLiteral("1"));
    }
    // Saving may replace the file with a new one, so the mode is checked again after the write.
    EXPECT_EQ(modeOf(old), owner);
    ::umask(saved);
}

TEST(InMemoryPreferences, FailingWritesChangeNothing)
{
    test::InMemoryPreferences prefs;
    ASSERT_TRUE(prefs.setBool(QStringLiteral("kept"), true));
    prefs.setFailWrites(true);
    EXPECT_FALSE(prefs.setBool(QStringLiteral("kept"), false));
    EXPECT_FALSE(prefs.setString(QStringLiteral("new"), QStringLiteral("x")));
    EXPECT_FALSE(prefs.remove(QStringLiteral("kept")));
    EXPECT_EQ(prefs.getBool(QStringLiteral("kept")), true);
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("new")));
    // Failed attempts count too: one write that worked, two failed sets and one failed remove make
    // 4.
    EXPECT_EQ(prefs.writeCount(), 4);
    prefs.setFailWrites(false);
    EXPECT_TRUE(prefs.setBool(QStringLiteral("kept"), false));
    EXPECT_EQ(prefs.getBool(QStringLiteral("kept")), false);
}

} // namespace
} // namespace orvu
