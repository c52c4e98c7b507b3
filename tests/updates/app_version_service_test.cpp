/*
 * Drives AppVersionService against a FakeUpdateSite and compares the release it returns, or the
 * message it fails with, to what is expected. Most tests go through runCheck, which builds a new
 * service on the site's client, awaits one check and folds a thrown OrvuError into a CheckResult,
 * so that a table row needs no more than a string. The tables change the manifest's fields, the
 * raw HTTP answer or the manifest address. The time-out test builds its services itself, because
 * it has to see the exception and not just its text.
 */
#include "services/updates/app_version_service.h"

#include "fakes/fake_update_site.h"
#include "support/async_test.h"
#include "support/scoped_app_config.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::FakeUpdateSite;

// Holds one of three outcomes: a release to offer, no release with an empty error (the check
// worked and nothing newer exists), or no release with an error text. Looking at the release alone
// cannot tell the last two apart.
struct CheckResult {
    std::optional<AppUpdateRelease> release;
    QString error; // empty when the check succeeded
};

// The default arguments are evaluated at each call, so the address follows the configuration in
// force at that moment. The default installed build of 30 lies one below the manifest's 31, so a
// valid manifest yields a release unless a test says otherwise.
CheckResult runCheck(FakeUpdateSite& site, qint64 installedBuild = 30,
    AppUpdatePlatform platform = AppUpdatePlatform::macos,
    QUrl manifestUrl = AppVersionService::configuredManifestUrl(), std::chrono::milliseconds timeout = 20s)
{
    // The service is a local, and the await below finishes before it goes out of scope, so the
    // running check never outlives it.
    AppVersionService service(std::move(manifestUrl), site.client(), timeout);
    try {
        return { test::await(service.check(installedBuild, platform)), {} };
    } catch (const OrvuError& error) {
        // Exceptions of another type pass through and fail the calling test. An OrvuError with an
        // empty message would read as a success, so the tests compare full texts.
        return { std::nullopt, error.message() };
    }
}

QString repeated(QChar c, qsizetype n) { return QString(n, c); }

QString downloadLink(const QString& path) { return FakeUpdateSite::siteUrl(path); }

TEST(AppVersionService, readsTheReleaseOfTheManifest)
{
    FakeUpdateSite site;
    const CheckResult result = runCheck(site);
    // Comes first so that a failed check prints its message, and stops before the lines below
    // dereference a release that is not there.
    ASSERT_EQ(result.error, QString());
    ASSERT_TRUE(result.release);
    EXPECT_EQ(result.release->version, QStringLiteral("2.1.0"));
    EXPECT_EQ(result.release->buildNumber, 31);
    // The label joins version and build with a plus sign: 2.1.0 and 31 give 2.1.0+31.
    EXPECT_EQ(result.release->versionLabel(), QStringLiteral("2.1.0+31"));
    EXPECT_EQ(result.release->downloadUrl, QUrl(downloadLink(QStringLiteral("/downloads/handsorvu-2.1.0.dmg"))));
    EXPECT_EQ(result.release->releaseNotes,
        (QStringList { QStringLiteral("课表同步更快"), QStringLiteral("修复了若干问题") }));

    // The answer alone would not show how it was asked for, so the request that the fake server
    // recorded is examined too.
    const auto request = site.server().lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->host, FakeUpdateSite::kHost);
    EXPECT_EQ(request->target, QByteArray("/updates/latest.json"));
    EXPECT_EQ(request->header("Accept"), QByteArray("application/json"));
    // The check identifies no user: neither cookies nor credentials go out with it.
    EXPECT_FALSE(request->hasHeader("Cookie"));
    EXPECT_FALSE(request->hasHeader("Authorization"));
}

// The manifest stays at build 31 throughout: 30 is below it and gets the offer, 31 is equal and
// gets none, and 40 is ahead and is not offered a step back.
TEST(AppVersionService, onlyAStrictlyHigherBuildIsOffered)
{
    FakeUpdateSite site;
    EXPECT_TRUE(runCheck(site, 30).release);
    EXPECT_FALSE(runCheck(site, 31).release);
    // An absent release also results from a failure; the empty error shows that this check
    // succeeded and found nothing newer.
    EXPECT_EQ(runCheck(site, 31).error, QString());
    EXPECT_FALSE(runCheck(site, 40).release);
}

// Each row spoils or stretches one part of a valid manifest and names the expected message, or
// none if the manifest must still be accepted. Because the rest stays valid, a failing row points
// to the rule it is named after.
TEST(AppVersionService, versionValidation)
{
    const QString invalidRelease = QStringLiteral("版本清单包含无效的发布信息。");
    const QString invalidDownload = QStringLiteral("官网下载地址无效。");
    const QString invalidNotes = QStringLiteral("版本说明无效。");
    const QString unsupportedSchema = QStringLiteral("版本清单协议不受支持。");
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        QString error; // empty: accepted
    };
    // Replaces the link in the macOS entry, which is the one runCheck reads by default. The link
    // is captured by value because the returned function runs long after this call has ended.
    const auto setLink = [](const QString& link) {
        return [link](Json& m) { m["platforms"]["macos"]["download_url"] = link.toStdString(); };
    };
    // The character used takes one UTF-16 unit but three bytes in UTF-8. A note of 200 is
    // therefore 600 bytes long and still accepted, which shows that the limit counts characters
    // and not bytes.
    const auto notes = [](qsizetype count, qsizetype length) {
        return [count, length](Json& m) {
            // Starting from an empty array makes a count of 0 an empty list, which is accepted,
            // unlike a missing key, which is not.
            m["release_notes"] = Json::array();
            for (qsizetype i = 0; i < count; ++i) {
                m["release_notes"].push_back(QString(length, u'新').toStdString());
            }
        };
    };
    // Limits are tried on both sides: 64 and 65 characters of version, 8 and 9 notes, 200 and 201
    // characters of note. The version with a leading space has 1 + 64 = 65 characters and fails,
    // although trimming would leave 64. For links, port 443 equals no port under https while 8443
    // does not, and a bare question mark already counts as a query.
    const Case cases[] = {
        { "64-character version", [](Json& m) { m["version"] = repeated(u'9', 64).toStdString(); }, {} },
        { "65-character version", [](Json& m) { m["version"] = repeated(u'9', 65).toStdString(); }, invalidRelease },
        { "version counted before trimming", [](Json& m) { m["version"] = (u' ' + repeated(u'9', 64)).toStdString(); },
            invalidRelease },
        { "blank version", [](Json& m) { m["version"] = "   "; }, invalidRelease },
        { "numeric version", [](Json& m) { m["version"] = 2; }, invalidRelease },
        { "missing version", [](Json& m) { m.erase("version"); }, invalidRelease },
        { "build number 0", [](Json& m) { m["build_number"] = 0; }, invalidRelease },
        { "negative build number", [](Json& m) { m["build_number"] = -31; }, invalidRelease },
        { "decimal build number", [](Json& m) { m["build_number"] = 31.5; }, invalidRelease },
        { "build number as text", [](Json& m) { m["build_number"] = "31"; }, invalidRelease },
        { "schema 2", [](Json& m) { m["schema_version"] = 2; }, unsupportedSchema },
        { "schema as text", [](Json& m) { m["schema_version"] = "1"; }, unsupportedSchema },
        { "missing schema", [](Json& m) { m.erase("schema_version"); }, unsupportedSchema },
        { "schema checked before the release",
            [](Json& m) {
                // Schema and version are both wrong here. Getting the schema's message proves the
                // order: fields of an unknown schema are not judged by the rules of this one.
                m["schema_version"] = 3;
                m["version"] = "";
            },
            unsupportedSchema },
        { "platforms not an object", [](Json& m) { m["platforms"] = Json::array(); }, invalidRelease },
        { "no entry for the platform", [](Json& m) { m["platforms"].erase("macos"); }, invalidRelease },
        { "entry not an object", [](Json& m) { m["platforms"]["macos"] = "x.dmg"; }, invalidRelease },
        { "missing download link", [](Json& m) { m["platforms"]["macos"].erase("download_url"); }, invalidDownload },
        { "download link not a text", [](Json& m) { m["platforms"]["macos"]["download_url"] = 5; }, invalidDownload },
        { "link with a query", setLink(downloadLink(QStringLiteral("/downloads/a.dmg?x=1"))), invalidDownload },
        { "link with an empty query", setLink(downloadLink(QStringLiteral("/downloads/a.dmg?"))), invalidDownload },
        { "link with a fragment", setLink(downloadLink(QStringLiteral("/downloads/a.dmg#x"))), invalidDownload },
        { "link with a port", setLink(QStringLiteral("https://updates.campus.test:8443/downloads/a.dmg")),
            invalidDownload },
        { "link with the default port", setLink(QStringLiteral("https://updates.campus.test:443/downloads/a.dmg")),
            {} },
        { "link with user information", setLink(QStringLiteral("https://me@updates.campus.test/downloads/a.dmg")),
            invalidDownload },
        { "link on another host", setLink(QStringLiteral("https://evil.campus.test/downloads/a.dmg")),
            invalidDownload },
        { "link on a sub-host", setLink(QStringLiteral("https://cdn.updates.campus.test/downloads/a.dmg")),
            invalidDownload },
        { "plain http link", setLink(QStringLiteral("http://updates.campus.test/downloads/a.dmg")), invalidDownload },
        { "link outside /downloads/", setLink(downloadLink(QStringLiteral("/files/a.dmg"))), invalidDownload },
        { "/Downloads/ in another case", setLink(downloadLink(QStringLiteral("/Downloads/a.dmg"))), invalidDownload },
        { "link climbing out of /downloads/", setLink(downloadLink(QStringLiteral("/downloads/../private/a.dmg"))),
            invalidDownload },
        { "a .zip file", setLink(downloadLink(QStringLiteral("/downloads/a.zip"))), invalidDownload },
        { "another platform's file", setLink(downloadLink(QStringLiteral("/downloads/a.exe"))), invalidDownload },
        { "link that is no URI", setLink(QStringLiteral("https://updates campus/%%")), invalidDownload },
        { ".DMG in capitals", setLink(downloadLink(QStringLiteral("/downloads/HandsORVU.DMG"))), {} },
        { "8 notes", notes(8, 10), {} },
        { "9 notes", notes(9, 10), invalidNotes },
        { "200-character note", notes(1, 200), {} },
        { "201-character note", notes(1, 201), invalidNotes },
        { "no notes", notes(0, 0), {} },
        { "blank note",
            [](Json& m) {
                // One blank note makes the whole list invalid; it is not dropped while the good
                // one is kept.
                m["release_notes"] = { "ok", "   " };
            },
            invalidNotes },
        { "note not a text",
            [](Json& m) {
                m["release_notes"] = { "ok", 3 };
            },
            invalidNotes },
        { "notes not a list", [](Json& m) { m["release_notes"] = "ok"; }, invalidNotes },
        { "missing notes", [](Json& m) { m.erase("release_notes"); }, invalidNotes },
    };
    FakeUpdateSite site;
    for (const Case& c : cases) {
        // Rows erase and overwrite keys, so each needs a new copy. Otherwise the row that removes
        // the schema would make the later ones fail with its message.
        site.manifest = FakeUpdateSite::validManifest();
        c.change(site.manifest);
        const CheckResult result = runCheck(site);
        EXPECT_EQ(result.error, c.error) << c.name;
        // Ties the two halves of the result together: a release must be there exactly when no
        // error is expected. This works because build 31 is always newer than the default 30.
        EXPECT_EQ(result.release.has_value(), c.error.isEmpty()) << c.name;
    }
}

TEST(AppVersionService, eachPlatformReadsItsOwnEntry)
{
    FakeUpdateSite site;
    struct Case {
        AppUpdatePlatform platform;
        const char* file;
    };
    // The installed build of 1 is far below 31, so each platform gets an offer and the file
    // extension shows whose entry was read. The macOS entry is covered by the tests above.
    for (const Case c : { Case { AppUpdatePlatform::android, "/downloads/handsorvu-2.1.0.apk" },
             Case { AppUpdatePlatform::windows, "/downloads/handsorvu-2.1.0.exe" } }) {
        const CheckResult result = runCheck(site, 1, c.platform);
        ASSERT_TRUE(result.release) << c.file;
        EXPECT_EQ(result.release->downloadUrl.path(), QString::fromLatin1(c.file));
    }
    // An unknown platform has its own message, different from the one for a platform that the
    // manifest leaves out.
    EXPECT_EQ(runCheck(site, 1, AppUpdatePlatform::unknown).error, QStringLiteral("平台不受支持。"));
}

TEST(AppVersionService, answersThatAreNotAManifest)
{
    const QString unavailable = QStringLiteral("版本清单暂不可用。");
    const QString notAnObject = QStringLiteral("版本清单必须是 JSON 对象。");
    // The serialized valid manifest is the base of the two padded bodies, and also the body of the
    // 500 row, where the status must win over good content.
    const QByteArray manifest = dumpJson(FakeUpdateSite::validManifest());
    struct Case {
        const char* name;
        test::FakeResponse response;
        QString error;
    };
    // Trailing spaces leave JSON valid, so padding sets the size without changing the meaning. A
    // manifest of n bytes gets 65,536 - n spaces and is accepted; one more space makes it
    // unavailable. The limit is therefore inclusive.
    const Case cases[] = {
        { "exactly 65,536 bytes",
            test::FakeResponse::ok(manifest + QByteArray(65536 - manifest.size(), ' '), "application/json"), {} },
        { "65,537 bytes",
            test::FakeResponse::ok(manifest + QByteArray(65537 - manifest.size(), ' '), "application/json"),
            unavailable },
        { "an endless body without a length",
            [] {
                // No length is announced and the stream is not closed, so the limit has to act on
                // the bytes as they arrive. The first 40,000 fit, and the second write brings the
                // total to 80,000, past 65,536.
                auto response = test::FakeResponse::streaming("application/json");
                response.stream->write(QByteArray(40000, ' '));
                response.stream->write(QByteArray(40000, ' '));
                return response;
            }(),
            unavailable },
        { "404", test::FakeResponse::withStatus(404, "missing"), unavailable },
        { "500", test::FakeResponse::withStatus(500, manifest), unavailable },
        { "a list", test::FakeResponse::ok("[1, 2]", "application/json"), notAnObject },
        { "a text", test::FakeResponse::ok("\"latest\"", "application/json"), notAnObject },
        { "not JSON", test::FakeResponse::malformedJson(), notAnObject },
        { "not UTF-8", test::FakeResponse::ok("{\"version\": \"\xff\xfe\"}", "application/json"), notAnObject },
        { "a redirect elsewhere", test::FakeResponse::redirect("https://evil.campus.test/updates/latest.json"),
            QStringLiteral("版本清单发生了意外跳转。") },
        { "a redirect to the same host", test::FakeResponse::redirect("/updates/v2/latest.json", 301),
            QStringLiteral("版本清单发生了意外跳转。") },
    };
    for (const Case& c : cases) {
        // A new site for each row keeps the request list below free of requests made by earlier
        // rows.
        FakeUpdateSite site;
        site.server().enqueue("GET", FakeUpdateSite::kManifestPath, c.response);
        const CheckResult result = runCheck(site);
        EXPECT_EQ(result.error, c.error) << c.name;
        // A redirect is never followed: nothing but the manifest address is asked.
        for (const auto& request : site.server().requests()) {
            EXPECT_EQ(request.path, FakeUpdateSite::kManifestPath) << c.name;
            EXPECT_EQ(request.host, FakeUpdateSite::kHost) << c.name;
        }
    }
}

TEST(AppVersionService, untrustedManifestAddressesAreNeverFetched)
{
    FakeUpdateSite site;
    // Each address departs from the expected one in a single way, such as scheme, host, port, user
    // information, query, fragment, path or letter case, so every rule is needed to refuse them
    // all.
    const char* const addresses[] = {
        "http://updates.campus.test/updates/latest.json",
        "https://other.campus.test/updates/latest.json",
        "https://updates.campus.test:8443/updates/latest.json",
        "https://me@updates.campus.test/updates/latest.json",
        "https://updates.campus.test/updates/latest.json?v=2",
        "https://updates.campus.test/updates/latest.json#top",
        "https://updates.campus.test/updates/beta/latest.json",
        "https://updates.campus.test/Updates/latest.json",
        "",
    };
    for (const char* address : addresses) {
        EXPECT_EQ(runCheck(site, 1, AppUpdatePlatform::macos, QUrl(QString::fromLatin1(address))).error,
            QStringLiteral("版本清单地址无效。"))
            << address;
    }
    // Checked after the whole loop: the address is judged before any network use, so none of the
    // refusals has cost a request.
    EXPECT_EQ(site.manifestRequests(), 0);

    // A malformed configuration gives no address at all.
    test::ScopedAppConfig broken([](AppConfigValues& values) { values.updateBaseUrl = QStringLiteral("ftp://x"); });
    // The override lasts as long as the object named broken, which must still exist when the
    // address is read. The result is an empty URL and not an exception.
    EXPECT_EQ(AppVersionService::configuredManifestUrl(), QUrl());
}

// Ties two static functions together: if the address built from the configuration failed the
// service's own rule, every check with the default address would be refused.
TEST(AppVersionService, theDefaultAddressIsTrusted)
{
    // The built-in base URL names the built-in update site.
    EXPECT_TRUE(AppVersionService::isTrustedManifestUrl(AppVersionService::configuredManifestUrl()))
        << AppVersionService::configuredManifestUrl().toString().toStdString();
}

TEST(AppVersionService, aSiteThatNeverAnswersTimesOut)
{
    // The service gives up after 300 ms while the await allows 5 s, so it is the service that ends
    // the wait and not the test helper.
    FakeUpdateSite site;
    site.server().enqueue("GET", FakeUpdateSite::kManifestPath, test::FakeResponse::failure(test::FakeFault::hang));
    AppVersionService service(AppVersionService::configuredManifestUrl(), site.client(), 300ms);
    try {
        (void)test::await(service.check(1, AppUpdatePlatform::macos), 5s);
        // Reached only if the check returns normally, which would otherwise let the test pass
        // without having tested anything.
        ADD_FAILURE() << "no time-out";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), TransportError::Kind::timeout);
    }

    // The limit covers the body as well: a body that trickles in past it fails too.
    auto slow = test::FakeResponse::streaming("application/json");
    // Headers and one byte arrive at once and then nothing more. A limit that stopped at the first
    // byte would be satisfied here and the check would hang.
    slow.stream->write("{");
    site.server().enqueue("GET", FakeUpdateSite::kManifestPath, slow);
    AppVersionService trickle(AppVersionService::configuredManifestUrl(), site.client(), 300ms);
    EXPECT_THROW((void)test::await(trickle.check(1, AppUpdatePlatform::macos), 5s), TransportError);
}

} // namespace
} // namespace orvu
