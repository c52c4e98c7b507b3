/*
 * Checks the campus directory service against a fake HTTP server: loading organisations with a
 * shipped file as the fallback, and searching teachers, where failures are reported and not
 * replaced. Each test sets the server's answers, builds a service with the fixture's helper,
 * awaits a load and compares the parsed result, the requests made and the waits between attempts.
 * An instance keeps its organisation list, so tests of sharing hold on to one instance while
 * table-driven tests build a new one for each case. The server's queue and log and the recorded
 * waits live for a whole test and are cleared where a case depends on them.
 */
#include "services/campus/remote_campus_directory_service.h"

#include "fakes/fake_makers_service.h"
#include "models/campus/campus_directory_exception.h"
#include "support/async_test.h"
#include "support/error_message.h"
#include "support/recording_delay.h"
#include "support/scoped_app_config.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::FakeFault;
using test::FakeResponse;

const QString kOrganizations = QStringLiteral("/v1/directory/public/organizations");
const QString kTeachers = QStringLiteral("/v1/directory/public/teachers");

// Builds a small organisation entry. The category is passed as plain text so that a test can also
// send one the parser does not know.
Json organization(const char* id, const char* category, const char* name)
{
    return { { "id", id }, { "category", category }, { "name_cn", name }, { "name_en", "" },
        { "contacts", Json::array() } };
}

// Expected fallback results are computed from the shipped file itself, so changing its entries
// does not break the fallback tests.
QList<CampusDirectoryOrganization> shippedDirectory()
{
    QFile file(RemoteCampusDirectoryService::kFallbackAsset);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return parseCampusDirectoryDocument(file.readAll());
}

// The ids are kept in list order, so comparing two results checks their order as well as their
// members.
QStringList idsOf(const QList<CampusDirectoryOrganization>& organizations)
{
    QStringList ids;
    for (const CampusDirectoryOrganization& o : organizations) {
        ids.append(o.id);
    }
    return ids;
}

// Points the configured service address at the fake server for the length of a test, and gives the
// server two organisations to answer with by default.
class CampusDirectoryServiceTest : public ::testing::Test {
protected:
    // The address gets a trailing slash on purpose. Requests must still arrive at the exact paths
    // above, so the slash may not be doubled when the path is added.
    CampusDirectoryServiceTest()
        : config(
            [this](AppConfigValues& values) { values.syncServiceBaseUrl = makers.baseUrl() + QStringLiteral("/"); })
    {
        makers.directoryOrganizations = { { "organizations",
            Json::array(
                { organization("c1", "college", "理学院"), organization("a1", "administration", "教务处") }) } };
    }

    // Each call makes an instance that has loaded nothing yet. The waits between attempts go to
    // the shared recorder, where tests can compare them, and the attempt timeouts are set to 3
    // seconds.
    std::unique_ptr<RemoteCampusDirectoryService> service(QString asset = RemoteCampusDirectoryService::kFallbackAsset)
    {
        RemoteCampusDirectoryService::Options options;
        options.delay = retryDelayOf(delay);
        options.fallbackAsset = std::move(asset);
        options.organizationsAttemptTimeout = 3s;
        options.teachersAttemptTimeout = 3s;
        return std::make_unique<RemoteCampusDirectoryService>(std::move(options));
    }

    QString writeAsset(const QByteArray& content)
    {
        // The counter is raised before use, giving asset1.json, asset2.json and so on, so no case
        // overwrites another's file. The file object closes on return, which writes the content
        // out before a service reads it.
        const QString path = assets.filePath(QStringLiteral("asset%1.json").arg(++assetCount));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    int requests(const QString& path) { return makers.server().requestCount(path); }

    // The order of these members matters: the configuration is initialised with a callback that
    // asks the server for its address, so the server has to be constructed first.
    test::FakeMakersService makers;
    test::ScopedAppConfig config;
    std::shared_ptr<test::RecordingDelay> delay = std::make_shared<test::RecordingDelay>();
    QTemporaryDir assets;
    int assetCount = 0;
};

TEST_F(CampusDirectoryServiceTest, organisationsComeFromTheServiceOnceAndWithJsonAccepted)
{
    // One instance is used throughout, because the loaded list is shared within an instance and
    // not between them.
    auto directory = service();
    const QList<CampusDirectoryOrganization> first = await(directory->loadOrganizations());
    EXPECT_EQ(idsOf(first), (QStringList { QStringLiteral("c1"), QStringLiteral("a1") }));
    // The category text becomes an enum value, here checked on the second entry.
    EXPECT_EQ(first.at(1).category, CampusDirectoryCategory::administration);
    // Later and concurrent calls share the one load.
    auto a = directory->loadOrganizations();
    auto b = directory->loadOrganizations();
    EXPECT_EQ(idsOf(await(std::move(a))), idsOf(first));
    EXPECT_EQ(idsOf(await(std::move(b))), idsOf(first));
    EXPECT_EQ(requests(kOrganizations), 1);
    EXPECT_EQ(makers.server().lastRequest()->header("Accept"), "application/json");
    // The first attempt succeeded, so nothing was waited for.
    EXPECT_TRUE(delay->waits.isEmpty());
}

TEST_F(CampusDirectoryServiceTest, aFailingServiceRetriesAndThenSilentlyGivesTheShippedDirectory)
{
    // Three failures cover the first attempt and both retries. A fourth request would find no
    // failure queued and would no longer give the fallback.
    makers.server().enqueue("GET", kOrganizations,
        { FakeResponse::withStatus(503), FakeResponse::withStatus(503), FakeResponse::withStatus(503) });
    auto directory = service();
    EXPECT_EQ(idsOf(await(directory->loadOrganizations())), idsOf(shippedDirectory()));
    EXPECT_EQ(requests(kOrganizations), 3);
    // There is one wait before each retry: 300 ms after the first failure and 900 ms after the
    // second. None follows the third, when the fallback takes over.
    EXPECT_EQ(delay->waits, (QList<std::chrono::milliseconds> { 300ms, 900ms }));
    // A failed service is not asked again by the same instance.
    await(directory->loadOrganizations());
    EXPECT_EQ(requests(kOrganizations), 3);
}

TEST_F(CampusDirectoryServiceTest, everyBadOrganisationsAnswerFallsBackToTheShippedDirectory)
{
    const QList<CampusDirectoryOrganization> shipped = shippedDirectory();
    struct Case {
        const char* name;
        QList<FakeResponse> answers;
    };
    // The answers go wrong at different levels: the connection, the status, the bytes, the JSON
    // syntax, its shape and finally a single entry. One unknown category is enough to reject the
    // whole answer. The last body contains the byte 0xFF, which can never occur in UTF-8.
    const QList<Case> cases {
        { "unknown category",
            { FakeResponse::json({ { "organizations", Json::array({ organization("f", "faculty", "x") }) } }) } },
        { "not an object", { FakeResponse::json(Json::array()) } },
        { "no organisations array", { FakeResponse::json({ { "organizations", "none" } }) } },
        { "malformed JSON", { FakeResponse::malformedJson() } },
        { "404", { FakeResponse::withStatus(404) } },
        // Qt sends a request again by itself when a kept-alive connection is reset: queue enough.
        { "connection reset", QList<FakeResponse>(10, FakeResponse::failure(FakeFault::reset)) },
        { "invalid UTF-8", { FakeResponse::withStatus(200, "{\"organizations\": [\"\xff\"]}", "application/json") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset case queues more failures than it may use up, and leftovers would be served to
        // the next case.
        makers.server().clearQueue();
        makers.server().enqueue("GET", kOrganizations, c.answers);
        // A new service per case is essential: one that had already fallen back would return its
        // stored list without sending a request.
        EXPECT_EQ(idsOf(await(service()->loadOrganizations())), idsOf(shipped));
    }
}

TEST_F(CampusDirectoryServiceTest, aBrokenShippedDirectoryFailsTheLoadWithItsOwnError)
{
    // A standing route is used instead of a queued answer, so every load in this test fails at the
    // server and has to turn to the file under test.
    makers.server().route("GET", kOrganizations, FakeResponse::withStatus(404));
    struct Case {
        const char* name;
        QByteArray asset;
        QString message;
    };
    // The file is held to the same strictness as the answer, but nothing is left to fall back on,
    // so the parser's message reaches the caller. A missing category is read as empty text, which
    // is why the last message stops after its colon.
    const QList<Case> cases {
        { "an array", "[]", QStringLiteral("政教目录格式无效。") },
        { "no organisations", "{\"items\": []}", QStringLiteral("政教目录缺少机构列表。") },
        { "unknown category", "{\"organizations\": [{\"id\": \"x\", \"category\": \"faculty\"}]}",
            QStringLiteral("未知目录分类：faculty") },
        { "a missing category", "{\"organizations\": [{\"id\": \"x\"}]}", QStringLiteral("未知目录分类：") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto directory = service(writeAsset(c.asset));
        EXPECT_EQ(test::errorMessageOf([&] { await(directory->loadOrganizations()); }), c.message);
    }
    // A file that cannot be opened gives a platform error, distinct from the format messages
    // above.
    auto missing = service(assets.filePath(QStringLiteral("missing.json")));
    EXPECT_TRUE(test::errorOf<PlatformException>(missing->loadOrganizations()));
}

TEST_F(CampusDirectoryServiceTest, organisationReadersAreLenient)
{
    // Only the category is strict; other fields of the wrong type turn empty, and bad list entries
    // are dropped. Of the four phones the blank text, the number and the null disappear and the
    // first is trimmed, leaving "0755 1234".
    makers.directoryOrganizations = Json::parse(R"({"organizations": [
        {"id": " c1 ", "category": "college", "name_cn": " 理学院 ", "name_en": 7, "contacts": "none",
         "phones": [" 0755 1234 ", "", 42, null], "emails": "x@y", "responsibilities": ["教学", "  "],
         "staff": [{"name": "王小明"}, "not a teacher", {"name": "李雷"}], "faculty_url": "https://x", "source_urls": []},
        {"id": "c2", "category": "college", "contacts": [{"name_cn": "办公室", "phones": ["1"]}, 5]}
    ]})");
    const QList<CampusDirectoryOrganization> list = await(service()->loadOrganizations());
    ASSERT_EQ(list.size(), 2);
    const CampusDirectoryOrganization& first = list.at(0);
    EXPECT_EQ(first.id, QStringLiteral("c1"));
    EXPECT_EQ(first.nameCn, QStringLiteral("理学院"));
    EXPECT_EQ(first.nameEn, QString());
    EXPECT_TRUE(first.contacts.isEmpty());
    EXPECT_EQ(first.phones, QStringList { QStringLiteral("0755 1234") });
    EXPECT_TRUE(first.emails.isEmpty());
    EXPECT_EQ(first.responsibilities, QStringList { QStringLiteral("教学") });
    // The plain text between the two people is skipped, so 李雷 moves up from position 2 to position
    // 1.
    ASSERT_EQ(first.staff.size(), 2);
    EXPECT_EQ(first.staff.at(1).name, QStringLiteral("李雷"));
    // The badge takes the first character of the trimmed Chinese name.
    EXPECT_EQ(first.badgeText(), QStringLiteral("理"));
    ASSERT_EQ(list.at(1).contacts.size(), 1);
    EXPECT_EQ(list.at(1).contacts.at(0).phones, QStringList { QStringLiteral("1") });
}

TEST_F(CampusDirectoryServiceTest, teacherReadersAreLenient)
{
    // The two profiles set similar fields in contrasting ways. A mark is trimmed but its case
    // counts, so " exact " is an exact match while "Exact" remains a candidate. A timetable must
    // be an object, so the array gives none.
    makers.directoryTeachers = {
        Json::parse(R"({"name": "王小明", "match_type": "Exact", "timetable": [], "unit_names": ["理学院", 3, " "],
            "primary_appointments": [{"name": "系主任", "url": "https://sci.orvu.edu/x"}, "x"],
            "sections": [{"name": "科研", "type": "list", "items": [{"title": "论文", "content": "A", "link": 5}]}],
            "source_updated_at": "2026-01-01T00:00:00Z"})"),
        Json::parse(R"({"name": "王小华", "match_type": " exact ", "timetable": {"name": "课表", "url": "u"},
            "review_key": " tchr_abc "})"),
    };
    const OfficialTeacherPage page = await(service()->loadTeachers(60, { QStringLiteral("王") }));
    ASSERT_EQ(page.items.size(), 2);
    const OfficialTeacherProfile& first = page.items.at(0);
    EXPECT_EQ(first.matchType, OfficialTeacherMatchType::candidate);
    EXPECT_FALSE(first.timetable);
    EXPECT_EQ(first.unitNames, QStringList { QStringLiteral("理学院") });
    ASSERT_EQ(first.primaryAppointments.size(), 1);
    EXPECT_EQ(first.primaryAppointments.at(0).name, QStringLiteral("系主任"));
    ASSERT_EQ(first.sections.size(), 1);
    // A link that is a number is read as empty, and the item around it is kept.
    EXPECT_EQ(first.sections.at(0).items.at(0).link, QString());
    const OfficialTeacherProfile& second = page.items.at(1);
    EXPECT_EQ(second.matchType, OfficialTeacherMatchType::exact);
    ASSERT_TRUE(second.timetable);
    EXPECT_EQ(second.timetable->name, QStringLiteral("课表"));
    // A key sent by the service is used after trimming.
    EXPECT_EQ(second.reviewKey(), QStringLiteral("tchr_abc"));
    EXPECT_EQ(page.total, 2);
}

TEST_F(CampusDirectoryServiceTest, aTotalCountsOnlyAsAJsonInteger)
{
    // The spelling of the number decides: 12 is accepted, while 12.0 is a floating-point value in
    // JSON and counts as 0, as do text and null. None of these makes the load fail.
    const QList<std::pair<const char*, qint64>> cases { { "12", 12 }, { "12.0", 0 }, { "\"12\"", 0 }, { "null", 0 } };
    for (const auto& [total, expected] : cases) {
        SCOPED_TRACE(total);
        // The body is put together as raw bytes so that each spelling reaches the parser
        // unchanged.
        makers.server().enqueue("GET", kTeachers,
            FakeResponse::withStatus(200, QByteArray("{\"items\": [], \"total\": ") + total + "}", "application/json"));
        EXPECT_EQ(await(service()->loadTeachers(20)).total, expected);
    }
}

TEST_F(CampusDirectoryServiceTest, theTeacherQueryIsSentInItsOrderFormEncoded)
{
    struct Case {
        int limit;
        TeacherQuery query;
        QByteArray raw;
    };
    // The query holds the search text, the unit and the offset, in that order. Texts are trimmed,
    // and a blank one is left out of the address. An inner space becomes "+", so a typed plus has
    // to be sent as %2B to stay distinct. The last case shows that 80 characters and a limit of 1
    // are still allowed.
    const QList<Case> cases {
        { 60, { QStringLiteral("   ") }, "offset=0&limit=60" },
        { 60, { QStringLiteral(" 王 小明 ") }, "q=%E7%8E%8B+%E5%B0%8F%E6%98%8E&offset=0&limit=60" },
        { 60, { {}, QStringLiteral(" 理学院 "), 60 }, "unit=%E7%90%86%E5%AD%A6%E9%99%A2&offset=60&limit=60" },
        { 20, { QStringLiteral("a+b&c=d"), QStringLiteral("x y") }, "q=a%2Bb%26c%3Dd&unit=x+y&offset=0&limit=20" },
        { 1, { QString(80, QLatin1Char('x')) }, "q=" + QByteArray(80, 'x') + "&offset=0&limit=1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        // The log is cleared so that the count of one below applies to this case only.
        makers.server().clearLog();
        await(service()->loadTeachers(c.limit, c.query));
        ASSERT_EQ(requests(kTeachers), 1);
        EXPECT_EQ(makers.server().lastRequest()->rawQuery, c.raw);
        EXPECT_EQ(makers.server().lastRequest()->header("Accept"), "application/json");
    }
}

TEST_F(CampusDirectoryServiceTest, argumentsOutOfRangeAreRefusedWithoutARequest)
{
    struct Case {
        const char* name;
        int limit;
        TeacherQuery query;
    };
    // Most values lie one step beyond what is allowed. Length is counted in UTF-16 units: the 81
    // Chinese characters are 81 units, though they would take 243 bytes in UTF-8. The unit has its
    // own, larger bound.
    const QList<Case> cases {
        { "limit 0", 0, {} },
        { "limit 101", 101, {} },
        { "81-unit query", 60, { QString(81, QChar(0x738B)) } },
        { "161-unit unit", 60, { {}, QString(161, QLatin1Char('u')) } },
        { "negative offset", 60, { {}, {}, -1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = test::errorOf<CampusDirectoryException>(service()->loadTeachers(c.limit, c.query));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), QStringLiteral("师资目录请求参数无效。"));
    }
    // Checked after the loop, so it covers all the cases: the arguments are tested before anything
    // is sent.
    EXPECT_EQ(requests(kTeachers), 0);
}

TEST_F(CampusDirectoryServiceTest, teacherFailuresHaveTheirSentences)
{
    struct Case {
        const char* name;
        QList<FakeResponse> answers;
        QString message;
        QList<std::chrono::milliseconds> waits;
    };
    // Ten resets are queued for three attempts, because Qt may resend a request on its own and use
    // up more than one for an attempt.
    const QList<FakeResponse> resets(10, FakeResponse::failure(FakeFault::reset));
    const QList<std::chrono::milliseconds> retried { 300ms, 900ms };
    // Dropped connections and 503 are retried, with both waits recorded. A 404 or an answer of the
    // wrong shape is final at once, so one queued answer is enough and no wait is expected. The
    // status code is carried into the sentence.
    const QList<Case> cases {
        { "dropped on every attempt", resets, QStringLiteral("师资目录网络连接不稳定，请稍后重试。"), retried },
        { "404", { FakeResponse::withStatus(404) }, QStringLiteral("师资目录暂时不可用（HTTP 404）。"), {} },
        { "503 three times",
            { FakeResponse::withStatus(503), FakeResponse::withStatus(503), FakeResponse::withStatus(503) },
            QStringLiteral("师资目录暂时不可用（HTTP 503）。"), retried },
        { "an array", { FakeResponse::json(Json::array()) }, QStringLiteral("师资目录响应格式无效。"), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by all services of the fixture, so the waits of the case before
        // have to be removed.
        delay->waits.clear();
        makers.server().clearQueue();
        makers.server().enqueue("GET", kTeachers, c.answers);
        const auto error
            = test::errorOf<CampusDirectoryException>(service()->loadTeachers(60, { QStringLiteral("li") }));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), c.message);
        EXPECT_EQ(delay->waits, c.waits);
    }
    // A body that is not JSON is the decoder's own error, not the directory's.
    makers.server().enqueue("GET", kTeachers, FakeResponse::malformedJson());
    EXPECT_TRUE(test::errorOf<FormatException>(service()->loadTeachers(60)));
}

TEST_F(CampusDirectoryServiceTest, bodiesAreDecodedAsTheirContentTypeSays)
{
    // The character takes three bytes in UTF-8. Read as Latin-1 they become three separate
    // characters, so a wrong choice of decoder always shows.
    const QByteArray utf8 = QStringLiteral("王").toUtf8();
    struct Case {
        QByteArray contentType;
        QString text;
    };
    // A charset that is named wins, even over the JSON type, as the last case shows; its name may
    // be quoted and in capitals. With none named, JSON is read as UTF-8 and anything else as
    // Latin-1.
    const QList<Case> cases {
        { "application/json", QStringLiteral("王") },
        { "application/json; charset=utf-8", QStringLiteral("王") },
        { "text/plain; charset=\"UTF-8\"", QStringLiteral("王") },
        { "text/plain", QString::fromLatin1(utf8) },
        { "", QString::fromLatin1(utf8) },
        { "application/json; charset=iso-8859-1", QString::fromLatin1(utf8) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType.toStdString());
        HttpResponse response;
        response.statusCode = 200;
        // An empty type stands for a response with no such header, not for a header with an empty
        // value.
        if (!c.contentType.isEmpty()) {
            response.headers.append({ "Content-Type", c.contentType });
        }
        response.body = utf8;
        EXPECT_EQ(RemoteCampusDirectoryService::decodeBody(response), c.text);
    }
}

TEST_F(CampusDirectoryServiceTest, theShippedDirectoryIsSound)
{
    // Checks the data that users get when the service fails, so a careless edit of the shipped
    // file is noticed here.
    const QList<CampusDirectoryOrganization> shipped = shippedDirectory();
    QSet<int> categories;
    QSet<QString> ids;
    for (const CampusDirectoryOrganization& o : shipped) {
        categories.insert(int(o.category));
        ids.insert(o.id);
        EXPECT_FALSE(o.nameCn.isEmpty()) << o.id.toStdString();
        EXPECT_TRUE(o.websiteUrl.startsWith(QStringLiteral("https://"))) << o.id.toStdString();
    }
    // Every one of the three categories must have at least one organisation.
    EXPECT_EQ(categories.size(), 3);
    // A set drops duplicates, so equal sizes mean that no id occurs twice.
    EXPECT_EQ(ids.size(), shipped.size());
}

} // namespace
} // namespace orvu
