#include "shell_test_support.h"

#include "fakes/fake_http_server.h"

#include "pages/page_top_bar.h"
#include "pages/web/official_web_page.h"
#include "support/engine_processes.h"
#include "support/scoped_app_config.h"
#include "widgets/native_mirror_web_view.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_window_continuity.h"

#include <QPushButton>
#include <QVBoxLayout>

using namespace orvu;
using namespace orvu::test;

namespace {

// The university systems of the fake campus, reached through the application's URL policy.
class OfficialWebPageTest : public CampusSessionTest {
protected:
    void TearDown() override
    {
        page.reset();
        CampusSessionTest::TearDown();
    }

    OfficialWebPage& open(const QString& url, AppSessionController* session)
    {
        page = std::make_unique<OfficialWebPage>(QStringLiteral("学校页面"), url, session);
        showWindow(*page, QSize(900, 700));
        EXPECT_TRUE(waitUntil([&] { return page->isLoadFinished(); }));
        return *page;
    }

    const WebSessionSnapshot& shownSession() const
    {
        EXPECT_NE(page->webView(), nullptr);
        return *page->webView()->options().session;
    }

    ScopedAppConfig config { [](AppConfigValues& v) {
        v.misBaseUrl = FakeCampusSystems::misBaseUrl();
        v.portalBaseUrl = FakeCampusSystems::portalBaseUrl();
        v.webDomain = QString::fromLatin1(FakeCampusSystems::kCookieDomain);
        v.publicWebsiteUrl = QStringLiteral("https://www.campus.test");
    } };
    static void screenshot(QWidget& widget, const QString& name)
    {
        spin(std::chrono::milliseconds(30));
        EXPECT_TRUE(widget.grab().save(screenshotPath(QStringLiteral("shell"), name)));
    }

    std::unique_ptr<OfficialWebPage> page;
};

TEST_F(OfficialWebPageTest, APublicPageOpensWithoutCookiesInItsOwnOrigin)
{
    AppSessionController& session = signedIn();
    ASSERT_TRUE(waitUntil([&] { return !session.isLoadingPortalProfile(); }));
    const qsizetype campusRequests = campus.server().requests().size();
    const QString url = QStringLiteral("https://www.campus.test/campus_life/Campus_Map.htm");
    OfficialWebPage& p = open(url, &session);
    ASSERT_NE(p.webView(), nullptr);
    const NativeMirrorWebViewOptions& options = p.webView()->options();
    EXPECT_EQ(options.initialUrl, url);
    const WebSessionSnapshot& snapshot = shownSession();
    EXPECT_TRUE(snapshot.cookies().isEmpty());
    EXPECT_TRUE(snapshot.useEphemeralSession());
    EXPECT_EQ(snapshot.allowedOrigins(), QStringList { QStringLiteral("https://www.campus.test") });
    // Main-frame navigation stays in that origin, even to the university's own systems.
    EXPECT_TRUE(NativeMirrorWebView::allowsMainFrameUrl(
        false, snapshot.allowedOrigins(), QStringLiteral("https://www.campus.test/news/1.htm")));
    EXPECT_FALSE(NativeMirrorWebView::allowsMainFrameUrl(
        false, snapshot.allowedOrigins(), FakeCampusSystems::misBaseUrl() + QStringLiteral("/")));
    // Nothing of a signed-in system is asked for or reported back.
    EXPECT_FALSE(options.onRecoverAuthentication);
    EXPECT_FALSE(options.onCookiesChanged);
    EXPECT_FALSE(p.loadedTarget());
    EXPECT_EQ(campus.server().requests().size(), campusRequests);
    EXPECT_EQ(p.webViewKey(), url + QStringLiteral("#0"));
    screenshot(p, QStringLiteral("official_web_public"));
}

// The process's first web view arrives in a window that is already shown, as in the application.
// ctest runs this under Xvfb too, where a view that needed an OpenGL surface would make the
// window's native window anew.
TEST_F(OfficialWebPageTest, TheMapPageKeepsOneNativeWindowAndLeavesNoRendererWhenClosed)
{
    // An earlier test's renderer ends on its own time after its view has gone.
    ASSERT_TRUE(waitUntil([] { return rendererProcesses() == 0; }));
    FakeHttpServer site;
    site.route("GET", "/campus_life/Campus_Map.htm",
        FakeResponse::html("<html><head><title>Map</title></head><body style=\"margin:0;background:#1e6b52\">"
                           "<h1 style=\"color:#ffffff\">校园地图</h1></body></html>"));
    const QString origin = site.urlOnHost(QStringLiteral("www.campus.test"), QStringLiteral("/")).toString().chopped(1);
    // On a loopback port the page is trusted as the privacy policy's origin is.
    const ScopedAppConfig trusted { [&](AppConfigValues& v) { v.privacyPolicyUrl = origin + QStringLiteral("/"); } };
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    OrvuWindowContinuity keeper(&window);
    showWindow(window, QSize(900, 700));
    const WId native = window.winId();

    auto* map = new OfficialWebPage(
        QStringLiteral("校园地图"), origin + QStringLiteral("/campus_life/Campus_Map.htm"), nullptr);
    layout->addWidget(map);
    ASSERT_TRUE(waitUntil([&] { return map->isLoadFinished(); }));
    ASSERT_NE(map->webView(), nullptr) << map->errorMessage().toStdString();
    // The page is ready once the view exists; its renderer runs once the view has loaded the map.
    const NativeMirrorWebView& view = *map->webView();
    ASSERT_TRUE(waitUntil([&] { return view.browser() && !view.isLoading(); }));
    EXPECT_FALSE(view.hasError());
    EXPECT_GE(rendererProcesses(), 1);
    // The page is drawn inside the window: its background below the heading.
    EXPECT_TRUE(waitUntil([&] { return window.grab().toImage().pixelColor(450, 600) == QColor(0x1e, 0x6b, 0x52); }));
    EXPECT_EQ(window.winId(), native);
    screenshot(window, QStringLiteral("official_web_map_in_window"));

    delete map;
    EXPECT_TRUE(waitUntil([] { return rendererProcesses() == 0; }));
    EXPECT_EQ(window.winId(), native);
    EXPECT_EQ(keeper.recreations(), 0);
}

TEST_F(OfficialWebPageTest, SignedInSystemPagesOpenWithThePreparedSession)
{
    struct Case {
        QString url;
        QString entry;
        OfficialWebTarget target;
    };
    const QString mis = FakeCampusSystems::misBaseUrl();
    const QString portal = FakeCampusSystems::portalBaseUrl();
    const std::vector<Case> cases {
        // A bare origin opens the system's start page; a path opens that path.
        { mis, mis + QStringLiteral("/mis/usr/index.do"), OfficialWebTarget::mis },
        { mis + QStringLiteral("/mis/student/grade.do"), mis + QStringLiteral("/mis/student/grade.do"),
            OfficialWebTarget::mis },
        { portal + QStringLiteral("/"), portal + QStringLiteral("/wui/index.html"), OfficialWebTarget::portal },
    };
    AppSessionController& session = signedIn();
    for (const Case& c : cases) {
        OfficialWebPage& p = open(c.url, &session);
        ASSERT_NE(p.webView(), nullptr) << c.url.toStdString() << " " << p.errorMessage().toStdString();
        EXPECT_EQ(p.webView()->options().initialUrl, c.entry) << c.url.toStdString();
        EXPECT_EQ(p.loadedTarget(), c.target) << c.url.toStdString();
        const WebSessionSnapshot& snapshot = shownSession();
        EXPECT_FALSE(snapshot.cookies().isEmpty()) << c.url.toStdString();
        EXPECT_TRUE(snapshot.allowedOrigins().contains(OfficialUrlPolicy::originOf(QUrl(c.entry))))
            << c.url.toStdString();
        EXPECT_TRUE(p.webView()->options().onRecoverAuthentication);
        EXPECT_TRUE(p.webView()->options().onCookiesChanged);
    }
}

TEST_F(OfficialWebPageTest, SystemPagesNeedASignedInUser)
{
    const QString mis = FakeCampusSystems::misBaseUrl() + QStringLiteral("/mis/student/grade.do");
    // Without a session controller, and with one that nobody is signed in to.
    open(mis, nullptr);
    EXPECT_EQ(page->webView(), nullptr);
    EXPECT_EQ(page->errorMessage(), OfficialWebPage::kSignInFirstMessage);

    AppSessionController& session = make();
    OfficialWebPage& p = open(mis, &session);
    EXPECT_EQ(p.webView(), nullptr);
    EXPECT_EQ(p.errorMessage(), OfficialWebPage::kSignInFirstMessage);
    EXPECT_TRUE(campus.server().requests().isEmpty());
    screenshot(p, QStringLiteral("official_web_signed_out"));

    // A refused address shows the policy's own message; a failed preparation the fixed sentence.
    open(QStringLiteral("https://evil.example/"), &session);
    EXPECT_EQ(page->errorMessage(), QStringLiteral("该页面不在应用内网页允许列表中。"));
    await(session.login(kUser, kPassword));
    ASSERT_TRUE(waitUntil([&] { return !session.isBusy() && !session.isLoadingPortalProfile(); }));
    await(session.resetOfficialWebSession(OfficialWebTarget::mis));
    campus.expireSsoSessions();
    campus.setPublicKeyAnswer(Json::object());
    open(mis, &session);
    EXPECT_EQ(page->errorMessage(), OfficialWebPage::kLoadFailedMessage);
}

TEST_F(OfficialWebPageTest, AtMostTwoRecoveriesBetweenRefreshes)
{
    AppSessionController& session = signedIn();
    OfficialWebPage& p = open(FakeCampusSystems::misBaseUrl(), &session);
    ASSERT_NE(p.webView(), nullptr);

    // A request while one runs neither runs nor counts.
    auto first = p.recoverAuthentication();
    auto overlapping = p.recoverAuthentication();
    await(std::move(overlapping));
    await(std::move(first));
    EXPECT_EQ(p.recoveryAttempts(), 1);
    EXPECT_EQ(p.reloadCount(), 1);
    await(p.recoverAuthentication());
    EXPECT_EQ(p.recoveryAttempts(), 2);
    EXPECT_EQ(p.reloadCount(), 2);
    await(p.recoverAuthentication());
    EXPECT_EQ(p.recoveryAttempts(), 2);
    EXPECT_EQ(p.reloadCount(), 2);
    ASSERT_TRUE(waitUntil([&] { return p.webView() != nullptr; }));
    // Every reload builds a new web view under a new key.
    EXPECT_EQ(p.webViewKey(), FakeCampusSystems::misBaseUrl() + QStringLiteral("/mis/usr/index.do#2"));

    // The top bar's refresh ("刷新") starts the count again.
    OrvuIconButton* refresh = p.refreshButton();
    ASSERT_NE(refresh, nullptr);
    EXPECT_TRUE(p.topBar()->isAncestorOf(refresh));
    EXPECT_EQ(refresh->accessibleName(), QStringLiteral("刷新"));
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_EQ(p.recoveryAttempts(), 0);
    ASSERT_TRUE(waitUntil([&] { return p.isLoadFinished() && p.webView(); }));
    EXPECT_EQ(p.reloadCount(), 3);
    await(p.recoverAuthentication());
    EXPECT_EQ(p.recoveryAttempts(), 1);
}

TEST_F(OfficialWebPageTest, RetryInTheErrorViewReloadsAndKeepsTheRecoveryCount)
{
    AppSessionController& session = signedIn();
    OfficialWebPage& p = open(FakeCampusSystems::misBaseUrl(), &session);
    ASSERT_NE(p.webView(), nullptr);
    campus.setPublicKeyAnswer(Json::object());
    campus.expireSsoSessions();
    campus.expireMisSessions();
    await(p.recoverAuthentication());
    ASSERT_EQ(p.webView(), nullptr);
    EXPECT_EQ(p.errorMessage(), OfficialWebPage::kLoadFailedMessage);
    EXPECT_EQ(p.recoveryAttempts(), 1);
    screenshot(p, QStringLiteral("official_web_error"));

    auto* retry = qobject_cast<QPushButton*>(p.retryButton());
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QStringLiteral("重试"));
    const int reloads = p.reloadCount();
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return p.isLoadFinished() && p.reloadCount() == reloads + 1; }));
    EXPECT_EQ(p.errorMessage(), OfficialWebPage::kLoadFailedMessage);
    EXPECT_EQ(p.recoveryAttempts(), 1);

    // From the keyboard: Space, Return and Enter each press 重试, and the keys stay on the 重试 of
    // the next failure rather than move on to the top bar.
    int pressed = reloads + 1;
    ASSERT_NE(p.retryButton(), nullptr);
    EXPECT_TRUE(p.retryButton()->focusPolicy() & Qt::TabFocus);
    p.retryButton()->setFocus(Qt::TabFocusReason);
    for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter }) {
        SCOPED_TRACE(int(key));
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused, p.retryButton());
        QTest::keyClick(focused, key);
        ++pressed;
        ASSERT_TRUE(waitUntil([&] { return p.isLoadFinished() && p.reloadCount() == pressed; }));
    }
    EXPECT_EQ(QApplication::focusWidget(), p.retryButton());
}

} // namespace
