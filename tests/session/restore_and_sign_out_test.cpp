#include "session/session_test_support.h"

#include "platform/keychain_secure_storage.h"
#include "platform/qsettings_preferences.h"
#include "support/scoped_app_config.h"
#include "widgets/in_app_web_profile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

using RestoreTest = SessionTest;
using SignOutTest = SessionTest;

using Op = InMemorySecureStorage::Operation;

const QString kRecordKey = QString::fromLatin1(credential_keys::record);

TEST_F(RestoreTest, SignsInWithTheStoredCredentialsOncePerProcess)
{
    storeCredentials(kUser, kPassword);
    AppSessionController& c = make();
    secureStorage->clearCalls();
    QSignalSpy changes(&c, &AppSessionController::changed);
    auto restoring = c.restoreSessionIfPossible();
    EXPECT_TRUE(c.isRestoringSession());
    EXPECT_TRUE(c.isBusy());
    await(std::move(restoring));

    ASSERT_TRUE(c.session());
    EXPECT_EQ(c.username(), kUser);
    EXPECT_FALSE(c.isRestoringSession());
    EXPECT_FALSE(c.errorMessage());
    for (const auto& call : secureStorage->calls()) {
        EXPECT_NE(call.operation, Op::write) << "a restore does not save the credentials again";
    }
    EXPECT_GE(changes.count(), 2);

    await(c.restoreSessionIfPossible());
    EXPECT_EQ(tokenRequests(), 1) << "at most one successful restore";
    await(c.logout());
    await(c.restoreSessionIfPossible());
    EXPECT_FALSE(c.session()) << "a sign-out does not let the same process restore again";
}

TEST_F(RestoreTest, AReadErrorIsTriedOnceMoreAfter250Milliseconds)
{
    storeCredentials(kUser, kPassword);
    secureStorage->addFailure({.operation = Op::read, .key = kRecordKey, .times = 1});
    AppSessionController& c = make();
    await(c.restoreSessionIfPossible());
    EXPECT_TRUE(delay->waits.contains(250ms));
    EXPECT_TRUE(c.session());
    EXPECT_FALSE(c.errorMessage());
}

TEST_F(RestoreTest, TwoFailedReadsReportAndLetTheNextCallTryAgain)
{
    storeCredentials(kUser, kPassword);
    secureStorage->addFailure({.operation = Op::read, .key = kRecordKey, .times = 2});
    AppSessionController& c = make();
    await(c.restoreSessionIfPossible());
    EXPECT_FALSE(c.session());
    EXPECT_EQ(c.errorMessage().value_or(QString()), QStringLiteral("本地登录信息读取失败，请稍后重试。"));
    EXPECT_FALSE(c.hasAttemptedRestore());
    EXPECT_FALSE(c.isRestoringSession());

    await(c.restoreSessionIfPossible());
    EXPECT_TRUE(c.session());
    EXPECT_FALSE(c.errorMessage());
}

TEST_F(RestoreTest, RejectedCredentialsAreRemovedFromTheStore)
{
    storeCredentials(kUser, QStringLiteral("an old password"));
    AppSessionController& c = make();
    await(c.restoreSessionIfPossible());
    EXPECT_FALSE(c.session());
    EXPECT_EQ(c.errorMessage().value_or(QString()), QStringLiteral("用户名或密码错误，请重试。"));
    EXPECT_TRUE(c.hasAttemptedRestore()) << "a rejection is not tried again";
    EXPECT_FALSE(storedCredentials());
    EXPECT_FALSE(secureStorage->contains(kRecordKey, CredentialStoreConfig::desktop().primary.accountName));
}

TEST_F(RestoreTest, AFailedRemovalOfRejectedCredentialsAddsTheSuffix)
{
    storeCredentials(kUser, QStringLiteral("an old password"));
    secureStorage->addFailure({.operation = Op::remove, .key = kRecordKey});
    AppSessionController& c = make();
    await(c.restoreSessionIfPossible());
    EXPECT_EQ(c.errorMessage().value_or(QString()),
              QStringLiteral("用户名或密码错误，请重试。；本地登录信息清理失败，请再次退出登录。"));
}

TEST_F(RestoreTest, ATransientFailureLetsTheNextRestoreSucceed)
{
    storeCredentials(kUser, kPassword);
    site.server().enqueue("POST", QStringLiteral("/login/token.php"),
                          {FakeResponse::withStatus(503), FakeResponse::withStatus(503), FakeResponse::withStatus(503)});
    AppSessionController& c = make();
    await(c.restoreSessionIfPossible());
    EXPECT_FALSE(c.session());
    EXPECT_EQ(c.errorMessage().value_or(QString()), QStringLiteral("登录接口失败（HTTP 503）。"));
    EXPECT_FALSE(c.hasAttemptedRestore());
    EXPECT_TRUE(storedCredentials()) << "kept for the next try";

    await(c.restoreSessionIfPossible());
    EXPECT_TRUE(c.session());
    EXPECT_FALSE(c.errorMessage());
}

TEST_F(RestoreTest, NothingStoredEndsQuietly)
{
    AppSessionController& c = make();
    await(c.restoreSessionIfPossible());
    EXPECT_FALSE(c.session());
    EXPECT_FALSE(c.errorMessage());
    EXPECT_FALSE(c.isRestoringSession());
    EXPECT_EQ(tokenRequests(), 0);
}

TEST_F(RestoreTest, AStudyWindowTakesTheStoredCredentialsWithoutSigningIn)
{
    storeCredentials(kUser, kPassword);
    AppSessionController& c = make(AppSessionScope::studyWindow);
    await(c.restoreSessionIfPossible());
    EXPECT_FALSE(c.session());
    EXPECT_TRUE(c.isLoggedIn());
    EXPECT_EQ(c.username(), kUser);
    EXPECT_EQ(tokenRequests(), 0);
    EXPECT_FALSE(await(c.loadMailAccessCredentials())) << "mail belongs to the main window";
    EXPECT_EQ(errorOf<MoodleApiException>(c.loadCourseContents(7)).value_or(MoodleApiException({})).message(),
              QStringLiteral("请先登录后查看课程内容。"));

    await(c.logout());
    EXPECT_FALSE(c.isLoggedIn());
    EXPECT_TRUE(storedCredentials()) << "a study window's sign-out touches nothing stored";
    EXPECT_EQ(webCookieClears, 0);
    EXPECT_FALSE(notifications->operations().contains(QStringLiteral("cancelAll")));
}

TEST_F(RestoreTest, AnInteractiveSignInSavesTheCredentialsAndReportsAFailedSave)
{
    AppSessionController& c = make();
    await(c.login(kUser, kPassword));
    const auto stored = storedCredentials();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->password, kPassword);
    await(c.logout());

    secureStorage->addFailure({.operation = Op::write, .key = kRecordKey});
    await(c.login(kUser, kPassword));
    EXPECT_TRUE(c.session()) << "signed in all the same";
    ASSERT_TRUE(waitUntil([&] { return !c.isBusy(); }));
    EXPECT_EQ(c.errorMessage().value_or(QString()),
              QStringLiteral("登录成功，但本地安全存储不可用；下次启动时可能需要重新登录。"))
        << "the loads after the sign-in keep the warning";
}

TEST_F(RestoreTest, ASilentReSignInThatIsRejectedSignsOut)
{
    AppSessionController& c = signedIn();
    site.enqueueAnswer(QStringLiteral("core_course_get_contents"), tokenError());
    site.server().enqueue("POST", QStringLiteral("/login/token.php"),
                          FakeResponse::json(Json{{"error", "密码已修改"}, {"errorcode", "invalidlogin"}}));
    const qint64 generation = c.authGeneration();
    const auto error = errorOf<MoodleApiException>(c.loadCourseContents(7));
    ASSERT_TRUE(error);
    EXPECT_FALSE(c.session());
    EXPECT_EQ(c.errorMessage().value_or(QString()), QStringLiteral("密码已修改"));
    EXPECT_EQ(c.authGeneration(), generation + 1);
    EXPECT_FALSE(storedCredentials());
}

TEST_F(SignOutTest, ClearsCredentialsRemindersAndWebCookies)
{
    AppSessionController& c = signedIn();
    ASSERT_TRUE(await(c.setDeadlineReminderEnabled(true)) == std::nullopt);
    EXPECT_FALSE(notifications->pendingRequests().isEmpty());
    QSignalSpy changes(&c, &AppSessionController::changed);
    const qint64 generation = c.authGeneration();

    await(c.logout());
    EXPECT_EQ(c.authGeneration(), generation + 1);
    EXPECT_FALSE(c.session());
    EXPECT_TRUE(c.timeline().isEmpty());
    EXPECT_TRUE(c.courses().isEmpty());
    EXPECT_TRUE(c.username().isEmpty());
    EXPECT_FALSE(c.isLoggingOut());
    EXPECT_FALSE(c.errorMessage());
    EXPECT_FALSE(c.deadlineRemindersEnabled());
    EXPECT_FALSE(storedCredentials());
    EXPECT_TRUE(notifications->pendingRequests().isEmpty());
    EXPECT_EQ(preferences->getBool(DeadlineReminderService::enabledKey), std::optional<bool>(false));
    EXPECT_EQ(webCookieClears, 1);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(SignOutTest, PartialCleanUpFailuresAreReported)
{
    const QString partial =
        QStringLiteral("已退出登录，但部分本地登录数据清理失败；请在错误消失前保持应用打开并再次退出。");
    const struct {
        const char* name;
        std::function<void()> fault;
    } cases[] = {
        {"credentials", [this] { secureStorage->addFailure({.operation = Op::remove}); }},
        {"reminders", [this] { notifications->failing = QStringLiteral("cancelAll"); }},
        {"web cookies", [this] { failWebCookieClear = true; }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        secureStorage->clearFailures();
        notifications->failing.clear();
        failWebCookieClear = false;
        AppSessionController& c = signedIn();
        testCase.fault();
        await(c.logout());
        EXPECT_FALSE(c.session());
        EXPECT_FALSE(c.isLoggingOut());
        EXPECT_EQ(c.errorMessage().value_or(QString()), partial);
        controller->dispose();
        controller.reset();
    }
}

TEST_F(SignOutTest, TheInAppWebProfileLosesTheSignedInCookies)
{
    ScopedAppConfig config([](AppConfigValues& values) {
        values.iveltaBaseUrl = QStringLiteral("https://lms.campus.test");
        values.misBaseUrl = QStringLiteral("https://mis.campus.test");
    });
    auto stored = [](const QString& name) {
        for (const QNetworkCookie& cookie : InAppWebProfile::shared().cookies()) {
            if (cookie.name() == name.toUtf8()) {
                return true;
            }
        }
        return false;
    };
    const WebSessionCookie site{QStringLiteral("MoodleSession"), QStringLiteral("s1"), QStringLiteral("lms.campus.test"),
                                QStringLiteral("/"), true, true, true, QStringLiteral("lax"), std::nullopt};
    const WebSessionCookie mis{QStringLiteral("JSESSIONID"), QStringLiteral("m1"), QStringLiteral("mis.campus.test"),
                               QStringLiteral("/mis"), true, true, true, QStringLiteral("lax"), std::nullopt};
    const WebSessionCookie other{QStringLiteral("mapPrefs"), QStringLiteral("k1"), QStringLiteral("map.campus.test"),
                                 QStringLiteral("/"), true, true, false, QStringLiteral("lax"), std::nullopt};
    for (const WebSessionCookie& cookie : {site, mis, other}) {
        await(InAppWebProfile::shared().setCookie(cookie));
    }
    AppSessionServices withProfile = services();
    withProfile.clearWebViewCookies = &AppSessionServices::clearInAppWebCookies;
    controller = std::make_unique<AppSessionController>(std::move(withProfile), AppSessionScope::app);
    await(controller->login(kUser, kPassword));
    await(controller->logout());
    EXPECT_FALSE(controller->errorMessage());
    EXPECT_TRUE(waitUntil([&] { return !stored(site.name) && !stored(mis.name); }));
    EXPECT_TRUE(stored(other.name)) << "other sites keep theirs";
    InAppWebProfile::shared().deleteCookie(other);
}

// Runs against the real keyring and the real preference file under the tests' own $HOME, with
// the university systems signed on as well.
class SecretsOnDiskTest : public CampusSessionTest {
protected:
    AppSessionServices services() override
    {
        AppSessionServices s = CampusSessionTest::services();
        auto onDisk = std::make_shared<QSettingsPreferences>(QDir::home().filePath(QStringLiteral(".config/orvu-session-test.ini")));
        s.credentialStore = std::make_shared<SecureCredentialStore>(std::make_shared<KeychainSecureStorage>(), channels);
        s.reminders = std::make_shared<DeadlineReminderService>(notifications, onDisk);
        s.timetableCache = std::make_shared<SharedPreferencesTimetableCacheStore>(onDisk);
        return s;
    }
};

TEST_F(SecretsOnDiskTest, NoPasswordTokenOrCookieReachesAFileOutsideTheKeyring)
{
    if (qEnvironmentVariableIsEmpty("ORVU_TEST_SECRET_SERVICE")) {
        GTEST_SKIP() << "needs the test session's keyring";
    }
    AppSessionController& c = make();
    await(c.login(kUser, kPassword));
    ASSERT_TRUE(c.session());
    ASSERT_TRUE(waitUntil([&] { return !c.isBusy(); }));
    await(c.setDeadlineReminderEnabled(true));
    await(c.refreshTimetable());
    ASSERT_TRUE(c.timetable()) << "the cache entry was written";
    const WebSessionSnapshot official = await(c.prepareOfficialWebSession(OfficialWebTarget::portal));
    QList<QByteArray> secrets{kPassword.toUtf8(), c.session()->token.toUtf8()};
    for (const auto& cookie : mis->cookieJar().cookies()) {
        if (cookie.value.size() >= 8) {
            secrets.append(cookie.value.toUtf8());
        }
    }
    for (const auto& cookie : official.cookies()) {
        if (cookie.value.size() >= 8) {
            secrets.append(cookie.value.toUtf8());
        }
    }
    EXPECT_GT(secrets.size(), 3);
    controller->dispose();
    controller.reset();

    const QString keyrings = QDir::home().filePath(QStringLiteral(".local/share/keyrings"));
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int checked = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.startsWith(keyrings)) {
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray content = file.readAll();
        ++checked;
        for (const QByteArray& secret : secrets) {
            EXPECT_FALSE(content.contains(secret)) << path.toStdString() << " holds " << secret.toStdString();
        }
    }
    EXPECT_GT(checked, 0) << "the preference file at least";
}

} // namespace
} // namespace orvu::test
