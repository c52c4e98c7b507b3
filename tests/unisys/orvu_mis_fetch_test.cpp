#include "unisys/unisys_test_support.h"

#include <QUrlQuery>

namespace orvu {
namespace {

using test::CampusClientTest;
using test::FakeCampusSystems;
using test::FakeFault;
using test::FakeRequest;
using test::FakeResponse;
using test::misFailureOf;
using namespace std::chrono_literals;

const QString kTimetablePath = QStringLiteral("/mis/student/tts/timetable_min.do");
const QString kIndexPath = QStringLiteral("/mis/usr/index.do");
const QString kExamPath = QString::fromLatin1(FakeCampusSystems::kExamPagePath);
const QString kCardPath = QStringLiteral("/api/hrm/resource/getResourceCard");
const QString kAccountListPath = QStringLiteral("/api/hrm/login/getAccountList");
const QString kMisCallback = QStringLiteral("/mis/sso/callback");

class OrvuMisFetches : public CampusClientTest {
protected:
    // Opens the MIS first, so a test counts only the requests of the fetch itself.
    void openMis()
    {
        test::await(peer.ensureMis(password(), user()));
        server().clearLog();
    }
    void openPortal()
    {
        test::await(peer.ensurePortal(password(), user()));
        server().clearLog();
    }
    QStringList pathsTo(const char* host)
    {
        QStringList paths;
        for (const FakeRequest& request : campus.requestsToHost(QString::fromLatin1(host))) {
            paths.append(request.path);
        }
        return paths;
    }
};

TEST_F(OrvuMisFetches, TimetableFromTheMisWithItsHeaders)
{
    const TimetableData timetable = test::await(client.fetchTimetable(password(), user()));
    EXPECT_FALSE(timetable.courses.isEmpty());
    const auto fragments = server().requestsTo(kTimetablePath);
    ASSERT_EQ(fragments.size(), 1);
    EXPECT_EQ(fragments[0].header("x-requested-with"), "XMLHttpRequest");
    EXPECT_EQ(fragments[0].header("referer"), "https://mis.campus.test/mis/usr/index.do");
    EXPECT_EQ(fragments[0].header("accept"), "*/*");
    EXPECT_TRUE(fragments[0].header("cookie").contains("JSESSIONID="));
}

TEST_F(OrvuMisFetches, TimetableStatusesDecideBetweenOneRebuildAndTheCaller)
{
    const struct {
        QList<int> statuses; // answers of the fragment before the fixture
        QString message;
        bool retryable;
        bool reauthenticate;
        int fragmentRequests;
        int handOffs;
    } cases[] = {
        { { 401, 401 }, "课表请求失败（HTTP 401）。", false, true, 2, 1 },
        { { 403, 403 }, "课表请求失败（HTTP 403）。", false, true, 2, 1 },
        { { 401 }, "<no error>", false, false, 2, 1 },
        { { 500 }, "课表请求失败（HTTP 500）。", true, false, 1, 0 },
        { { 429 }, "课表请求失败（HTTP 429）。", true, false, 1, 0 },
        { { 404 }, "课表请求失败（HTTP 404）。", false, false, 1, 0 },
    };
    for (const auto& c : cases) {
        openMis();
        for (int status : c.statuses) {
            server().enqueue("GET", kTimetablePath, FakeResponse::withStatus(status));
        }
        const auto failure = misFailureOf(client.fetchTimetable(password(), user()));
        EXPECT_EQ(failure.message, c.message) << c.statuses.first();
        EXPECT_EQ(failure.retryable, c.retryable) << c.statuses.first();
        EXPECT_EQ(failure.reauthenticate, c.reauthenticate) << c.statuses.first();
        EXPECT_EQ(server().requestCount(kTimetablePath), c.fragmentRequests) << c.statuses.first();
        EXPECT_EQ(server().requestCount(kMisCallback), c.handOffs) << c.statuses.first();
        server().clearQueue();
    }
    // The rebuild reused the live sign-on.
    EXPECT_EQ(campus.passwordSignIns(), 1);
}

TEST_F(OrvuMisFetches, ATimetableSignInPageRebuildsOnceAndThenFails)
{
    openMis();
    server().enqueue("GET", kTimetablePath, FakeResponse::html(FakeCampusSystems::signInPageHtml()));
    EXPECT_FALSE(test::await(client.fetchTimetable(password(), user())).courses.isEmpty());
    EXPECT_EQ(server().requestCount(kMisCallback), 1);

    openMis();
    server().enqueue("GET", kTimetablePath,
        QList<FakeResponse> {
            FakeResponse::html(FakeCampusSystems::signInPageHtml()), FakeResponse::html("<html>登录超时</html>") });
    const auto failure = misFailureOf(client.fetchTimetable(password(), user()));
    EXPECT_EQ(failure.message, "MIS 登录状态已失效，请稍后重试。");
    EXPECT_TRUE(failure.retryable);
    EXPECT_TRUE(failure.reauthenticate);
    EXPECT_FALSE(client.misSessionReady());
}

TEST_F(OrvuMisFetches, ATimetableWithoutCoursesIsAnError)
{
    campus.setTimetableHtml("<html><head><title>ORVU MIS</title></head><body><table id=\"x\"></table></body></html>");
    const auto failure = misFailureOf(client.fetchTimetable(password(), user()));
    EXPECT_EQ(failure.message, "MIS 课表解析失败，请稍后重试。");
    EXPECT_TRUE(failure.retryable);
    EXPECT_FALSE(failure.reauthenticate);
}

TEST_F(OrvuMisFetches, ExamTimetableFollowsTheIndexLink)
{
    openMis();
    const ExamTimetableData exams = test::await(client.fetchExamTimetable(password(), user()));
    EXPECT_EQ(exams.availability, ExamTimetableAvailability::available);
    EXPECT_FALSE(exams.entries.isEmpty());
    // The probe of the ensure, the index page of the fetch, then the exam page.
    EXPECT_EQ(pathsTo(FakeCampusSystems::kMisHost), (QStringList { kIndexPath, kIndexPath, kExamPath }));
    const FakeRequest page = server().requestsTo(kExamPath).first();
    EXPECT_EQ(page.header("x-requested-with"), "XMLHttpRequest");
    EXPECT_EQ(page.header("referer"), "https://mis.campus.test/mis/usr/index.do");
    EXPECT_EQ(page.header("accept"), "text/html,application/xhtml+xml,*/*");
    EXPECT_EQ(server().requestsTo(kIndexPath).last().header("accept"), "text/html,application/xhtml+xml,*/*");
}

TEST_F(OrvuMisFetches, AnIndexWithoutExamLinkIsUnavailableWithoutFurtherRequests)
{
    campus.setMisIndexHtml("<html><title>ORVU MIS</title><body><a href=\"/mis/exam.do\">Exam</a></body></html>");
    openMis();
    const ExamTimetableData exams = test::await(client.fetchExamTimetable(password(), user()));
    EXPECT_EQ(exams.availability, ExamTimetableAvailability::unavailable);
    EXPECT_TRUE(exams.entries.isEmpty());
    EXPECT_EQ(pathsTo(FakeCampusSystems::kMisHost), (QStringList { kIndexPath, kIndexPath }));
}

TEST_F(OrvuMisFetches, ExamTimetableHasTwoAttemptsWithTheEntryAndPageLabels)
{
    const QByteArray signIn = FakeCampusSystems::signInPageHtml();
    const std::optional<FakeResponse> real;
    // Index requests of one fetch: the ensure's probe, the fetch's own; in a second attempt the
    // hand-off's landing and the open's check, then the fetch's own again.
    const struct {
        QList<std::optional<FakeResponse>> index;
        QList<FakeResponse> page; // answers of the exam page before the fixture
        QString message;
        bool retryable;
        bool reauthenticate;
        int examPageRequests;
    } cases[] = {
        { { real, FakeResponse::withStatus(403), real, real, FakeResponse::withStatus(401) }, {},
            "考试时间入口请求失败（HTTP 401）。", false, true, 0 },
        { { real, FakeResponse::withStatus(403) }, {}, "<no error>", false, false, 1 },
        { { real, FakeResponse::withStatus(503) }, {}, "考试时间入口请求失败（HTTP 503）。", true, false, 0 },
        { { real, FakeResponse::html(signIn), real, real, FakeResponse::html(signIn) }, {},
            "MIS 登录状态已失效，请稍后重试。", true, true, 0 },
        { {}, { FakeResponse::withStatus(500) }, "考试时间页面请求失败（HTTP 500）。", true, false, 1 },
        { {}, { FakeResponse::withStatus(403), FakeResponse::withStatus(403) }, "考试时间页面请求失败（HTTP 403）。",
            false, true, 2 },
        { {}, { FakeResponse::html(signIn), FakeResponse::html(signIn) }, "MIS 考试时间登录状态已失效，请稍后重试。",
            true, true, 2 },
        { {}, { FakeResponse::html(signIn) }, "<no error>", false, false, 2 },
    };
    int index = 0;
    for (const auto& c : cases) {
        openMis();
        auto script = std::make_shared<QList<std::optional<FakeResponse>>>(c.index);
        server().hostRoute(FakeCampusSystems::kMisHost, "GET", kIndexPath, [script](const FakeRequest&) {
            const std::optional<FakeResponse> next = script->isEmpty() ? std::nullopt : script->takeFirst();
            return next.value_or(FakeResponse::html(FakeCampusSystems::defaultMisIndexHtml()));
        });
        server().enqueue("GET", kExamPath, c.page);
        const auto failure = misFailureOf(client.fetchExamTimetable(password(), user()));
        EXPECT_EQ(failure.message, c.message) << index;
        EXPECT_EQ(failure.retryable, c.retryable) << index;
        EXPECT_EQ(failure.reauthenticate, c.reauthenticate) << index;
        EXPECT_EQ(server().requestCount(kExamPath), c.examPageRequests) << index;
        EXPECT_TRUE(script->isEmpty()) << index;
        server().clearQueue();
        ++index;
    }
    EXPECT_EQ(campus.passwordSignIns(), 1);
}

TEST_F(OrvuMisFetches, FindsTheExamLinkByTextOrAttributesAndOnlyUnderTheMis)
{
    const QUrl base("https://mis.campus.test/mis/usr/index.do");
    const struct {
        const char* html;
        std::optional<QString> found;
    } cases[] = {
        { "<a href=\"../student/exam.do?term=1\">Examination Timetable</a>",
            "https://mis.campus.test/mis/student/exam.do?term=1" },
        { "<a href=\"/mis/e.do\">EXAM  TIME TABLE</a>", "https://mis.campus.test/mis/e.do" },
        { "<a href=\"/mis/e.do\">exam schedule</a>", "https://mis.campus.test/mis/e.do" },
        { "<area title=\"考试安排\" href=\"/mis/area.do\">", "https://mis.campus.test/mis/area.do" },
        { "<a id=\"examTimetable\" href=\"/mis/id.do\">x</a>", "https://mis.campus.test/mis/id.do" },
        { "<a aria-label=\"考试时间表\" href=\"/mis/aria.do\"></a>", "https://mis.campus.test/mis/aria.do" },
        { "<form name=\"考试安排\" action=\"/mis/form.do\"></form>", "https://mis.campus.test/mis/form.do" },
        { "<a href=\"javascript:void(0)\" onclick=\"openPage('/mis/student/exam/list.do', 'main')\">考试安排</a>",
            "https://mis.campus.test/mis/student/exam/list.do" },
        { "<a href=\"javascript:go('exam/quoted.do')\">考试安排</a>",
            "https://mis.campus.test/mis/usr/exam/quoted.do" },
        { "<a href=\"#exam\">考试安排</a>", std::nullopt },
        { "<a href=\"https://evil.test/mis/e.do\">考试安排</a><a href=\"http://mis.campus.test/mis/e.do\">考试安排</a>"
          "<a href=\"/other/e.do\">考试安排</a><a href=\"https://u@mis.campus.test/mis/e.do\">考试安排</a>",
            std::nullopt },
        { "<a href=\"/other/e.do\">考试安排</a><a href=\"/mis/second.do\">考试安排</a>",
            "https://mis.campus.test/mis/second.do" },
        { "<a href=\"/mis/exam.do\">Exam</a><a href=\"/mis/time.do\">Timetable</a>", std::nullopt },
        { "<div title=\"考试安排\" onclick=\"go('/mis/div.do')\"></div>", std::nullopt },
    };
    for (const auto& c : cases) {
        const auto found = peer.findExamTimetableUri(QString::fromUtf8(c.html), base);
        EXPECT_EQ(found ? std::optional<QString>(found->toString()) : std::nullopt, c.found) << c.html;
    }

    EXPECT_EQ(OrvuMisClient::_uriCandidates(" /mis/a.do?x=1&y=%20 "), QStringList { "/mis/a.do?x=1&y=%20" });
    EXPECT_EQ(OrvuMisClient::_uriCandidates("open('/mis/a.do', \" b \")"), (QStringList { "/mis/a.do", "b" }));
    EXPECT_EQ(OrvuMisClient::_uriCandidates("JavaScript:x"), QStringList {});
}

TEST_F(OrvuMisFetches, PortalProfileWithTheResourceCard)
{
    campus.setResourceCard(Json::object({ { "status", "1" },
        { "data",
            Json::object(
                { { "fields", Json::array({ Json::object({ { "label", "性别" }, { "value", "女" } }) }) } }) } }));
    openPortal();
    const PortalAccountProfile profile = test::await(client.fetchPortalAccountProfile(password(), user()));
    EXPECT_EQ(profile.userName, "张三");
    EXPECT_EQ(profile.department, "计算机科学与技术");
    EXPECT_EQ(profile.id, std::optional<qint64>(1024));
    EXPECT_EQ(profile.gender, "女");

    // The ensure's probe and the profile's own account list, then the card.
    EXPECT_EQ(pathsTo(FakeCampusSystems::kPortalHost), (QStringList { kAccountListPath, kAccountListPath, kCardPath }));
    const FakeRequest card = server().requestsTo(kCardPath).first();
    EXPECT_EQ(
        card.target, "/api/hrm/resource/getResourceCard?operation=getResourceBaseView&id=1024&cmd=getResourceBaseData");
    for (const FakeRequest& request : campus.requestsToHost(FakeCampusSystems::kPortalHost)) {
        EXPECT_EQ(request.header("accept"), "*/*");
        EXPECT_EQ(request.header("x-requested-with"), "XMLHttpRequest");
        EXPECT_EQ(request.header("referer"), "https://portal.campus.test/wui/index.html");
    }
    EXPECT_FALSE(
        QUrlQuery(server().requestsTo(kAccountListPath).first().query()).queryItemValue("__random__").isEmpty());
}

TEST_F(OrvuMisFetches, PortalProfileFailuresAndAProfileWithoutId)
{
    campus.setAccountData(Json::object({ { "username", "李四" } }));
    openPortal();
    const PortalAccountProfile withoutId = test::await(client.fetchPortalAccountProfile(password(), user()));
    EXPECT_EQ(withoutId.userName, "李四");
    EXPECT_FALSE(withoutId.id);
    EXPECT_EQ(server().requestCount(kCardPath), 0);

    // Only a photo: the account list counts as signed in, but there is no profile.
    campus.setAccountData(Json::object({ { "icon", "/photo" } }));
    const auto empty = misFailureOf(client.fetchPortalAccountProfile(password(), user()));
    EXPECT_EQ(empty.message, "未获取到统一门户账号信息。");
    EXPECT_FALSE(empty.retryable);

    campus.setAccountData(Json::object({ { "username", "李四" } }));
    openPortal();
    server().enqueue("GET", kAccountListPath,
        QList<FakeResponse> {
            FakeResponse::json(Json::object({ { "status", "1" }, { "data", Json::object({ { "a", 1 } }) } })),
            FakeResponse::json(Json::object({ { "status", 1 }, { "data", Json::object({ { "a", 1 } }) } })) });
    const auto numeric = misFailureOf(client.fetchPortalAccountProfile(password(), user()));
    EXPECT_EQ(numeric.message, "统一门户用户信息加载失败。");
    EXPECT_FALSE(numeric.retryable);
}

TEST_F(OrvuMisFetches, ResourceCardFailuresLeaveTheAccountProfile)
{
    OrvuMisClientOptions options = campus.clientOptions();
    options.requestTimeout = 400ms;
    OrvuMisClient quick(options);
    const struct {
        const char* what;
        FakeResponse answer;
    } cases[] = {
        { "status", FakeResponse::withStatus(500) },
        { "not json", FakeResponse::malformedJson() },
        { "array", FakeResponse::json(Json::array()) },
        { "time-out", FakeResponse::failure(FakeFault::hang) },
        { "reset", FakeResponse::failure(FakeFault::reset) },
        { "garbage", FakeResponse::failure(FakeFault::malformedStatusLine) },
    };
    // Every try of the card fails alike: Qt sends a request again when a kept-alive connection breaks.
    auto answer = std::make_shared<FakeResponse>();
    server().hostRoute(
        FakeCampusSystems::kPortalHost, "GET", kCardPath, [answer](const FakeRequest&) { return *answer; });
    for (const auto& c : cases) {
        *answer = c.answer;
        const PortalAccountProfile profile = test::await(quick.fetchPortalAccountProfile(password(), user()));
        EXPECT_EQ(profile.userName, "张三") << c.what;
        EXPECT_TRUE(profile.gender.isEmpty()) << c.what;
    }
    *answer = FakeResponse::json(Json::object({ { "data", Json::object({ { "xb", "男" } }) } }));
    EXPECT_EQ(test::await(quick.fetchPortalAccountProfile(password(), user())).gender, "男");
}

TEST_F(OrvuMisFetches, PhotoUrlsResolveOnlyToThePortalOrigin)
{
    const struct {
        QString text;
        std::optional<QString> uri;
    } cases[] = {
        { "/weaver/weaver.file.FileDownload?fileid=77",
            "https://portal.campus.test/weaver/weaver.file.FileDownload?fileid=77" },
        { "  photo.jpg ", "https://portal.campus.test/photo.jpg" },
        { "//portal.campus.test/p.png", "https://portal.campus.test/p.png" },
        { "http://portal.campus.test/p.png", "https://portal.campus.test/p.png" },
        { "HTTP://Portal.Campus.Test:80/p.png", "https://portal.campus.test/p.png" },
        { "http://portal.campus.test:8080/p.png", std::nullopt },
        { "https://portal.campus.test:443/p.png", "https://portal.campus.test:443/p.png" },
        { "https://mis.campus.test/p.png", std::nullopt },
        { "//evil.test/p.png", std::nullopt },
        { "https://u:p@portal.campus.test/p.png", std::nullopt },
        { "ftp://portal.campus.test/p.png", std::nullopt },
        { "https://[portal", std::nullopt },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "/" + QString(2047, 'a'), "https://portal.campus.test/" + QString(2047, 'a') },
        { "/" + QString(2048, 'a'), std::nullopt },
    };
    for (const auto& c : cases) {
        const auto uri = peer.resolvePortalAvatarUri(c.text);
        EXPECT_EQ(uri ? std::optional<QString>(uri->toString()) : std::nullopt, c.uri) << c.text.left(60).toStdString();
    }
}

TEST_F(OrvuMisFetches, PhotoBytesAndTheirFailures)
{
    const QString photo = QString::fromLatin1(FakeCampusSystems::kPhotoPath) + "?fileid=77";
    const auto bytes = test::await(client.fetchPortalAccountAvatar(photo, password(), user()));
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->startsWith(QByteArray::fromHex("89504e47")));
    const FakeRequest request = server().requestsTo(FakeCampusSystems::kPhotoPath).first();
    EXPECT_EQ(request.header("accept"), "image/avif,image/webp,image/*,*/*;q=0.8");
    EXPECT_EQ(request.header("referer"), "https://portal.campus.test/wui/index.html");

    server().clearLog();
    EXPECT_EQ(
        test::await(client.fetchPortalAccountAvatar("https://evil.test/p.png", password(), user())), std::nullopt);
    EXPECT_TRUE(server().requests().isEmpty());

    const struct {
        FakeResponse answer;
        QString message;
        bool retryable;
    } cases[] = {
        { FakeResponse::html("<html></html>"), "统一门户学生照片格式异常。", false },
        { FakeResponse::ok({}, "image/png"), "统一门户学生照片格式异常。", false },
        { FakeResponse::ok("GIF89a", "IMAGE/GIF"), "<no error>", false },
        { FakeResponse::withStatus(404), "统一门户学生照片加载失败（HTTP 404）。", false },
        { FakeResponse::withStatus(401), "统一门户学生照片加载失败（HTTP 401）。", false },
        { FakeResponse::withStatus(503), "统一门户学生照片加载失败（HTTP 503）。", true },
        { FakeResponse::ok(QByteArray(5'242'881, 'x'), "image/jpeg"), "学校接口返回的数据超过安全大小限制。", false },
        { FakeResponse::ok(QByteArray(5'242'880, 'x'), "image/jpeg"), "<no error>", false },
    };
    for (const auto& c : cases) {
        server().enqueue("GET", FakeCampusSystems::kPhotoPath, c.answer);
        const auto failure = misFailureOf(client.fetchPortalAccountAvatar(photo, password(), user()));
        EXPECT_EQ(failure.message, c.message) << c.answer.status;
        EXPECT_EQ(failure.retryable, c.retryable) << c.answer.status;
        EXPECT_FALSE(failure.reauthenticate);
    }
}

} // namespace
} // namespace orvu
