/*
 * Tests the folder page in two layers: first its static rules for files, addresses, names and
 * icons, then the page itself on a navigator, signed in to a fake Moodle site. The page shows the
 * module it is given and asks the site again only when that module is incomplete. A download
 * starts with a message, goes to the native channel if one is offered and otherwise to a web page,
 * and the page stays busy until that path ends. The page tests sign in before they open a page.
 */
#include "pages/learning_site/folder_detail_page.h"

#include "core/completer.h"
#include "pages/web/web_mirror_page.h"
#include "session/session_test_support.h"
#include "support/live_theme_check.h"
#include "support/screenshots.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_toast.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::FakeMoodleSite;
using test::spin;
using test::waitUntil;

// The default address carries the webservice prefix and is shared by all files that do not pass
// their own. Note the order of the numbers: the sort position comes before the size.
CourseModuleContent file(const QString& name, qint64 sortOrder, qint64 size = 0, const QString& mime = {},
    const QString& url = QStringLiteral("/webservice/pluginfile.php/9/mod_folder/content/0/x.pdf?forcedownload=1"))
{
    CourseModuleContent content;
    content.fileName = name;
    content.fileUrl = url;
    content.fileSize = size;
    content.mimeType = mime;
    content.sortOrder = sortOrder;
    return content;
}

// The contents are out of order, two of them share a sort position and the last has a blank name,
// so four go in and three come out of the file rules. The module has no url of its own; tests that
// need one set it.
CourseModule folderModule(qint64 id = 57, const QString& description = QStringLiteral("<p>实验资料</p>"))
{
    CourseModule module;
    module.id = id;
    module.instanceId = 12;
    module.name = QStringLiteral("  Lab: week 1/2 ");
    module.modName = QStringLiteral("folder");
    module.description = description;
    module.contents = { file(QStringLiteral("b.pdf"), 2, 1536, QStringLiteral("application/pdf")),
        file(QStringLiteral("B.docx"), 1), file(QStringLiteral("a.txt"), 1, 0, QStringLiteral("text/plain")),
        file(QStringLiteral("  "), 0) };
    return module;
}

TEST(FolderDetailRules, filesUrlsNamesAndIcons)
{
    // Drops the blank name, then sorts by sort position and, where that is equal, by name without
    // regard to case. A plain comparison would put "B.docx" before "a.txt", since capitals come
    // first.
    const QList<CourseModuleContent> files = FolderDetailPage::normalizeFiles(folderModule().contents);
    QStringList names;
    for (const CourseModuleContent& f : files) {
        names << f.fileName;
    }
    EXPECT_EQ(names, QStringList({ "a.txt", "B.docx", "b.pdf" }));

    const QString base = QStringLiteral("https://lms.campus.test");
    struct Preview {
        const char* url;
        const char* expected;
    };
    // The preview rule removes the token and the webservice prefix and makes relative addresses
    // absolute, but unlike the download plan it adds no forcedownload and lets other sites
    // through. Where a key is repeated, the first value stays: a=1 is kept and a=2 goes.
    for (const Preview& p : { Preview { "  ", "" },
             Preview { "/webservice/pluginfile.php/9/mod_folder/content/0/a.pdf?token=abc&forcedownload=1",
                 "https://lms.campus.test/pluginfile.php/9/mod_folder/content/0/a.pdf?forcedownload=1" },
             Preview { "webservice/pluginfile.php/9/a%20b.pdf?token=abc",
                 "https://lms.campus.test/pluginfile.php/9/a%20b.pdf" },
             Preview { "https://other.test/x.pdf?a=1&a=2&b=3", "https://other.test/x.pdf?a=1&b=3" } }) {
        EXPECT_EQ(FolderDetailPage::toPreviewUrl(QString::fromUtf8(p.url), base), QString::fromUtf8(p.expected))
            << p.url;
    }

    CourseModule module = folderModule(3);
    module.url = QStringLiteral("https://lms.campus.test/mod/folder/view.php?id=57");
    // The id in the module's url comes first, so 57 is used although the module's own id is 3.
    // Without one in the url the module's id steps in, and with neither there is no address.
    EXPECT_EQ(FolderDetailPage::downloadFolderUrlOf(module, base),
        QStringLiteral("https://lms.campus.test/mod/folder/download_folder.php?id=57"));
    module.url = QStringLiteral("https://lms.campus.test/mod/folder/view.php");
    EXPECT_EQ(FolderDetailPage::downloadFolderUrlOf(module, base),
        QStringLiteral("https://lms.campus.test/mod/folder/download_folder.php?id=3"));
    module.id = 0;
    EXPECT_EQ(FolderDetailPage::downloadFolderUrlOf(module, base), QString());
    // An id that is present in the url but below 1 does not fall back to the module's id, even
    // though 8 would be usable.
    module.url = QStringLiteral("https://lms.campus.test/mod/folder/view.php?id=0");
    module.id = 8;
    EXPECT_EQ(FolderDetailPage::downloadFolderUrlOf(module, base), QString()) << "an id below 1 offers nothing";

    // Outer spaces are trimmed, and the colon and slash become underscores; a name with nothing
    // left is replaced by a fixed word.
    EXPECT_EQ(FolderDetailPage::safeFileName(QStringLiteral("  Lab: week 1/2 ")), QStringLiteral("Lab_ week 1_2"));
    EXPECT_EQ(FolderDetailPage::safeFileName(QStringLiteral("   ")), QStringLiteral("folder"));

    EXPECT_EQ(FolderDetailPage::fileMeta(file(QStringLiteral("x"), 0)), QStringLiteral("点击预览"));
    EXPECT_EQ(FolderDetailPage::fileMeta(file(QStringLiteral("x"), 0, 0, QStringLiteral(" text/plain "))),
        QStringLiteral("text/plain"));
    // 1536 / 1024 = 1.5 KB. The size is shown only when known and the type only when given; with
    // neither, the hint to preview takes their place.
    EXPECT_EQ(FolderDetailPage::fileMeta(file(QStringLiteral("x"), 0, 1536, QStringLiteral("text/plain"))),
        QStringLiteral("1.5 KB · text/plain"));

    // The icons are compared with one another, not with fixed values: an image is recognised by
    // its extension in either case or by its type alone.
    EXPECT_EQ(FolderDetailPage::fileIcon(file(QStringLiteral("a.PNG"), 0)),
        FolderDetailPage::fileIcon(file(QStringLiteral("b"), 0, 0, QStringLiteral("image/webp"))));
    EXPECT_EQ(FolderDetailPage::fileIcon(file(QStringLiteral("a.pdf"), 0)),
        FolderDetailPage::fileIcon(file(QStringLiteral("a.docx"), 0)));
    EXPECT_NE(FolderDetailPage::fileIcon(file(QStringLiteral("a.pptx"), 0)),
        FolderDetailPage::fileIcon(file(QStringLiteral("a.pdf"), 0)));
    EXPECT_NE(FolderDetailPage::fileIcon(file(QStringLiteral("a.zip"), 0)),
        FolderDetailPage::fileIcon(file(QStringLiteral("a.bin"), 0)));
}

TEST(FolderDetailRules, theFolderIsFoundAgainByIdInstanceOrUrl)
{
    CourseModule other = folderModule(90);
    other.instanceId = 91;
    other.url = QStringLiteral("https://lms.campus.test/mod/folder/view.php?id=90");
    CourseModule byId = folderModule(57);
    byId.instanceId = 70;
    CourseModule page = folderModule(58);
    page.modName = QStringLiteral("page");
    // This module shares instance 12 with the folder in the next section and comes first, so a
    // search that ignored the module type would return 58 instead of 59.
    page.instanceId = 12;
    CourseModule byInstance = folderModule(59);
    byInstance.url = QStringLiteral("https://lms.campus.test/mod/folder/view.php?id=59");
    const QList<CourseContentSection> sections { CourseContentSection { 1, 0, QStringLiteral("S0"), { other, page } },
        CourseContentSection { 2, 1, QStringLiteral("S1"), { byInstance, byId } } };

    CourseModule given;
    // The search runs on one key at a time: the id, then the instance once the id is 0, then the
    // url once both are 0. Spaces around the url do not prevent a match, and when no key fits the
    // result is empty.
    given.id = 57;
    EXPECT_EQ(FolderDetailPage::resolveFolderModule(sections, given)->id, 57);
    given.id = 0;
    given.instanceId = 12;
    EXPECT_EQ(FolderDetailPage::resolveFolderModule(sections, given)->id, 59) << "the page module is no folder";
    given.instanceId = 0;
    given.url = QStringLiteral(" https://lms.campus.test/mod/folder/view.php?id=90 ");
    EXPECT_EQ(FolderDetailPage::resolveFolderModule(sections, given)->id, 90);
    given.url = QStringLiteral("https://lms.campus.test/mod/folder/view.php?id=1");
    EXPECT_FALSE(FolderDetailPage::resolveFolderModule(sections, given));
}

class FolderDetailPageTest : public test::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        navigator = std::make_unique<OrvuNavigator>();
        navigator->resize(480, 800);
        navigator->setRootPage(new QWidget);
        navigator->show();
        course.id = 7;
        course.fullName = QStringLiteral("数据结构");
    }
    void TearDown() override
    {
        // The pages hold a raw pointer to the controller, so the navigator and its pages are
        // destroyed before the base class tears the session down. SetUp runs in the opposite order
        // for the same reason.
        navigator.reset();
        SessionTest::TearDown();
    }

    // The task that push returns is kept in a member so that it outlives this method; opening
    // another page replaces it. The spin lets the page be laid out before the caller looks for its
    // widgets.
    FolderDetailPage* open(CourseModule module, FolderDetailEnvironment environment = {})
    {
        auto* page = new FolderDetailPage(controller.get(), course, std::move(module), std::move(environment));
        pushed = navigator->push(page);
        spin(20ms);
        return page;
    }

    QString toastText() const
    {
        // qobject_cast passes null through, so the text is empty both when no toast is up and when
        // the current one is another kind of widget.
        auto* card = qobject_cast<OrvuToastCard*>(OrvuToast::current(navigator.get()));
        return card ? card->message() : QString();
    }

    static void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        spin(20ms);
    }

    CourseSummary course;
    std::unique_ptr<OrvuNavigator> navigator;
    std::optional<QCoro::Task<QVariant>> pushed;
};

TEST_F(FolderDetailPageTest, aFullModuleIsShownWithoutAskingAndAnIncompleteOneRefreshes)
{
    signedIn();
    // Clears the requests made by signing in, so that what the log holds afterwards comes from the
    // page.
    site.clearLog();
    FolderDetailPage* page = open(folderModule());
    spin(50ms);
    EXPECT_TRUE(site.calls().isEmpty());
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("folder-file-count"))->text(), QStringLiteral("共 3 个文件"));
    navigator->pop();

    // No description: refreshed, and a folder the contents do not hold shows the error box
    // while the files stay.
    page = open(folderModule(57, QString()));
    ASSERT_TRUE(waitUntil([&] { return !page->isRefreshing(); }));
    // The log is not cleared again, so a count of one also confirms that the first page never
    // asked for the contents.
    EXPECT_EQ(site.calls(QStringLiteral("core_course_get_contents")).size(), 1);
    EXPECT_TRUE(page->hasError());
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("folder-error-text"))->text(),
        QStringLiteral("Folder 内容加载失败，请稍后重试。"));
    EXPECT_EQ(page->files().size(), 3);
}

// The whole-folder button is filled: its archive icon is drawn in the button's foreground and shows.
TEST_F(FolderDetailPageTest, theDownloadButtonShowsItsIcon)
{
    signedIn();
    test::switchThemeLive(false);
    FolderDetailPage* page = open(folderModule());
    spin(50ms);
    auto* button = page->findChild<QPushButton*>(QStringLiteral("folder-download-button"));
    ASSERT_TRUE(button);
    ASSERT_FALSE(button->icon().isNull());
    const QImage face = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Takes the button's own colour near its right edge at mid-height, away from the centred icon
    // and text.
    const QRgb background = face.pixel(face.width() - 6, face.height() / 2);
    const QImage icon = button->icon().pixmap(button->iconSize()).toImage();
    double most = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            // Only nearly opaque pixels count: the soft edges of the drawing say little about its
            // real colour. The largest difference in luminance from the background must then pass
            // 0.2.
            if (icon.pixelColor(x, y).alpha() > 200) {
                most = std::max(most,
                    std::abs(test::themeCheckLuminance(icon.pixel(x, y)) - test::themeCheckLuminance(background)));
            }
        }
    }
    EXPECT_GT(most, 0.2);
}

TEST_F(FolderDetailPageTest, withoutAnIdThereIsNoDownload)
{
    signedIn();
    // With id 0 and no url no folder address can be built, so the download action is missing and
    // the main button is disabled.
    CourseModule module = folderModule(0);
    FolderDetailPage* page = open(module);
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("folder-download-action")));
    EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("folder-download-button"))->isEnabled());
}

TEST_F(FolderDetailPageTest, theDownloadFallsBackToTheWebPageWhenTheSystemHasNoDownloader)
{
    signedIn();
    // The default environment offers no channel registry, which is what sends the download to the
    // web page here.
    FolderDetailPage* page = open(folderModule());
    EXPECT_EQ(page->archiveName(), QStringLiteral("Lab_ week 1_2.zip"));
    auto* button = page->findChild<QPushButton*>(QStringLiteral("folder-download-button"));
    // The preparation message shows at once, before the web session is ready.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // The button is clicked directly and not through click(), whose 20 ms spin could let a later
    // step replace this message before it is read.
    EXPECT_EQ(toastText(), QStringLiteral("正在准备文件夹压缩包，请稍候…"));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<WebMirrorPage*>(navigator->currentPage()) != nullptr; }));
    auto* web = qobject_cast<WebMirrorPage*>(navigator->currentPage());
    EXPECT_EQ(web->title(), QStringLiteral("下载文件夹"));
    EXPECT_EQ(web->shownAddress(), site.baseUrl() + QStringLiteral("/mod/folder/download_folder.php?id=57"));
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("系统下载不可用，已切换到网页下载。"); }));
    EXPECT_TRUE(page->isDownloading()) << "busy until the web page closes";
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return !page->isDownloading(); }));
}

TEST_F(FolderDetailPageTest, theNativeDownloadGetsTheSitesCookieAndShowsWhereItSaved)
{
    signedIn();
    test::switchThemeLive(false);
    auto channels = std::make_shared<MethodChannelRegistry>();
    QList<Json> asked;
    // Holds the handler open until the test completes it, so the busy state can be examined for as
    // long as needed. The value itself is not used.
    Completer<bool> saved;
    channels->setHandler(
        QStringLiteral("ivelta/native_actions"), [&](QString method, Json arguments) -> QCoro::Task<Json> {
            EXPECT_EQ(method, QStringLiteral("downloadFile"));
            asked.append(arguments);
            co_await saved.future();
            co_return Json("/home/u/Downloads/Lab_ week 1_2.zip");
        });
    FolderDetailPage* page = open(folderModule(), FolderDetailEnvironment { channels });
    click(page->findChild<QPushButton*>(QStringLiteral("folder-download-button")));
    // Waits until the request has reached the handler; from then on the download is pending on the
    // completer.
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 1; }));

    // While it runs, the main button says so beside a turning ring, and takes no second click.
    auto* busy = page->findChild<QPushButton*>(QStringLiteral("folder-download-button"));
    ASSERT_TRUE(busy);
    EXPECT_FALSE(busy->isEnabled());
    EXPECT_EQ(busy->text(), QStringLiteral("正在准备下载…"));
    auto* ring = busy->findChild<QWidget*>(QStringLiteral("folder-download-progress"));
    ASSERT_TRUE(ring);
    // The ring may exist before the layout has placed it; waiting for x above 0 keeps the geometry
    // checks below from reading an early position.
    ASSERT_TRUE(waitUntil([&] { return ring->isVisible() && ring->x() > 0; }));
    EXPECT_TRUE(busy->rect().contains(ring->geometry())) << "the ring lies inside the button";
    EXPECT_LT(ring->geometry().center().x(), busy->width() / 3) << "the ring stands before the text";
    // Lets the handler return the saved path, after which the page leaves its busy state and
    // reports the finished download.
    saved.complete(true);
    ASSERT_TRUE(waitUntil([&] { return !page->isDownloading(); }));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(
        asked[0]["url"], (site.baseUrl() + QStringLiteral("/mod/folder/download_folder.php?id=57")).toStdString());
    EXPECT_EQ(asked[0]["filename"], "Lab_ week 1_2.zip");
    EXPECT_TRUE(asked[0].contains("cookieHeader"));
    EXPECT_TRUE(QString::fromStdString(asked[0]["cookieHeader"].get<std::string>()).contains(u"MoodleSession="));
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("下载完成："))) << toastText().toStdString();
}

TEST_F(FolderDetailPageTest, screenshots)
{
    signedIn();
    // Only writes pictures and compares nothing. The narrow one shows a complete module, the wide
    // one the error box beside the files that stay.
    for (int width : { 480, 1280 }) {
        navigator->resize(width, 800);
        // Wide: the description is missing and the refresh cannot find the folder again.
        CourseModule module = folderModule();
        if (width > 480) {
            module.description.clear();
        }
        module.contents[0].timeModified = 1767225600;
        open(module);
        spin(300ms);
        navigator->grab().save(
            test::screenshotPath(QStringLiteral("learning_site"), QStringLiteral("folder_%1").arg(width)));
        // Removes the page so that the next width starts again from the root page.
        navigator->pop();
    }
}

} // namespace
} // namespace orvu
