/*
 * Exercises a page that mirrors a campus web page: how it resolves addresses, attaches session
 * cookies, downloads and shares files, opens a study window and reloads its web panel. The address
 * tests call static functions alone; the others put a real page into a navigator and drive it with
 * clicks, keys and resizes. Around the page stand a local HTTP server, a temporary download
 * folder, an in-process window hub and a method channel registry. Work runs on the event loop, so
 * a test acts, waits for a state and then checks toasts, recorded requests or recorded calls.
 */
#include "pages/web/web_mirror_page.h"

#include "core/exceptions.h"
#include "fakes/fake_http_server.h"
#include "platform/method_channel_registry.h"
#include "platform/window_hub.h"
#include "services/session/native_actions.h"
#include "services/study/study_window_manager.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "state/study/study_mode_controller.h"
#include "support/async_test.h"
#include "support/live_theme_check.h"
#include "support/recording_delay.h"
#include "support/screenshots.h"
#include "widgets/native_mirror_web_view.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QCryptographicHash>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::FakeHttpServer;
using test::FakeRequest;
using test::FakeResponse;
using test::spin;
using test::waitUntil;

// Both resolvers, the page's and the panel's, go through the same table, so a change to one that
// leaves the other behind shows up here.
TEST(WebMirrorAddressTest, AddressesAndNames)
{
    const QString base = QStringLiteral("https://lms.campus.test");
    struct Resolved {
        const char* address;
        const char* expected;
    };
    // Blank input gives an empty address and outer spaces are trimmed. Addresses with an http,
    // https, data or about scheme pass unchanged; the rest are joined to the base with exactly one
    // slash, so "mod/page/view.php" and "/mod/page/view.php" land under the same root.
    for (const Resolved& c : { Resolved { "  ", "" }, Resolved { " https://x.test/a ", "https://x.test/a" },
             Resolved { "http://x.test/a", "http://x.test/a" }, Resolved { "data:text/plain,a", "data:text/plain,a" },
             Resolved { "about:blank", "about:blank" },
             Resolved { "/mod/page/view.php?id=3", "https://lms.campus.test/mod/page/view.php?id=3" },
             Resolved { "mod/page/view.php", "https://lms.campus.test/mod/page/view.php" } }) {
        EXPECT_EQ(WebMirrorPage::resolveAddress(QString::fromUtf8(c.address), base), QString::fromUtf8(c.expected))
            << c.address;
        EXPECT_EQ(MirrorWebViewPanel::panelAddress(QString::fromUtf8(c.address), base), QString::fromUtf8(c.expected));
    }

    // One row follows a link through the chain: the action becomes the download address, and the
    // study source and the suggested file name are both derived from that download address, not
    // from the action.
    struct Download {
        const char* action;
        const char* download;
        const char* studySource;
        const char* title;
        const char* suggested;
    };
    // A pluginfile.php address gains forcedownload=1 unless the parameter is there already, even
    // as 0; file.php gains nothing. The study source drops token, wstoken, sesskey and
    // access_token in any letter case but keeps the rest, so
    // "?wstoken=a&SessKey=b&access_token=c&id=7" becomes "?id=7". A title containing a dot wins as
    // the file name, trimmed; otherwise the last path segment is used, percent-decoded, if it has
    // a dot. With neither, as for "/f" titled "讲义", the name is empty.
    const QList<Download> cases = {
        { "https://lms.campus.test/pluginfile.php/12/mod_resource/content/1/lecture.pdf",
            "https://lms.campus.test/pluginfile.php/12/mod_resource/content/1/lecture.pdf?forcedownload=1",
            "https://lms.campus.test/pluginfile.php/12/mod_resource/content/1/lecture.pdf?forcedownload=1", "第一讲",
            "lecture.pdf" },
        { "https://lms.campus.test/pluginfile.php/12/a.pdf?forcedownload=0",
            "https://lms.campus.test/pluginfile.php/12/a.pdf?forcedownload=0",
            "https://lms.campus.test/pluginfile.php/12/a.pdf?forcedownload=0", "", "a.pdf" },
        { "https://lms.campus.test/webservice/pluginfile.php/12/%E8%AF%BE%E4%BB%B6%20%E4%B8%80.pdf?token=abc",
            "https://lms.campus.test/webservice/pluginfile.php/12/"
            "%E8%AF%BE%E4%BB%B6%20%E4%B8%80.pdf?token=abc&forcedownload=1",
            "https://lms.campus.test/webservice/pluginfile.php/12/%E8%AF%BE%E4%BB%B6%20%E4%B8%80.pdf?forcedownload=1",
            "", "课件 一.pdf" },
        { "https://lms.campus.test/file.php/3/x?Token=abc", "https://lms.campus.test/file.php/3/x?Token=abc",
            "https://lms.campus.test/file.php/3/x", " 讲义.pptx ", "讲义.pptx" },
        { "https://lms.campus.test/f?wstoken=a&SessKey=b&access_token=c&id=7",
            "https://lms.campus.test/f?wstoken=a&SessKey=b&access_token=c&id=7", "https://lms.campus.test/f?id=7",
            "讲义", "" },
        { "https://lms.campus.test/mod/resource/view.php", "https://lms.campus.test/mod/resource/view.php",
            "https://lms.campus.test/mod/resource/view.php", "讲义", "view.php" },
        { "", "", "", "讲义", "" },
    };
    for (const Download& c : cases) {
        SCOPED_TRACE(c.action);
        const QString download = WebMirrorPage::downloadAddressOf(QString::fromUtf8(c.action));
        EXPECT_EQ(download, QString::fromUtf8(c.download));
        EXPECT_EQ(WebMirrorPage::studySourceAddressOf(download), QString::fromUtf8(c.studySource));
        EXPECT_EQ(
            WebMirrorPage::suggestedFileNameOf(download, QString::fromUtf8(c.title)), QString::fromUtf8(c.suggested));
    }

    // The two answers are independent: study mode needs a .pdf or .pptx ending in the title or the
    // address, while file actions also accept .ppt, .docx, a pluginfile.php address without an
    // extension, or the resource flag alone.
    struct Kind {
        bool isResource;
        const char* title;
        const char* action;
        bool fileActions;
        bool studyMode;
    };
    for (const Kind& c :
        { Kind { false, "Week 1.PDF", "https://lms.campus.test/mod/resource/view.php?id=1", true, true },
            Kind { false, "Slides", "https://lms.campus.test/pluginfile.php/1/s.pptx", true, true },
            Kind { false, "Slides.ppt", "https://lms.campus.test/mod/resource/view.php", true, false },
            Kind { false, "Essay.DOCX", "https://lms.campus.test/mod/resource/view.php", true, false },
            Kind { false, "Sheet", "https://lms.campus.test/pluginfile.php/1/s", true, false },
            Kind { false, "课程主页", "https://lms.campus.test/course/view.php?id=1", false, false },
            Kind { true, "资料", "https://lms.campus.test/mod/folder/view.php?id=1", true, false } }) {
        EXPECT_EQ(
            WebMirrorPage::offersFileActions(c.isResource, QString::fromUtf8(c.title), QString::fromUtf8(c.action)),
            c.fileActions)
            << c.title;
        EXPECT_EQ(
            WebMirrorPage::supportsStudyMode(QString::fromUtf8(c.title), QString::fromUtf8(c.action)), c.studyMode)
            << c.title;
    }
}

// A cookie header is built when scheme, host and port all match the snapshot's base URL; otherwise
// header and origin both stay empty.
TEST(WebMirrorAddressTest, CookieHeaderOnlyForTheSessionOrigin)
{
    WebSessionCookie session { QStringLiteral("MoodleSession"), QStringLiteral("abc") };
    WebSessionCookie id { QStringLiteral("MOODLEID1_"), QStringLiteral("x=y") };
    // A cookie whose name is only spaces must be left out of the header, while the others keep
    // their order.
    WebSessionCookie blank { QStringLiteral("  "), QStringLiteral("dropped") };
    const WebSessionSnapshot snapshot(QStringLiteral("https://lms.campus.test"), { session, blank, id });
    // Upper case in the host and an explicit :443 still mean the same https origin, and the
    // reported origin comes back in its normalised form.
    const MirrorCookieHeader same
        = WebMirrorPage::cookieHeaderOf(snapshot, QStringLiteral("https://LMS.campus.test:443/pluginfile.php/1/a.pdf"));
    EXPECT_EQ(same.header, "MoodleSession=abc; MOODLEID1_=x=y");
    EXPECT_EQ(same.origin, "https://lms.campus.test");
    // The first three addresses differ from the session origin in one part each: scheme, host,
    // port. The data address has no host to match.
    for (const char* other : { "http://lms.campus.test/a.pdf", "https://files.campus.test/a.pdf",
             "https://lms.campus.test:8443/a.pdf", "data:text/plain,a" }) {
        const MirrorCookieHeader none = WebMirrorPage::cookieHeaderOf(snapshot, QString::fromUtf8(other));
        EXPECT_TRUE(none.header.isEmpty() && none.origin.isEmpty()) << other;
    }
}

// A study window of the process that holds what it was created with.
struct RecordingStudyWindows {
    explicit RecordingStudyWindows(std::shared_ptr<InProcessWindowHub> hub)
        : hub(std::move(hub))
    {
    }

    // Until this runs the hub has no factory for window content, which a test can use to make
    // openings fail. The factory captures this object, so it must stay alive while the hub can
    // still create windows.
    void serve()
    {
        hub->setWindowFactory([this](WindowId id, const QString& argument) {
            created.append(argument);
            // An argument that can't be decoded becomes an empty list, and such a window then
            // denies holding any document.
            const auto documents
                = StudyWindowManager::decodeDocuments(argument).value_or(QList<AssistantStudyDocument> {});
            hub->setMethodHandler(id, [this, documents](QString method, Json argument) -> QCoro::Task<Json> {
                calls.append(method);
                // Only the first document's key is compared with the asked one. Other methods,
                // such as study.focus, are just recorded and answered with true.
                if (method == QLatin1String("study.containsDocument")) {
                    co_return Json(!documents.isEmpty() && documents.first().key == jsonString(argument));
                }
                co_return Json(true);
            });
            return new QWidget;
        });
    }

    std::shared_ptr<InProcessWindowHub> hub;
    QStringList created;
    QStringList calls;
};

// Members are destroyed in reverse order of declaration, so the navigator with its pages goes
// first, and the hub, channels, folder and server they work with go after it. Keep the navigator
// last when adding members.
class WebMirrorPageTest : public ::testing::Test {
protected:
    WebMirrorPageTest()
    {
        server.route("GET", "/mod/resource/view.php",
            FakeResponse::html("<html><head><title>课件</title></head><body style='font-family:sans-serif'>"
                               "<h2>第三章 线性映射</h2><p>课件预览</p></body></html>"));
        // The delay of 150 ms keeps a download running long enough for a test to see the busy
        // state and click again.
        server.route("GET", "/pluginfile.php/*", FakeResponse::ok("%PDF-1.7 lecture", "application/pdf").after(150ms));
        NativeActions::Environment files;
        files.downloadsDirectory = [this] { return downloads.path(); };
        // The campus names reach the fake server through it as a proxy.
        files.newHttpClient = [this] {
            auto base = std::make_unique<BaseHttpClient>();
            base->manager().setProxy(server.proxy());
            return std::make_unique<HttpClient>(std::move(base));
        };
        actions = std::make_shared<const NativeActions>(files);
        // Installed on the navigator before any page is opened, so that pages placed inside it can
        // find this fixture's coordinator and study mode controller.
        AssistantContextScope::install(&navigator, &coordinator, &studyMode);
        navigator.resize(900, 640);
        navigator.show();
    }

    // Swaps the page under test for an empty widget and lets the event loop run, so that its
    // deferred deletion and late callbacks happen while the fixture's members still exist.
    ~WebMirrorPageTest() override
    {
        navigator.setRootPage(new QWidget);
        spin(20ms);
    }

    WebMirrorEnvironment environment()
    {
        WebMirrorEnvironment env;
        // The count goes up before the failure check, so failed preparations are included in it.
        // The coroutine uses the fixture's counters through this and must not outlive the fixture.
        env.prepareWebSession = [this]() -> QCoro::Task<WebSessionSnapshot> {
            ++prepared;
            if (failPreparations > 0) {
                --failPreparations;
                throw MoodleApiException(QStringLiteral("请先登录后再加载官网页面。"));
            }
            // The last two flags are hostOnly and secure. The domain is the host of lmsOrigin(),
            // so this cookie belongs to requests for that origin.
            WebSessionCookie cookie { QStringLiteral("MoodleSession"), QStringLiteral("abc"),
                QStringLiteral("lms.campus.test"), QStringLiteral("/"), true, true };
            co_return WebSessionSnapshot(lmsOrigin(), { cookie });
        };
        env.learningSiteBaseUrl = lmsOrigin();
        env.nativeActions = actions;
        env.channels = channels;
        // Built on the same hub as studyWindows, so what the manager opens is recorded there.
        env.studyWindows = std::make_shared<const StudyWindowManager>(hub);
        env.webViewDelay = delay;
        return env;
    }

    // The last two parameters are in the opposite order from the page's constructor: here the
    // action address comes before the resource flag. The returned reference is good until the
    // navigator gets another root page, so a test must finish with one page before it opens the
    // next.
    WebMirrorPage& open(
        const QString& title, const QString& url, const QString& actionUrl = {}, bool isResource = false)
    {
        auto* page = new WebMirrorPage(nullptr, title, url, isResource, actionUrl, environment());
        navigator.setRootPage(page);
        spin(10ms);
        return *page;
    }

    // The root URL ends in a slash; cutting off that last character gives an origin to which paths
    // starting with "/" can be appended.
    QString lmsOrigin() const { return server.urlOnHost(QStringLiteral("lms.campus.test")).toString().chopped(1); }

    // Gives an empty string both when no toast is showing and when the current one is not an
    // OrvuToastCard, so a wait for non-empty text is a wait for a message.
    static QString toastText(const QWidget& context)
    {
        auto* card = qobject_cast<OrvuToastCard*>(OrvuToast::current(&context));
        return card ? card->message() : QString();
    }

    // Gives null when the page has no such child, which the tests use to prove that a button is
    // not offered. Check the result before use where the button may be missing.
    template <typename W> static W* child(const QWidget& page, const char* name)
    {
        return page.findChild<W*>(QString::fromLatin1(name));
    }

    FakeHttpServer server;
    QTemporaryDir downloads;
    std::shared_ptr<const NativeActions> actions;
    std::shared_ptr<MethodChannelRegistry> channels = std::make_shared<MethodChannelRegistry>();
    std::shared_ptr<InProcessWindowHub> hub = std::make_shared<InProcessWindowHub>();
    // Initialised from hub, so it has to stay declared after it; in the other order it would copy
    // a pointer that is not constructed yet.
    RecordingStudyWindows studyWindows { hub };
    std::shared_ptr<test::RecordingDelay> delay = std::make_shared<test::RecordingDelay>();
    StudyModeController studyMode;
    AssistantContextCoordinator coordinator;
    OrvuNavigator navigator;
    int prepared = 0;
    // The number of coming preparations that throw, counted down by one on each failure. With 1
    // the first load fails and the retry succeeds.
    int failPreparations = 0;
};

TEST_F(WebMirrorPageTest, DownloadRunsOnceWithTheSessionCookie)
{
    WebMirrorPage& page = open(QStringLiteral("第三章 线性映射"), QStringLiteral("/mod/resource/view.php?id=5"),
        QStringLiteral("/pluginfile.php/12/mod_resource/content/1/lecture.pdf"));
    auto* button = child<OrvuIconButton>(page, "web-mirror-download");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(child<OrvuIconButton>(page, "web-mirror-share"), nullptr);
    EXPECT_EQ(button->toolTip(), "下载");

    QTest::mouseClick(button, Qt::LeftButton);
    // The second click comes while the response is still held back. It must be ignored, and the
    // single recorded request further down proves that it was.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(page.isDownloading());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "正在下载");
    EXPECT_TRUE(child<OrvuProgressRing>(page, "web-mirror-download-progress")->isVisible());
    EXPECT_EQ(toastText(page), "正在准备下载，请稍候…");

    // The busy flag clears only once the delayed response has been handled, so the toast and the
    // button can be checked directly afterwards.
    ASSERT_TRUE(waitUntil([&] { return !page.isDownloading(); }));
    EXPECT_EQ(toastText(page), "下载完成：lecture.pdf");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "下载");
    const QList<FakeRequest> fetched
        = server.requestsTo(QStringLiteral("/pluginfile.php/12/mod_resource/content/1/lecture.pdf"));
    ASSERT_EQ(fetched.size(), 1);
    EXPECT_EQ(fetched.first().rawQuery, "forcedownload=1");
    // The action was a bare path, so it resolved to the session's own origin and the cookie goes
    // along.
    EXPECT_EQ(fetched.first().header("Cookie"), "MoodleSession=abc");
    // Comparing the whole listing also rules out a second copy or a leftover partial file.
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files), QStringList { "lecture.pdf" });
}

// Four pages are opened one after another, each ending its download in a different way: success on
// another host, HTTP 404, no address at all, and an address that is not HTTP.
TEST_F(WebMirrorPageTest, DownloadElsewhereCarriesNoCookieAndFailuresAreTold)
{
    const QString files = QStringLiteral("files.campus.test");
    server.hostRoute(files, "GET", "/pluginfile.php/*", FakeResponse::ok("slides", "application/octet-stream"));
    server.hostRoute(files, "GET", "/gone/*", FakeResponse::withStatus(404));
    WebMirrorPage& page = open(QStringLiteral("Slides.pptx"), QStringLiteral("/mod/resource/view.php?id=6"),
        server.urlOnHost(files, QStringLiteral("/pluginfile.php/9/slides")).toString());
    QTest::mouseClick(child<OrvuIconButton>(page, "web-mirror-download"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !page.isDownloading(); }));
    const QList<FakeRequest> fetched = server.requestsTo(QStringLiteral("/pluginfile.php/9/slides"));
    ASSERT_EQ(fetched.size(), 1);
    EXPECT_EQ(fetched.first().host, files);
    EXPECT_FALSE(fetched.first().hasHeader("Cookie"));
    EXPECT_EQ(toastText(page), "下载完成：Slides.pptx"); // named after the title: the address has no "."

    // The previous page is replaced here, and its toast text differs from the one expected next,
    // so the check can't pass on the old message.
    WebMirrorPage& missing = open(QStringLiteral("讲义.pdf"), QStringLiteral("/mod/resource/view.php?id=7"),
        server.urlOnHost(files, QStringLiteral("/gone/x.pdf")).toString());
    QTest::mouseClick(child<OrvuIconButton>(missing, "web-mirror-download"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !missing.isDownloading(); }));
    EXPECT_EQ(toastText(missing), "下载失败：文件下载失败（HTTP 404）。");

    // With neither a page address nor an action there is nothing to fetch. The resource flag alone
    // brings up the button, and the refusal comes within the click, so no wait is needed.
    WebMirrorPage& empty = open(QStringLiteral("资料"), QString(), QString(), true);
    QTest::mouseClick(child<OrvuIconButton>(empty, "web-mirror-download"), Qt::LeftButton);
    EXPECT_FALSE(empty.isDownloading());
    EXPECT_EQ(toastText(empty), "当前资源没有可用的下载地址。");

    // A refusal that is not the platform's is told too, and the button comes back.
    WebMirrorPage& inline_ = open(QStringLiteral("讲义.pdf"), QStringLiteral("data:text/plain,x"), QString(), true);
    QTest::mouseClick(child<OrvuIconButton>(inline_, "web-mirror-download"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !inline_.isDownloading(); }));
    EXPECT_EQ(toastText(inline_), "下载失败：只能下载有效的 HTTP(S) 文件。");
    EXPECT_TRUE(child<OrvuIconButton>(inline_, "web-mirror-download")->isEnabled());
}

TEST_F(WebMirrorPageTest, ShareGoesOverTheNativeChannel)
{
    WebMirrorPage& page = open(QStringLiteral("第三章.pdf"), QStringLiteral("/mod/resource/view.php?id=5"),
        QStringLiteral("/pluginfile.php/12/lecture.pdf"));
    auto* share = child<OrvuIconButton>(page, "web-mirror-share");
    EXPECT_EQ(share->toolTip(), "分享");

    // The desktop host serves no handler: nothing is shown.
    QTest::mouseClick(share, Qt::LeftButton);
    spin(50ms);
    EXPECT_EQ(toastText(page), QString());

    QList<std::pair<QString, Json>> calls;
    bool refuse = false;
    // The handler holds references to the two locals above, so no share may run after this test
    // body has ended.
    channels->setHandler(
        QString::fromLatin1(nativeActionsChannel), [&](QString method, Json arguments) -> QCoro::Task<Json> {
            calls.append({ method, arguments });
            if (refuse) {
                throw PlatformException(QStringLiteral("share_failed"), QStringLiteral("no"));
            }
            co_return Json(nullptr);
        });
    QTest::mouseClick(share, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !calls.isEmpty(); }));
    EXPECT_EQ(calls.first().first, "shareFile");
    // The file name comes from the address and the title from the page, so the two differ. The
    // cookie header travels with the origin it belongs to, and the address already carries
    // forcedownload=1.
    const Json expected { { "url", (lmsOrigin() + "/pluginfile.php/12/lecture.pdf?forcedownload=1").toStdString() },
        { "filename", "lecture.pdf" }, { "title", "第三章.pdf" }, { "cookieHeader", "MoodleSession=abc" },
        { "cookieOrigin", lmsOrigin().toStdString() } };
    EXPECT_EQ(calls.first().second, expected);
    spin(20ms);
    EXPECT_EQ(toastText(page), QString());

    refuse = true;
    QTest::mouseClick(share, Qt::LeftButton);
    // The call is recorded before the handler throws, so the failure toast may come later and
    // needs a wait of its own. No toast was showing until then, so the first non-empty text is the
    // failure message.
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !toastText(page).isEmpty(); }));
    EXPECT_EQ(toastText(page), "分享文件失败，请稍后重试。");

    // A page that is not a file offers neither.
    WebMirrorPage& course = open(QStringLiteral("课程主页"), QStringLiteral("/course/view.php?id=3"));
    EXPECT_EQ(child<OrvuIconButton>(course, "web-mirror-download"), nullptr);
    EXPECT_EQ(child<OrvuIconButton>(course, "web-mirror-share"), nullptr);
    EXPECT_NE(child<OrvuIconButton>(course, "web-mirror-refresh"), nullptr);
}

// Walks the width across the limit of 1100 pixels and back, checking that study mode follows the
// width while the document's window is created once.
TEST_F(WebMirrorPageTest, StudyModeFrom1100PixelsOpensOneWindow)
{
    studyWindows.serve();
    navigator.resize(1099, 700);
    const QString action
        = QStringLiteral("/webservice/pluginfile.php/12/mod_resource/content/1/lecture.pdf?token=secret");
    WebMirrorPage& page
        = open(QStringLiteral("第三章 线性映射.PDF"), QStringLiteral("/mod/resource/view.php?id=5"), action);
    // At 1099 pixels study mode stays off, yet the page already contributes its context to the
    // coordinator. That context holds the resolved action address with its query unchanged.
    EXPECT_FALSE(studyMode.isActive());
    ASSERT_EQ(coordinator.contributions().size(), 1);
    EXPECT_EQ(coordinator.currentPage(),
        (AssistantCurrentPageContext { "course", page.title(), lmsOrigin() + action, page.title() }));

    navigator.resize(1100, 700);
    ASSERT_TRUE(waitUntil([&] { return !studyWindows.created.isEmpty(); }));
    EXPECT_EQ(studyMode.owner(), &page);
    // The document's source is the download address without its token, and its key is the hex
    // SHA-256 of that source in UTF-8. A changed token therefore leaves the key, and with it the
    // window, the same.
    const QString source
        = lmsOrigin() + "/webservice/pluginfile.php/12/mod_resource/content/1/lecture.pdf?forcedownload=1";
    const AssistantStudyDocument expected {
        QString::fromLatin1(QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha256).toHex()),
        page.title(), source
    };
    EXPECT_EQ(
        StudyWindowManager::decodeDocuments(studyWindows.created.first()), QList<AssistantStudyDocument> { expected });

    // Narrowing releases study mode but leaves the window open. Widening again makes the page the
    // owner once more, and the open window answers that it contains the document, so no new one is
    // created.
    navigator.resize(1099, 700);
    EXPECT_TRUE(waitUntil([&] { return !studyMode.isActive(); }));
    navigator.resize(1300, 700);
    spin(50ms); // time for a second window, which must not come
    EXPECT_TRUE(waitUntil([&] { return studyMode.owner() == &page; }));
    EXPECT_EQ(studyWindows.created.size(), 1);

    // The launcher's tap opens the page's document again: the window that holds it is focused.
    await(studyMode.open());
    EXPECT_EQ(studyWindows.created.size(), 1);
    EXPECT_EQ(studyWindows.calls.last(), "study.focus");

    navigator.setRootPage(new QWidget);
    // Runs the pending deferred deletions at once, so the old page's destructor has withdrawn its
    // study mode and its context before the checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(studyMode.isActive());
    EXPECT_TRUE(coordinator.contributions().isEmpty());
}

TEST_F(WebMirrorPageTest, StudyWindowFailureIsToldAndTriedAgain)
{
    navigator.resize(1200, 700); // no window content can be built: every opening fails
    // The title has no extension here; the .pptx ending of the action address is what switches
    // study mode on.
    WebMirrorPage& page = open(QStringLiteral("Slides"), QStringLiteral("/mod/resource/view.php?id=8"),
        QStringLiteral("/pluginfile.php/3/s.pptx"));
    ASSERT_TRUE(waitUntil([&] { return !toastText(page).isEmpty(); }));
    EXPECT_EQ(toastText(page), "学业窗口暂时无法打开，请重试。");
    // A failed opening does not take ownership away: the page stays in study mode without a
    // window.
    EXPECT_EQ(studyMode.owner(), &page);

    studyWindows.serve();
    // A new attempt needs a fresh crossing of the width limit, so the page goes narrow first. The
    // spin lets it notice that before it is widened again; otherwise the two resizes could pass as
    // no change.
    navigator.resize(1000, 700);
    spin(20ms);
    navigator.resize(1200, 700);
    ASSERT_TRUE(waitUntil([&] { return studyWindows.created.size() == 1; }));

    // A ".ppt" or ".docx" file never switches study mode on.
    WebMirrorPage& essay = open(QStringLiteral("Essay.docx"), QStringLiteral("/mod/resource/view.php?id=9"));
    spin(20ms);
    EXPECT_NE(studyMode.owner(), &essay);
    EXPECT_NE(child<OrvuIconButton>(essay, "web-mirror-download"), nullptr);
}

TEST_F(WebMirrorPageTest, PanelShowsFailureRetriesAndRefreshes)
{
    failPreparations = 1;
    WebMirrorPage& page = open(QStringLiteral("第三章.pdf"), QStringLiteral("/mod/resource/view.php?id=5"));
    MirrorWebViewPanel* panel = page.panel();
    auto* failure = child<OrvuText>(page, "web-mirror-panel-failure-text");
    ASSERT_TRUE(waitUntil([&] { return failure->isVisible(); }));
    EXPECT_EQ(failure->text(), "请先登录后再加载官网页面。");
    // No web view exists until a session has been prepared, so a failed preparation leaves just
    // the message and the retry button.
    EXPECT_EQ(panel->webView(), nullptr);
    navigator.grab().save(
        test::screenshotPath(QStringLiteral("web_mirror"), QStringLiteral("web_mirror_panel_failure")));

    QTest::mouseClick(child<QPushButton>(page, "web-mirror-panel-retry"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return panel->webView() != nullptr; }));
    // The first load and the retry make two preparations, while reloadCount() counts the retry
    // alone. The same number ends the view's mirrorKey, here "#1", so each reload gives the view a
    // new key.
    EXPECT_EQ(prepared, 2);
    EXPECT_EQ(panel->reloadCount(), 1);
    const NativeMirrorWebViewOptions& options = panel->webView()->options();
    EXPECT_EQ(options.initialUrl, lmsOrigin() + "/mod/resource/view.php?id=5");
    EXPECT_TRUE(options.allowExternalHttpsNavigation);
    EXPECT_TRUE(options.showProgress);
    EXPECT_TRUE(options.participatesInSessionCleanup);
    EXPECT_EQ(options.errorTitle, "学校页面加载失败");
    EXPECT_EQ(options.errorMessage, "请检查网络后重新建立登录会话。");
    EXPECT_EQ(options.controller, panel->controller());
    EXPECT_EQ(panel->webView()->property("mirrorKey").toString(), options.initialUrl + "#1");
    // The browser may appear later than the web view itself, so its existence is checked before
    // the loading state.
    ASSERT_TRUE(waitUntil([&] { return panel->webView()->browser() && !panel->webView()->isLoading(); }));
    EXPECT_EQ(
        server.requestsTo(QStringLiteral("/mod/resource/view.php")).last().cookies().value("MoodleSession"), "abc");

    QTest::mouseClick(child<OrvuIconButton>(page, "web-mirror-refresh"), Qt::LeftButton);
    // Waiting for a web view alone could be satisfied by the one from before the refresh, so the
    // reload count is part of the condition.
    ASSERT_TRUE(waitUntil([&] { return panel->webView() != nullptr && panel->reloadCount() == 2; }));
    EXPECT_EQ(prepared, 3);
    EXPECT_TRUE(panel->webView()->property("mirrorKey").toString().endsWith("#2"));
}

TEST_F(WebMirrorPageTest, TheRetryTakesSpaceReturnAndEnter)
{
    // One failure is used up by the opening and one by each of the three keys, so the retry button
    // comes back after every round.
    failPreparations = 4;
    WebMirrorPage& page = open(QStringLiteral("第三章.pdf"), QStringLiteral("/mod/resource/view.php?id=5"));
    auto* retry = child<QPushButton>(page, "web-mirror-panel-retry");
    ASSERT_TRUE(waitUntil([&] { return retry->isVisible(); }));
    int expected = 1;
    for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter }) {
        SCOPED_TRACE(int(key));
        retry->setFocus(Qt::TabFocusReason);
        QTest::keyClick(retry, key);
        ++expected;
        // The count rises before the preparation throws, so the button's visibility is needed as
        // well to know that the failure has been shown. The expected count runs 2, 3, 4 over the
        // three keys.
        EXPECT_TRUE(waitUntil([&] { return prepared == expected && retry->isVisible(); }));
    }
    EXPECT_EQ(page.panel()->reloadCount(), 3);
}

TEST_F(WebMirrorPageTest, ALiveLightDarkSwitchBringsTheMonochromeOfTheNewBrightness)
{
    // The failure panel is the state under test here: its text and button are drawn by widgets,
    // with no web content in the picture.
    failPreparations = 1;
    WebMirrorPage& page = open(QStringLiteral("第三章.pdf"), QStringLiteral("/mod/resource/view.php?id=5"));
    ASSERT_TRUE(waitUntil([&] { return child<OrvuText>(page, "web-mirror-panel-failure-text")->isVisible(); }));
    // Dark comes first and light last, so both directions of the switch are covered and the theme
    // ends up light.
    for (const bool dark : { true, false }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        test::switchThemeLive(dark);
        EXPECT_EQ(OrvuTheme::of(&page).brightness, dark ? Brightness::dark : Brightness::light);
        QImage shot;
        // Returns the colours left over from the former brightness and fills the picture that the
        // pixel check below reads.
        const QStringList faults = test::staleThemeColours(&page, &shot);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
        // The canvas below the top bar is the new brightness's.
        const double canvas = test::themeCheckLuminance(shot.pixel(page.width() / 2, page.height() - 4));
        EXPECT_EQ(canvas < 0.5, dark) << canvas;
        shot.save(test::screenshotPath(QStringLiteral("web_mirror"),
            dark ? QStringLiteral("web_mirror_switched_dark") : QStringLiteral("web_mirror_switched_light")));
    }
}

// Saves pictures of the page during and after a download. Their content is not compared with
// anything; the test checks that they can be written.
TEST_F(WebMirrorPageTest, Screenshot)
{
    navigator.resize(1000, 680);
    WebMirrorPage& page = open(QStringLiteral("第三章 线性映射.pdf"), QStringLiteral("/mod/resource/view.php?id=5"),
        QStringLiteral("/pluginfile.php/12/mod_resource/content/1/lecture.pdf"));
    ASSERT_TRUE(waitUntil([&] {
        return page.panel()->webView() && page.panel()->webView()->browser() && !page.panel()->webView()->isLoading();
    }));
    spin(500ms); // let the page paint
    QTest::mouseClick(child<OrvuIconButton>(page, "web-mirror-download"), Qt::LeftButton);
    // The response is held back for 150 ms, so a grab about 50 ms after the click shows the
    // download still running.
    spin(50ms);
    EXPECT_TRUE(navigator.grab().save(
        test::screenshotPath(QStringLiteral("web_mirror"), QStringLiteral("web_mirror_page_downloading"))));
    ASSERT_TRUE(waitUntil([&] { return !page.isDownloading(); }));
    EXPECT_TRUE(
        navigator.grab().save(test::screenshotPath(QStringLiteral("web_mirror"), QStringLiteral("web_mirror_page"))));
    ASSERT_TRUE(waitUntil([&] { return !page.isDownloading(); }));
}

} // namespace
} // namespace orvu
