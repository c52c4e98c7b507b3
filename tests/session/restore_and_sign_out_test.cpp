/*
 * Covers the two ends of a stored sign-in: restoring a session from the credential store, and
 * signing out with its clean-up of credentials, reminders and web cookies. Most tests seed the
 * store first, plant a failure in the storage, the site or a platform double, then run the restore
 * or the sign-out. The results are checked on the controller and in the stores. What counts
 * throughout is whether a failure uses up the restore attempt: transient ones leave it open, a
 * rejection closes it.
 */
#include "session/session_test_support.h"

#include "support/scoped_app_config.h"
#include "widgets/in_app_web_profile.h"

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

using RestoreTest = SessionTest;
using SignOutTest = SessionTest;

using Op = InMemorySecureStorage::Operation;

// Failures planted under this key hit the credential record; the key is converted once to the
// string type the storage double takes.
const QString kRecordKey = QString::fromLatin1(credential_keys::record);

TEST_F(RestoreTest, SignsInWithTheStoredCredentialsOncePerProcess)
{
    storeCredentials(kUser, kPassword);
    AppSessionController& c = make();
    // Seeding the store was itself a write, so the log is emptied to leave just the restore's own
    // operations for the check below.
    secureStorage->clearCalls();
    QSignalSpy changes(&c, &AppSessionController::changed);
    // The task is kept instead of awaited, since both flags are up only while the restore is
    // running.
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

    // The session exists already, so this call must return without another token request and the
    // count stays at 1.
    await(c.restoreSessionIfPossible());
    EXPECT_EQ(tokenRequests(), 1) << "at most one successful restore";
    await(c.logout());
    await(c.restoreSessionIfPossible());
    EXPECT_FALSE(c.session()) << "a sign-out does not let the same process restore again";
}

TEST_F(RestoreTest, AReadErrorIsTriedOnceMoreAfter250Milliseconds)
{
    storeCredentials(kUser, kPassword);
    // One failure is consumed by the first read, so the second read, after the recorded wait of
    // 250 ms, succeeds and no error is left to show.
    secureStorage->addFailure({ .operation = Op::read, .key = kRecordKey, .times = 1 });
    AppSessionController& c = make();
    await(c.restoreSessionIfPossible());
    EXPECT_TRUE(delay->waits.contains(250ms));
    EXPECT_TRUE(c.session());
    EXPECT_FALSE(c.errorMessage());
}

TEST_F(RestoreTest, TwoFailedReadsReportAndLetTheNextCallTryAgain)
{
    storeCredentials(kUser, kPassword);
    // Two failures match the two reads of one restore. The first call uses up both and reports;
    // the second call's read is the third overall and succeeds.
    secureStorage->addFailure({ .operation = Op::read, .key = kRecordKey, .times = 2 });
    AppSessionController& c = make();
    await(c.restoreSessionIfPossible());
    EXPECT_FALSE(c.session());
    EXPECT_EQ(c.errorMessage().value_or(QString()), QStringLiteral("本地登录信息读取失败，请稍后重试。"));
    // This flag staying false is what lets the second call below run at all. Compare a rejection,
    // which sets it.
    EXPECT_FALSE(c.hasAttemptedRestore());
    EXPECT_FALSE(c.isRestoringSession());

    await(c.restoreSessionIfPossible());
    EXPECT_TRUE(c.session());
    EXPECT_FALSE(c.errorMessage());
}

TEST_F(RestoreTest, RejectedCredentialsAreRemovedFromTheStore)
{
    // The fixture registers the user with a different password, so the fake site turns this one
    // down.
    storeCredentials(kUser, QStringLiteral("an old password"));
    AppSessionController& c = make();
    await(c.restoreSessionIfPossible());
    EXPECT_FALSE(c.session());
    EXPECT_EQ(c.errorMessage().value_or(QString()), QStringLiteral("用户名或密码错误，请重试。"));
    EXPECT_TRUE(c.hasAttemptedRestore()) << "a rejection is not tried again";
    EXPECT_FALSE(storedCredentials());
    // Looks at the raw entry under the primary account name as well, so the result does not rest
    // on the credential store's own loading alone.
    EXPECT_FALSE(secureStorage->contains(kRecordKey, CredentialStoreConfig::desktop().primary.accountName));
}

TEST_F(RestoreTest, AFailedRemovalOfRejectedCredentialsAddsTheSuffix)
{
    storeCredentials(kUser, QStringLiteral("an old password"));
    // Only removals fail here. The credentials can still be read and sent, so the flow reaches the
    // rejection and then stumbles over the clean-up.
    secureStorage->addFailure({ .operation = Op::remove, .key = kRecordKey });
    AppSessionController& c = make();
    await(c.restoreSessionIfPossible());
    // The rejection's sentence stays in front and the clean-up failure is joined to it, so the
    // user learns of both.
    EXPECT_EQ(c.errorMessage().value_or(QString()),
        QStringLiteral("用户名或密码错误，请重试。；本地登录信息清理失败，请再次退出登录。"));
}

TEST_F(RestoreTest, ATransientFailureLetsTheNextRestoreSucceed)
{
    storeCredentials(kUser, kPassword);
    // One sign-in makes up to three attempts, so three answers fail exactly one restore. With the
    // queue empty, the second restore gets the site's regular answer and signs in.
    site.server().enqueue("POST", QStringLiteral("/login/token.php"),
        { FakeResponse::withStatus(503), FakeResponse::withStatus(503), FakeResponse::withStatus(503) });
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
    // With nothing to send, the restore must end before it contacts the login address, and an
    // empty store is no error.
    EXPECT_EQ(tokenRequests(), 0);
}

TEST_F(RestoreTest, AStudyWindowTakesTheStoredCredentialsWithoutSigningIn)
{
    storeCredentials(kUser, kPassword);
    AppSessionController& c = make(AppSessionScope::studyWindow);
    await(c.restoreSessionIfPossible());
    EXPECT_FALSE(c.session());
    // In this scope being logged in means holding credentials, not a session: the session is empty
    // while this is true.
    EXPECT_TRUE(c.isLoggedIn());
    EXPECT_EQ(c.username(), kUser);
    EXPECT_EQ(tokenRequests(), 0);
    EXPECT_FALSE(await(c.loadMailAccessCredentials())) << "mail belongs to the main window";
    // The fallback exception has an empty message, so a call that throws nothing fails the
    // comparison instead of reading an empty optional.
    EXPECT_EQ(errorOf<MoodleApiException>(c.loadCourseContents(7)).value_or(MoodleApiException({})).message(),
        QStringLiteral("请先登录后查看课程内容。"));

    // The sign-out drops the window's own copy of the credentials. The stored record, the web
    // cookies and the scheduled notifications are shared with the main window and must survive.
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

    // Planted after the first round, which showed that saving works, so the second sign-in differs
    // from it just in the failing write.
    secureStorage->addFailure({ .operation = Op::write, .key = kRecordKey });
    await(c.login(kUser, kPassword));
    EXPECT_TRUE(c.session()) << "signed in all the same";
    // The background loads report errors through the same message, so the warning is checked after
    // they have ended.
    ASSERT_TRUE(waitUntil([&] { return !c.isBusy(); }));
    EXPECT_EQ(c.errorMessage().value_or(QString()),
        QStringLiteral("登录成功，但本地安全存储不可用；下次启动时可能需要重新登录。"))
        << "the loads after the sign-in keep the warning";
}

TEST_F(RestoreTest, ASilentReSignInThatIsRejectedSignsOut)
{
    AppSessionController& c = signedIn();
    // Two queued answers play in turn: the course call is told that its token is invalid, the
    // controller then signs in again on its own, and that request is rejected.
    site.enqueueAnswer(QStringLiteral("core_course_get_contents"), tokenError());
    site.server().enqueue("POST", QStringLiteral("/login/token.php"),
        FakeResponse::json(Json { { "error", "密码已修改" }, { "errorcode", "invalidlogin" } }));
    // Read after the sign-in, so the later comparison with generation + 1 shows that the forced
    // sign-out advanced it exactly once.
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
    // Gives the sign-out pending reminders and a stored preference to clear; without them the
    // checks on both would pass trivially.
    ASSERT_TRUE(await(c.setDeadlineReminderEnabled(true)) == std::nullopt);
    EXPECT_FALSE(notifications->pendingRequests().isEmpty());
    // Attached after the reminders were switched on, so the count of 2 at the end belongs to the
    // sign-out alone.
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
    // The preference is expected to be stored as false rather than missing, so a controller built
    // later reads reminders as off.
    EXPECT_EQ(preferences->getBool(DeadlineReminderService::enabledKey), std::optional<bool>(false));
    EXPECT_EQ(webCookieClears, 1);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(SignOutTest, PartialCleanUpFailuresAreReported)
{
    const QString partial
        = QStringLiteral("已退出登录，但部分本地登录数据清理失败；请在错误消失前保持应用打开并再次退出。");
    // Each case breaks one of the three clean-up steps and leaves the other two working. The
    // message is the same for all three, and the session has to end regardless.
    const struct {
        const char* name;
        std::function<void()> fault;
    } cases[] = {
        { "credentials", [this] { secureStorage->addFailure({ .operation = Op::remove }); } },
        { "reminders", [this] { notifications->failing = QStringLiteral("cancelAll"); } },
        { "web cookies", [this] { failWebCookieClear = true; } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        secureStorage->clearFailures();
        notifications->failing.clear();
        failWebCookieClear = false;
        AppSessionController& c = signedIn();
        // Applied after the sign-in, so that the fault meets the sign-out and not the set-up.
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
    // The cookies below for lms.campus.test and mis.campus.test belong to these two addresses,
    // while map.campus.test matches neither. The override has to last until the sign-out has run.
    ScopedAppConfig config([](AppConfigValues& values) {
        values.iveltaBaseUrl = QStringLiteral("https://lms.campus.test");
        values.misBaseUrl = QStringLiteral("https://mis.campus.test");
    });
    auto stored = [](const QString& name) {
        // The shared profile is asked anew on each call, which lets the lambda serve as a
        // condition to poll. QNetworkCookie gives its name as bytes, hence the UTF-8 conversion.
        for (const QNetworkCookie& cookie : InAppWebProfile::shared().cookies()) {
            if (cookie.name() == name.toUtf8()) {
                return true;
            }
        }
        return false;
    };
    const WebSessionCookie site { QStringLiteral("MoodleSession"), QStringLiteral("s1"),
        QStringLiteral("lms.campus.test"), QStringLiteral("/"), true, true, true, QStringLiteral("lax"), std::nullopt };
    const WebSessionCookie mis { QStringLiteral("JSESSIONID"), QStringLiteral("m1"), QStringLiteral("mis.campus.test"),
        QStringLiteral("/mis"), true, true, true, QStringLiteral("lax"), std::nullopt };
    const WebSessionCookie other { QStringLiteral("mapPrefs"), QStringLiteral("k1"), QStringLiteral("map.campus.test"),
        QStringLiteral("/"), true, true, false, QStringLiteral("lax"), std::nullopt };
    for (const WebSessionCookie& cookie : { site, mis, other }) {
        await(InAppWebProfile::shared().setCookie(cookie));
    }
    // The fixture's services count clearings without touching a profile. This copy swaps in the
    // real function, so the controller is built here instead of through make().
    AppSessionServices withProfile = services();
    withProfile.clearWebViewCookies = &clearSignedInWebCookies;
    controller = std::make_unique<AppSessionController>(std::move(withProfile), AppSessionScope::app);
    await(controller->login(kUser, kPassword));
    await(controller->logout());
    EXPECT_FALSE(controller->errorMessage());
    // Polled, because the profile may show the removal slightly later than the sign-out ends. The
    // third cookie is checked after that, when the clearing has had its effect.
    EXPECT_TRUE(waitUntil([&] { return !stored(site.name) && !stored(mis.name); }));
    EXPECT_TRUE(stored(other.name)) << "other sites keep theirs";
    // The profile is shared beyond this test, so the cookie that survived on purpose is taken out
    // by hand.
    InAppWebProfile::shared().deleteCookie(other);
}

} // namespace
} // namespace orvu::test
