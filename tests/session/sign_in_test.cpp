/*
 * Exercises the interactive sign-in from the token request to the background loads, with its
 * retries, its messages and its races against another sign-in, a sign-out or a disposal. The race
 * tests share a pattern: queue a slow token answer, start the sign-in without awaiting it, wait
 * until the request has arrived, then interfere. The late answer must change neither the
 * controller nor the store. Another test holds a sign-out open to see what is refused meanwhile,
 * and two short ones check the default services and the error signal.
 */
#include "session/session_test_support.h"
#include "widgets/in_app_web_profile.h"

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

using SignInTest = SessionTest;

TEST_F(SignInTest, SignsInAndLoadsTheSharedDataInTheBackground)
{
    AppSessionController& c = make();
    QSignalSpy changes(&c, &AppSessionController::changed);
    await(c.login(kUser, kPassword));

    ASSERT_TRUE(c.session());
    EXPECT_EQ(c.session()->token, site.tokenFor(kUser));
    EXPECT_EQ(c.session()->displayName, QStringLiteral("张三"));
    EXPECT_EQ(c.username(), kUser);
    EXPECT_EQ(c.password(), kPassword);
    EXPECT_TRUE(c.isLoggedIn());
    EXPECT_FALSE(c.isLoggingIn());
    EXPECT_FALSE(c.errorMessage());
    // An interactive sign-in uses up the restore attempt too, so a later restore call has nothing
    // left to do.
    EXPECT_TRUE(c.hasAttemptedRestore());
    EXPECT_EQ(c.authGeneration(), 1);

    // login() returns once the session stands; the timeline and the courses arrive afterwards, so
    // they are checked when the controller is idle.
    ASSERT_TRUE(waitUntil([&] { return !c.isBusy(); }));
    ASSERT_EQ(c.timeline().size(), 1);
    EXPECT_EQ(c.timeline().front().name, QStringLiteral("作业一"));
    ASSERT_EQ(c.courses().size(), 1);
    EXPECT_EQ(c.courses().front().fullName, QStringLiteral("高等数学"));
    EXPECT_EQ(site.calls(QStringLiteral("core_course_get_recent_courses")).size(), 1) << "fetched, then dropped";
    EXPECT_FALSE(c.errorMessage());
    EXPECT_GE(changes.count(), 3);
}

TEST_F(SignInTest, FailuresKeepTheSiteMessageOrTheNetworkSentence)
{
    // Answers are queued in front of the site's regular behaviour. In the last case the single 502
    // is used up by the first attempt and the second gets the regular answer, hence 2 attempts and
    // no message.
    const struct {
        const char* name;
        QList<FakeResponse> answers;
        QString message;
        int attempts;
    } cases[] = {
        { "rejected credentials are not retried",
            { FakeResponse::json(Json { { "error", "用户名或密码错误，请重试。" }, { "errorcode", "invalidlogin" } }) },
            QStringLiteral("用户名或密码错误，请重试。"), 1 },
        { "a retryable status is tried three times",
            { FakeResponse::withStatus(503), FakeResponse::withStatus(503), FakeResponse::withStatus(503) },
            QStringLiteral("登录接口失败（HTTP 503）。"), 3 },
        { "a site error that is not retryable",
            { FakeResponse::json(Json { { "error", "站点维护中" }, { "errorcode", "sitemaintenance" } }) },
            QStringLiteral("站点维护中"), 1 },
        { "the connection is reset every time", QList<FakeResponse>(12, FakeResponse::failure(FakeFault::reset)),
            QStringLiteral("登录网络连接失败，请稍后重试。"), 0 },
        { "a retryable failure then success", { FakeResponse::withStatus(502) }, QString(), 2 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The site and the delay double are shared by the cases. Without this, requests, recorded
        // waits and unused answers, such as those left of the 12 resets, would leak into the next
        // case.
        site.server().clearLog();
        site.server().clearQueue();
        delay->waits.clear();
        site.server().enqueue("POST", QStringLiteral("/login/token.php"), testCase.answers);
        AppSessionController& c = make();
        await(c.login(kUser, kPassword));
        // 0: the network layer may resend a reset request itself; three attempts all the same.
        if (testCase.attempts > 0) {
            EXPECT_EQ(tokenRequests(), testCase.attempts);
        }
        // Rebuilds the waits expected between attempts: 1 attempt gives none, 2 give 350 ms, 3
        // give 350 and 900 ms. The value 0 stands for three attempts whose requests cannot be
        // counted, so it expects both waits.
        QList<std::chrono::milliseconds> waits;
        if (testCase.attempts >= 2 || testCase.attempts == 0) {
            waits.append(350ms);
        }
        if (testCase.attempts >= 3 || testCase.attempts == 0) {
            waits.append(900ms);
        }
        EXPECT_EQ(delay->waits, waits);
        EXPECT_FALSE(c.isLoggingIn());
        if (testCase.message.isEmpty()) {
            EXPECT_TRUE(c.session());
            EXPECT_FALSE(c.errorMessage());
        } else {
            EXPECT_FALSE(c.session());
            // A failed sign-in must not leave the entered credentials behind in the controller.
            EXPECT_TRUE(c.username().isEmpty());
            EXPECT_TRUE(c.password().isEmpty());
            EXPECT_EQ(c.errorMessage().value_or(QString()), testCase.message);
        }
        // The successful case starts background loads; they have to end before the controller goes
        // and the next case clears the log.
        EXPECT_TRUE(waitUntil([&] { return !c.isBusy(); }));
        controller->dispose();
        controller.reset();
    }
}

TEST_F(SignInTest, ASecondSignInSupersedesTheFirst)
{
    site.addUser(QStringLiteral("20230002"), QStringLiteral("pw2"), QStringLiteral("李四"), 43);
    // Just one slow answer is queued. The first sign-in takes it, and the second falls through to
    // the site's regular, immediate one.
    site.server().enqueue("POST", QStringLiteral("/login/token.php"), tokenAnswer(kUser, 300ms));
    AppSessionController& c = make();
    auto first = c.login(kUser, kPassword);
    // Ensures that the first request has taken the slow answer. Otherwise the second sign-in could
    // get it, and with it the first user's token.
    ASSERT_TRUE(site.server().waitForRequests(1));
    await(c.login(QStringLiteral("20230002"), QStringLiteral("pw2")));
    // Awaited last, so the checks below run after the late answer has come in and had its chance
    // to do damage.
    await(std::move(first));

    ASSERT_TRUE(c.session());
    EXPECT_EQ(c.session()->displayName, QStringLiteral("李四"));
    EXPECT_EQ(c.username(), QStringLiteral("20230002"));
    // Both sign-ins advanced the generation, including the one that was superseded.
    EXPECT_EQ(c.authGeneration(), 2);
    EXPECT_FALSE(c.isLoggingIn());
    EXPECT_FALSE(c.errorMessage());
    const auto stored = storedCredentials();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->username, QStringLiteral("20230002")) << "the superseded sign-in saved nothing";
}

TEST_F(SignInTest, ADisposedControllerDropsTheSignInsResult)
{
    site.server().enqueue("POST", QStringLiteral("/login/token.php"), tokenAnswer(kUser, 200ms));
    AppSessionController& c = make();
    auto signingIn = c.login(kUser, kPassword);
    ASSERT_TRUE(site.server().waitForRequests(1));
    // Attached after the sign-in has sent its own signals, so any signal counted comes from the
    // disposal or later.
    QSignalSpy changes(&c, &AppSessionController::changed);
    // Disposing does not destroy the controller: it can still be asked for its state, and the
    // pending task can finish on it.
    c.dispose();
    await(std::move(signingIn));
    EXPECT_FALSE(c.session());
    EXPECT_TRUE(c.username().isEmpty());
    EXPECT_EQ(changes.count(), 0) << "nobody hears from a disposed controller";
    EXPECT_FALSE(storedCredentials());
    // Gives loads that were started by mistake time to reach the site before their absence is
    // checked.
    spin(50ms);
    EXPECT_TRUE(site.calls(QStringLiteral("core_enrol_get_users_courses")).isEmpty()) << "no background loads";
}

TEST_F(SignInTest, ASignOutDuringASignInCancelsIt)
{
    site.server().enqueue("POST", QStringLiteral("/login/token.php"), tokenAnswer(kUser, 300ms));
    AppSessionController& c = make();
    auto signingIn = c.login(kUser, kPassword);
    ASSERT_TRUE(site.server().waitForRequests(1));
    EXPECT_TRUE(c.isLoggingIn());
    // Completes while the token answer is still held back for 300 ms, so the answer arrives at a
    // controller that is already signed out.
    await(c.logout());
    EXPECT_FALSE(c.isLoggingIn()) << "the sign-out cleared it";
    await(std::move(signingIn));

    EXPECT_FALSE(c.session());
    EXPECT_TRUE(c.username().isEmpty());
    EXPECT_FALSE(c.isLoggingIn());
    EXPECT_FALSE(c.isLoggingOut());
    EXPECT_FALSE(c.errorMessage());
    EXPECT_FALSE(storedCredentials()) << "the cancelled sign-in saved nothing";
    spin(50ms);
    EXPECT_TRUE(site.calls(QStringLiteral("core_enrol_get_users_courses")).isEmpty()) << "no background loads";
}

TEST_F(SignInTest, SignInIsRefusedWhileASignOutRunsAndSignOutIsSingleFlight)
{
    AppSessionController& c = signedIn();
    // Slows the notification layer, and with it the reminder clean-up, so the sign-out is still
    // running when the next calls come. Set after the sign-in, which therefore runs at full speed.
    notifications->delay = 100ms;
    auto first = c.logout();
    // Joins the sign-out already in progress. Both tasks finish, but the clean-up runs once, as
    // the single cancelAll shows.
    auto second = c.logout();
    EXPECT_TRUE(c.isLoggingOut());
    await(c.login(kUser, kPassword));
    EXPECT_EQ(c.errorMessage().value_or(QString()), QStringLiteral("退出登录处理中，请稍后再登录。"));
    EXPECT_FALSE(c.session());
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(notifications->operations().count(QStringLiteral("cancelAll")), 1) << "one sign-out ran";
    EXPECT_FALSE(c.isLoggingOut());
    // The refusal's message is gone again: it described a passing state, and the end of the
    // sign-out clears it.
    EXPECT_FALSE(c.errorMessage());

    await(c.login(kUser, kPassword));
    EXPECT_TRUE(c.session()) << "after the sign-out ended a sign-in runs again";
}

TEST(AppSessionServicesTest, TheDefaultsLeaveNoCollaboratorOut)
{
    // Checks that the members are set, not that they work; no controller is built and no fixture
    // is needed.
    const AppSessionServices s = AppSessionServices::createDefault(&clearSignedInWebCookies);
    EXPECT_TRUE(s.moodle);
    EXPECT_TRUE(s.mis);
    EXPECT_TRUE(s.credentialStore);
    EXPECT_TRUE(s.reminders);
    EXPECT_TRUE(s.nativeActions) << "pages take the controller's native actions";
    EXPECT_TRUE(s.timetableCache);
    EXPECT_TRUE(s.usageSync);
    EXPECT_TRUE(s.clearWebViewCookies);
    EXPECT_TRUE(s.delay);
}

TEST_F(SignInTest, ClearErrorNotifiesOnlyWhenSet)
{
    site.server().enqueue("POST", QStringLiteral("/login/token.php"),
        FakeResponse::json(Json { { "error", "x" }, { "errorcode", "invalidlogin" } }));
    AppSessionController& c = make();
    await(c.login(kUser, kPassword));
    // Created after the failed sign-in, so its signals are not counted. The first clearError()
    // removes the message and signals once; the second finds nothing and stays silent.
    QSignalSpy changes(&c, &AppSessionController::changed);
    c.clearError();
    c.clearError();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(c.errorMessage());
}

} // namespace
} // namespace orvu::test
