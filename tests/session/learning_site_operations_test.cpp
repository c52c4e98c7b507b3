/*
 * Runs AppSessionController against a fake learning site and counts the requests that arrive
 * there, which tells a silent re-sign-in, a repeated call and a local refusal apart. Most tests
 * sign in, prepare an answer on the site, then await an operation's result or its exception. Tests
 * about session changes start an operation, sign in or out while it waits, and await it
 * afterwards: its late result has to be dropped or reported as a change. Logs are cleared after
 * the set-up, because signing in makes requests of its own.
 */
#include "session/session_test_support.h"

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

using LearningSiteOperationsTest = SessionTest;

// The site function behind loadCourseContents. Tests use this name both to plant answers and to
// count the calls.
const QString kContents = QStringLiteral("core_course_get_contents");

// The one queued error meets the first call. The repeat finds the queue empty and gets the
// contents set for course 7, so the caller never notices the expired token.
TEST_F(LearningSiteOperationsTest, AnExpiredTokenSignsInAgainSilentlyOnceAndRepeatsTheCall)
{
    AppSessionController& c = signedIn();
    const auto oldSession = c.session();
    site.courseContents.insert(7, Json::array());
    QSignalSpy changes(&c, &AppSessionController::changed);
    site.enqueueAnswer(kContents, tokenError());
    // signedIn() has already asked for a token; without clearing both logs that request would be
    // counted below.
    site.clearLog();
    site.server().clearLog();

    const QList<CourseContentSection> sections = await(c.loadCourseContents(7));
    Q_UNUSED(sections);
    EXPECT_EQ(tokenRequests(), 1) << "one silent re-sign-in";
    EXPECT_EQ(site.calls(kContents).size(), 2) << "the call and its one repeat";
    ASSERT_TRUE(c.session());
    EXPECT_NE(c.session(), oldSession) << "a new session object";
    // The two identities differ: the session object is replaced by the silent re-sign-in, while
    // the generation still counts the user's one sign-in.
    EXPECT_EQ(c.authGeneration(), 1) << "a silent re-sign-in is no new sign-in";
    EXPECT_GE(changes.count(), 1);
}

// Two errors are queued so that both calls meet an expired token. They wait for the same
// re-sign-in, then each repeats: two calls and two repeats make four, with one token request.
TEST_F(LearningSiteOperationsTest, CallsThatMeetAnExpiredTokenTogetherShareOneSilentReSignIn)
{
    AppSessionController& c = signedIn();
    site.courseContents.insert(7, Json::array());
    site.enqueueAnswer(kContents, tokenError());
    site.enqueueAnswer(kContents, tokenError());
    // The 200 ms delay keeps the re-sign-in open long enough for the second call to join it.
    site.server().enqueue("POST", QStringLiteral("/login/token.php"), tokenAnswer(kUser, 200ms));
    site.clearLog();
    site.server().clearLog();

    // Both operations are started before either is awaited. QCoro tasks run from the call up to
    // their first wait, so they really overlap.
    auto first = c.loadCourseContents(7);
    auto second = c.loadCourseContents(7);
    const QList<CourseContentSection> a = await(std::move(first));
    const QList<CourseContentSection> b = await(std::move(second));
    Q_UNUSED(a);
    Q_UNUSED(b);
    EXPECT_EQ(tokenRequests(), 1);
    EXPECT_EQ(site.calls(kContents).size(), 4) << "each call and its one repeat";
    EXPECT_TRUE(c.session());
}

// The running load belongs to the session before the sign-in. Although the same user signs in
// again, the load is neither repeated nor answered with data; it fails with an error that is
// marked as not retryable.
TEST_F(LearningSiteOperationsTest, ACallThatEndsAfterANewSignInReportsTheChange)
{
    AppSessionController& c = signedIn();
    site.courseContents.insert(7, Json::array());
    auto loading = c.loadCourseContents(7);
    auto signingIn = c.login(kUser, kPassword);
    const auto error = errorOf<MoodleApiException>(std::move(loading));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("登录状态已变化，请重试。"));
    EXPECT_FALSE(error->retryable());
    // Awaited last, so the sign-in is finished before the session is checked and before the test
    // ends.
    await(std::move(signingIn));
    EXPECT_TRUE(c.session());
}

// Separates errors that mean an expired token from other site errors. A text marker may stand
// inside a longer sentence, and a known code is enough even when the message is in another
// language.
TEST_F(LearningSiteOperationsTest, TokenErrorMarkersAndTheirLimit)
{
    // The site's errorcode decides where it sends one; the texts count for sites that send none.
    const struct {
        const char* name;
        QString errorCode;
        QString message;
        // 1 where the error counts as an expired token, otherwise 0. As each re-sign-in brings one
        // repeat, it also gives the number of calls beyond the first.
        int tokenRequests;
    } cases[] = {
        { "invalid token", QString(), QStringLiteral("Invalid token - token not found"), 1 },
        { "invalidtoken", QString(), QStringLiteral("invalidtoken"), 1 },
        { "token is invalid", QString(), QStringLiteral("The Token is invalid now"), 1 },
        { "access exception", QString(), QStringLiteral("Access control exception (AccessException)"), 1 },
        { "another site error", QStringLiteral("invalidrecord"),
            QStringLiteral("Can't find data record in database table course."), 0 },
        // A site in Chinese: only the code says what happened.
        { "localised invalidtoken", QStringLiteral("invalidtoken"), QStringLiteral("无效令牌——找不到令牌"), 1 },
        { "localised accessexception", QStringLiteral("accessexception"), QStringLiteral("访问控制异常"), 1 },
        { "expired timed token", QStringLiteral("invalidtimedtoken"), QStringLiteral("令牌已过期"), 1 },
        { "localised other error", QStringLiteral("nopermissions"), QStringLiteral("抱歉，您目前无权执行此操作"), 0 },
    };
    // One controller serves all cases, so each also shows that the failed operation before it left
    // a session that can still make calls.
    AppSessionController& c = signedIn();
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Every answer is the same error: at most one re-sign-in, then the error reaches the caller.
        site.setHandler(kContents, [&](const FakeWsCall&) {
            return FakeResponse::json(FakeMoodleSite::exception(testCase.errorCode, testCase.message));
        });
        site.clearLog();
        site.server().clearLog();
        const auto error = errorOf<MoodleApiException>(c.loadCourseContents(7));
        ASSERT_TRUE(error);
        // The caller gets the site's own text, not a message about the failed re-sign-in attempt.
        EXPECT_EQ(error->message(), testCase.message);
        EXPECT_EQ(tokenRequests(), testCase.tokenRequests);
        // For "localised invalidtoken" that is the call, one token request and the repeat, so 2
        // calls. For "localised other error" it is 1 call and no token request.
        EXPECT_EQ(site.calls(kContents).size(), 1 + testCase.tokenRequests);
    }
}

// Repeats depend on the kind of error. HTTP 503 is tried three times in all, with waits of 350 ms
// and 900 ms in between; an exception reported by the site itself is final after one call.
TEST_F(LearningSiteOperationsTest, RetryableErrorsAreRepeatedAtMostTwice)
{
    AppSessionController& c = signedIn();
    // Drops waits recorded while signing in, so the list compared below holds only those of this
    // load.
    delay->waits.clear();
    site.setHandler(kContents, [](const FakeWsCall&) { return FakeResponse::withStatus(503); });
    site.clearLog();
    const auto error = errorOf<MoodleApiException>(c.loadCourseContents(7));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("接口 core_course_get_contents 调用失败（HTTP 503）。"));
    EXPECT_EQ(site.calls(kContents).size(), 3);
    EXPECT_EQ(delay->waits, (QList<std::chrono::milliseconds> { 350ms, 900ms }));

    site.setHandler(kContents,
        [](const FakeWsCall&) { return FakeResponse::json(FakeMoodleSite::invalidRecord(QStringLiteral("course"))); });
    site.clearLog();
    EXPECT_TRUE(errorOf<MoodleApiException>(c.loadCourseContents(7)));
    EXPECT_EQ(site.calls(kContents).size(), 1) << "not retryable";
}

// Each of these operations checks for a session first and refuses with a text that names the
// action. Nothing is sent, so the refusal doesn't depend on the arguments, which are mere fillers
// here.
TEST_F(LearningSiteOperationsTest, PassThroughOperationsWithoutASessionFailWithTheirOwnText)
{
    AppSessionController& c = make();
    const struct {
        const char* name;
        // The wrappers drop the results, so operations with different result types fit into one
        // table. They are coroutine lambdas whose captures live in the lambda object; the table
        // keeps that object alive until the task has ended.
        std::function<QCoro::Task<>()> call;
        QString message;
    } cases[] = {
        { "contents", [&]() -> QCoro::Task<> { co_await c.loadCourseContents(1); },
            QStringLiteral("请先登录后查看课程内容。") },
        { "teachers", [&]() -> QCoro::Task<> { co_await c.loadCourseTeacherNames(1); },
            QStringLiteral("请先登录后查看课程教师。") },
        { "detail", [&]() -> QCoro::Task<> { co_await c.loadTimelineDetail(TimelineItem {}); },
            QStringLiteral("请先登录后查看详情。") },
        { "posts", [&]() -> QCoro::Task<> { co_await c.loadForumDiscussionPosts(1); },
            QStringLiteral("请先登录后查看讨论内容。") },
        { "online text", [&]() -> QCoro::Task<> { co_await c.submitAssignmentOnlineText(1, QStringLiteral("x")); },
            QStringLiteral("请先登录后提交作业。") },
        { "files", [&]() -> QCoro::Task<> { co_await c.submitAssignmentFiles(1, {}); },
            QStringLiteral("请先登录后提交作业。") },
        { "quiz", [&]() -> QCoro::Task<> { co_await c.loadQuizAttempt(TimelineItem {}); },
            QStringLiteral("请先登录后读取测验。") },
        { "start quiz", [&]() -> QCoro::Task<> { co_await c.startQuizAttempt(TimelineItem {}); },
            QStringLiteral("请先登录后开始测验。") },
        { "save quiz", [&]() -> QCoro::Task<> { co_await c.saveQuizAttempt({}, QuizAttemptSnapshot {}); },
            QStringLiteral("请先登录后保存测验答案。") },
        { "finish quiz", [&]() -> QCoro::Task<> { co_await c.finishQuizAttempt({}, QuizAttemptSnapshot {}); },
            QStringLiteral("请先登录后提交测验。") },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto error = errorOf<MoodleApiException>(testCase.call());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), testCase.message);
        EXPECT_FALSE(error->retryable());
    }
    // Holds for all ten cases together, as the log is not cleared between them.
    EXPECT_TRUE(site.calls().isEmpty());
}

// Unlike the operations above, the refresh methods don't throw. Without a session a course refresh
// ends silently, while a timeline refresh leaves a text in errorMessage().
TEST_F(LearningSiteOperationsTest, LoadsWithoutASession)
{
    AppSessionController& c = make();
    await(c.refreshCourses());
    EXPECT_FALSE(c.errorMessage()) << "courses without a session do nothing";
    await(c.refreshTimeline());
    EXPECT_EQ(c.errorMessage().value_or(QString()), QStringLiteral("请先登录 iVelta 账号。"));
}

// The first load is held back for 300 ms and would bring an empty list. Sign-out and a new sign-in
// happen meanwhile, and the late answer may then change neither the list, the generation nor the
// error message.
TEST_F(LearningSiteOperationsTest, ALoadThatEndsAfterASignOutIsDropped)
{
    AppSessionController& c = signedIn();
    site.enqueueAnswer(QStringLiteral("core_calendar_get_action_events_by_timesort"),
        FakeResponse::json(Json { { "events", Json::array() } }).after(300ms));
    auto loading = c.refreshTimeline();
    // Already true here, because the task has run up to its first wait by the time
    // refreshTimeline() returns.
    EXPECT_TRUE(c.isLoadingTimeline());
    await(c.logout());
    // The sign-out resets the flag itself and doesn't wait for the load that is still under way.
    EXPECT_FALSE(c.isLoadingTimeline());
    await(c.login(kUser, kPassword));
    const qint64 generation = c.authGeneration();
    // Clears whatever the sign-in may have left, so a message found after the next await can only
    // have come later.
    c.clearError();
    await(std::move(loading));
    EXPECT_EQ(c.authGeneration(), generation);
    EXPECT_FALSE(c.errorMessage());
    // Loads of the new session may still be running after login() has ended, so the list is
    // checked only once the controller is idle.
    ASSERT_TRUE(waitUntil([&] { return !c.isBusy(); }));
    EXPECT_EQ(c.timeline().size(), 1) << "the stale empty list did not replace the new one";
}

// A refresh catches the site's error and keeps its text for display. The courses loaded at sign-in
// stay in place, and the loading flag is reset on this path too.
TEST_F(LearningSiteOperationsTest, LoadErrorsLandInTheErrorMessage)
{
    AppSessionController& c = signedIn();
    site.setHandler(QStringLiteral("core_enrol_get_users_courses"), [](const FakeWsCall&) {
        return FakeResponse::json(
            FakeMoodleSite::exception(QStringLiteral("nopermissions"), QStringLiteral("没有权限")));
    });
    await(c.refreshCourses());
    EXPECT_EQ(c.errorMessage().value_or(QString()), QStringLiteral("没有权限"));
    EXPECT_EQ(c.courses().size(), 1) << "the list held before stays";
    EXPECT_FALSE(c.isLoadingCourses());
}

// The result is an optional text: nothing means the reminder was set, a text says why it was not.
// A session is needed at the start, and it must still be the same when the notification service
// has answered.
TEST_F(LearningSiteOperationsTest, AssistantRemindersNeedASessionThatStaysTheSame)
{
    AppSessionController& c = make();
    // One hour ahead, 3600 * 1000 ms, so the reminder time can't pass while the test runs.
    const Instant in = Instant::fromMilliseconds(QDateTime::currentMSecsSinceEpoch() + 3600 * 1000);
    EXPECT_EQ(
        await(c.scheduleAssistantReminder(QStringLiteral("交作业"), QStringLiteral("高数"), in)).value_or(QString()),
        QStringLiteral("请先登录后再让Mirel设置提醒。"));

    await(c.login(kUser, kPassword));
    EXPECT_FALSE(await(c.scheduleAssistantReminder(QStringLiteral("交作业"), QStringLiteral("高数"), in)));
    EXPECT_EQ(notifications->pendingRequests().size(), 1);

    // Keeps the second scheduling waiting for 100 ms, during which the sign-out starts and ends
    // the session it began with.
    notifications->delay = 100ms;
    auto scheduling = c.scheduleAssistantReminder(QStringLiteral("交作业"), QStringLiteral("高数"), in);
    auto signingOut = c.logout();
    EXPECT_EQ(await(std::move(scheduling)).value_or(QString()), QStringLiteral("登录状态已变化，请重新设置提醒。"));
    await(std::move(signingOut));
}

// Follows the two sources of the credentials: the live session first, and the stored pair after a
// restart. With neither of them the result is empty and no exception is thrown.
TEST_F(LearningSiteOperationsTest, MailCredentialsComeFromTheSessionInTheMainWindowOnly)
{
    AppSessionController& c = make();
    EXPECT_FALSE(await(c.loadMailAccessCredentials()));
    await(c.login(kUser, kPassword));
    const auto credentials = await(c.loadMailAccessCredentials());
    ASSERT_TRUE(credentials);
    EXPECT_EQ(credentials->userId, kUser);
    EXPECT_TRUE(credentials->email.startsWith(kUser + u'@'));
    EXPECT_EQ(credentials->password, kPassword);
    // Stands for closing the application. The pair saved by login() stays in the secure storage,
    // from where the next controller reads it.
    controller->dispose();
    controller.reset();

    // Without a session the stored pair serves.
    AppSessionController& restarted = make();
    const auto stored = await(restarted.loadMailAccessCredentials());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->userId, kUser);
    EXPECT_EQ(stored->password, kPassword);
    // The log was never cleared, so this single request is the login above. Neither controller
    // asked for a token to answer a mail request.
    EXPECT_EQ(tokenRequests(), 1) << "no sign-in for the mail credentials";
}

// The session cookie the site's browser sign-in handed over.
QString webSessionCookie(const WebSessionSnapshot& snapshot)
{
    // The first cookie with that name is taken. Without one the result is an empty string, which
    // the callers check for.
    for (const WebSessionCookie& cookie : snapshot.cookies()) {
        if (cookie.name == QStringLiteral("MoodleSession")) {
            return cookie.value;
        }
    }
    return {};
}

// Covers where the credentials for a web session may come from. A main window without a session
// first proves the stored pair with a token request; a study window uses the pair for the browser
// sign-in directly. With nothing stored, both scopes refuse.
TEST_F(LearningSiteOperationsTest, WebSessionsComeFromTheCurrentCredentialsInBothScopes)
{
    const struct {
        const char* name;
        AppSessionScope scope;
        bool signIn;
        bool stored;
        int tokenRequests; // the sign-in, or the silent re-sign-in of a main window without a session
        // Empty where a web session is expected; otherwise the text of the refusal, which also
        // selects the branch in the loop.
        QString refusal;
    } cases[] = {
        { "signed in", AppSessionScope::app, true, false, 1, {} },
        { "main window, stored credentials only", AppSessionScope::app, false, true, 1, {} },
        { "study window, stored credentials only", AppSessionScope::studyWindow, false, true, 0, {} },
        { "main window, nothing stored", AppSessionScope::app, false, false, 0,
            QStringLiteral("请先登录后再加载官网页面。") },
        { "study window, nothing stored", AppSessionScope::studyWindow, false, false, 0,
            QStringLiteral("请先登录后再加载官网页面。") },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Replaced before make(), so the pair saved by the sign-in of the first case can't serve
        // the cases that expect an empty storage.
        secureStorage = std::make_shared<InMemorySecureStorage>();
        if (testCase.stored) {
            storeCredentials(kUser, kPassword);
        }
        site.server().clearLog();
        // The site keeps a running total over all cases. Each case therefore compares with the
        // value before it: one more on success, unchanged on a refusal.
        const int webSignIns = site.webSignInAttempts();
        AppSessionController& c = make(testCase.scope);
        if (testCase.signIn) {
            await(c.login(kUser, kPassword));
        }
        if (testCase.refusal.isEmpty()) {
            const WebSessionSnapshot snapshot = await(c.prepareWebSession());
            EXPECT_EQ(snapshot.baseUrl(), site.baseUrl());
            EXPECT_FALSE(webSessionCookie(snapshot).isEmpty());
            EXPECT_EQ(site.webSignInAttempts(), webSignIns + 1);
        } else {
            const auto error = errorOf<MoodleApiException>(c.prepareWebSession());
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(), testCase.refusal);
            EXPECT_FALSE(error->retryable());
            EXPECT_EQ(site.webSignInAttempts(), webSignIns);
        }
        EXPECT_EQ(tokenRequests(), testCase.tokenRequests);
        // In the case "main window, stored credentials only" one token is requested, and session()
        // is still null afterwards.
        EXPECT_EQ(c.session() != nullptr, testCase.signIn) << "the silent re-sign-in stores no new session";
        controller->dispose();
        controller.reset();
    }
}

// The 100 ms delay of the notifications holds the sign-out open. A web session asked for meanwhile
// is refused at once and does not wait for the end of the sign-out, so the site sees no browser
// sign-in.
TEST_F(LearningSiteOperationsTest, AWebSessionIsRefusedDuringASignOut)
{
    AppSessionController& c = signedIn();
    notifications->delay = 100ms;
    auto signingOut = c.logout();
    const auto during = errorOf<MoodleApiException>(c.prepareWebSession());
    ASSERT_TRUE(during);
    EXPECT_EQ(during->message(), QStringLiteral("退出登录处理中，请稍后重试。"));
    await(std::move(signingOut));
    EXPECT_EQ(site.webSignInAttempts(), 0);
}

// Both a sign-out and a new sign-in by the same user make the half-built web session outdated. The
// caller is told to open the page again, and the cookies already fetched must go too.
TEST_F(LearningSiteOperationsTest, AWebSessionBuiltAcrossASessionChangeIsDroppedAndCleared)
{
    const struct {
        const char* name;
        std::function<QCoro::Task<>(AppSessionController&)> change;
    } cases[] = {
        { "a sign-out", [](AppSessionController& c) { return c.logout(); } },
        { "a new sign-in", [](AppSessionController& c) { return c.login(kUser, kPassword); } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        AppSessionServices s = services();
        // Copied before the services are moved into the controller. It lets the test look at the
        // client's cookies, which the controller shares.
        std::shared_ptr<MoodleApiClient> moodle = s.moodle;
        controller = std::make_unique<AppSessionController>(std::move(s), AppSessionScope::app);
        AppSessionController& c = *controller;
        await(c.login(kUser, kPassword));
        // The change lands while the snapshot is built (the preparation waits for the site).
        auto preparing = c.prepareWebSession();
        // The change runs to its end first, and only then is the preparation awaited, so it is
        // sure to finish in a changed session.
        await(testCase.change(c));
        const auto error = errorOf<MoodleApiException>(std::move(preparing));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), QStringLiteral("登录状态已变化，请重新打开页面。"));
        EXPECT_FALSE(error->retryable());
        EXPECT_TRUE(moodle->webCookies().isEmpty()) << "no cookie of the old session is kept for the next page";
        controller->dispose();
        controller.reset();
    }
}

// The client outlives the sign-out and is used again for the next user. Its cookies and the user
// name of its web session must therefore be cleared, or the next user would open pages as the
// previous one.
TEST_F(LearningSiteOperationsTest, ASignOutEmptiesTheClientsWebSession)
{
    AppSessionServices s = services();
    std::shared_ptr<MoodleApiClient> moodle = s.moodle;
    controller = std::make_unique<AppSessionController>(std::move(s), AppSessionScope::app);
    await(controller->login(kUser, kPassword));
    const WebSessionSnapshot snapshot = await(controller->prepareWebSession());
    // Makes sure there is something to clear; otherwise the check after the sign-out would pass
    // without proving anything.
    ASSERT_FALSE(moodle->webCookies().isEmpty());
    await(controller->logout());
    EXPECT_TRUE(moodle->webCookies().isEmpty());
    EXPECT_FALSE(moodle->webSessionUsername());

    // The next user's pages do not get the previous user's site session.
    site.addUser(QStringLiteral("20230002"), QStringLiteral("pw2"), QStringLiteral("李四"), 43);
    await(controller->login(QStringLiteral("20230002"), QStringLiteral("pw2")));
    const WebSessionSnapshot next = await(controller->prepareWebSession());
    // A different cookie shows that the second user got a browser sign-in of their own.
    EXPECT_NE(webSessionCookie(next), webSessionCookie(snapshot));
    EXPECT_EQ(moodle->webSessionUsername(), std::optional<QString>(QStringLiteral("20230002")));
}

// An upload reports an invalid token in an object with "error" and "errorcode", and this must lead
// to the same silent re-sign-in as a failed site function. The sequence is: upload refused, one
// token request, upload repeated, submission saved.
TEST_F(LearningSiteOperationsTest, AnUploadRefusedForItsTokenSignsInAgainOnce)
{
    AppSessionController& c = signedIn();
    int uploads = 0;
    site.setUploadHandler([&](const FakeUpload& upload) {
        // Only the first upload is refused. A second refusal would test the limit, not the
        // recovery.
        if (++uploads == 1) {
            return FakeResponse::json(Json { { "error", "无效令牌——找不到令牌" }, { "errorcode", "invalidtoken" },
                { "stacktrace", nullptr }, { "debuginfo", nullptr }, { "reproductionlink", nullptr } });
        }
        // Returns the item id that came with the upload, so the answer fits the draft area the
        // client asked for.
        return FakeResponse::json(Json::array({ Json { { "component", "user" }, { "contextid", 5042 },
            { "userid", "42" }, { "filearea", "draft" }, { "filename", "a.txt" }, { "filepath", "/" },
            { "itemid", upload.itemId }, { "license", "unknown" }, { "author", "张三" }, { "source", "" } } }));
    });
    site.clearLog();
    site.server().clearLog();
    await(
        c.submitAssignmentFiles(31, { UploadFilePayload { QStringLiteral("a.txt"), std::nullopt, QByteArray("a") } }));
    EXPECT_EQ(tokenRequests(), 1) << "one silent re-sign-in";
    EXPECT_EQ(uploads, 2);
    // Saved once, since the refused upload ended before this step and only the repeated one
    // reached it.
    EXPECT_EQ(site.calls(QStringLiteral("mod_assign_save_submission")).size(), 1);
}

// The functions a site offers are read at sign-in and kept with the session. Later calls choose by
// that list, so a function the site doesn't name is not even tried.
TEST_F(LearningSiteOperationsTest, TheSessionKeepsTheSiteFunctionsAndPicksTheForumListByThem)
{
    const QString current = QStringLiteral("mod_forum_get_forum_discussions");
    // Set before signedIn(), because the session takes the list over while signing in.
    site.siteFunctions = { QStringLiteral("core_webservice_get_site_info"), current };
    // Ties the ids together: the link below carries module 70, this module leads to forum 15, and
    // the discussion 201 is stored under 15. A mix-up of module and forum id would find no
    // discussion.
    site.courseModules = { FakeMoodleSite::courseModule(70, QStringLiteral("forum"), 15, 7, QStringLiteral("答疑区")) };
    site.forumDiscussions.insert(15, Json::array({ Json { { "discussion", 201 }, { "subject", "期中考试安排" } } }));
    AppSessionController& c = signedIn();
    ASSERT_TRUE(c.session());
    EXPECT_EQ(c.session()->siteFunctions, site.siteFunctions);

    TimelineItem forum;
    forum.id = 812;
    forum.moduleName = QStringLiteral("forum");
    forum.url = site.baseUrl() + QStringLiteral("/mod/forum/view.php?id=70");
    site.clearLog();
    const TimelineDetailData detail = await(c.loadTimelineDetail(forum));
    ASSERT_EQ(detail.discussions.size(), 1);
    EXPECT_EQ(site.calls(current).size(), 1);
    EXPECT_TRUE(site.calls(QStringLiteral("mod_forum_get_forum_discussions_paginated")).isEmpty());
}

// A lease belongs to one session, not to a user. It ends when the same user signs in again as well
// as on a sign-out, and a new one has to be captured each time.
TEST_F(LearningSiteOperationsTest, LeasesEndWithTheSession)
{
    AppSessionController& c = make();
    // Without a session there is nothing to lease, so the result is empty; the last line checks
    // the same after a sign-out.
    EXPECT_FALSE(c.captureSessionLease());
    await(c.login(kUser, kPassword));
    const auto lease = c.captureSessionLease();
    ASSERT_TRUE(lease);
    EXPECT_TRUE(lease->isActive());
    await(c.login(kUser, kPassword));
    EXPECT_FALSE(lease->isActive()) << "a new sign-in is a new session";
    const auto second = c.captureSessionLease();
    ASSERT_TRUE(second);
    await(c.logout());
    EXPECT_FALSE(second->isActive());
    EXPECT_FALSE(c.captureSessionLease());
}

} // namespace
} // namespace orvu::test
