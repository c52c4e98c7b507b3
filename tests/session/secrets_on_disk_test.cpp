/*
 * Runs a full session on real storage and then searches the files under the home directory for its
 * secrets. The fixture swaps the in-memory doubles for a keyring and a preference file; the test
 * signs in, uses the features that store something, and collects the password, the tokens and the
 * cookie values. It then shuts the writers down and scans file by file, leaving out the keyring's
 * directory. The order matters: secrets are read while the controller lives, and files after it is
 * gone.
 */
#include "session/session_test_support.h"

#include "fakes/fake_makers_service.h"
#include "platform/keychain_secure_storage.h"
#include "platform/qsettings_preferences.h"
#include "services/session/usage_sync_service.h"
#include "services/session/usage_sync_store.h"
#include "support/scoped_app_config.h"
#include "widgets/in_app_web_profile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace orvu::test {
namespace {

// Every store of the session on the real platform layers under the tests' own $HOME: the keyring
// of the test session, the preference file, the in-app web views' profile; with the university
// systems, the learning site's web sessions and usage sharing in play.
class SecretsOnDiskTest : public CampusSessionTest {
protected:
    AppSessionServices services() override
    {
        AppSessionServices s = CampusSessionTest::services();
        // One keyring object serves both the credentials and the usage store, while the preference
        // file is shared by reminders, timetable cache and usage store.
        auto keyring = std::make_shared<KeychainSecureStorage>();
        s.credentialStore = std::make_shared<SecureCredentialStore>(keyring, channels);
        s.reminders = std::make_shared<DeadlineReminderService>(notifications, onDisk);
        s.timetableCache = std::make_shared<SharedPreferencesTimetableCacheStore>(onDisk);
        RemoteUsageSyncService::Options usage;
        usage.store = std::make_shared<SecureUsageSyncStore>(keyring, onDisk);
        usage.delay = retryDelayOf(delay);
        s.usageSync = std::make_shared<RemoteUsageSyncService>(std::move(usage));
        s.clearWebViewCookies = &clearSignedInWebCookies;
        // Kept so the test can ask the client for its web cookies later; the controller offers no
        // such access here.
        moodle = s.moodle;
        return s;
    }

    // A template because the sources hand over different containers; it needs just a range of
    // elements with a string member named value.
    template <typename Cookies> static void addCookieValues(const Cookies& cookies, QList<QByteArray>& secrets)
    {
        for (const auto& cookie : cookies) {
            // Short values ("1", "zh_CN") are no secrets and would match anything.
            if (cookie.value.size() >= 8) {
                secrets.append(cookie.value.toUtf8());
            }
        }
    }

    std::shared_ptr<QSettingsPreferences> onDisk = std::make_shared<QSettingsPreferences>(
        QDir::home().filePath(QStringLiteral(".config/orvu-session-test.ini")));
    std::shared_ptr<MoodleApiClient> moodle;
    FakeMakersService makers;
    // Declared after makers because members are built in declaration order and the lambda asks
    // makers for its address.
    ScopedAppConfig config { [this](AppConfigValues& values) {
        values.syncServiceBaseUrl = makers.baseUrl();
        values.mailDomain = QStringLiteral("orvu.test");
    } };
};

TEST_F(SecretsOnDiskTest, NoPasswordTokenOrCookieReachesAFileOutsideTheKeyring)
{
    // Checked before anything is created, so without the keyring the test touches no store.
    if (qEnvironmentVariableIsEmpty("ORVU_TEST_SECRET_SERVICE")) {
        GTEST_SKIP() << "needs the test session's keyring";
    }
    AppSessionController& c = make();
    await(c.login(kUser, kPassword));
    ASSERT_TRUE(c.session());
    ASSERT_TRUE(waitUntil([&] { return !c.isBusy(); }));
    await(c.setUsageDataSharingEnabled(true));
    // The device token searched for below comes from this registration. On failure the
    // controller's notice is printed, since it may say why.
    ASSERT_EQ(makers.devices().size(), 1) << c.usageDataSharingNotice().value_or(QString()).toStdString();
    await(c.sendUsageHeartbeat());
    await(c.setDeadlineReminderEnabled(true));
    await(c.refreshTimetable());
    ASSERT_TRUE(c.timetable()) << "the cache entry was written";
    // Awaited for its effect on the stores as much as for its result, like the heartbeat, the
    // reminders and the timetable above.
    ASSERT_TRUE(await(c.loadMailAccessCredentials()));

    // The web views get every session cookie, as the pages hand them over.
    QList<WebSessionCookie> cookies;
    // Each target is prepared separately, and its cookies join one list that is used three times:
    // to fill the profile, to search the files and to clean up.
    for (const OfficialWebTarget target : { OfficialWebTarget::mis, OfficialWebTarget::portal }) {
        const WebSessionSnapshot official = await(c.prepareOfficialWebSession(target));
        cookies.append(official.cookies());
    }
    const WebSessionSnapshot site = await(c.prepareWebSession());
    cookies.append(site.cookies());
    for (const WebSessionCookie& cookie : cookies) {
        await(InAppWebProfile::shared().setCookie(cookie));
    }

    // Taken now because the session token is reached through the controller, which is destroyed
    // before the scan.
    QList<QByteArray> secrets { kPassword.toUtf8(), c.session()->token.toUtf8(),
        makers.devices().front().token.toUtf8() };
    addCookieValues(cookies, secrets);
    // The clients' own jars are added too, as they may hold cookies that were not part of the
    // snapshots.
    addCookieValues(mis->cookieJar().cookies(), secrets);
    addCookieValues(moodle->webCookies(), secrets);
    // The three fixed entries plus at least three cookie values make 6. Fewer would mean that
    // cookies are missing and the scan proves less than it seems to.
    ASSERT_GE(secrets.size(), 6) << "password, token, device token and the three sites' session cookies";
    // Ends every writer, so whatever it buffers is on the disk now.
    controller->dispose();
    controller.reset();
    // The controller's services hold the same object, so this follows the controller's release;
    // the other way round it would still be alive during the scan.
    onDisk.reset();

    const QString keyrings = QDir::home().filePath(QStringLiteral(".local/share/keyrings"));
    // Hidden is required because the preference file sits below .config, and names with a leading
    // dot are skipped by default on Unix.
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    int checked = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.startsWith(keyrings)) {
            continue;
        }
        QFile file(path);
        // Entries that cannot be opened, such as a dangling link, are passed over and do not count
        // as checked.
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray content = file.readAll();
        ++checked;
        for (const QByteArray& secret : secrets) {
            EXPECT_FALSE(content.contains(secret)) << path.toStdString() << " holds " << secret.toStdString();
        }
    }
    // Guards against an empty scan, which would otherwise pass without having compared anything.
    EXPECT_GT(checked, 0) << "the preference file at least";
    for (const WebSessionCookie& cookie : cookies) {
        InAppWebProfile::shared().deleteCookie(cookie);
    }
}

} // namespace
} // namespace orvu::test
