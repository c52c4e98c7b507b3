/*
 * Runs the app's session controller against a fake campus server and checks what it shows, stores
 * and requests for the timetable, the portal profile and the official web pages. A test first
 * seeds the preferences cache or the stored credentials, then builds the controller with
 * signedIn() or make(), queues answers and awaits the controller's coroutines. Several calls are
 * deliberately left running while a sign-out or a new sign-in happens, to pin which results still
 * count afterwards. Results are judged by the controller's state, the server's request log and the
 * waits recorded by the delay fake, so back-off times are compared exactly.
 */
#include "session/session_test_support.h"

#include "timetable/fixture.h"

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

const QString kTimetablePath = QStringLiteral("/mis/student/tts/timetable_min.do");
const QString kPublicKeyPath = QStringLiteral("/auth/flow/login/getSm2PubK");
// The semester name a fetched timetable carries. Held timetables are given other names where a
// test must tell the cached one from the fetched one.
const QString kFreshSemesterName = QStringLiteral("2026-27 Semester 1");
// An index page that has a link but none that leads to an exam timetable, so a load from it ends
// without exams of its own.
const QByteArray kIndexWithoutExamLink
    = "<html><title>ORVU MIS</title><body><a href=\"/mis/exam.do\">Exam</a></body></html>";

class UniversitySystemsTest : public CampusSessionTest {
protected:
    // Builds a new store on each call over the fixture's preferences. The entries live in the
    // preferences, so a test can seed what the controller reads and read back what it wrote.
    [[nodiscard]] SharedPreferencesTimetableCacheStore cache() const
    {
        return SharedPreferencesTimetableCacheStore(preferences);
    }

    // The fixture's timetable under another semester, holding one exam of its own.
    static TimetableData heldTimetable(const QString& semesterId, const QString& semesterName)
    {
        // The courses are the fixture's own, so a held timetable differs from the parsed page in
        // its semester and exams, not in its courses.
        TimetableData timetable = TimetableData::fromHtml(timetableFixture("timetable_page.html"));
        timetable.selectedSemesterId = semesterId;
        timetable.selectedSemesterName = semesterName;
        return timetable.withExamTimetable(ExamTimetableData { ExamTimetableAvailability::available, { heldExam() } });
    }

    // This entry does not occur among the fetched exams. Finding it in a loaded timetable
    // therefore proves that held exams were carried over.
    static ExamTimetableEntry heldExam()
    {
        return ExamTimetableEntry { QStringLiteral("HELD101"), QStringLiteral("已保存的考试"), QDate(2027, 1, 12), 540,
            660, QStringLiteral("A101"), QStringLiteral("12"), QString() };
    }

    // The count keeps growing during a test: one load and one refresh give 2. Loops have to
    // compare with a value taken beforehand.
    [[nodiscard]] int fragmentRequests() { return campus.server().requestCount(kTimetablePath); }
};

TEST_F(UniversitySystemsTest, TheCachedTimetableShowsFirstThenTheFetchedOneIsKept)
{
    // The entry must be on disk before the load starts, or there would be nothing to show ahead of
    // the fetched timetable.
    await(cache().save(kUser, heldTimetable(QStringLiteral("2025-26-2"), QStringLiteral("cached"))));
    AppSessionController& c = signedIn();
    QStringList shown;
    // The signal also fires for changes that leave the timetable alone. Appending a name only when
    // it differs from the last one reduces any number of signals to the sequence of timetables
    // shown.
    QObject::connect(&c, &AppSessionController::changed, [&] {
        if (c.timetable() && (shown.isEmpty() || shown.last() != c.timetable()->selectedSemesterName)) {
            shown.append(c.timetable()->selectedSemesterName);
        }
    });
    // The task runs up to its first suspension as soon as it is called, so both flags can be
    // checked before anything is awaited.
    auto loading = c.ensureTimetableLoaded();
    EXPECT_TRUE(c.isLoadingTimetable());
    EXPECT_TRUE(c.isBusy());
    await(std::move(loading));

    EXPECT_EQ(shown, (QStringList { QStringLiteral("cached"), kFreshSemesterName }));
    ASSERT_TRUE(c.timetable());
    EXPECT_FALSE(c.timetable()->courses.isEmpty());
    EXPECT_EQ(c.timetable()->examAvailability, ExamTimetableAvailability::available);
    EXPECT_FALSE(c.timetable()->exams.isEmpty());
    EXPECT_FALSE(c.timetable()->exams.contains(heldExam())) << "another semester's exams are not carried over";
    EXPECT_FALSE(c.isLoadingTimetable());
    EXPECT_FALSE(c.timetableErrorMessage());
    EXPECT_EQ(await(cache().load(kUser)), c.timetable()) << "the fresh timetable replaced the cache entry";

    // ensureTimetableLoaded() is satisfied by the timetable in memory and leaves the count at 1,
    // while refreshTimetable() fetches regardless and raises it to 2.
    await(c.ensureTimetableLoaded());
    EXPECT_EQ(fragmentRequests(), 1) << "a held timetable is not loaded again";
    await(c.refreshTimetable());
    EXPECT_EQ(fragmentRequests(), 2);
}

TEST_F(UniversitySystemsTest, FetchFailuresKeepTheHeldTimetableWithTheError)
{
    // Every fetch below fails, so the timetable compared after each case can have come from
    // nowhere but this cache entry.
    const TimetableData cached = heldTimetable(QStringLiteral("2025-26-2"), QStringLiteral("cached"));
    await(cache().save(kUser, cached));
    const struct {
        const char* name;
        // Served in order, one per request. The twelve resets leave room for four connections in
        // each of three attempts, so the client's own retries do not run through to the normal
        // page.
        QList<FakeResponse> answers;
        QString message;
        int attempts; // 0: the client's own retries make the count its business
        // The pauses between attempts, one fewer than the attempts: three tries wait 350 ms and
        // then 900 ms, and a 404 ends the load without a wait.
        QList<std::chrono::milliseconds> waits;
    } cases[] = {
        { "a retryable status three times",
            { FakeResponse::withStatus(500), FakeResponse::withStatus(500), FakeResponse::withStatus(500) },
            QStringLiteral("课表请求失败（HTTP 500）。"), 3, { 350ms, 900ms } },
        { "a status that is not retried", { FakeResponse::withStatus(404) },
            QStringLiteral("课表请求失败（HTTP 404）。"), 1, {} },
        { "the connection is reset every time", QList<FakeResponse>(12, FakeResponse::failure(FakeFault::reset)),
            QStringLiteral("课表加载失败，请稍后重试。"), 0, { 350ms, 900ms } },
    };
    AppSessionController& c = signedIn();
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Answers left unused by one case would be served first in the next.
        campus.server().clearQueue();
        campus.server().enqueue("GET", kTimetablePath, testCase.answers);
        // The fake keeps adding to this list, so it has to be emptied for the exact comparison at
        // the end of the round.
        delay->waits.clear();
        const int before = fragmentRequests();
        await(c.refreshTimetable());
        if (testCase.attempts > 0) {
            EXPECT_EQ(fragmentRequests() - before, testCase.attempts);
        }
        EXPECT_EQ(c.timetableErrorMessage().value_or(QString()), testCase.message);
        // The failed refresh must leave the whole timetable as it was, exams included, and not
        // just keep some timetable on show.
        EXPECT_EQ(c.timetable(), std::optional<TimetableData>(cached));
        EXPECT_FALSE(c.isLoadingTimetable());
        EXPECT_EQ(delay->waits, testCase.waits);
    }
    EXPECT_FALSE(c.errorMessage()) << "the learning-site session is untouched";
    EXPECT_TRUE(c.session());
}

TEST_F(UniversitySystemsTest, HeldExamsOfTheSameSemesterOutliveAnUnavailableExamPage)
{
    // Where the exams of the loaded timetable should come from: the cache entry, the exam page or
    // neither.
    enum class Exams { held, fresh, none };
    // Held exams survive when both the id and the name of the semester match. The first row shows
    // how loosely: spaces around the id, letter case, and a wide or doubled space in the name make
    // no difference. The last two rows each change one of the two, and that alone drops the exams.
    const struct {
        const char* name;
        QString semesterId;
        QString semesterName;
        bool examLink;
        bool examPageFails;
        Exams expected;
    } cases[] = {
        { "same semester, no exam page", QStringLiteral(" 2026-27-1 "), QStringLiteral("2026-27\u3000 SEMESTER  1"),
            false, false, Exams::held },
        { "same semester, the exam fetch fails", QStringLiteral("2026-27-1"), kFreshSemesterName, true, true,
            Exams::held },
        { "same semester, fresh exams win", QStringLiteral("2026-27-1"), kFreshSemesterName, true, false,
            Exams::fresh },
        { "another semester id, no exam page", QStringLiteral("2025-26-2"), kFreshSemesterName, false, false,
            Exams::none },
        { "another semester name, the exam fetch fails", QStringLiteral("2026-27-1"),
            QStringLiteral("2026-27 Semester 2"), true, true, Exams::none },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        campus.server().clearQueue();
        campus.setMisIndexHtml(testCase.examLink ? FakeCampusSystems::defaultMisIndexHtml() : kIndexWithoutExamLink);
        if (testCase.examPageFails) {
            // One failing answer is enough to lose the exams. A repeated request would get the
            // normal page and bring fresh exams, which these rows rule out.
            campus.server().enqueue(
                "GET", QString::fromLatin1(FakeCampusSystems::kExamPagePath), FakeResponse::withStatus(500));
        }
        // Replaces the entry the previous round left, because a successful load writes the fetched
        // timetable to the cache.
        await(cache().save(kUser, heldTimetable(testCase.semesterId, testCase.semesterName)));
        AppSessionController& c = signedIn();
        await(c.ensureTimetableLoaded());
        ASSERT_TRUE(c.timetable());
        EXPECT_EQ(c.timetable()->selectedSemesterName, kFreshSemesterName);
        EXPECT_FALSE(c.timetableErrorMessage()) << "exam failures show nothing";
        switch (testCase.expected) {
        case Exams::held:
            EXPECT_EQ(c.timetable()->exams, QList<ExamTimetableEntry> { heldExam() });
            EXPECT_EQ(c.timetable()->examAvailability, ExamTimetableAvailability::available);
            break;
        case Exams::fresh:
            EXPECT_FALSE(c.timetable()->exams.isEmpty());
            EXPECT_FALSE(c.timetable()->exams.contains(heldExam()));
            break;
        case Exams::none:
            EXPECT_TRUE(c.timetable()->exams.isEmpty());
            break;
        }
        // Each round needs a controller that holds no timetable, since ensureTimetableLoaded()
        // would otherwise return without loading. The reference c is dead once the controller is
        // reset.
        controller->dispose();
        controller.reset();
    }
}

TEST_F(UniversitySystemsTest, TimetableLoadsAreSingleFlightPerGeneration)
{
    AppSessionController& c = signedIn();
    // The delayed answer keeps the first load running while the second call is made, so the second
    // has a load to join.
    campus.server().enqueue(
        "GET", kTimetablePath, FakeResponse::html(timetableFixture("timetable_page.html").toUtf8()).after(200ms));
    auto first = c.refreshTimetable();
    auto second = c.refreshTimetable();
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(fragmentRequests(), 1);

    // A sign-out leaves the running load behind: the next session starts its own.
    campus.server().enqueue("GET", kTimetablePath, FakeResponse::withStatus(500).after(200ms));
    // This load meets the sign-out while still unfinished. Signing out clears the loading flag at
    // once and does not wait for the load to end.
    auto stale = c.refreshTimetable();
    await(c.logout());
    EXPECT_FALSE(c.isLoadingTimetable());
    await(c.login(kUser, kPassword));
    // The new session must not join the stale load, whose result it would never receive.
    auto fresh = c.refreshTimetable();
    EXPECT_TRUE(c.isLoadingTimetable());
    // Both loads are finished before the checks, so the stale one has had its chance to set an
    // error or clear the new session's state.
    await(std::move(stale));
    await(std::move(fresh));
    ASSERT_TRUE(c.timetable());
    EXPECT_FALSE(c.timetableErrorMessage()) << "the stale load's failure is dropped";
    EXPECT_FALSE(c.isLoadingTimetable());
}

TEST_F(UniversitySystemsTest, ATimetableFetchedAcrossASignOutIsNeitherShownNorCached)
{
    AppSessionController& c = signedIn();
    campus.server().enqueue(
        "GET", kTimetablePath, FakeResponse::html(timetableFixture("timetable_page.html").toUtf8()).after(200ms));
    auto loading = c.refreshTimetable();
    // Signing out before the request has reached the server would test a load that never fetched.
    // Here the page is already on its way and arrives after the sign-out.
    ASSERT_TRUE(waitUntil([&] { return fragmentRequests() == 1; }));
    await(c.logout());
    await(std::move(loading));
    // Gives a late signal or cache write time to happen before its absence is checked.
    spin(50ms);
    EXPECT_FALSE(c.timetable());
    EXPECT_FALSE(c.isLoadingTimetable());
    EXPECT_FALSE(c.timetableErrorMessage());
    EXPECT_EQ(await(cache().load(kUser)), std::nullopt) << "the signed-out user's timetable stays off the disk";
}

// The three entry points refuse in different ways: the timetable sets its error message, the
// official page throws, and the portal profile stays empty without a word.
TEST_F(UniversitySystemsTest, WithoutCredentialsNothingReachesTheCampus)
{
    AppSessionController& c = make();
    await(c.refreshTimetable());
    EXPECT_EQ(c.timetableErrorMessage().value_or(QString()), QStringLiteral("请先登录后加载课表。"));
    EXPECT_FALSE(c.isLoadingTimetable());
    const auto refusal = errorOf<OrvuMisException>(c.prepareOfficialWebSession(OfficialWebTarget::mis));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message(), QStringLiteral("请先登录后再加载学校官网页面。"));
    // Trying again cannot help until someone signs in.
    EXPECT_FALSE(refusal->retryable());
    await(c.refreshPortalProfile());
    EXPECT_FALSE(c.portalProfile());
    EXPECT_TRUE(campus.server().requests().isEmpty());
}

TEST_F(UniversitySystemsTest, PortalProfileAndPhotoAfterSignIn)
{
    AppSessionController& c = signedIn();
    // Signing in starts the profile load itself and returns before it is done, so the test has to
    // wait for it.
    ASSERT_TRUE(waitUntil([&] { return !c.isLoadingPortalProfile(); }));
    ASSERT_TRUE(c.portalProfile());
    EXPECT_EQ(c.portalProfile()->userName, QStringLiteral("张三"));
    ASSERT_TRUE(c.portalPhoto());
    EXPECT_TRUE(c.portalPhoto()->startsWith(QByteArray::fromHex("89504e470d0a1a0a")));
    EXPECT_FALSE(c.isLoadingPortalPhoto());

    // A photo failure leaves the photo empty; a profile failure keeps the profile held.
    campus.server().enqueue("GET", QString::fromLatin1(FakeCampusSystems::kPhotoPath), FakeResponse::withStatus(500));
    // The refresh succeeds for the profile but not for the photo, and the photo held before is
    // dropped instead of being shown on.
    await(c.refreshPortalProfile());
    EXPECT_TRUE(c.portalProfile());
    EXPECT_FALSE(c.portalPhoto());
    const auto held = c.portalProfile();
    // Four failures are queued so that a repeated request within the refresh does not meet the
    // normal answer.
    campus.server().enqueue(
        "GET", QStringLiteral("/api/hrm/login/getAccountList"), QList<FakeResponse>(4, FakeResponse::withStatus(500)));
    await(c.refreshPortalProfile());
    EXPECT_EQ(c.portalProfile(), held);
    EXPECT_FALSE(c.isLoadingPortalProfile());
    // Profile trouble must not show up in the messages of the learning site or the timetable.
    EXPECT_FALSE(c.errorMessage());
    EXPECT_FALSE(c.timetableErrorMessage());
}

TEST_F(UniversitySystemsTest, OfficialWebSessionsTryThreeTimesFromTheStoredCredentials)
{
    // No learning-site session is needed: the stored pair signs on to the university systems.
    storeCredentials(kUser, kPassword);
    AppSessionController& c = make();
    // An answer without a key counts as a failed attempt although its status is fine. It is served
    // once, so the second attempt succeeds: two key requests with one 350 ms wait between them.
    campus.server().enqueue("GET", kPublicKeyPath, FakeResponse::json(Json::object()));
    const WebSessionSnapshot snapshot = await(c.prepareOfficialWebSession(OfficialWebTarget::mis));
    EXPECT_EQ(QUrl(snapshot.baseUrl()).host(), QString::fromLatin1(FakeCampusSystems::kMisHost));
    EXPECT_FALSE(snapshot.cookies().isEmpty());
    EXPECT_EQ(campus.server().requestCount(kPublicKeyPath), 2);
    EXPECT_EQ(delay->waits, QList<std::chrono::milliseconds> { 350ms });
    // The first controller is shut down before the next is made. The credentials stay stored, so
    // the second one can start from them as well.
    controller->dispose();
    controller.reset();

    // This answer stays in place for all later requests, unlike a queued one, so all three
    // attempts fail.
    campus.setPublicKeyAnswer(Json::object());
    delay->waits.clear();
    AppSessionController& again = make();
    const auto failure = errorOf<OrvuMisException>(again.prepareOfficialWebSession(OfficialWebTarget::portal));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), QStringLiteral("未获取到统一认证公钥。"));
    // The server counts across both controllers: 2 requests from the first and 3 from the second.
    EXPECT_EQ(campus.server().requestCount(kPublicKeyPath), 5);
    EXPECT_EQ(delay->waits, (QList<std::chrono::milliseconds> { 350ms, 900ms }));
}

TEST_F(UniversitySystemsTest, AnOfficialWebSessionBuiltAcrossANewSignInAsksToReopenThePage)
{
    AppSessionController& c = signedIn();
    ASSERT_TRUE(waitUntil([&] { return !c.isLoadingPortalProfile(); }));
    // Neither call is awaited here. Both start at once, so the sign-in changes the login state
    // while the page session is still being built.
    auto preparing = c.prepareOfficialWebSession(OfficialWebTarget::portal);
    auto signingIn = c.login(kUser, kPassword);
    const auto error = errorOf<OrvuMisException>(std::move(preparing));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("登录状态已变化，请重新打开页面。"));
    // Both flags are off because neither an automatic retry nor another sign-in is wanted, just
    // opening the page again.
    EXPECT_FALSE(error->retryable());
    EXPECT_FALSE(error->reauthenticate());
    await(std::move(signingIn));
}

TEST_F(UniversitySystemsTest, SignOutEndsTheUniversitySessionAndRefusesOfficialPagesMeanwhile)
{
    AppSessionController& c = signedIn();
    ASSERT_TRUE(waitUntil([&] { return !c.isLoadingPortalProfile(); }));
    // Without a ready session and its cookies, the checks after the sign-out would hold trivially.
    await(c.prepareOfficialWebSession(OfficialWebTarget::mis));
    ASSERT_TRUE(mis->misSessionReady());
    // Stands for a cookie that a page set inside the web view. Reconciling copies it into the
    // app's own cookie jar.
    const WebSessionCookie reported { QStringLiteral("MIS_VIEW"), QStringLiteral("from-view"),
        QString::fromLatin1(FakeCampusSystems::kMisHost), QStringLiteral("/"), true, true, true, QStringLiteral("lax"),
        std::nullopt };
    await(c.reconcileOfficialWebSession(OfficialWebTarget::mis, { reported }));
    auto carries = [&](const QString& name) {
        for (const auto& cookie : mis->cookieJar().cookies()) {
            if (cookie.name == name) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(carries(QStringLiteral("MIS_VIEW")));

    // Slows the sign-out down so that the next request for an official page falls in the middle of
    // it.
    notifications->delay = 100ms;
    auto signingOut = c.logout();
    const auto during = errorOf<OrvuMisException>(c.prepareOfficialWebSession(OfficialWebTarget::portal));
    ASSERT_TRUE(during);
    EXPECT_EQ(during->message(), QStringLiteral("退出登录处理中，请稍后重试。"));
    await(std::move(signingOut));
    EXPECT_FALSE(mis->misSessionReady());
    EXPECT_FALSE(mis->portalSessionReady());
    // The cookie taken over from the web view has to go too, not just those the sign-on itself
    // received.
    EXPECT_TRUE(mis->cookieJar().cookies().isEmpty());
    EXPECT_FALSE(c.portalProfile());
    EXPECT_FALSE(c.timetable());

    // Reports from a web view can still come in after the sign-out. They must neither refill the
    // jar nor cause a request.
    const int before = campus.server().requests().size();
    await(c.reconcileOfficialWebSession(OfficialWebTarget::mis, { reported }));
    EXPECT_TRUE(mis->cookieJar().cookies().isEmpty()) << "nothing is taken back without a session";
    EXPECT_EQ(campus.server().requests().size(), before);
}

TEST_F(UniversitySystemsTest, AStudyWindowShowsTheCachedTimetableAndRefusesOfficialPages)
{
    const TimetableData cached = heldTimetable(QStringLiteral("2026-27-1"), kFreshSemesterName);
    await(cache().save(kUser, cached));
    storeCredentials(kUser, kPassword);
    AppSessionController& c = make(AppSessionScope::studyWindow);
    await(c.restoreSessionIfPossible());
    // A restored study window counts as logged in while it has no learning-site session. Code that
    // needs the session must check session(), not isLoggedIn().
    EXPECT_TRUE(c.isLoggedIn());
    EXPECT_FALSE(c.session());

    await(c.ensureTimetableLoaded());
    EXPECT_EQ(c.timetable(), std::optional<TimetableData>(cached));
    EXPECT_FALSE(c.isLoadingTimetable());
    EXPECT_FALSE(c.timetableErrorMessage());
    await(c.refreshPortalProfile());
    EXPECT_FALSE(c.portalProfile());
    const auto refusal = errorOf<OrvuMisException>(c.prepareOfficialWebSession(OfficialWebTarget::mis));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message(), QStringLiteral("请返回掌上ORVU主窗口打开 MIS 或统一门户。"));
    // Must complete quietly in this window, without an exception or a request.
    await(c.resetOfficialWebSession(OfficialWebTarget::mis));
    // The empty fallback exception turns a missing error into a message mismatch, where reading an
    // empty optional would be undefined.
    EXPECT_EQ(errorOf<MoodleApiException>(c.loadCourseContents(7)).value_or(MoodleApiException({})).message(),
        QStringLiteral("请先登录后查看课程内容。"));
    EXPECT_TRUE(campus.server().requests().isEmpty()) << "a study window never reaches the university systems";
    EXPECT_EQ(tokenRequests(), 0) << "nor signs in to the learning site";
}

} // namespace
} // namespace orvu::test
