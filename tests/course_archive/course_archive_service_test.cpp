/*
 * Runs course archive builds against a fake HTTP server and looks at what they leave on disk. The
 * service has the fetcher download each entry and packs the files into a ZIP, in a folder named
 * after the clock under course_archives. The fixture owns the server, cache folder, clock and
 * service, and its build helper returns a task that test::await runs to the end. Tests then read
 * the ZIP with libzip, list leftover files and go through the server's request log. Some tests
 * call the fetcher or the path helpers directly, where a whole build would hide the detail.
 */
#include "services/course_archive/course_archive_service.h"
#include "services/course_archive/secure_course_archive_file_fetcher.h"

#include "fakes/fake_http_server.h"
#include "support/async_test.h"
#include "support/error_message.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <zip.h>

#include <functional>
#include <map>
#include <memory>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::FakeHandler;
using test::FakeHttpServer;
using test::FakeRequest;
using test::FakeResponse;
using test::FakeStream;

// The fake server answers for both names. The second is a place outside the site, which must never
// receive the cookie.
const QString kSite = QStringLiteral("lms.campus.test");
const QString kOther = QStringLiteral("files.campus.test");
// Its last six digits are not zero, so a folder named after seconds or milliseconds would not
// match the expected name.
constexpr qint64 kStartMicros = 1767225600123456;
const QByteArray kCookie = "MoodleSession=abc123; MOODLEID1_=xyz";

// The entries of a ZIP as name -> content, read back with libzip.
std::map<QString, QByteArray> readZip(const QString& path)
{
    // Sorted by name, so a comparison covers names and contents but not the order of entries in
    // the archive.
    std::map<QString, QByteArray> entries;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) {
        // Records the failure without leaving the function, since the ASSERT macros cannot be used
        // where a value is returned. The caller gets an empty map.
        ADD_FAILURE() << "not a ZIP: " << path.toStdString();
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        // Sized from the entry's own record. The read count is compared with it below, so a short
        // read cannot pass as content that ends in zero bytes.
        QByteArray content(qsizetype(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        const zip_int64_t read = zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        EXPECT_EQ(read, zip_int64_t(stat.size));
        // Strict: names without the UTF-8 flag are read as CP437, so a missing flag shows as wrong text.
        entries[QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_STRICT))] = content;
    }
    zip_close(archive);
    return entries;
}

// Builds an entry on the site with %1 in place of the port, which only a running server knows;
// at() fills it in. The path must start with a slash, because a digit right after %1 would make it
// a different marker.
CourseArchiveEntry entry(const QString& path, const QString& fileName,
    const QString& section = QStringLiteral("第一周"), const QString& module = QStringLiteral("课件"))
{
    return { QStringLiteral("https://") + kSite + QStringLiteral(":%1") + path, section, module, fileName };
}

class CourseArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a temporary folder the later path checks would fail in confusing ways, so the
        // test stops here.
        ASSERT_TRUE(cache.isValid());
        makeService();
    }

    // Replaces fetcher and service, so that a test can lower the byte budget or the timeout. The
    // clock and the cache folder stay, and with them the ZIPs of earlier builds.
    void makeService(qint64 budget = CourseArchiveService::defaultMaxTotalBytes, std::chrono::milliseconds timeout = 5s)
    {
        // Copied into the factory by value, so a client made later does not reach back into this
        // function. The .test hosts exist only behind this proxy.
        const QNetworkProxy proxy = server.proxy();
        SecureCourseArchiveFileFetcher::Options options;
        options.timeout = timeout;
        options.createClient = [proxy] {
            auto base = std::make_unique<BaseHttpClient>();
            base->manager().setProxy(proxy);
            return std::make_unique<HttpClient>(std::move(base));
        };
        fetcher = std::make_shared<SecureCourseArchiveFileFetcher>(options);
        service = std::make_unique<CourseArchiveService>(fetcher, budget, clock);
    }

    [[nodiscard]] QString siteUrl(const QString& path = QStringLiteral("/")) const
    {
        return server.urlOnHost(kSite, path).toString();
    }
    // The origin without a path, which the default argument of siteUrl would end with a slash.
    [[nodiscard]] QString baseUrl() const { return siteUrl(QString()); }

    // The entry with the server's port filled in.
    [[nodiscard]] CourseArchiveEntry at(CourseArchiveEntry e) const
    {
        if (e.url.contains(QLatin1String("%1"))) {
            // arg replaces the lowest-numbered marker only. In an encoded name such as %E7%AC%94
            // the %94 is a marker too, but %1 is lower, so the name stays as it is.
            e.url = e.url.arg(server.port());
        }
        return e;
    }

    // The default type is not text/html, so the check for sign-in pages stays out of play unless a
    // test asks for it.
    void serve(const QString& path, const QByteArray& body, const QByteArray& type = "application/pdf")
    {
        server.hostRoute(kSite, "GET", path, FakeResponse::ok(body, type));
    }

    // Fills in the ports and hands back the service's task. A null base stands for the site's own,
    // while an empty but non-null one would be passed on. Progress reports are appended to one
    // list, which keeps growing if a test builds more than once.
    QCoro::Task<CourseArchiveResult> build(
        QList<CourseArchiveEntry> entries, QString base = {}, QString cookie = QString::fromLatin1(kCookie),
        QString courseName = QStringLiteral("高等数学 A"), CourseArchiveActivityCheck isActive = [] { return true; })
    {
        for (CourseArchiveEntry& e : entries) {
            e = at(e);
        }
        return service->build(
            courseName, base.isNull() ? baseUrl() : base, cache.path(), cookie, entries,
            [this](const CourseArchiveProgress& p) { progress.append(p); }, std::move(isActive));
    }

    [[nodiscard]] QString archivesRoot() const { return cache.filePath(QStringLiteral("course_archives")); }

    // Everything below course_archives, as relative paths.
    [[nodiscard]] QStringList leftovers() const
    {
        // Hidden names are listed too, so a temporary file with a leading dot would be noticed.
        // The list is sorted because the iterator promises no order.
        QStringList found;
        QDirIterator it(
            archivesRoot(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found.append(QDir(archivesRoot()).relativeFilePath(it.next()));
        }
        found.sort();
        return found;
    }

    // Members are destroyed in reverse order, so the service and the fetcher go before the cache
    // folder and the server they work with.
    FakeHttpServer server;
    QTemporaryDir cache;
    // Stands still until a test advances it, so the folder name of a build is known beforehand.
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(Instant::fromMicroseconds(kStartMicros));
    std::shared_ptr<SecureCourseArchiveFileFetcher> fetcher;
    std::unique_ptr<CourseArchiveService> service;
    QList<CourseArchiveProgress> progress;
};

TEST_F(CourseArchiveTest, buildsOneZipOfEveryEntryInOrderAndKeepsNothingElse)
{
    serve(QStringLiteral("/pluginfile.php/1/mod_resource/content/1/a.pdf"), "first pdf");
    // Differs from the first name in letter case only. On a file system that ignores case, one
    // would overwrite the other when unpacked, hence the (2) in the expected names.
    serve(QStringLiteral("/pluginfile.php/2/mod_resource/content/1/A.PDF"), "second pdf");
    // Registered under the decoded name, while the entry below asks for %E7%AC%94%E8%AE%B0.txt.
    serve(QStringLiteral("/pluginfile.php/3/mod_folder/content/0/笔记.txt"), "笔记内容", "text/plain");

    const CourseArchiveResult result = test::await(build({
        entry(QStringLiteral("/pluginfile.php/1/mod_resource/content/1/a.pdf"), QStringLiteral("a.pdf")),
        entry(QStringLiteral("/pluginfile.php/2/mod_resource/content/1/A.PDF"), QStringLiteral("A.PDF")),
        entry(QStringLiteral("/pluginfile.php/3/mod_folder/content/0/%E7%AC%94%E8%AE%B0.txt"),
            QStringLiteral("笔记.txt"), QStringLiteral("第二周"), QStringLiteral("阅读材料")),
    }));

    const QString folder = archivesRoot() + QLatin1Char('/') + QString::number(kStartMicros);
    EXPECT_EQ(result.fileName, QStringLiteral("高等数学 A.zip"));
    EXPECT_EQ(result.path, folder + QStringLiteral("/高等数学 A.zip"));
    EXPECT_EQ(result.fileCount, 3);
    // Bytes, not characters: 9 and 10 for the two PDF bodies and 12 for four Chinese characters of
    // three bytes each, 31 in all.
    EXPECT_EQ(result.totalBytes, 9 + 10 + QByteArray("笔记内容").size());
    const std::map<QString, QByteArray> expected {
        { QStringLiteral("第一周/课件/a.pdf"), "first pdf" },
        { QStringLiteral("第一周/课件/A (2).PDF"), "second pdf" },
        { QStringLiteral("第二周/阅读材料/笔记.txt"), "笔记内容" },
    };
    EXPECT_EQ(readZip(result.path), expected);
    // One folder with one ZIP in it, so the separate downloads are gone by the time the build
    // returns.
    EXPECT_EQ(leftovers(),
        QStringList(
            { QString::number(kStartMicros), QString::number(kStartMicros) + QStringLiteral("/高等数学 A.zip") }));

    // One report per file, sent once the file is done, so the first already says 1 and the last
    // equals the total.
    ASSERT_EQ(progress.size(), 3);
    EXPECT_EQ(progress[0].completed, 1);
    EXPECT_EQ(progress[2].completed, 3);
    EXPECT_EQ(progress[2].total, 3);
    EXPECT_EQ(progress[1].fileName, QStringLiteral("A.PDF"));

    ASSERT_EQ(server.requests().size(), 3);
    for (const FakeRequest& request : server.requests()) {
        EXPECT_EQ(request.host, kSite);
        EXPECT_EQ(request.header("Cookie"), kCookie);
        EXPECT_EQ(request.header("Accept"), QByteArray("*/*"));
    }
}

TEST_F(CourseArchiveTest, whatTheBuildMakesIsTheOwnersAlone)
{
    serve(QStringLiteral("/pluginfile.php/1/a.pdf"), "x");
    const CourseArchiveResult result
        = test::await(build({ entry(QStringLiteral("/pluginfile.php/1/a.pdf"), QStringLiteral("a.pdf")) }));

    // Qt lists the rights of the file's owner and of the current user separately. The test owns
    // what it makes, so both sets are expected, and the exact comparison rules out rights for
    // group and others.
    const auto folderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    const auto fileMode
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    EXPECT_EQ(QFileInfo(archivesRoot()).permissions(), folderMode);
    EXPECT_EQ(QFileInfo(QFileInfo(result.path).absolutePath()).permissions(), folderMode);
    EXPECT_EQ(QFileInfo(result.path).permissions(), fileMode);
}

// Each case: how the site answers, what is built, and the message the build fails with.
struct FailureCase {
    const char* name;
    // Called after the routes of the previous case are cleared, so it has to register every route
    // its own case needs.
    std::function<void(FakeHttpServer&)> site;
    QList<CourseArchiveEntry> entries;
    QString message;
    // Bytes for the whole build. The message keeps saying 512 MB when a case lowers this to 1000,
    // because its wording is fixed.
    qint64 budget = CourseArchiveService::defaultMaxTotalBytes;
    std::chrono::milliseconds timeout = 5s;
    int expectedRequests = -1; // -1: not checked
};

// The path has to match the routes of the cases that use it. Section and module are the defaults
// of entry, so the file is packed as 第一周/课件/f.pdf.
QList<CourseArchiveEntry> oneFile()
{
    return { entry(QStringLiteral("/pluginfile.php/9/f.pdf"), QStringLiteral("f.pdf")) };
}

// The hop number travels in the query, so the handler keeps no state. A request without it counts
// as hop 0 and is sent on to hop=1, until hop reaches hops and the file is served. With hops at 5
// that makes five redirects and a sixth request that gets the body. Even hops answer 302 and odd
// ones 307, so both kinds are followed.
FakeHandler redirectChain(int hops, const QString& last)
{
    return [hops, last](const FakeRequest& request) {
        const int hop = request.queryValue(QStringLiteral("hop")).toInt();
        if (hop < hops) {
            return FakeResponse::redirect(
                "/pluginfile.php/9/f.pdf?hop=" + QByteArray::number(hop + 1), hop % 2 ? 307 : 302);
        }
        Q_UNUSED(last);
        return FakeResponse::ok("after the redirects", "application/pdf");
    };
}

const QList<FailureCase>& failureCases()
{
    // Cases are filled in by position, and fields left out at the end take their defaults. To give
    // a number of requests, a case must therefore spell out budget and timeout first.
    static const QList<FailureCase> cases {
        { "notFound",
            [](FakeHttpServer& s) {
                s.hostRoute(kSite, "GET", QStringLiteral("/pluginfile.php/9/f.pdf"), FakeResponse::withStatus(404));
            },
            oneFile(), QStringLiteral("课程文件下载失败（HTTP 404）。") },
        { "sixthRedirect",
            [](FakeHttpServer& s) {
                // The first request and five followed redirects make six. The sixth answer is a
                // redirect again and is not followed.
                s.hostRoute(kSite, "GET", QStringLiteral("/pluginfile.php/9/f.pdf"), redirectChain(6, {}));
            },
            oneFile(), QStringLiteral("课程文件下载跳转无效。"), CourseArchiveService::defaultMaxTotalBytes, 5s, 6 },
        { "redirectWithoutLocation",
            [](FakeHttpServer& s) {
                // A redirect status without a target gets the same message as a chain that is too
                // long.
                s.hostRoute(kSite, "GET", QStringLiteral("/pluginfile.php/9/f.pdf"), FakeResponse::withStatus(303));
            },
            oneFile(), QStringLiteral("课程文件下载跳转无效。") },
        { "redirectToAnotherHost",
            [](FakeHttpServer& s) {
                // The other host has a working route, so a client that followed would finish
                // without an error. The expected count of one request shows that it never went
                // there.
                const QByteArray away = s.urlOnHost(kOther, QStringLiteral("/pluginfile.php/9/f.pdf")).toEncoded();
                s.hostRoute(kSite, "GET", QStringLiteral("/pluginfile.php/9/f.pdf"), FakeResponse::redirect(away, 301));
                s.hostRoute(kOther, "GET", QStringLiteral("*"), FakeResponse::ok("stolen"));
            },
            oneFile(), QStringLiteral("下载跳转离开了 iVelta，已阻止。"), CourseArchiveService::defaultMaxTotalBytes,
            5s, 1 },
        { "entryOfAnotherOrigin", [](FakeHttpServer&) {},
            { { QStringLiteral("https://") + kOther + QStringLiteral(":%1/pluginfile.php/9/f.pdf"), {}, {},
                QStringLiteral("f.pdf") } },
            QStringLiteral("f.pdf 的下载地址不安全。"), CourseArchiveService::defaultMaxTotalBytes, 5s, 0 },
        { "relativeEntry", [](FakeHttpServer&) {},
            { { QStringLiteral("/pluginfile.php/9/f.pdf"), {}, {}, QStringLiteral("f.pdf") } },
            QStringLiteral("f.pdf 的下载地址不安全。"), CourseArchiveService::defaultMaxTotalBytes, 5s, 0 },
        { "entryWithUserInformation", [](FakeHttpServer&) {},
            { { QStringLiteral("https://me@") + kSite + QStringLiteral(":%1/pluginfile.php/9/f.pdf"), {}, {},
                QStringLiteral("f.pdf") } },
            QStringLiteral("f.pdf 的下载地址不安全。"), CourseArchiveService::defaultMaxTotalBytes, 5s, 0 },
        { "emptyBody",
            [](FakeHttpServer& s) {
                // A successful status with no bytes is a failure, not an empty file in the ZIP.
                s.hostRoute(kSite, "GET", QStringLiteral("/pluginfile.php/9/f.pdf"), FakeResponse::ok({}));
            },
            oneFile(), QStringLiteral("课程文件内容为空。") },
        { "chunkedBodyPastTheBudget",
            [](FakeHttpServer& s) {
                s.hostRoute(kSite, "GET", QStringLiteral("/pluginfile.php/9/f.pdf"), [](const FakeRequest&) {
                    FakeResponse response = FakeResponse::streaming("application/pdf");
                    // No length is announced. The first 600 bytes fit the budget of 1000 and the
                    // next 600 make 1200, so the limit has to be noticed while the body is read.
                    response.stream->write(QByteArray(600, 'a'));
                    response.stream->writeAfter(20ms, QByteArray(600, 'b'));
                    response.stream->finishAfter(40ms);
                    return response;
                });
            },
            oneFile(), QStringLiteral("课程文件总大小超过 512 MB。"), 1000 },
        { "stalledBody",
            [](FakeHttpServer& s) {
                s.hostRoute(kSite, "GET", QStringLiteral("/pluginfile.php/9/f.pdf"), [](const FakeRequest&) {
                    FakeResponse response = FakeResponse::streaming("application/pdf");
                    // The stream is never finished, so only the 300 ms timeout ends this download,
                    // although some bytes have already arrived.
                    response.stream->write("the first bytes, then nothing");
                    return response;
                });
            },
            oneFile(), QStringLiteral("课程文件打包失败，请稍后重试。"), CourseArchiveService::defaultMaxTotalBytes,
            300ms },
        { "noAnswer",
            [](FakeHttpServer& s) {
                s.hostRoute(kSite, "GET", QStringLiteral("/pluginfile.php/9/f.pdf"),
                    FakeResponse::failure(test::FakeFault::hang));
            },
            oneFile(), QStringLiteral("课程文件打包失败，请稍后重试。"), CourseArchiveService::defaultMaxTotalBytes,
            300ms },
        { "connectionReset",
            [](FakeHttpServer& s) {
                s.hostRoute(kSite, "GET", QStringLiteral("/pluginfile.php/9/f.pdf"),
                    FakeResponse::failure(test::FakeFault::reset));
            },
            oneFile(), QStringLiteral("课程文件打包失败，请稍后重试。") },
        { "signInPage",
            [](FakeHttpServer& s) {
                // The page is known by what it holds, a form with a password field, and gets the
                // message that asks for a new sign-in.
                s.hostRoute(kSite, "GET", QStringLiteral("/pluginfile.php/9/f.pdf"),
                    FakeResponse::html("<html><form action=\"/login/index.php\" method=\"post\">"
                                       "<input type=\"password\" name=\"password\"></form></html>"));
            },
            oneFile(), QStringLiteral("iVelta 登录状态已失效，请重新登录。") },
        { "secondFileFailsAfterTheFirst",
            [](FakeHttpServer& s) {
                // The first file succeeds, so there is already something on disk to clear away
                // when the second one fails.
                s.hostRoute(kSite, "GET", QStringLiteral("/pluginfile.php/1/a.pdf"), FakeResponse::ok("a"));
                s.hostRoute(kSite, "GET", QStringLiteral("/pluginfile.php/2/b.pdf"), FakeResponse::withStatus(500));
            },
            { entry(QStringLiteral("/pluginfile.php/1/a.pdf"), QStringLiteral("a.pdf")),
                entry(QStringLiteral("/pluginfile.php/2/b.pdf"), QStringLiteral("b.pdf")) },
            QStringLiteral("课程文件下载失败（HTTP 500）。"), CourseArchiveService::defaultMaxTotalBytes, 5s, 2 },
        { "totalPastTheBudget",
            [](FakeHttpServer& s) {
                // 700 and 301 bytes make 1001, one more than the budget, although each file alone
                // would fit. The budget is shared by all files of a build.
                s.hostRoute(
                    kSite, "GET", QStringLiteral("/pluginfile.php/1/a.pdf"), FakeResponse::ok(QByteArray(700, 'a')));
                s.hostRoute(
                    kSite, "GET", QStringLiteral("/pluginfile.php/2/b.pdf"), FakeResponse::ok(QByteArray(301, 'b')));
            },
            { entry(QStringLiteral("/pluginfile.php/1/a.pdf"), QStringLiteral("a.pdf")),
                entry(QStringLiteral("/pluginfile.php/2/b.pdf"), QStringLiteral("b.pdf")) },
            QStringLiteral("课程文件总大小超过 512 MB。"), 1000, 5s, 2 },
    };
    return cases;
}

TEST_F(CourseArchiveTest, failuresGiveTheirMessageAndLeaveOnlyTheEarlierZip)
{
    serve(QStringLiteral("/pluginfile.php/0/earlier.pdf"), "earlier");
    // Made at the start time, before the clock moves, so this ZIP has a folder that no failing
    // build uses.
    const CourseArchiveResult earlier
        = test::await(build({ entry(QStringLiteral("/pluginfile.php/0/earlier.pdf"), QStringLiteral("earlier.pdf")) }));
    const QByteArray earlierBytes = [&] {
        QFile file(earlier.path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // A file that could not be opened also gives an empty array, so this has to hold before the
    // comparisons below mean anything.
    ASSERT_FALSE(earlierBytes.isEmpty());

    for (const FailureCase& c : failureCases()) {
        SCOPED_TRACE(c.name);
        server.clearRoutes();
        // Without this, the request counts and the host check would include requests of the case
        // before.
        server.clearLog();
        // Gives each case a folder of its own: 1767225600123456 becomes 1767225601123456 for the
        // first, and so on.
        clock->advance(1s);
        c.site(server);
        makeService(c.budget, c.timeout);
        // Worked out before the build from the clock that the service shares. Nothing moves it in
        // between, so this is the folder the build will use.
        const QString folder = QString::number(clock->now().microsecondsSinceEpoch());

        EXPECT_EQ(test::errorMessageOf([&] { (void)test::await(build(c.entries)); }), c.message);

        if (c.expectedRequests >= 0) {
            EXPECT_EQ(server.requests().size(), c.expectedRequests);
        }
        for (const FakeRequest& request : server.requests()) {
            EXPECT_EQ(request.host, kSite); // the cookie never reaches another host
        }
        // The failed build's folder is empty; the earlier ZIP is as it was.
        EXPECT_TRUE(QDir(archivesRoot() + QLatin1Char('/') + folder)
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                        .isEmpty());
        // Read from disk again after each case, so damage shows up under the name of the case that
        // did it.
        QFile file(earlier.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), earlierBytes);
    }
}

TEST_F(CourseArchiveTest, checksBeforeAnyFolderOrRequest)
{
    struct Case {
        const char* name;
        QString base;
        QString cookie;
        QList<CourseArchiveEntry> entries;
        QString message;
    };
    const QString cookie = QString::fromLatin1(kCookie);
    const QString port = QString::number(server.port());
    // Each case spoils one argument and keeps the others good. The http address has the right host
    // and port, so only its scheme is wrong, and the blank cookie is not empty but holds white
    // space alone.
    const QList<Case> cases {
        { "httpBase", QStringLiteral("http://") + kSite + QLatin1Char(':') + port, cookie, oneFile(),
            QStringLiteral("iVelta 下载地址无效。") },
        { "userInformation", QStringLiteral("https://me:pw@") + kSite + QLatin1Char(':') + port, cookie, oneFile(),
            QStringLiteral("iVelta 下载地址无效。") },
        { "noHost", QStringLiteral("https:///pluginfile.php"), cookie, oneFile(),
            QStringLiteral("iVelta 下载地址无效。") },
        { "blankCookie", baseUrl(), QStringLiteral(" \t "), oneFile(), QStringLiteral("iVelta 下载会话无效。") },
        { "noEntries", baseUrl(), cookie, {}, QStringLiteral("没有可打包的课程文件。") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::errorMessageOf([&] { (void)test::await(build(c.entries, c.base, c.cookie)); }), c.message);
    }
    // The folder for archives is made by the first build that passes the checks, so after these
    // refusals even that must be missing.
    EXPECT_FALSE(QFileInfo::exists(archivesRoot()));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(CourseArchiveTest, followsFiveRedirectsWithinTheSiteWithTheCookieEachTime)
{
    // Five redirects are the most that are followed; the sixthRedirect case shows the next one
    // failing.
    server.hostRoute(kSite, "GET", QStringLiteral("/pluginfile.php/9/f.pdf"), redirectChain(5, {}));

    const CourseArchiveResult result = test::await(build(oneFile()));

    EXPECT_EQ(readZip(result.path).at(QStringLiteral("第一周/课件/f.pdf")), QByteArray("after the redirects"));
    ASSERT_EQ(server.requests().size(), 6);
    for (const FakeRequest& request : server.requests()) {
        EXPECT_EQ(request.header("Cookie"), kCookie);
    }
}

TEST_F(CourseArchiveTest, anAnnouncedLengthOverTheBudgetStopsBeforeAnythingIsWritten)
{
    // Shared with the handler, so the test can ask afterwards whether the client hung up.
    auto stream = std::make_shared<FakeStream>();
    server.hostRoute(kSite, "GET", QStringLiteral("/pluginfile.php/9/f.pdf"), [stream](const FakeRequest&) {
        FakeResponse response = FakeResponse::streaming("application/pdf");
        response.stream = stream;
        // Announces 600 MB but only 1024 bytes are ever sent, so it is the header alone that can
        // cause the refusal.
        response.header("Content-Length", QByteArray::number(600LL * 1024 * 1024));
        stream->write(QByteArray(1024, 'x'));
        return response;
    });
    const QString destination = cache.filePath(QStringLiteral("f.download"));

    // Calls the fetcher directly, since the service clears up after a failed build and would hide
    // a file that the fetcher had created.
    const QString message = test::errorMessageOf([&] {
        (void)test::await(fetcher->fetch(
            QString::fromLatin1(kCookie), destination, QUrl(baseUrl()), CourseArchiveService::defaultMaxTotalBytes,
            [] { return true; }, QUrl(siteUrl(QStringLiteral("/pluginfile.php/9/f.pdf")))));
    });

    EXPECT_EQ(message, QStringLiteral("课程文件总大小超过 512 MB。"));
    EXPECT_FALSE(QFileInfo::exists(destination));
    // The hang-up reaches the server through the event loop, so it may come a little after the
    // error. The stream being unfinished shows that it was the client who ended the transfer.
    EXPECT_TRUE(test::waitUntil([&] { return stream->clientGone(); }));
    EXPECT_FALSE(stream->finished());
}

TEST_F(CourseArchiveTest, onlyATextHtmlHeadThatIsASignInPageIsRefused)
{
    const QByteArray passwordForm = "<form method='post'><input type='password' name='p'></form>";
    struct Case {
        const char* name;
        QByteArray type;
        QByteArray body;
        bool refused;
    };
    // A page is refused when it is sent as text/html and its head holds a form with a password
    // field, a link to /login/index.php or the words 统一身份认证. Letter case does not matter in the
    // type or the tags. The 8192 spaces push the form out of the part that is looked at, so that
    // page is stored like any other.
    const QList<Case> cases {
        { "passwordForm", "text/html; charset=utf-8", passwordForm, true },
        { "passwordFormDoubleQuoted", "TEXT/HTML", "<FORM><input TYPE=\"PASSWORD\"></FORM>", true },
        { "passwordFormAsPlainText", "text/plain", passwordForm, false },
        { "passwordFormWithoutType", {}, passwordForm, false },
        { "signInLink", "text/html", "<a href=\"https://lms/login/index.php\">登录</a>", true },
        { "singleSignOn", "text/html", "<title>统一身份认证</title>", true },
        { "passwordWithoutForm", "text/html", "<input type=\"password\">", false },
        { "matchAfterTheHead", "text/html", QByteArray(8192, ' ') + passwordForm, false },
        { "ordinaryPage", "text/html", "<html><body>课程介绍</body></html>", false },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A path and a target file of its own for each case, so none can pass on what an earlier
        // one left.
        const QString path = QStringLiteral("/pluginfile.php/%1/page.html").arg(++n);
        FakeResponse response = FakeResponse::ok(c.body, c.type);
        if (c.type.isEmpty()) {
            // Clears the headers, so that the answer has no Content-Type at all and not merely an
            // empty one.
            response.headers.clear();
        }
        server.hostRoute(kSite, "GET", path, response);
        const QString destination = cache.filePath(QStringLiteral("%1.download").arg(n));

        const QString message = test::errorMessageOf([&] {
            // A refused page throws out of this call, so the length is compared only for pages
            // that were stored. The limit of 1 MiB is far above all the bodies here.
            const qint64 written = test::await(fetcher->fetch(
                QString::fromLatin1(kCookie), destination, QUrl(baseUrl()), 1 << 20, [] { return true; },
                QUrl(siteUrl(path))));
            EXPECT_EQ(written, c.body.size());
        });

        EXPECT_EQ(
            message, c.refused ? QStringLiteral("iVelta 登录状态已失效，请重新登录。") : QStringLiteral("<no error>"));
        if (!c.refused) {
            QFile file(destination);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // The part of the body that was examined has to reach the file too, so the whole
            // content is compared and not just its length.
            EXPECT_EQ(file.readAll(), c.body);
        }
    }
}

TEST_F(CourseArchiveTest, theActivityCheckStopsTheBuildDuringTheThirdFile)
{
    serve(QStringLiteral("/pluginfile.php/1/a.pdf"), "a");
    serve(QStringLiteral("/pluginfile.php/2/b.pdf"), "b");
    // Captured by reference by the handler and by the activity check, so the server can end the
    // session in the middle of a build.
    bool active = true;
    server.hostRoute(kSite, "GET", QStringLiteral("/pluginfile.php/3/c.pdf"), [&active](const FakeRequest&) {
        FakeResponse response = FakeResponse::streaming("application/pdf");
        active = false; // the session ends while the body arrives
        response.stream->write("c part one");
        response.stream->writeAfter(50ms, "c part two");
        response.stream->finishAfter(100ms);
        return response;
    });

    const QString message = test::errorMessageOf([&] {
        (void)test::await(build(
            {
                entry(QStringLiteral("/pluginfile.php/1/a.pdf"), QStringLiteral("a.pdf")),
                entry(QStringLiteral("/pluginfile.php/2/b.pdf"), QStringLiteral("b.pdf")),
                entry(QStringLiteral("/pluginfile.php/3/c.pdf"), QStringLiteral("c.pdf")),
            },
            {}, QString::fromLatin1(kCookie), QStringLiteral("课程"), [&active] { return active; }));
    });

    // This wording is for a stop during a download; a stop between files gives a different one, as
    // the next test shows.
    EXPECT_EQ(message, QStringLiteral("登录状态已变化，已停止下载。"));
    // The third file is never reported, since a report follows only a finished file.
    EXPECT_EQ(progress.size(), 2);
    // The build's own folder stays, but with neither a ZIP nor a partial download in it.
    EXPECT_EQ(leftovers(), QStringList({ QString::number(kStartMicros) }));
}

TEST_F(CourseArchiveTest, anInactiveSessionStopsBeforeTheNextFile)
{
    serve(QStringLiteral("/pluginfile.php/1/a.pdf"), "a");
    // The check below says true to the first three calls and false from the fourth on. The 3
    // depends on how often a build asks per file and has to follow if that changes.
    int asked = 0;
    // Active for the first file's check and its one chunk, then over.
    const QString message = test::errorMessageOf([&] {
        (void)test::await(build(
            {
                entry(QStringLiteral("/pluginfile.php/1/a.pdf"), QStringLiteral("a.pdf")),
                entry(QStringLiteral("/pluginfile.php/2/b.pdf"), QStringLiteral("b.pdf")),
            },
            {}, QString::fromLatin1(kCookie), QStringLiteral("课程"), [&] { return asked++ < 3; }));
    });

    EXPECT_EQ(message, QStringLiteral("登录状态已变化，已停止打包。"));
    // The second file is never requested, so the check comes before the request and not only while
    // a body is read.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(leftovers(), QStringList({ QString::number(kStartMicros) }));
}

TEST_F(CourseArchiveTest, disposingInTheMiddleOfADownloadAbortsItAndCleansUp)
{
    serve(QStringLiteral("/pluginfile.php/1/a.pdf"), "a");
    auto stream = std::make_shared<FakeStream>();
    server.hostRoute(kSite, "GET", QStringLiteral("/pluginfile.php/2/b.pdf"), [this, stream](const FakeRequest&) {
        FakeResponse response = FakeResponse::streaming("application/pdf");
        response.stream = stream;
        stream->write("the start of b");
        // Runs dispose from the event loop, 50 ms after the request and outside the handler. The
        // stream is never finished, so nothing but dispose or the 5 s timeout can end this
        // download.
        QTimer::singleShot(50ms, [this] { service->dispose(); });
        return response;
    });

    const QString message = test::errorMessageOf([&] {
        (void)test::await(build({
            entry(QStringLiteral("/pluginfile.php/1/a.pdf"), QStringLiteral("a.pdf")),
            entry(QStringLiteral("/pluginfile.php/2/b.pdf"), QStringLiteral("b.pdf")),
        }));
    });

    EXPECT_EQ(message, QStringLiteral("课程文件打包失败，请稍后重试。"));
    EXPECT_EQ(leftovers(), QStringList({ QString::number(kStartMicros) }));
    // Shows that the connection was really dropped and the task did not merely stop waiting for
    // it.
    EXPECT_TRUE(test::waitUntil([&] { return stream->clientGone(); }));
    // A disposed service builds nothing more.
    clock->advance(1s);
    EXPECT_EQ(test::errorMessageOf([&] {
        (void)test::await(build({ entry(QStringLiteral("/pluginfile.php/1/a.pdf"), QStringLiteral("a.pdf")) }));
    }),
        QStringLiteral("课程文件打包失败，请稍后重试。"));
}

TEST_F(CourseArchiveTest, twoBuildsOfOneMicrosecondKeepTheirOwnFolders)
{
    serve(QStringLiteral("/pluginfile.php/1/a.pdf"), "a");
    const auto entries
        = QList<CourseArchiveEntry> { entry(QStringLiteral("/pluginfile.php/1/a.pdf"), QStringLiteral("a.pdf")) };
    // The clock does not move between the two builds, so both start from the folder name
    // 1767225600123456 and the second has to find another.
    const CourseArchiveResult first = test::await(build(entries));
    const CourseArchiveResult second = test::await(build(entries));

    EXPECT_NE(first.path, second.path);
    EXPECT_TRUE(QFileInfo::exists(first.path));
    EXPECT_TRUE(QFileInfo::exists(second.path));
}

TEST(CourseArchivePaths, safePathSegment)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\x9A"); // 📚, two UTF-16 units
    struct Case {
        QString text;
        QString expected;
    };
    // Forbidden and control characters become spaces, runs of white space shrink to one, and
    // spaces and dots are trimmed from both ends; if nothing is left, the fallback is used. The
    // result is then cut to 80 UTF-16 units. After 79 letters the emoji would take units 80 and 81
    // and is dropped, after 78 it ends exactly at 80 and stays.
    const QList<Case> cases {
        { QStringLiteral("线性代数/期末:复习"), QStringLiteral("线性代数 期末 复习") },
        { QStringLiteral(" a<b>c\"d\\e|f?g*h "), QStringLiteral("a b c d e f g h") },
        { QStringLiteral("tab\there\nand\x01 ctl"), QStringLiteral("tab here and ctl") },
        { QStringLiteral("  ..  .第一章. . "), QStringLiteral("第一章") },
        { QStringLiteral("..."), QStringLiteral("FALLBACK") },
        { QStringLiteral("   "), QStringLiteral("FALLBACK") },
        { QStringLiteral("/:/"), QStringLiteral("FALLBACK") },
        { QString(100, QLatin1Char('x')), QString(80, QLatin1Char('x')) },
        // A cut never splits a pair: the emoji across unit 80 goes whole.
        { QString(79, QLatin1Char('y')) + emoji + QStringLiteral("zz"), QString(79, QLatin1Char('y')) },
        { QString(78, QLatin1Char('y')) + emoji + QStringLiteral("zz"), QString(78, QLatin1Char('y')) + emoji },
        // Nothing is trimmed after the cut.
        { QString(79, QLatin1Char('w')) + QStringLiteral(" tail"), QString(79, QLatin1Char('w')) + QLatin1Char(' ') },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString result = CourseArchiveService::_safePathSegment(c.text, QStringLiteral("FALLBACK"));
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(QString::fromUtf8(result.toUtf8()), result); // valid UTF-16, so valid UTF-8
    }
}

TEST(CourseArchivePaths, uniqueArchivePathsIgnoreLetterCase)
{
    const auto file = [](const QString& name, const QString& section = QStringLiteral("S"),
                          const QString& module = QStringLiteral("M")) {
        return CourseArchiveEntry { {}, section, module, name };
    };
    // Carried from case to case and filled by the calls, so the order of the rows matters: the
    // third row gets (3) because a.pdf and A.PDF were taken before it.
    QSet<QString> used;
    // The number goes in front of the extension, and a name such as .hidden counts as having none.
    // Of dir/sub\x?.doc only the part after the last separator is kept, with _ for the forbidden
    // character, which is why x_.doc then clashes with it. Another section starts afresh, and
    // blank parts take default names.
    const QList<std::pair<CourseArchiveEntry, QString>> cases {
        { file(QStringLiteral("a.pdf")), QStringLiteral("S/M/a.pdf") },
        { file(QStringLiteral("A.PDF")), QStringLiteral("S/M/A (2).PDF") },
        { file(QStringLiteral("a.pdf")), QStringLiteral("S/M/a (3).pdf") },
        { file(QStringLiteral(".hidden")), QStringLiteral("S/M/.hidden") },
        { file(QStringLiteral(".hidden")), QStringLiteral("S/M/.hidden (2)") },
        { file(QStringLiteral("a.pdf"), QStringLiteral("T")), QStringLiteral("T/M/a.pdf") },
        { file(QStringLiteral("dir/sub\\x?.doc")), QStringLiteral("S/M/x_.doc") },
        { file(QStringLiteral("x_.doc")), QStringLiteral("S/M/x_ (2).doc") },
        { file(QStringLiteral("  "), QStringLiteral(" "), QStringLiteral("...")),
            QStringLiteral("未分类章节/课程资料/attachment.bin") },
    };
    for (const auto& [e, expected] : cases) {
        EXPECT_EQ(CourseArchiveService::_uniqueArchivePath(e, used), expected);
    }
}

TEST_F(CourseArchiveTest, zipNamesComeFromTheCourseName)
{
    serve(QStringLiteral("/pluginfile.php/1/a.pdf"), "a");
    const auto entries
        = QList<CourseArchiveEntry> { entry(QStringLiteral("/pluginfile.php/1/a.pdf"), QStringLiteral("a.pdf")) };
    // The slash, and the colon with its space, each come out as one space. A name of dots alone
    // falls back to the default, and the limit of 80 units applies before .zip is added.
    const QList<std::pair<QString, QString>> cases {
        { QStringLiteral("C/C++: 程序设计"), QStringLiteral("C C++ 程序设计.zip") },
        { QStringLiteral(" .. "), QStringLiteral("课程课件.zip") },
        { QString(100, QChar(0x8BFE)), QString(80, QChar(0x8BFE)) + QStringLiteral(".zip") },
    };
    for (const auto& [course, zip] : cases) {
        SCOPED_TRACE(course.toStdString());
        // Moves each build to a new time, so each course name is tried in a fresh folder.
        clock->advance(1s);
        const CourseArchiveResult result = test::await(build(entries, {}, QString::fromLatin1(kCookie), course));
        EXPECT_EQ(result.fileName, zip);
        EXPECT_EQ(QFileInfo(result.path).fileName(), zip);
    }
}

} // namespace
} // namespace orvu
