/*
 * Exercises a class that cleans file names, opens links and files, keeps a mail attachment folder
 * and downloads over HTTP(S). The name and origin checks call static functions on fixed inputs.
 * The rest share a fixture that swaps the desktop opener and target folders for recorders and
 * temporary directories, so nothing touches the real user account. Download tests route canned
 * answers on a local fake server, start a request through the fixture, wait for the task, then
 * compare the returned path or thrown error with what lies on disk. Limits and timeouts are fields
 * of the fixture's environment and have to be set before the action starts.
 */
#include "services/session/native_actions.h"

#include "fakes/fake_http_server.h"
#include "support/async_test.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::FakeFault;
using test::FakeHttpServer;
using test::FakeRequest;
using test::FakeResponse;

// The title is fixed because no check here looks at it. Leaving out the cookie arguments gives a
// request with an empty cookie, for which no cookie origin is needed.
DownloadFileRequest downloadRequest(
    const QString& url, const QString& filename, const QString& cookie = {}, const QString& cookieOrigin = {})
{
    DownloadFileRequest request;
    request.url = url;
    request.filename = filename;
    request.title = QStringLiteral("title");
    request.cookieHeader = cookie;
    request.cookieOrigin = cookieOrigin;
    return request;
}

// Returns the caught error, or nullopt if the task finishes normally, so callers assert
// has_value() before reading it. An exception of another type passes through and fails the test.
// The task is created by the caller before the try block is entered, so an error is caught only if
// it surfaces while the task is awaited.
template <typename E, typename Task> std::optional<E> errorOf(Task task)
{
    try {
        await(std::move(task));
    } catch (const E& error) {
        return error;
    }
    return std::nullopt;
}

// Synchronous counterpart of errorOf: the call is made inside the try block, so an error thrown
// directly by the function is caught.
template <typename E, typename F> std::optional<E> errorOfCall(F&& call)
{
    try {
        call();
    } catch (const E& error) {
        return error;
    }
    return std::nullopt;
}

TEST(NativeActionsNames, SafeAttachmentFileName)
{
    const QList<std::pair<QString, QString>> cases = {
        { QStringLiteral("  report.pdf "), QStringLiteral("report.pdf") },
        { QStringLiteral("a/b/c.txt"), QStringLiteral("c.txt") },
        { QStringLiteral("C:\\Users\\x\\ 报告 .docx"), QStringLiteral("报告 .docx") },
        { QStringLiteral("a:b*c?d\"e<f>g|h.txt"), QStringLiteral("a_b_c_d_e_f_g_h.txt") },
        { QStringLiteral("tab\there\x01.txt"), QStringLiteral("tab_here_.txt") },
        { QStringLiteral(""), QStringLiteral("attachment.bin") },
        { QStringLiteral("   "), QStringLiteral("attachment.bin") },
        { QStringLiteral("dir/"), QStringLiteral("attachment.bin") },
        { QStringLiteral("."), QStringLiteral("attachment.bin") },
        { QStringLiteral("x/.."), QStringLiteral("attachment.bin") },
        { QStringLiteral("..."), QStringLiteral("...") },
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(NativeActions::safeAttachmentFileName(input), expected) << input.toStdString();
    }
}

TEST(NativeActionsNames, SameOrigin)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    for (const Case& c : {
             // Scheme and host compare without regard to case, outer spaces are dropped, and a
             // missing port counts as the scheme's default, so https without a port equals :443.
             // User info, a scheme other than HTTP(S) or an unparsable address gives false even
             // when both strings are identical, so equality of text is not enough.
             Case { "https://Lms.Campus.test/a", " https://lms.campus.test:443/b?c ", true },
             Case { "HTTP://host/", "http://host:80", true },
             Case { "https://host/", "http://host/", false },
             Case { "https://host:8443/", "https://host/", false },
             Case { "https://a.host/", "https://b.host/", false },
             Case { "https://user@host/", "https://host/", false },
             Case { "ftp://host/", "ftp://host/", false },
             Case { "", "", false },
             Case { "not a url", "not a url", false },
         }) {
        EXPECT_EQ(NativeActions::urlsHaveSameOrigin(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same)
            << c.a << " vs " << c.b;
    }
}

TEST(NativeActionsNames, DownloadedFileDisplayName)
{
    const QString fallback = QStringLiteral(" 课件.pdf ");
    EXPECT_EQ(NativeActions::downloadedFileDisplayName(std::nullopt, fallback), "课件.pdf");
    EXPECT_EQ(NativeActions::downloadedFileDisplayName(QStringLiteral("  "), fallback), "课件.pdf");
    EXPECT_EQ(NativeActions::downloadedFileDisplayName(QStringLiteral("content://media/1"), fallback), "课件.pdf");
    EXPECT_EQ(NativeActions::downloadedFileDisplayName(QStringLiteral("/home/u/Downloads/"), fallback), "课件.pdf");
    // Percent escapes are decoded, so "a%20b (2).pdf" is shown as "a b (2).pdf", with the number
    // added for a free name left in place.
    EXPECT_EQ(NativeActions::downloadedFileDisplayName(QStringLiteral("/home/u/Downloads/a%20b (2).pdf"), fallback),
        "a b (2).pdf");
    EXPECT_EQ(NativeActions::downloadedFileDisplayName(QStringLiteral("C:\\x\\ y.txt "), fallback), "y.txt");
}

TEST(NativeActionsNames, FreeNamesAndExtensions)
{
    // Only the part from the last dot counts, and it includes the dot. A dot at the very start or
    // end does not begin an extension.
    EXPECT_EQ(NativeActions::fileExtension(QStringLiteral("a.tar.gz")), ".gz");
    EXPECT_EQ(NativeActions::fileExtension(QStringLiteral(".bashrc")), "");
    EXPECT_EQ(NativeActions::fileExtension(QStringLiteral("name.")), "");
    EXPECT_EQ(NativeActions::fileExtension(QStringLiteral("plain")), "");

    // Numbering starts at 2 and goes before the extension: "a.pdf" and "a (2).pdf" are taken, so
    // the next try is "a (3).pdf". As ".bashrc" has no extension, its number goes at the end.
    QSet<QString> taken { QStringLiteral("a.pdf"), QStringLiteral("a (2).pdf"), QStringLiteral(".bashrc") };
    const auto exists = [&](const QString& name) { return taken.contains(name); };
    EXPECT_EQ(NativeActions::freeFileName(QStringLiteral("b.pdf"), exists), "b.pdf");
    EXPECT_EQ(NativeActions::freeFileName(QStringLiteral("a.pdf"), exists), "a (3).pdf");
    EXPECT_EQ(NativeActions::freeFileName(QStringLiteral(".bashrc"), exists), ".bashrc (2)");
    // With every name taken the search has to give up and return nullopt instead of looping
    // forever.
    EXPECT_EQ(NativeActions::freeFileName(QStringLiteral("x"), [](const QString&) { return true; }), std::nullopt);
}

TEST(NativeActionsNames, AttachmentCacheName)
{
    const QString name
        = NativeActions::mailAttachmentCacheFileName(QStringLiteral(" S2301@ORVU.test "), QStringLiteral(" INBOX "), 7,
            QStringLiteral(" <m1@x> "), 42, QStringLiteral("a/成绩.xlsx"), QStringLiteral("1.2"));
    // The hash input is a compact JSON array of strings: the first two values are trimmed and
    // lowercased, the message id is trimmed, and numbers are written as text. The file name is not
    // part of it. Changing this form changes the name under which an attachment is looked up.
    const QByteArray key = R"(["s2301@orvu.test","inbox","7","<m1@x>","42","1.2"])";
    // 24 hex digits are the first 12 bytes of the SHA-256 hash. The cleaned file name follows
    // after an underscore, so "a/成绩.xlsx" contributes only "成绩.xlsx".
    const QString prefix
        = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
    EXPECT_EQ(name, prefix + QStringLiteral("_成绩.xlsx"));

    const QString withoutIds = NativeActions::mailAttachmentCacheFileName(QStringLiteral("a@b"), QStringLiteral("f"),
        std::nullopt, std::nullopt, 1, QStringLiteral("x"), QStringLiteral("2"));
    // Absent ids become empty strings rather than being dropped, which keeps the later values at
    // their positions in the array.
    const QByteArray emptyKey = R"(["a@b","f","","","1","2"])";
    EXPECT_TRUE(withoutIds.startsWith(
        QString::fromLatin1(QCryptographicHash::hash(emptyKey, QCryptographicHash::Sha256).toHex().left(24)) + "_"));

    struct Case {
        QString fileName;
        QString suffix; // the cut name must end with this
    };
    // Lengths are limited in UTF-8 bytes, not characters. U+8BFE takes three bytes, so 300 of them
    // are 900 bytes; with 215 allowed, ".pdf" leaves 211 for the stem, room for 70 whole
    // characters. The emoji take four bytes and two UTF-16 units each, so a cut at an arbitrary
    // unit could split one.
    const QList<Case> cases = {
        { QString(300, QChar(0x8BFE)) + QStringLiteral(".pdf"), QStringLiteral(".pdf") },
        { QString(300, QChar(0x8BFE)), QString(QChar(0x8BFE)) },
        { QStringLiteral("a.") + QString(300, QLatin1Char('x')),
            QStringLiteral("xx") }, // extension too long: cut whole
        { QString(150, QLatin1Char('e')) + QString::fromUtf8("😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀") + ".txt", QStringLiteral(".txt") },
    };
    for (const Case& c : cases) {
        const QString cut = NativeActions::mailAttachmentCacheFileName(
            QStringLiteral("a@b"), QStringLiteral("f"), 1, std::nullopt, 1, c.fileName, QStringLiteral("1"));
        // Skips the 24 hash digits and the underscore. That prefix of 25 bytes plus at most 215
        // for the name gives the total of 240 checked below. The lower bound of 200 catches a cut
        // that throws away more than it needs to.
        const QString namePart = cut.mid(25);
        EXPECT_LE(namePart.toUtf8().size(), 215);
        EXPECT_GT(namePart.toUtf8().size(), 200);
        EXPECT_LE(cut.toUtf8().size(), 240);
        EXPECT_TRUE(namePart.endsWith(c.suffix)) << namePart.right(8).toStdString();
        // A lone surrogate cannot be encoded in UTF-8 and would come back as a replacement
        // character, so the round trip would differ.
        EXPECT_EQ(QString::fromUtf8(namePart.toUtf8()), namePart); // no split character
        EXPECT_FALSE(namePart.back().isHighSurrogate());
    }
}

// Each test gets a fresh instance, and with it empty temporary folders that are removed when the
// fixture is destroyed. The callbacks capture this and read the members when they are called, so a
// test can change openerAccepts midway.
class NativeActionsTest : public ::testing::Test {
protected:
    NativeActionsTest()
    {
        // The address is recorded before the answer is given, so an open that the system refuses
        // still counts in opened. A count that stays the same therefore proves the opener was not
        // reached.
        environment.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return openerAccepts;
        };
        // The fixture does not create this subfolder or the cache one below, so the tests also
        // rely on the class making them when needed.
        environment.downloadsDirectory = [this] { return downloads.path() + QStringLiteral("/Downloads"); };
        environment.privateCacheDirectory = [this] { return cache.path() + QStringLiteral("/cache/orvu"); };
        environment.clock = clock;
    }

    // Builds a new object from environment as it stands at this moment, which is why tests adjust
    // limits first and call this afterwards.
    NativeActions actions() const { return NativeActions(environment); }
    QString downloadsPath() const { return downloads.path() + QStringLiteral("/Downloads"); }
    // Hidden files are included so that a leftover partial file is seen even if its name starts
    // with a dot. A folder that does not exist yet gives an empty list, so "nothing saved" checks
    // also hold when no download got that far.
    [[nodiscard]] QStringList downloadedFiles() const
    {
        return QDir(downloadsPath()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Partial downloads are recognised by ".part-" in the name; a change to that naming in the
    // class has to be made here too, or the checks for leftovers would pass without testing
    // anything.
    [[nodiscard]] bool partFileLeft() const
    {
        for (const QString& name : downloadedFiles()) {
            if (name.contains(QLatin1String(".part-"))) {
                return true;
            }
        }
        return false;
    }
    // The default name is why many tests expect report.pdf. The task is returned unawaited, so a
    // test can act while the download is still running.
    QCoro::Task<QString> download(const QUrl& url, const QString& filename = QStringLiteral("report.pdf"),
        const QString& cookie = {}, const QString& cookieOrigin = {}) const
    {
        return actions().downloadFile(downloadRequest(url.toString(), filename, cookie, cookieOrigin));
    }
    // Uses EXPECT because ASSERT macros return without a value and cannot be used in a function
    // that returns one. Empty permissions leave the file with the system defaults.
    QString writeFile(const QString& name, const QByteArray& content, QFile::Permissions permissions = {})
    {
        const QString path = files.path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        if (permissions) {
            QFile::setPermissions(path, permissions);
        }
        return path;
    }

    QTemporaryDir downloads;
    QTemporaryDir cache;
    QTemporaryDir files;
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(Instant::fromMicroseconds(1767225600123456));
    NativeActions::Environment environment;
    QList<QUrl> opened;
    bool openerAccepts = true;
};

TEST_F(NativeActionsTest, OpensOnlyValidWebLinks)
{
    // Outer spaces and an uppercase scheme are accepted, so the address must be normalised before
    // its scheme is checked.
    actions().openExternalUrl(QStringLiteral("  HTTPS://lms.campus.test/course/view.php?id=3 "));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().host(), "lms.campus.test");
    // Each address lacks an HTTP(S) scheme, lacks a host or carries user info. All of them have to
    // be rejected before the opener is called, which the unchanged count after the loop confirms.
    for (const char* bad : { "", "ftp://x/", "javascript:alert(1)", "https:///path", "https://user:pw@host/",
             "file:///etc/passwd", "mailto:a@b" }) {
        const auto error = errorOfCall<FormatException>([&] { actions().openExternalUrl(QString::fromUtf8(bad)); });
        ASSERT_TRUE(error.has_value()) << bad;
        EXPECT_EQ(error->message(), "只能打开有效的 HTTP(S) 外部链接。");
    }
    EXPECT_EQ(opened.size(), 1);
    // The link is valid this time and the opener itself says no, which is reported as a
    // PlatformException instead of a FormatException.
    openerAccepts = false;
    const auto refused
        = errorOfCall<PlatformException>([&] { actions().openExternalUrl(QStringLiteral("http://x.test")); });
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->code(), "external_url_failed");
    EXPECT_EQ(refused->message(), "系统无法打开这个链接。");
}

TEST_F(NativeActionsTest, OpensDocumentsButNeverProgramsOrLaunchers)
{
    const QString document = writeFile(QStringLiteral("notes.txt"), "plain words\n");
    actions().openFile(QStringLiteral("text/plain"), document);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(document));

    const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Neither name nor content alone decides: the list has an executable bit on a .pdf, a script
    // and a launcher entry inside .txt files, an ELF header in a .pdf, a .desktop name with
    // harmless text, a missing path and a folder. The ELF literal is split in two because the E
    // would otherwise be read as another digit of the hex escape.
    const QStringList refusedPaths = {
        writeFile(QStringLiteral("tool.pdf"), "%PDF-1.4", executable),
        writeFile(QStringLiteral("run.txt"), "#!/bin/sh\nrm -rf ~\n"),
        writeFile(QStringLiteral("app.pdf"),
            "\x7f"
            "ELF\x02\x01\x01"),
        writeFile(QStringLiteral("launcher.txt"), "[Desktop Entry]\nType=Application\nExec=sh -c x\n"),
        writeFile(QStringLiteral("evil.desktop"), "nothing"),
        files.path() + QStringLiteral("/missing.pdf"),
        files.path(),
    };
    // The link points to the first entry, the file with the executable bit, so keep that entry
    // first. A harmless name on the link must not hide what it leads to.
    const QString link = files.path() + QStringLiteral("/link.pdf");
    QFile::link(refusedPaths.first(), link);
    for (const QString& path : refusedPaths + QStringList { link }) {
        const auto error = errorOfCall<PlatformException>([&] { actions().openFile(QString(), path); });
        ASSERT_TRUE(error.has_value()) << path.toStdString();
        EXPECT_EQ(error->code(), "file_open_failed");
        EXPECT_EQ(error->message(), "系统无法打开这个文件。");
    }
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(NativeActionsTest, AttachmentCacheIsPrivate)
{
    const QString folder = actions().getMailAttachmentCacheDirectory();
    EXPECT_EQ(folder, cache.path() + QStringLiteral("/cache/orvu/orvu-mail-attachments"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The struct keyword is needed because a function named stat hides the type of the same name.
    struct stat status { };
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
    // Only the owner may read, write or enter the folder, as mail attachments are private. The
    // mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_FALSE(folder.startsWith(QDir::tempPath() + QStringLiteral("/orvu-mail-attachments")));
    // The second call finds the folder already there and has to return the same path, not fail.
    EXPECT_EQ(actions().getMailAttachmentCacheDirectory(), folder);
}

TEST_F(NativeActionsTest, DownloadsIntoFreeNames)
{
    FakeHttpServer server;
    server.route("GET", "/files/report", FakeResponse::ok("%PDF-1.7 body", "application/pdf"));
    // Three downloads under one name give report.pdf, then (2), then (3), so an earlier file is
    // not overwritten. The last request passes a name with parent folders; just "x:y" survives the
    // cut, becomes "x_y" and stays inside the downloads folder.
    const QString first = await(download(server.url("/files/report")));
    EXPECT_EQ(first, downloadsPath() + QStringLiteral("/report.pdf"));
    QFile saved(first);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "%PDF-1.7 body");
    EXPECT_EQ(server.lastRequest()->header("Accept"), "*/*");
    EXPECT_FALSE(server.lastRequest()->hasHeader("Cookie"));

    EXPECT_EQ(await(download(server.url("/files/report"))), downloadsPath() + QStringLiteral("/report (2).pdf"));
    EXPECT_EQ(await(download(server.url("/files/report"))), downloadsPath() + QStringLiteral("/report (3).pdf"));
    EXPECT_EQ(await(download(server.url("/files/report"), QStringLiteral("../../etc/x:y"))),
        downloadsPath() + QStringLiteral("/x_y"));
    EXPECT_FALSE(partFileLeft());
}

TEST_F(NativeActionsTest, FileThatAppearsDuringTheDownloadIsNotReplaced)
{
    FakeHttpServer server;
    FakeResponse body = FakeResponse::streaming("application/pdf");
    server.route("GET", "/slow", body);
    auto running = download(server.url("/slow"));
    // Some content is sent first so that the download gets far enough to create its partial file.
    // The loop below then polls for it up to 100 times, about one second, instead of assuming a
    // fixed delay.
    body.stream->write("new ");
    ASSERT_TRUE(server.waitForRequests(1));
    for (int i = 0; i < 100 && !partFileLeft(); ++i) {
        test::spin(10ms);
    }
    ASSERT_TRUE(partFileLeft());
    // Takes the wanted name while the transfer is still running. A name judged free at the start
    // is thus no longer free at the end, and the finished file has to move to "(2)" without
    // touching this one.
    QFile other(downloadsPath() + QStringLiteral("/report.pdf"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("someone else's");
    other.close();
    body.stream->write("content");
    body.stream->finish();
    EXPECT_EQ(await(std::move(running)), downloadsPath() + QStringLiteral("/report (2).pdf"));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "someone else's");
    // The full listing also proves that the partial file is gone. The numbered name sorts first
    // because a space comes before a dot.
    EXPECT_EQ(downloadedFiles(), (QStringList { "report (2).pdf", "report.pdf" }));
}

TEST_F(NativeActionsTest, RedirectsCarryTheCookieOnlyToItsOrigin)
{
    FakeHttpServer plain(FakeHttpServer::Scheme::http);
    FakeHttpServer secure;
    // The route is http, https, http, then a relative Location on the same server. Going back to
    // http is accepted here because the download began on http; one that begins on https is
    // refused the same step in RedirectRefusals.
    plain.route("GET", "/start", FakeResponse::redirect(secure.url("/hop").toEncoded(), 302));
    secure.route("GET", "/hop", FakeResponse::redirect(plain.url("/back").toEncoded(), 307));
    plain.route("GET", "/back", FakeResponse::redirect("/final", 303));
    plain.route("GET", "/final", FakeResponse::ok("done", "application/octet-stream"));

    const QString saved = await(download(
        plain.url("/start"), QStringLiteral("a.bin"), QStringLiteral(" MoodleSession=s1 "), plain.url("/").toString()));
    EXPECT_TRUE(saved.endsWith("/a.bin"));
    // The cookie belongs to the plain server, so it is sent there without its outer spaces, held
    // back from the secure server, and sent again once the chain returns. Withholding it at one
    // hop must not discard it for later ones.
    EXPECT_EQ(plain.requestsTo("/start").first().header("Cookie"), "MoodleSession=s1");
    EXPECT_FALSE(secure.requestsTo("/hop").first().hasHeader("Cookie"));
    EXPECT_EQ(plain.requestsTo("/back").first().header("Cookie"), "MoodleSession=s1");
    EXPECT_EQ(plain.requestsTo("/final").first().header("Cookie"), "MoodleSession=s1");
}

TEST_F(NativeActionsTest, RedirectRefusals)
{
    FakeHttpServer secure;
    FakeHttpServer plain(FakeHttpServer::Scheme::http);
    plain.route("GET", "/ok", FakeResponse::ok("x", "application/octet-stream"));
    secure.route("GET", "/downgrade", FakeResponse::redirect(plain.url("/ok").toEncoded()));
    secure.route("GET", "/blank", FakeResponse::withStatus(302, {}, {}).header("Location", "  "));
    secure.route("GET", "/missing", FakeResponse::withStatus(301, {}, {}));
    secure.route("GET", "/ftp", FakeResponse::redirect("ftp://files.campus.test/x"));
    secure.route("GET", "/userinfo", FakeResponse::redirect("https://user:pw@lms.campus.test/x"));
    // Routes /chain/0 to /chain/6 each point to the next number, so starting at 0 takes seven
    // redirects to reach /chain/7 and starting at 1 takes six. That puts the two starts on either
    // side of the limit.
    for (int i = 0; i < 7; ++i) {
        secure.route("GET", QStringLiteral("/chain/%1").arg(i),
            FakeResponse::redirect(QStringLiteral("/chain/%1").arg(i + 1).toUtf8()));
    }
    secure.route("GET", "/chain/7", FakeResponse::ok("end", "application/octet-stream"));

    struct Case {
        const char* path;
        const char* code;
        QString message;
    };
    // A blank or missing Location and a target with a wrong scheme or user info share one code but
    // differ in message, so both values are compared.
    const QList<Case> cases = {
        { "/downgrade", "insecure_download_redirect", QStringLiteral("HTTPS 下载不能降级到不安全连接。") },
        { "/blank", "invalid_download_redirect", QStringLiteral("下载地址返回了无效跳转。") },
        { "/missing", "invalid_download_redirect", QStringLiteral("下载地址返回了无效跳转。") },
        { "/ftp", "invalid_download_redirect", QStringLiteral("下载地址跳转到了不受支持的目标。") },
        { "/userinfo", "invalid_download_redirect", QStringLiteral("下载地址跳转到了不受支持的目标。") },
        { "/chain/0", "too_many_download_redirects", QStringLiteral("下载地址跳转次数过多。") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto error = errorOf<PlatformException>(download(secure.url(QString::fromLatin1(c.path))));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->message(), c.message);
    }
    // Refusal has to come before the next request is sent, not after its answer. The check on
    // /chain/7 must stay above the successful download below, which does fetch it.
    EXPECT_EQ(plain.requestCount("/ok"), 0);
    EXPECT_EQ(secure.requestCount("/chain/7"), 0);
    // Six redirects are still followed.
    EXPECT_TRUE(await(download(secure.url("/chain/1"))).endsWith("/report.pdf"));
    // The single file without a number shows that none of the refused downloads left anything
    // under that name.
    EXPECT_TRUE(downloadedFiles() == QStringList { "report.pdf" });
}

TEST_F(NativeActionsTest, RefusedAnswers)
{
    FakeHttpServer server;
    // The "/huge" answer declares 1073741825 bytes, one more than 1 GiB (1024 × 1024 × 1024 =
    // 1073741824), but its body is a single character. The refusal therefore has to come from the
    // declared length.
    server.route("GET", "/gone", FakeResponse::withStatus(404, "nope"));
    server.route("GET", "/login", FakeResponse::html("<html>sign in</html>"));
    server.route("GET", "/huge", FakeResponse::ok("x", "application/pdf").header("Content-Length", "1073741825"));
    struct Case {
        const char* path;
        const char* code;
        QString message;
    };
    for (const Case& c :
        { Case { "/gone", "download_failed", QStringLiteral("文件下载失败（HTTP 404）。") },
            Case { "/login", "unexpected_html_download", QStringLiteral("下载返回了登录页或网页，未保存为目标文件。") },
            Case { "/huge", "download_too_large", QStringLiteral("文件超过桌面端 1 GB 下载上限。") } }) {
        SCOPED_TRACE(c.path);
        const auto error = errorOf<PlatformException>(download(server.url(QString::fromLatin1(c.path))));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->message(), c.message);
    }
    // Has to run before the last download, which does save a file. That one is accepted because
    // the requested name ends in .HTM, matched without regard to case, whereas report.pdf would
    // mean a sign-in page stored as a document.
    EXPECT_TRUE(downloadedFiles().isEmpty());
    // A web page is saved when that is what was asked for.
    EXPECT_TRUE(await(download(server.url("/login"), QStringLiteral("page.HTM"))).endsWith("/page.HTM"));
}

TEST_F(NativeActionsTest, ExactlyOneGibibyteIsAllowed)
{
    FakeHttpServer server;
    // Declares exactly the limit, then stops early: whatever fails, it is not the size rule.
    FakeResponse response = FakeResponse::failure(FakeFault::truncatedBody);
    response.body = "0123456789";
    response.header("Content-Length", "1073741824").header("Content-Type", "application/pdf");
    server.route("GET", "/limit", response);
    // Written out instead of using errorOf because either of two exception types is acceptable for
    // a cut-off body. A PlatformException is checked only for not being the size error, and a
    // normal return fails the test.
    try {
        await(download(server.url("/limit")));
        ADD_FAILURE() << "the body was cut short";
    } catch (const PlatformException& error) {
        EXPECT_NE(error.code(), "download_too_large");
    } catch (const TransportError&) {
    }
    EXPECT_FALSE(partFileLeft());
    EXPECT_TRUE(downloadedFiles().isEmpty());
}

TEST_F(NativeActionsTest, RunningTotalOverTheLimitStops)
{
    // With a limit of 10, the first piece brings the total to 6 and passes; the second brings it
    // to 12 and must stop the download. The 30 ms gap makes the pieces arrive separately, so the
    // count has to carry over between them.
    environment.maxDownloadBytes = 10;
    FakeHttpServer server;
    FakeResponse body = FakeResponse::streaming("application/octet-stream");
    server.route("GET", "/stream", body);
    body.stream->write("123456");
    body.stream->writeAfter(30ms, "789012");
    body.stream->finishAfter(60ms);
    const auto error = errorOf<PlatformException>(download(server.url("/stream")));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code(), "download_too_large");
    EXPECT_FALSE(partFileLeft());
    EXPECT_TRUE(downloadedFiles().isEmpty());
}

TEST_F(NativeActionsTest, StalledBodyAndSilentServerTimeOut)
{
    // Short limits keep the test quick. The two paths cover separate waits: "/stall" sends one
    // piece of its body and then goes quiet, while "/silent" never answers at all. Both must end
    // in the same error, and the piece already received must not stay on disk.
    environment.chunkTimeout = 200ms;
    environment.answerTimeout = 200ms;
    FakeHttpServer server;
    FakeResponse body = FakeResponse::streaming("application/pdf");
    server.route("GET", "/stall", body);
    server.route("GET", "/silent", FakeResponse::failure(FakeFault::hang));
    body.stream->write("first part");
    for (const char* path : { "/stall", "/silent" }) {
        SCOPED_TRACE(path);
        const auto error = errorOf<PlatformException>(download(server.url(QString::fromLatin1(path))));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code(), "download_timeout");
        EXPECT_EQ(error->message(), "文件下载超时，请检查网络后重试。");
        EXPECT_FALSE(partFileLeft());
    }
    EXPECT_TRUE(downloadedFiles().isEmpty());
}

TEST_F(NativeActionsTest, RequestChecks)
{
    // No server is set up, since these addresses must be rejected before any connection is made.
    // The error is a FormatException, which separates a bad request from a failed download.
    for (const char* bad : { "", "ftp://x/y", "https://u@h/x", "relative/path" }) {
        const auto error = errorOf<FormatException>(
            actions().downloadFile(downloadRequest(QString::fromUtf8(bad), QStringLiteral("a"))));
        ASSERT_TRUE(error.has_value()) << bad;
        EXPECT_EQ(error->message(), "只能下载有效的 HTTP(S) 文件。");
    }
    // A request with a cookie must name an origin equal to that of its address. An empty or blank
    // origin is refused, not taken as the address's own, and the last case differs from it by
    // scheme alone.
    for (const char* origin : { "", "  ", "https://other.campus.test", "http://lms.campus.test" }) {
        const auto error = errorOf<FormatException>(
            actions().downloadFile(downloadRequest(QStringLiteral("https://lms.campus.test/f"), QStringLiteral("a"),
                QStringLiteral("a=1"), QString::fromUtf8(origin))));
        ASSERT_TRUE(error.has_value()) << origin;
        EXPECT_EQ(error->message(), "下载 Cookie 只能发送到其原始同源地址。");
    }
}

} // namespace
} // namespace orvu
