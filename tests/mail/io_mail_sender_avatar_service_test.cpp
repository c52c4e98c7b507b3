/*
 * Runs the sender avatar service against an in-memory staff directory and teacher search, a fake
 * HTTP server used as proxy, and a temporary cache directory. A load turns a sender line into an
 * address, looks up a photo URL, downloads the photo and keeps a 96 by 96 PNG on disk. The
 * fixture's callbacks read its members when they are called, so a test sets the people first and
 * loads afterwards. The tests look at request counts, search counts and cache files to tell which
 * step was skipped.
 */
#include "services/mail/io_mail_sender_avatar_service.h"

#include "fakes/fake_http_server.h"
#include "services/net/http_client.h"
#include "support/async_test.h"
#include "support/recording_delay.h"
#include "support/scoped_app_config.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

// Requests to both names go through the proxy set in make(), so the fake server answers them by
// host.
const QString kStaffHost = QStringLiteral("staff.campus.test");
const QString kGraduateHost = QStringLiteral("gs.campus.test");

// Encodes in memory; QBuffer writes straight into bytes. The format parameter lets a test ask for
// one bit per pixel, which keeps very large images cheap and makes PNG bytes that differ from a
// colour thumbnail.
QByteArray pngOf(QSize size, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

OfficialTeacherProfile teacher(const QString& email, const QString& photo)
{
    OfficialTeacherProfile profile;
    profile.name = QStringLiteral("张老师");
    profile.email = email;
    profile.photoUrl = photo;
    return profile;
}

class SenderAvatarServiceTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so no test works without a cache
    // directory.
    void SetUp() override
    {
        ASSERT_TRUE(cache.isValid());
        make();
    }

    // Builds a new service over the same cache directory, server and counters. A test calls it
    // again to drop what the old service held in memory while the files on disk remain.
    void make()
    {
        IoMailSenderAvatarService::Options options;
        options.loadOrganizations = [this]() -> QCoro::Task<QList<CampusDirectoryOrganization>> {
            // Counted in the fixture, not in the service, so the number carries on across a second
            // make().
            ++organizationLoads;
            // A copy: g++ 12 moves a member named by co_return.
            co_return QList<CampusDirectoryOrganization>(organizations);
        };
        options.loadTeachers = [this](int limit, QString query) -> QCoro::Task<OfficialTeacherPage> {
            // Recorded before the possible throw, so a failed search counts as well.
            teacherQueries.append(query);
            EXPECT_EQ(limit, 10);
            if (failTeacherSearch) {
                // Thrown inside a coroutine, so the error reaches the service when it awaits the
                // task and not from the call itself.
                throw TransportError(TransportError::Kind::socket, QStringLiteral("down"));
            }
            OfficialTeacherPage page;
            page.items = teachers;
            co_return page;
        };
        auto base = std::make_unique<BaseHttpClient>();
        // Has to happen while base is still at hand; the next line moves it into the HttpClient.
        base->manager().setProxy(server.proxy());
        options.client = std::make_unique<HttpClient>(std::move(base));
        // The directory name has to agree with the one in stem() and staleThumbnail(), or the
        // tests would look at files the service does not use.
        options.cacheDirectory = [this] { return cache.filePath(QStringLiteral("mail_teacher_avatars_v1")); };
        options.clock = clock;
        options.delay = delay;
        options.staffPhotoHost = kStaffHost;
        options.graduatePhotoHost = kGraduateHost;
        service = std::make_unique<IoMailSenderAvatarService>(std::move(options));
    }

    QString stem(const QString& address) const
    {
        return cache.filePath(QStringLiteral("mail_teacher_avatars_v1/"))
            + QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex());
    }

    // A thumbnail on disk, written long ago.
    void staleThumbnail(const QString& address, const QByteArray& bytes)
    {
        QDir().mkpath(cache.filePath(QStringLiteral("mail_teacher_avatars_v1")));
        QFile file(stem(address) + QStringLiteral(".png"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // The first close() flushes the data, so no later write can move the time to now.
        // setFileTime needs an open file, and ReadWrite opens it without emptying it as WriteOnly
        // would.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-40), QFileDevice::FileModificationTime);
    }

    QString photo(const QString& path) const { return QStringLiteral("https://") + kStaffHost + path; }

    // Declaration order matters below: members go in reverse, so the service is destroyed first,
    // while the server, the cache and the lists its callbacks read still exist.
    ScopedAppConfig config { [](AppConfigValues& values) {
        values.webDomain = QStringLiteral("orvu.edu");
        values.mailDomain = QStringLiteral("stu.orvu.edu");
    } };
    FakeHttpServer server;
    QTemporaryDir cache;
    // Fixed at the real present time, because file ages are measured against modification times
    // that come from the real file system.
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(Instant::now());
    std::shared_ptr<RecordingDelay> delay = std::make_shared<RecordingDelay>();
    QList<CampusDirectoryOrganization> organizations;
    QList<OfficialTeacherProfile> teachers;
    bool failTeacherSearch = false;
    int organizationLoads = 0;
    QStringList teacherQueries;
    std::unique_ptr<IoMailSenderAvatarService> service;
};

// Covers both ways of sharing: twenty loads under way at once, and later a file on disk.
TEST_F(SenderAvatarServiceTest, ManyRowsOfOneSenderMakeOneDownloadAndOthersNone)
{
    CampusDirectoryOrganization office;
    // The directory entry has capitals and a trailing blank, so it matches the sender only if both
    // sides are normalised first.
    office.staff = { teacher(QStringLiteral("Zhang@Orvu.edu "), photo(QStringLiteral("/p/zhang.png"))) };
    organizations = { office };
    // The delay keeps the download open until all twenty loads have started. An instant answer
    // could serve the later ones from the finished file.
    server.hostRoute(kStaffHost, "GET", QStringLiteral("/p/zhang.png"),
        FakeResponse::ok(pngOf(QSize(300, 200)), "image/png").after(50ms));
    std::vector<QCoro::Task<std::optional<QByteArray>>> rows;
    for (int i = 0; i < 20; ++i) {
        // A QCoro task starts running when it is created, so the loads overlap although they are
        // awaited one by one below.
        rows.push_back(service->loadThumbnail(QStringLiteral("张老师 <zhang@orvu.edu>")));
    }
    for (auto& row : rows) {
        const std::optional<QByteArray> png = await(std::move(row));
        ASSERT_TRUE(png);
        EXPECT_EQ(QImage::fromData(*png).size(), QSize(96, 96));
    }
    EXPECT_EQ(server.requestCount(QStringLiteral("/p/zhang.png")), 1);
    EXPECT_EQ(server.lastRequest()->header("Accept"), "image/*");
    EXPECT_TRUE(QFile::exists(stem(QStringLiteral("zhang@orvu.edu")) + QStringLiteral(".png")));

    // A student, another domain and a text without an address. None gets a picture, and the counts
    // after the loop show no further directory load and no teacher search.
    for (const QString& sender :
        { QStringLiteral("学生 <s1@stu.orvu.edu>"), QStringLiteral("x@example.org"), QStringLiteral("没有地址") }) {
        EXPECT_FALSE(await(service->loadThumbnail(sender))) << sender.toStdString();
    }
    EXPECT_EQ(organizationLoads, 1);
    EXPECT_TRUE(teacherQueries.isEmpty());

    // A new service finds the fresh file without asking anyone.
    make();
    // The counter still stands at 1 from the first service, so a second load by the new one would
    // show as 2.
    EXPECT_TRUE(await(service->loadThumbnail(QStringLiteral("zhang@orvu.edu"))));
    EXPECT_EQ(organizationLoads, 1);
}

// At most four downloads run at once; a fifth waits its turn and is not dropped.
TEST_F(SenderAvatarServiceTest, AFifthSenderWaitsForOneOfFourDownloads)
{
    CampusDirectoryOrganization office;
    // Each photo is held until the checks below have run, however slowly the four arrive.
    QList<std::shared_ptr<FakeStream>> held;
    for (int i = 1; i <= 5; ++i) {
        const QString path = QStringLiteral("/p/%1.png").arg(i);
        office.staff.append(teacher(QStringLiteral("t%1@orvu.edu").arg(i), photo(path)));
        const FakeResponse response = FakeResponse::streaming("image/png");
        // The stream is shared with the route, so the test can finish a response after the server
        // has begun to send it.
        held.append(response.stream);
        server.hostRoute(kStaffHost, "GET", path, response);
    }
    organizations = { office };
    std::vector<QCoro::Task<std::optional<QByteArray>>> loads;
    for (int i = 1; i <= 5; ++i) {
        loads.push_back(service->loadThumbnail(QStringLiteral("t%1@orvu.edu").arg(i)));
    }
    auto photoRequests = [&] {
        int count = 0;
        for (int i = 1; i <= 5; ++i) {
            count += server.requestCount(QStringLiteral("/p/%1.png").arg(i), "GET");
        }
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return photoRequests() == 4; }));
    // Reaching four proves only that four started. The extra time gives a fifth request the chance
    // to show up before the count is checked again.
    spin(100ms);
    EXPECT_EQ(photoRequests(), 4);
    EXPECT_EQ(service->downloadsRunning(), 4);
    EXPECT_EQ(server.requestCount(QStringLiteral("/p/5.png")), 0) << "first in, first served";
    // The fifth stream is filled here too, though its photo has not been asked for yet. Its
    // download can then end without more help once a place is free.
    for (const auto& stream : held) {
        stream->write(pngOf(QSize(64, 64)));
        stream->finish();
    }
    for (auto& load : loads) {
        EXPECT_TRUE(await(std::move(load)));
    }
    EXPECT_EQ(photoRequests(), 5);
    EXPECT_EQ(service->downloadsRunning(), 0);
}

// Each case starts with an expired thumbnail on disk. A refresh that fails, for whatever reason,
// must hand back those old bytes, and one that works must replace them.
TEST_F(SenderAvatarServiceTest, AFailedRefreshShowsTheStaleThumbnail)
{
    // One bit per pixel, so its bytes differ from the thumbnail a successful refresh makes and the
    // two can be told apart by comparison.
    const QByteArray stale = pngOf(QSize(96, 96), QImage::Format_Mono);
    // For three hops, /r/0, /r/1 and /r/2 redirect and /r/3 serves the image. The final URL is
    // good in both chains, so the number of redirects alone decides.
    auto redirectChain = [&](int hops) {
        for (int i = 0; i < hops; ++i) {
            server.hostRoute(kStaffHost, "GET", QStringLiteral("/r/%1").arg(i),
                FakeResponse::redirect(QStringLiteral("/r/%1").arg(i + 1).toUtf8()));
        }
        server.hostRoute(
            kStaffHost, "GET", QStringLiteral("/r/%1").arg(hops), FakeResponse::ok(pngOf(QSize(50, 50)), "image/png"));
        return photo(QStringLiteral("/r/0"));
    };
    struct Case {
        const char* what;
        std::function<QString()> serve; // the photo URL
        bool fresh; // a new thumbnail instead of the stale one
    };
    const QList<Case> cases {
        { "a redirect off the allowed hosts",
            [&] {
                server.hostRoute(kStaffHost, "GET", QStringLiteral("/a.png"),
                    FakeResponse::redirect("https://evil.campus.test/a.png"));
                return photo(QStringLiteral("/a.png"));
            },
            false },
        { "three redirects", [&] { return redirectChain(3); }, true },
        { "a fourth redirect", [&] { return redirectChain(4); }, false },
        { "not an image",
            [&] {
                server.hostRoute(kStaffHost, "GET", QStringLiteral("/b.png"), FakeResponse::html("<html></html>"));
                return photo(QStringLiteral("/b.png"));
            },
            false },
        { "over 2 MiB declared",
            [&] {
                // 2 MiB is 2097152 bytes, so this body is one byte over.
                server.hostRoute(kStaffHost, "GET", QStringLiteral("/c.png"),
                    FakeResponse::ok(QByteArray(2097153, 'x'), "image/png"));
                return photo(QStringLiteral("/c.png"));
            },
            false },
        { "503 then 200",
            [&] {
                // Queued answers are used in order. A fresh thumbnail therefore means the service
                // tried again after the 503.
                server.enqueue("GET", QStringLiteral("/d.png"),
                    { FakeResponse::withStatus(503), FakeResponse::ok(pngOf(QSize(40, 40)), "image/png") });
                return photo(QStringLiteral("/d.png"));
            },
            true },
        { "a photo on another site", [&] { return QStringLiteral("https://evil.campus.test/e.png"); }, false },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before c.serve() runs, because serve() registers the routes of this case. The
        // log is cleared so that the host check at the end sees this case's requests alone.
        server.clearRoutes();
        server.clearLog();
        // A new address for each case, so no thumbnail written for an earlier case can answer this
        // one.
        const QString address = QStringLiteral("t%1@orvu.edu").arg(++n);
        CampusDirectoryOrganization office;
        office.staff = { teacher(address, c.serve()) };
        organizations = { office };
        teachers = {};
        staleThumbnail(address, stale);
        const std::optional<QByteArray> shown = await(service->loadThumbnail(address));
        ASSERT_TRUE(shown);
        EXPECT_EQ(*shown != stale, c.fresh);
        // The old thumbnail alone would not show that the other host was left alone, so the hosts
        // of the logged requests are checked too.
        for (const FakeRequest& request : server.requests()) {
            EXPECT_NE(request.header("Host"), "evil.campus.test");
        }
    }
}

// The directory is empty here, so each lookup falls through to the teacher search. A failed search
// says nothing about the person and must leave no marker; a search that works but returns someone
// else does.
TEST_F(SenderAvatarServiceTest, OnlyAConclusiveSearchRemembersThatThereIsNoPortrait)
{
    const QString address = QStringLiteral("nobody@orvu.edu");
    failTeacherSearch = true;
    EXPECT_FALSE(await(service->loadThumbnail(address)));
    EXPECT_FALSE(QFile::exists(stem(address) + QStringLiteral(".missing")));
    EXPECT_FALSE(await(service->loadThumbnail(address)));
    EXPECT_EQ(teacherQueries.size(), 2) << "a failed search is asked again";

    failTeacherSearch = false;
    teachers = { teacher(QStringLiteral("other@orvu.edu"), photo(QStringLiteral("/o.png"))) };
    EXPECT_FALSE(await(service->loadThumbnail(address)));
    EXPECT_TRUE(QFile::exists(stem(address) + QStringLiteral(".missing")));
    // Still three searches after this load: the marker answers it.
    EXPECT_FALSE(await(service->loadThumbnail(address)));
    EXPECT_EQ(teacherQueries.size(), 3) << "the marker holds for two hours";
    EXPECT_EQ(teacherQueries.last(), address);

    // Older than two hours: looked up again.
    QFile marker(stem(address) + QStringLiteral(".missing"));
    ASSERT_TRUE(marker.open(QIODevice::ReadWrite));
    // Three hours back is past the two-hour life of the marker, so the next load has to search a
    // fourth time.
    marker.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3 * 3600), QFileDevice::FileModificationTime);
    marker.close();
    EXPECT_FALSE(await(service->loadThumbnail(address)));
    EXPECT_EQ(teacherQueries.size(), 4);
}

// Asks the URL rule directly, without a download. The staff host takes a plain https path: no
// query, fragment, user name or foreign port, though a spelled-out 443 is the default and passes.
TEST_F(SenderAvatarServiceTest, AllowedPhotoAddresses)
{
    // The graduate host is tied to this one path and to exactly three query values: afc not empty,
    // oid in digits, and e an accepted picture ending in either case. A fourth value is refused
    // even when the three are right.
    const QString gs = QStringLiteral("https://gs.campus.test/graduate/virtual_attach_file.vsb");
    const QList<std::pair<QString, bool>> cases {
        { photo(QStringLiteral("/a.jpg")), true },
        { photo(QStringLiteral("/a.jpg?size=2")), false },
        { QStringLiteral("http://staff.campus.test/a.jpg"), false },
        { QStringLiteral("https://staff.campus.test:8443/a.jpg"), false },
        { QStringLiteral("https://staff.campus.test:443/a.jpg"), true },
        { QStringLiteral("https://u:p@staff.campus.test/a.jpg"), false },
        { photo(QStringLiteral("/a.jpg#x")), false },
        { gs + QStringLiteral("?afc=ab&oid=123&e=.JPG"), true },
        { gs + QStringLiteral("?afc=&oid=123&e=.jpg"), false },
        { gs + QStringLiteral("?afc=ab&oid=12a&e=.jpg"), false },
        { gs + QStringLiteral("?afc=ab&oid=1&e=.gif"), false },
        { gs + QStringLiteral("?afc=ab&oid=1&e=.png&x=1"), false },
        { QStringLiteral("https://gs.campus.test/other?afc=ab&oid=1&e=.png"), false },
    };
    for (const auto& [url, allowed] : cases) {
        EXPECT_EQ(service->_isAllowedPhotoUri(QUrl(url)), allowed) << url.toStdString();
    }
}

TEST_F(SenderAvatarServiceTest, ThumbnailsAreCentredSquaresAndHugeImagesAreNotDecoded)
{
    // The input is far from square, so a result of 96 by 96 shows that its proportions were not
    // carried over.
    const std::optional<QByteArray> wide = compressMailAvatarThumbnail(pngOf(QSize(300, 120)));
    ASSERT_TRUE(wide);
    EXPECT_EQ(QImage::fromData(*wide).size(), QSize(96, 96));
    // A one-colour image this large is a small PNG, so a limit on bytes would let it through. It
    // has to be refused for its 4097 by 4097 pixels. One bit per pixel keeps the test's own copy
    // near 2 MB, where RGB32 would take 67 MB.
    EXPECT_FALSE(compressMailAvatarThumbnail(pngOf(QSize(4097, 4097), QImage::Format_Mono)));
    EXPECT_FALSE(compressMailAvatarThumbnail(QByteArray("<html>not an image</html>")));
    EXPECT_FALSE(compressMailAvatarThumbnail({}));
}

} // namespace
} // namespace orvu::test
