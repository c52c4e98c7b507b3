/*
 * Runs RemoteTeacherReviewService against a fake HTTP service and in-memory storage. Public pages
 * are fetched without identity; reading or saving one's own review uses a device token kept in a
 * record under the user's mail address. A save enrols the device if it has no token, and enrols
 * once more if the token is refused with 401. The tests look at both ends: the requests the fake
 * logged, and the device record left in the store. Answers queued on the fake take the place of
 * its normal routes, which is how failures are staged.
 */
#include "services/teacher_reviews/teacher_review_service.h"

#include "fakes/fake_teacher_review_service.h"
#include "services/session/usage_sync_service.h"
#include "support/async_test.h"
#include "support/error_message.h"
#include "support/in_memory_preferences.h"
#include "support/in_memory_secure_storage.h"
#include "support/recording_delay.h"
#include "support/scoped_app_config.h"
#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::FakeFault;
using test::FakeResponse;

const QString user = QStringLiteral("S2301");
// The address the service has to derive from the user name: lowercased and joined to the mail
// domain configured in the fixture. Device records are looked up under it.
const QString email = QStringLiteral("s2301@orvu.test");
const QString key = QStringLiteral("tchr_") + QString(40, QLatin1Char('a'));
const QString reviewsPath = QStringLiteral("/v1/directory/public/teachers/") + key + QStringLiteral("/reviews");
const QString minePath = QStringLiteral("/v1/teacher-reviews/") + key + QStringLiteral("/mine");
const QString savePath = QStringLiteral("/v1/teacher-reviews/") + key;

// Awaits the task and returns the message of the expected error type. If nothing is thrown the
// helper yields "<no error>", which some tests compare against.
template <typename E = OrvuError, typename T> QString failureOf(QCoro::Task<T> task)
{
    return test::errorMessageOf<E>([&] { (void)await(std::move(task)); });
}

class TeacherReviewServiceTest : public ::testing::Test {
protected:
    // The configuration reads the fake's address, so makers has to be declared, and thereby built,
    // before config.
    TeacherReviewServiceTest()
        : config([this](AppConfigValues& values) {
            values.syncServiceBaseUrl = makers.baseUrl();
            values.mailDomain = QStringLiteral("orvu.test");
        })
    {
        store = std::make_shared<SecureUsageSyncStore>(storage, preferences);
        RemoteTeacherReviewService::Options options;
        options.store = store;
        options.packageInfo = [this] { return package; };
        // Takes the place of real waiting and records the requested times, so retries cost the
        // tests no time and their spacing can be checked.
        options.delay = delay;
        service = std::make_unique<RemoteTeacherReviewService>(std::move(options));
    }

    std::optional<UsageSyncDeviceRecord> record() { return await(store->loadDevice(email)); }
    // Writes a record directly, as if the device had enrolled earlier. The fixed installation id
    // lets tests see whether it survives; the token may be absent.
    void putRecord(std::optional<QString> token)
    {
        await(store->saveDevice(email, UsageSyncDeviceRecord { QString(43, QLatin1Char('A')), std::move(token) }));
    }
    int requests(const QString& path, const QByteArray& method) { return makers.server().requestCount(path, method); }
    TeacherReviewDraft draft() const
    {
        TeacherReviewDraft d;
        d.overallRating = 4;
        d.teachingEngagement = 5;
        d.gradingGenerosity = 3;
        d.attendanceFrequency = 2;
        d.courseWorkload = 3;
        d.comment = QStringLiteral("讲得清楚");
        return d;
    }

    test::FakeTeacherReviewService makers;
    test::ScopedAppConfig config;
    std::shared_ptr<test::InMemorySecureStorage> storage = std::make_shared<test::InMemorySecureStorage>();
    std::shared_ptr<test::InMemoryPreferences> preferences = std::make_shared<test::InMemoryPreferences>();
    std::shared_ptr<SecureUsageSyncStore> store;
    std::shared_ptr<test::RecordingDelay> delay = std::make_shared<test::RecordingDelay>();
    // The spaces around the version are deliberate input: enrolment has to send "1.4.0+27".
    AppPackageInfo package { QStringLiteral(" 1.4.0 "), QStringLiteral("27") };
    std::unique_ptr<RemoteTeacherReviewService> service;
};

// Parameter order is compared as raw text. The limit of 50 is added by the service, as the calls
// name just the key, the link filter and the offset.
TEST_F(TeacherReviewServiceTest, APageIsAskedForPubliclyInItsOwnParameterOrder)
{
    makers.reviews[key] = { Json { { "id", "r1" }, { "overall_rating", 5 }, { "course_linked", true } },
        Json { { "id", "r2" }, { "overall_rating", 3 } } };
    const TeacherReviewPageData page = await(service->loadReviews(key, false));
    const test::FakeRequest sent = *makers.server().lastRequest();
    EXPECT_EQ(sent.rawQuery, QByteArray("course_linked_only=false&offset=0&limit=50"));
    EXPECT_FALSE(sent.hasHeader("Authorization"));
    EXPECT_EQ(sent.header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(page.total, 2);
    // Slot 0 counts ratings of 1 and slot 4 ratings of 5, so one 5 and one 3 fill the last and the
    // middle slot.
    EXPECT_EQ(page.summary.overallRatingCounts, (std::array<qint64, 5> { 0, 0, 1, 0, 1 }));

    const TeacherReviewPageData linked = await(service->loadReviews(key, true, 50));
    EXPECT_EQ(makers.server().lastRequest()->rawQuery, QByteArray("course_linked_only=true&offset=50&limit=50"));
    EXPECT_EQ(linked.total, 1);
}

// A key is "tchr_" followed by exactly 40 characters, in lower case. The key goes into the request
// path, so one with extra path parts must fail before a URL is built.
TEST_F(TeacherReviewServiceTest, BadArgumentsFailBeforeAnyRequest)
{
    const struct {
        QString key;
        qint64 offset;
        QString expected;
    } cases[] = {
        { QStringLiteral("tchr_") + QString(40, QLatin1Char('A')), 0, QStringLiteral("教师评价标识无效。") },
        { QStringLiteral("tchr_") + QString(39, QLatin1Char('a')), 0, QStringLiteral("教师评价标识无效。") },
        { key + QStringLiteral("/../x"), 0, QStringLiteral("教师评价标识无效。") },
        { key, -1, QStringLiteral("教师评价分页参数无效。") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf(service->loadReviews(c.key, false, c.offset)), c.expected) << c.key.toStdString();
    }
    EXPECT_EQ(failureOf(service->loadMine(user, cases[0].key)), QStringLiteral("教师评价标识无效。"));
    EXPECT_TRUE(makers.server().requests().isEmpty());
    // The arguments are checked before the device record is touched, so a bad key does not create
    // one.
    EXPECT_FALSE(record().has_value());
}

// Reading the own review does not enrol a device. Without a usable token the answer is an empty
// state in which the user may write a review, and not an error.
TEST_F(TeacherReviewServiceTest, OwnReviewNeedsAnEnrolledDeviceAndA401DropsTheToken)
{
    // Never enrolled: nothing asked, nothing written.
    const TeacherReviewMineState none = await(service->loadMine(user, key));
    EXPECT_TRUE(none.canReview);
    EXPECT_FALSE(none.review.has_value());
    EXPECT_TRUE(makers.server().requests().isEmpty());
    EXPECT_FALSE(record().has_value());

    // A token the service no longer knows.
    putRecord(QStringLiteral("odt_gone"));
    const TeacherReviewMineState dropped = await(service->loadMine(user, key));
    EXPECT_TRUE(dropped.canReview);
    EXPECT_EQ(makers.server().lastRequest()->header("Authorization"), QByteArray("Bearer odt_gone"));
    ASSERT_TRUE(record().has_value());
    EXPECT_EQ(record()->installationId, QString(43, QLatin1Char('A')));
    // Just the token is dropped. The installation id stays, so a later enrolment continues as the
    // same device.
    EXPECT_FALSE(record()->deviceToken.has_value());
}

// The first save sends an enrolment and then the PUT. The second begins with a token that has been
// withdrawn, so it takes three requests: PUT, enrolment, PUT.
TEST_F(TeacherReviewServiceTest, ASaveEnrolsWhenNeededAndOnceMoreAfterA401)
{
    const TeacherReviewMineState saved = await(service->saveReview(user, key, draft()));
    ASSERT_TRUE(saved.review.has_value());
    EXPECT_EQ(saved.review->version, 1);
    const QList<test::FakeRequest> log = makers.server().requests();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].path, QStringLiteral("/v1/enrollment"));
    const Json enrolment = log[0].json();
    // Joins the names in the order they were sent, so the comparison covers both the set of fields
    // and their order.
    std::string keys;
    for (const auto& [name, value] : enrolment.items()) {
        keys += name + ",";
    }
    EXPECT_EQ(keys, "email,device_installation_id,device_label,platform,app_version,consent_version,");
    EXPECT_EQ(enrolment["app_version"], "1.4.0+27");
    EXPECT_EQ(enrolment["platform"], "macos");
    EXPECT_EQ(enrolment["consent_version"], "teacher-reviews.2026-08-24");
    EXPECT_EQ(log[1].method, QByteArray("PUT"));
    ASSERT_TRUE(record() && record()->deviceToken);
    EXPECT_EQ(log[1].header("Authorization"), "Bearer " + record()->deviceToken->toUtf8());

    // The token refused: one more enrolment with the same installation id, the same body again.
    const QString installation = record()->installationId;
    // The fake now answers 401 to the token the device still holds. Clearing the log lets the
    // count below start at the second save.
    makers.revokeTokens();
    makers.server().clearLog();
    TeacherReviewDraft second = draft();
    // The first save made version 1, so the second has to name it as the version it replaces.
    second.expectedVersion = 1;
    (void)await(service->saveReview(user, key, second));
    const QList<test::FakeRequest> again = makers.server().requests();
    ASSERT_EQ(again.size(), 3);
    // The three methods joined into one text, which checks their order in a single comparison.
    EXPECT_EQ(again[0].method + again[1].method + again[2].method, QByteArray("PUTPOSTPUT"));
    EXPECT_EQ(again[1].json()["device_installation_id"], installation.toStdString());
    // The retry repeats the same bytes, expected version included.
    EXPECT_EQ(again[0].body, again[2].body);
    EXPECT_EQ(record()->installationId, installation);
}

// Answers are scripted per case and the resulting message is compared. A 403 is read as a
// suspension only if its detail carries that code; another code, or a page that is not JSON, gives
// the plain message with the status.
TEST_F(TeacherReviewServiceTest, RefusedSavesSayWhy)
{
    const test::ScopedTimeZone zone("Asia/Shanghai");
    const auto forbidden = [](const Json& detail) { return FakeResponse::json({ { "detail", detail } }, 403); };
    // The flag of the pair tells the loop below which route to queue the answer on: false for the
    // save, true for the enrolment.
    const auto put = [](FakeResponse response) { return std::pair { false, std::move(response) }; };
    const auto enrol = [](FakeResponse response) { return std::pair { true, std::move(response) }; };
    const FakeResponse refused = FakeResponse::json({ { "detail", "unauthorized" } }, 401);
    const struct {
        const char* what;
        // Played in order. A save refused with 401 goes on to an enrolment, which must answer 201
        // with an "odt_" token; a second 401 after that ends the save instead of starting another
        // round.
        QList<std::pair<bool, FakeResponse>> answers;
        QString expected;
    } cases[] = {
        { "suspended with an end",
            { put(
                forbidden({ { "code", "teacher_review_suspended" }, { "suspended_until", "2026-09-01T00:05:00Z" } })) },
            QStringLiteral("评价功能已暂停至 2026-09-01 08:05。") },
        { "suspended without one", { put(forbidden({ { "code", "teacher_review_suspended" } })) },
            QStringLiteral("评价功能当前不可用。") },
        { "another refusal", { put(forbidden({ { "code", "forbidden" } })) },
            QStringLiteral("保存教师评价失败（HTTP 403）。") },
        { "a proxy's refusal", { put(FakeResponse::html("<h1>Forbidden</h1>", 403)) },
            QStringLiteral("保存教师评价失败（HTTP 403）。") },
        { "changed elsewhere", { put(FakeResponse::json({ { "detail", "version_conflict" } }, 409)) },
            QStringLiteral("评价已在其他设备修改，请刷新后重试。") },
        { "refused twice",
            { put(refused), enrol(FakeResponse::json({ { "device_token", "odt_new" } }, 201)), put(refused) },
            QStringLiteral("保存教师评价失败（HTTP 401）。") },
        { "enrolment answered 200", { put(refused), enrol(FakeResponse::json({ { "device_token", "odt_x" } }, 200)) },
            QStringLiteral("建立评价身份失败（HTTP 200）。") },
        { "enrolment with another kind of token",
            { put(refused), enrol(FakeResponse::json({ { "device_token", "dev_x" } }, 201)) },
            QStringLiteral("服务端没有返回有效设备身份。") },
        { "an answer that is no object", { put(FakeResponse::json(Json::array(), 200)) },
            QStringLiteral("教师评价响应格式无效。") },
    };
    for (const auto& c : cases) {
        // Restored for each case, since a refused token changes the record and the next case has
        // to start enrolled.
        putRecord(QStringLiteral("odt_known"));
        for (const auto& [enrolment, answer] : c.answers) {
            makers.server().enqueue(
                enrolment ? "POST" : "PUT", enrolment ? QStringLiteral("/v1/enrollment") : savePath, answer);
        }
        EXPECT_EQ(failureOf(service->saveReview(user, key, draft())), c.expected) << c.what;
        // Drops answers a case did not use, which would otherwise be served to the next one.
        makers.server().clearQueue();
        ASSERT_TRUE(record().has_value()) << c.what;
        // Whatever the refusal, the installation id must still be there.
        EXPECT_EQ(record()->installationId, QString(43, QLatin1Char('A'))) << c.what;
    }

    // Through the service's own route: the exception carries the end.
    makers.suspendedUntil[email] = QStringLiteral("2026-09-01T00:05:00Z");
    const auto error = test::errorOf<TeacherReviewSuspendedException>(service->saveReview(user, key, draft()));
    ASSERT_TRUE(error && error->until());
    EXPECT_EQ(error->until()->toIso8601(), QStringLiteral("2026-09-01T00:05:00.000Z"));
}

TEST_F(TeacherReviewServiceTest, NetworkFailuresAreRetriedThenNamed)
{
    // Qt resends a request once on its own when a kept-alive connection resets: enough for all.
    makers.server().enqueue("GET", reviewsPath, QList<FakeResponse>(10, FakeResponse::failure(FakeFault::reset)));
    EXPECT_EQ(failureOf(service->loadReviews(key, false)), QStringLiteral("教师评价网络连接不稳定，请稍后重试。"));
    // Two waits mean three attempts by the service, the second wait being longer. After the last
    // attempt it reports the failure without waiting again.
    EXPECT_EQ(delay->waits, (QList<std::chrono::milliseconds> { 300ms, 900ms }));
    makers.server().clearQueue();

    // 503 and 429 are retried. The third answer settles the outcome, so the message names 500 and
    // not the earlier statuses.
    makers.server().enqueue(
        "GET", reviewsPath, { FakeResponse::json({}, 503), FakeResponse::json({}, 429), FakeResponse::json({}, 500) });
    EXPECT_EQ(failureOf(service->loadReviews(key, false)), QStringLiteral("加载教师评价失败（HTTP 500）。"));

    // A bearer request's redirect is its status, and nothing follows it.
    putRecord(QStringLiteral("odt_known"));
    makers.server().clearLog();
    makers.server().enqueue("GET", minePath, FakeResponse::redirect(makers.baseUrl().toUtf8() + "/elsewhere"));
    EXPECT_EQ(failureOf(service->loadMine(user, key)), QStringLiteral("加载我的评价失败（HTTP 302）。"));
    // Following the redirect would have sent a second request, and the bearer token could have
    // gone to another address with it.
    EXPECT_EQ(makers.server().requests().size(), 1);

    makers.server().enqueue("GET", reviewsPath, FakeResponse::malformedJson());
    // A body that cannot be parsed surfaces as a FormatException, which is told apart from the
    // network and status messages above.
    EXPECT_NE(failureOf<FormatException>(service->loadReviews(key, false)), QStringLiteral("<no error>"));
}

// Usage sharing keeps its device in the same store under the same address, so a review save must
// leave one record there and one device on the service.
TEST_F(TeacherReviewServiceTest, UsageSharingAndReviewsShareOneDeviceRecord)
{
    (void)await(service->saveReview(user, key, draft()));
    const std::optional<UsageSyncDeviceRecord> enrolled = record();
    ASSERT_TRUE(enrolled && enrolled->deviceToken);
    EXPECT_EQ(storage->size(), 1);
    EXPECT_EQ(makers.devices().size(), 1);
    // Reading the own review uses that token; no second record, no second enrolment.
    (void)await(service->loadMine(user, key));
    EXPECT_EQ(makers.server().lastRequest()->header("Authorization"), "Bearer " + enrolled->deviceToken->toUtf8());
    EXPECT_EQ(requests(QStringLiteral("/v1/enrollment"), "POST"), 1);
    // Reading leaves the record exactly as enrolment wrote it.
    EXPECT_EQ(record(), enrolled);
}

TEST_F(TeacherReviewServiceTest, OnlyAnHttpsBaseUrlIsTaken)
{
    // Laid over the fixture's configuration for this test, with an http address in place of the
    // usable one.
    const test::ScopedAppConfig plain(
        [](AppConfigValues& values) { values.syncServiceBaseUrl = QStringLiteral("http://sync.orvu.test"); });
    RemoteTeacherReviewService::Options options;
    options.store = store;
    // The check is made in the constructor, so a wrong address fails when the service is created
    // and not at its first request.
    EXPECT_NE(test::errorMessageOf<FormatException>([&] { RemoteTeacherReviewService unused(std::move(options)); }),
        QStringLiteral("<no error>"));
}

} // namespace
} // namespace orvu
