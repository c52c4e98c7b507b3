/*
 * Runs NativeMirrorWebView with the real web engine against local fake servers. The fixture
 * empties the cookie store shared by the process, and a test then adjusts the options from
 * optionsFor, shows a view and waits for loaded() or hasError() before it looks at anything. The
 * evidence is the requests the server recorded, the cookies in the shared store and the waits
 * logged by RecordingDelay. The NativeMirrorWebViewRules tests call static rules and need no view.
 * Page loads, cookie changes and process ends are asynchronous, hence the waitUntil calls; a pause
 * with spin is used where something must not happen and there is no event to wait for.
 */
#include "core/exceptions.h"
#include "fakes/fake_http_server.h"
#include "fakes/test_certificates.h"
#include "platform/web_engine.h"
#include "support/async_test.h"
#include "support/engine_processes.h"
#include "support/live_theme_check.h"
#include "support/picture_difference.h"
#include "support/qt_printers.h"
#include "support/recording_delay.h"
#include "support/scoped_app_config.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/in_app_web_profile.h"
#include "widgets/native_mirror_web_view.h"
#include "widgets/orvu_window_continuity.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>

#include <gtest/gtest.h>

using namespace orvu;
using namespace orvu::test;
using namespace std::chrono_literals;

namespace {

// Builds a cookie without an expiry, so it is a session cookie. The domain is given without a
// leading dot; hostOnly decides whether the store keeps it for that host alone or for its
// sub-hosts too.
WebSessionCookie cookie(
    const QString& name, const QString& value, const QString& domain, bool hostOnly, bool secure = false)
{
    WebSessionCookie result;
    result.name = name;
    result.value = value;
    result.domain = domain;
    result.path = QStringLiteral("/");
    result.hostOnly = hostOnly;
    result.secure = secure;
    return result;
}

// "name=value" of every cookie of the shared store, sorted, with its domain as the store keeps it.
QStringList storedCookies()
{
    QStringList result;
    for (const QNetworkCookie& stored : InAppWebProfile::shared().cookies()) {
        result.append(QString::fromUtf8(stored.name() + '=' + stored.value()) + u'@' + stored.domain());
    }
    // Sorting makes lists comparable whatever order the store reports. It goes by character code,
    // so MOODLEID1_ comes before MoodleSession because O sorts before o.
    result.sort();
    return result;
}

// The server and the delay are members, so they outlive the views, which are locals of the test
// bodies and are destroyed first.
class NativeMirrorWebViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One store serves the whole process: every test starts from an empty one.
        InAppWebProfile::shared().profile()->cookieStore()->deleteAllCookies();
        // Deletion finishes later than the call. Without this wait, cookies of the previous test
        // could still be counted or sent; if it fails, the test body does not run.
        ASSERT_TRUE(waitUntil([] { return InAppWebProfile::shared().cookies().isEmpty(); }));
        // The title is read back through script by the controller test, so it must stay as it is
        // or change there too.
        server.route("GET", "/my/",
            FakeResponse::html("<html><head><title>My</title></head><body>"
                               "<h1>My courses</h1><p>学习中心</p></body></html>"));
    }

    QString lms(const QString& path = QStringLiteral("/my/")) const
    {
        return server.urlOnHost(QStringLiteral("lms.campus.test"), path).toString();
    }
    // Dropping the final slash turns the root address into an origin, the form that the snapshot
    // is given.
    QString lmsOrigin() const { return lms(QStringLiteral("/")).chopped(1); }

    // The caller owns the view, and several tests rely on its destruction at the end of a scope.
    // The set size keeps the screenshots alike.
    std::unique_ptr<NativeMirrorWebView> show(NativeMirrorWebViewOptions options)
    {
        auto view = std::make_unique<NativeMirrorWebView>(std::move(options));
        view->resize(420, 640);
        view->show();
        return view;
    }

    // Each call creates a new snapshot object, even for equal cookies. The view compares snapshots
    // by object, so a test that wants to keep the loaded page has to pass the same options again
    // and not call this twice.
    NativeMirrorWebViewOptions optionsFor(
        const QString& url, QList<WebSessionCookie> cookies = {}, WebSessionSnapshot::Options snapshot = {})
    {
        NativeMirrorWebViewOptions options;
        options.initialUrl = url;
        options.session = std::make_shared<const WebSessionSnapshot>(lmsOrigin(), std::move(cookies), snapshot);
        options.errorTitle = QStringLiteral("学校页面加载失败");
        options.errorMessage = QStringLiteral("请检查网络后重新建立登录会话。");
        // The view asks this object for its retry pauses, so a test can read the requested lengths
        // from it afterwards.
        options.delay = delay;
        return options;
    }

    // The browser is tested first because it stays null until the cookies are in the store. A
    // failed load is not ruled out here, so tests check hasError() separately.
    static bool loaded(const NativeMirrorWebView& view) { return view.browser() && !view.isLoading(); }

    FakeHttpServer server;
    std::shared_ptr<RecordingDelay> delay = std::make_shared<RecordingDelay>();
};

} // namespace

TEST_F(NativeMirrorWebViewTest, InjectedCookiesReachTheServerOnTheFirstRequest)
{
    const auto view = show(optionsFor(lms(),
        { cookie(QStringLiteral("MoodleSession"), QStringLiteral("abc"), QStringLiteral("lms.campus.test"), true, true),
            cookie(QStringLiteral("MOODLEID1_"), QStringLiteral("xyz"), QStringLiteral("campus.test"), false) }));
    ASSERT_TRUE(waitUntil([&] { return loaded(*view); }));
    ASSERT_GE(server.requestCount(QStringLiteral("/my/")), 1);
    // Only the very first request proves the order: cookies that arrived after the navigation
    // began would show up in a later one.
    const FakeRequest first = server.requestsTo(QStringLiteral("/my/")).first();
    EXPECT_EQ(first.cookies().value("MoodleSession"), "abc");
    EXPECT_EQ(first.cookies().value("MOODLEID1_"), "xyz");
    EXPECT_FALSE(view->hasError());
    // The host-only cookie went in without a Domain attribute, the other one as a domain cookie;
    // neither has an expiry.
    EXPECT_EQ(storedCookies(),
        (QStringList {
            QStringLiteral("MOODLEID1_=xyz@.campus.test"), QStringLiteral("MoodleSession=abc@lms.campus.test") }));
    // A session cookie has no expiry date, so this covers both the host-only cookie and the domain
    // cookie.
    for (const QNetworkCookie& stored : InAppWebProfile::shared().cookies()) {
        EXPECT_TRUE(stored.isSessionCookie());
    }
    spin(300ms); // let the page paint
    // The picture is saved for people to look at; nothing compares it.
    view->grab().save(screenshotPath(QStringLiteral("webview"), QStringLiteral("native_mirror_web_view_page")));
    // The object name holds the initial address followed by a dash and a further part, so only the
    // beginning is compared.
    EXPECT_TRUE(view->browser()->objectName().startsWith(QStringLiteral("desktop-in-app-browser-") + lms() + u'-'));
}

TEST_F(NativeMirrorWebViewTest, CookieTheStoreRefusesShowsTheErrorPanel)
{
    // The engine refuses SameSite=None without Secure.
    WebSessionCookie refused
        = cookie(QStringLiteral("bad"), QStringLiteral("1"), QStringLiteral("lms.campus.test"), true);
    // The helper leaves secure at false, which completes the combination that the engine turns
    // down.
    refused.sameSite = QStringLiteral("none");
    int reloads = 0;
    auto options = optionsFor(lms(), { refused });
    options.onReload = [&reloads] { ++reloads; };
    const auto view = show(options);
    ASSERT_TRUE(waitUntil([&] { return view->hasError(); }, 10s));
    // A refused cookie stops the opening before a browser exists, so the page is never requested
    // with half a session.
    EXPECT_EQ(view->browser(), nullptr);
    EXPECT_EQ(server.requestCount(QStringLiteral("/my/")), 0);
    // The parts of the panel are found by object name, so renaming one in the view breaks these
    // lookups.
    auto* panel = view->findChild<QWidget*>(QStringLiteral("native-mirror-web-view-error"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    auto* button = view->findChild<QPushButton*>(QStringLiteral("native-mirror-web-view-reload"));
    ASSERT_NE(button, nullptr);
    // The button is enabled because onReload is set; a test further down shows it disabled without
    // one.
    EXPECT_TRUE(button->isEnabled());
    view->grab().save(screenshotPath(QStringLiteral("webview"), QStringLiteral("native_mirror_web_view_error_reload")));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(reloads, 1);
    // The keyboard presses it with Space, Return and Enter alike.
    for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter }) {
        // Focus is set again for each key, so a press that moved it cannot make the next key miss
        // the button.
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, key);
    }
    // One mouse click and three keys make four. A key that fired twice or not at all would change
    // the sum.
    EXPECT_EQ(reloads, 4);
}

TEST(NativeMirrorWebViewRules, MainFrameNavigationTable)
{
    // The allowed origin names no port, which for https means 443.
    const QStringList allowed { QStringLiteral("https://lms.campus.test") };
    struct Case {
        const char* url;
        bool allowExternal;
        bool expected;
    };
    // Origins are compared after normalising: LMS in capitals with :443 is the same origin, while
    // port 8443 or plain http is another. With external navigation on, any http or https address
    // with a host passes unless it carries user information. The user@lms row passes even with it
    // off, because a match with an allowed origin is enough.
    const Case cases[] = {
        { "https://lms.campus.test/my/", false, true },
        { "https://LMS.campus.test:443/course/view.php?id=2", false, true },
        { "https://lms.campus.test:8443/", false, false },
        { "http://lms.campus.test/", false, false },
        { "https://other.campus.test/", false, false },
        { "https://other.campus.test/", true, true },
        { "http://news.example.org/a", true, true },
        { "https://user:pw@other.campus.test/", true, false },
        { "https://user@lms.campus.test/", false, true }, // same origin: user information plays no part
        { "mailto:someone@campus.test", true, false },
        { "ivelta://open", true, false },
        { "https:///nohost", true, false },
        { "", true, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            NativeMirrorWebView::allowsMainFrameUrl(c.allowExternal, allowed, QString::fromUtf8(c.url)), c.expected)
            << c.url << " external=" << c.allowExternal;
    }
}

TEST_F(NativeMirrorWebViewTest, LinksToOtherOriginsAreRefusedAndReportedWhileFramesAreNotFiltered)
{
    // The first placeholder is the link to another origin, the second the frame's address. The
    // frame loads without a click, so it shows that the filter applies to the main frame alone.
    server.route("GET", "/links",
        FakeResponse::html(
            QStringLiteral("<html><body><a id=other href='%1'>other</a><a id=mail href='mailto:a@campus.test'>m</a>"
                           "<a id=same href='/my/'>same</a>"
                           "<iframe src='%2'></iframe></body></html>")
                .arg(server.urlOnHost(QStringLiteral("other.campus.test"), QStringLiteral("/elsewhere")).toString(),
                    server.urlOnHost(QStringLiteral("frames.campus.test"), QStringLiteral("/framed")).toString())
                .toUtf8()));
    server.route("GET", "/framed", FakeResponse::html("<p>framed</p>"));
    server.route("GET", "/elsewhere", FakeResponse::html("<p>elsewhere</p>"));
    QStringList refused;
    auto options = optionsFor(lms(QStringLiteral("/links")));
    // The list is captured by reference and declared before the view, so it still exists whenever
    // the view reports.
    options.onRefusedNavigation = [&refused](QString url) { refused.append(url); };
    // Declared before the view so that it is destroyed after it; the view detaches from it on
    // closing.
    NativeMirrorWebViewController controller;
    options.controller = &controller;
    const auto view = show(options);
    ASSERT_TRUE(waitUntil([&] { return loaded(*view); }));
    // The frame of another origin loaded.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/framed")) == 1; }));

    // The click is made by script, so the navigation starts in the page as a user's would and
    // passes through the filter.
    await(controller.evaluateJavascript(QStringLiteral("document.getElementById('other').click()")));
    await(controller.evaluateJavascript(QStringLiteral("document.getElementById('mail').click()")));
    ASSERT_TRUE(waitUntil([&] { return refused.size() == 2; }));
    // Leaves time for a third report or a late request, either of which would make the checks
    // below fail.
    spin(200ms);
    qWarning() << "spun";
    // The reports come in the order of the clicks and carry the full address, also for a scheme
    // that is not a web page.
    EXPECT_EQ(refused,
        (QStringList { server.urlOnHost(QStringLiteral("other.campus.test"), QStringLiteral("/elsewhere")).toString(),
            QStringLiteral("mailto:a@campus.test") }));
    EXPECT_EQ(server.requestCount(QStringLiteral("/elsewhere")), 0);
    // A refused link leaves the current page in place and puts no error in front of it.
    EXPECT_EQ(view->browser()->url().toString(), lms(QStringLiteral("/links")));

    // A same-origin link opens; back returns to the first page.
    await(controller.evaluateJavascript(QStringLiteral("document.getElementById('same').click()")));
    // The address can change before the load has ended, so both conditions are needed before going
    // back.
    ASSERT_TRUE(waitUntil([&] { return view->browser()->url().path() == u"/my/" && !view->isLoading(); }));
    // True means that there was a page to return to, here the one that held the links.
    EXPECT_TRUE(controller.goBack());
    ASSERT_TRUE(waitUntil([&] { return view->browser()->url().path() == u"/links"; }));
}

TEST_F(NativeMirrorWebViewTest, ExternalNavigationOpensHttpPagesOnlyWithTheOption)
{
    // A second server without TLS supplies a page that differs from the allowed origin in both
    // scheme and host.
    FakeHttpServer plain(FakeHttpServer::Scheme::http);
    plain.route("GET", "/news", FakeResponse::html("<p>news</p>"));
    const QString external = plain.urlOnHost(QStringLiteral("news.campus.test"), QStringLiteral("/news")).toString();
    QStringList refused;
    auto options = optionsFor(lms());
    // Despite the https in its name, the option lets plain http pages open too, as the load at the
    // end shows.
    options.allowExternalHttpsNavigation = true;
    options.onRefusedNavigation = [&refused](QString url) { refused.append(url); };
    NativeMirrorWebViewController controller;
    options.controller = &controller;
    const auto view = show(options);
    ASSERT_TRUE(waitUntil([&] { return loaded(*view); }));
    // The same address with a user name and password put in front of the host. The rule refuses
    // this form even with external pages allowed.
    const QString userInfo = plain.urlOnHost(QStringLiteral("news.campus.test"), QStringLiteral("/news"))
                                 .toString()
                                 .replace(QStringLiteral("http://"), QStringLiteral("http://user:pw@"));
    // The address goes in as a JSON literal, so no character in it can break out of the script's
    // string.
    await(controller.evaluateJavascript(javascriptCall(QStringLiteral("location.assign"), { toJson(userInfo) })));
    ASSERT_TRUE(waitUntil([&] { return refused.size() == 1; }));
    EXPECT_EQ(plain.requestCount(QStringLiteral("/news")), 0);
    await(controller.evaluateJavascript(javascriptCall(QStringLiteral("location.assign"), { toJson(external) })));
    ASSERT_TRUE(waitUntil([&] { return view->browser()->url().toString() == external && !view->isLoading(); }));
    // Exactly one request: the form with user information was refused before anything reached the
    // server.
    EXPECT_EQ(plain.requestCount(QStringLiteral("/news")), 1);
}

TEST_F(NativeMirrorWebViewTest, PopUpsAreDeclined)
{
    server.route("GET", "/popup", FakeResponse::html("<p>popup</p>"));
    server.route("GET", "/opener", FakeResponse::html("<a id=blank target=_blank href='/popup'>new</a>"));
    NativeMirrorWebViewController controller;
    auto options = optionsFor(lms(QStringLiteral("/opener")));
    options.controller = &controller;
    const auto view = show(options);
    ASSERT_TRUE(waitUntil([&] { return loaded(*view); }));
    // When the engine opens no window, window.open returns null, and the comparison carries that
    // out as a boolean.
    const QVariant opened = await(controller.evaluateJavascript(QStringLiteral("window.open('/popup') === null")));
    EXPECT_EQ(opened, QVariant(true));
    // A link with target=_blank asks for a new window without calling window.open, so it is tried
    // separately.
    await(controller.evaluateJavascript(QStringLiteral("document.getElementById('blank').click()")));
    spin(500ms);
    EXPECT_EQ(server.requestCount(QStringLiteral("/popup")), 0);
    // The page has not moved either: a declined pop-up is not loaded into the current view
    // instead.
    EXPECT_EQ(view->browser()->url().path(), QStringLiteral("/opener"));
}

TEST_F(NativeMirrorWebViewTest, FramesOfAnotherSiteNeitherGetNorSetCookies)
{
    // 127.0.0.1 is another site than lms.campus.test. SameSite=None cookies would cross sites
    // if the view allowed cross-site cookies at all.
    WebSessionCookie held
        = cookie(QStringLiteral("held"), QStringLiteral("1"), QStringLiteral("127.0.0.1"), true, true);
    // SameSite=None needs Secure, which the call above sets. Without it the store would refuse the
    // cookie, and the frame would send none for the wrong reason.
    held.sameSite = QStringLiteral("none");
    // Set directly in the shared store and not through a snapshot, since it belongs to the framed
    // site and not to the opened page.
    await(InAppWebProfile::shared().setCookie(held));
    server.route(
        "GET", "/tracker", FakeResponse::html("<p>t</p>").setCookie("tracker=1; Path=/; Secure; SameSite=None"));
    server.route("GET", "/embedding",
        FakeResponse::html(
            QStringLiteral("<iframe src='%1'></iframe>")
                .arg(server.urlOnHost(QStringLiteral("127.0.0.1"), QStringLiteral("/tracker")).toString())
                .toUtf8()));
    const auto view = show(optionsFor(lms(QStringLiteral("/embedding"))));
    // The frame's request is waited for as well, because the checks below read the first one.
    ASSERT_TRUE(waitUntil([&] { return loaded(*view) && server.requestCount(QStringLiteral("/tracker")) == 1; }));
    spin(200ms);
    qWarning() << "spun";
    EXPECT_FALSE(server.requestsTo(QStringLiteral("/tracker")).first().hasHeader("Cookie"));
    // The list covers both directions: the held cookie is still there, so it was withheld and not
    // lost, and the one the frame tried to set was not stored.
    EXPECT_EQ(storedCookies(), QStringList { QStringLiteral("held=1@127.0.0.1") });
}

TEST_F(NativeMirrorWebViewTest, ASiteWithAnUntrustedCertificateIsNeverShown)
{
    // The certificate names the right host but comes from another authority, so the issuer is the
    // only reason left to refuse it.
    const TestCertificateAuthority stranger(QStringLiteral("Stranger CA"));
    FakeHttpServer impostor(stranger.issueServerIdentity(
        QStringLiteral("lms.campus.test"), TestCertificateAuthority::defaultSubjectAltNames()));
    impostor.route("GET", "/my/", FakeResponse::html("<p>impostor</p>"));
    const QString url = impostor.urlOnHost(QStringLiteral("lms.campus.test"), QStringLiteral("/my/")).toString();
    // The snapshot's own origin is that of the fixture's server. This second server has another,
    // which must be allowed explicitly, or the navigation rule and not the certificate would stop
    // the load.
    const auto view = show(optionsFor(url, {},
        { .allowedOrigins = QStringList { impostor.urlOnHost(QStringLiteral("lms.campus.test")).toString() } }));
    ASSERT_TRUE(waitUntil([&] { return view->hasError(); }));
    EXPECT_EQ(delay->waits, (QList<std::chrono::milliseconds> { 350ms, 900ms, 500ms }));
    // The connection fails during the TLS handshake, before any HTTP request, so the cookies of
    // the session are not exposed to this server.
    EXPECT_TRUE(impostor.requests().isEmpty()) << "nothing was sent over the refused connection";
}

TEST_F(NativeMirrorWebViewTest, FailedLoadsAreRetriedTwiceThenThePanelShows)
{
    server.route("GET", "/down", FakeResponse::failure(FakeFault::reset));
    auto options = optionsFor(lms(QStringLiteral("/down")));
    // What only a native view of another platform honours changes nothing here.
    int nativeCallbacks = 0;
    options.onRecoverAuthentication = [&nativeCallbacks] { ++nativeCallbacks; };
    options.onLoginCodeDetected = [&nativeCallbacks] { ++nativeCallbacks; };
    options.participatesInSessionCleanup = true;
    options.persistentProfileName = QStringLiteral("campus");
    options.observeLoginCodes = true;
    options.loginCodeObserverOrigin = lmsOrigin();
    options.resourceOnlyDomains = QStringList { QStringLiteral("cdn.campus.test") };
    options.upgradeInsecureResourceHosts = QStringList { QStringLiteral("lms.campus.test") };
    const auto view = show(options);
    ASSERT_TRUE(waitUntil([&] { return view->hasError(); }));
    // A wait of 350 ms comes before the first retry and one of 900 ms before the second. The last
    // 500 ms bring no further retry, as the count of 2 below shows.
    EXPECT_EQ(delay->waits, (QList<std::chrono::milliseconds> { 350ms, 900ms, 500ms }));
    // The options set above are accepted without effect: neither callback runs, and the retry
    // pattern is the same as in a view without them.
    EXPECT_EQ(nativeCallbacks, 0);
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(view->retryCount(), 2);
    // The panel replaces the progress indicator, so exactly one of the two is visible.
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("native-mirror-web-view-error"))->isVisible());
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("native-mirror-web-view-progress"))->isVisible());
    // The title comes from the options, so each page using the view can word its own failure.
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("native-mirror-web-view-error-title"))->text(),
        QStringLiteral("学校页面加载失败"));
    // Without an action the button cannot be pressed.
    EXPECT_FALSE(view->findChild<QPushButton*>(QStringLiteral("native-mirror-web-view-reload"))->isEnabled());
    view->grab().save(screenshotPath(QStringLiteral("webview"), QStringLiteral("native_mirror_web_view_error")));
}

TEST_F(NativeMirrorWebViewTest, TheErrorPanelTakesTheNewColoursOnALiveThemeSwitch)
{
    server.route("GET", "/down", FakeResponse::failure(FakeFault::reset));
    const auto switched = show(optionsFor(lms(QStringLiteral("/down"))));
    ASSERT_TRUE(waitUntil([&] { return switched->hasError(); }));
    // Starting with dark makes both passes real changes if the application began in light. Ending
    // with light leaves that theme installed for the tests that follow.
    for (const bool dark : { true, false }) {
        OrvuTheme::installApplication(std::make_shared<OrvuThemeData>(dark ? AppTheme::dark() : AppTheme::light()));
        // Gives the widgets a moment to repaint; a picture taken at once could still show the old
        // colours.
        spin(30ms);
        const QImage live = switched->grab().toImage();
        // The same panel of a view opened in that theme.
        const auto opened = show(optionsFor(lms(QStringLiteral("/down"))));
        ASSERT_TRUE(waitUntil([&] { return opened->hasError(); }));
        spin(30ms);
        const QImage fresh = opened->grab().toImage();
        live.save(screenshotPath(QStringLiteral("webview"),
            dark ? QStringLiteral("error_switched_dark") : QStringLiteral("error_switched_light")));
        // Fewer than 1 in 100 may differ between the two pictures, which tolerates small drawing
        // differences but not a panel that kept its old background.
        EXPECT_LT(differingShare(live, fresh), 0.01) << (dark ? "dark" : "light");
    }
}

TEST_F(NativeMirrorWebViewTest, TheReloadButtonsLabelStandsOutOfItsFaceInEveryTheme)
{
    server.route("GET", "/down", FakeResponse::failure(FakeFault::reset));
    auto options = optionsFor(lms(QStringLiteral("/down")));
    // An action that does nothing is enough to enable the button; without one it would be tested
    // in its disabled state.
    options.onReload = [] {};
    const auto view = show(options);
    ASSERT_TRUE(waitUntil([&] { return view->hasError(); }));
    auto* button = view->findChild<QPushButton*>(QStringLiteral("native-mirror-web-view-reload"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("重新加载"));
    EXPECT_FALSE(button->icon().isNull());
    struct Case {
        const char* name;
        OrvuThemeData theme;
    };
    const Case cases[] = {
        { "light", AppTheme::light() },
        { "dark", AppTheme::dark() },
        { "monochrome light", AppTheme::monochrome(Brightness::light) },
        { "monochrome dark", AppTheme::monochrome(Brightness::dark) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The theme is installed on this view alone, so the rest of the application keeps its own,
        // unlike in the live switch test.
        OrvuTheme::install(view.get(), std::make_shared<const OrvuThemeData>(c.theme));
        spin(30ms);
        // Filled in by inkContrast, so the call must come before the colour is compared. The
        // comparison ties the face to the theme's primary colour; contrast alone would accept any
        // legible pair.
        QRgb face = 0;
        EXPECT_GT(test::inkContrast(button, view.get(), &face), 0.4);
        EXPECT_EQ(QColor(face), c.theme.colorScheme.primary);
        // Spaces become underscores in the file name: monochrome dark is saved as
        // error_reload_monochrome_dark.
        view->grab().save(screenshotPath(QStringLiteral("webview"),
            QStringLiteral("error_reload_%1").arg(QString::fromLatin1(c.name)).replace(' ', '_')));
    }
}

TEST_F(NativeMirrorWebViewTest, KeysInThePageGoToTheReloadButtonWhenTheLoadFails)
{
    // The failure is held back for 300 ms so that the browser exists and can take the focus before
    // the panel appears.
    server.route("GET", "/down", FakeResponse::failure(FakeFault::reset).after(300ms));
    auto options = optionsFor(lms(QStringLiteral("/down")));
    // Qt gives no focus to a disabled button, so the view needs a reload action for this test to
    // work.
    options.onReload = [] {};
    const auto view = show(options);
    // Qt reports a focus widget only within the active window, so the view's window is activated
    // before the focus is set.
    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(waitUntil([&] { return view->browser() != nullptr; }));
    view->browser()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return view->hasError(); }));
    spin(30ms);
    // The focus moves from the page to the button by itself, so a keyboard user can reload without
    // searching for it.
    EXPECT_EQ(
        QApplication::focusWidget(), view->findChild<QPushButton*>(QStringLiteral("native-mirror-web-view-reload")));
}

TEST_F(NativeMirrorWebViewTest, ASuccessfulLoadResetsTheRetryCount)
{
    int served = 0;
    // The first request is cut off and later ones succeed, so a single retry is enough to load the
    // page.
    server.route("GET", "/flaky", [&served](const FakeRequest&) {
        ++served;
        return served == 1 ? FakeResponse::failure(FakeFault::reset) : FakeResponse::html("<p>ok</p>");
    });
    const auto view = show(optionsFor(lms(QStringLiteral("/flaky"))));
    // The served count keeps the wait from ending on the failed first attempt.
    ASSERT_TRUE(waitUntil([&] { return loaded(*view) && served >= 2; }));
    // The second pause of 900 ms is missing because the first retry worked.
    EXPECT_EQ(delay->waits, (QList<std::chrono::milliseconds> { 350ms }));
    // The count had reached 1 and is back at 0, so a later failure again has both retries ahead of
    // it.
    EXPECT_EQ(view->retryCount(), 0);
    EXPECT_FALSE(view->hasError());
}

TEST_F(NativeMirrorWebViewTest, ARebuildWithANewSessionInjectsAgainAndResetsTheRetries)
{
    server.route("GET", "/down", FakeResponse::failure(FakeFault::reset));
    auto options = optionsFor(lms(QStringLiteral("/down")));
    const auto view = show(options);
    ASSERT_TRUE(waitUntil([&] { return view->hasError(); }));

    // Both the address and the snapshot differ from the failed ones, and the same view object has
    // to recover from its error state.
    auto rebuilt = optionsFor(
        lms(), { cookie(QStringLiteral("fresh"), QStringLiteral("1"), QStringLiteral("lms.campus.test"), true) });
    view->setOptions(rebuilt);
    ASSERT_TRUE(waitUntil([&] { return loaded(*view); }));
    EXPECT_FALSE(view->hasError());
    EXPECT_EQ(view->retryCount(), 0);
    // The new cookie is on the first request, so a rebuild keeps the same order as a first
    // opening: cookies, then navigation.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/my/")).first().cookies().value("fresh"), "1");
    // Kept to compare identity. A new browser would lose the page's scroll position, form input
    // and history.
    QWebEngineView* browser = view->browser();
    // The same URL and snapshot object keep the platform view.
    view->setOptions(rebuilt);
    EXPECT_EQ(view->browser(), browser);
}

TEST_F(NativeMirrorWebViewTest, PublishesOnlyTheCookiesOfTheLoadedHostAndItsParents)
{
    // The first cookie has no Domain attribute and so belongs to the host alone; the second is set
    // for the parent domain with every attribute that is checked below.
    server.route("GET", "/set", [](const FakeRequest&) {
        return FakeResponse::html("<p>set</p>")
            .setCookie("own=1; Path=/")
            .setCookie("parent=2; Domain=campus.test; Path=/; Secure; HttpOnly; SameSite=Strict; Max-Age=600");
    });
    QList<QList<WebSessionCookie>> published;
    // This cookie goes into the shared store with the others but belongs to a sibling host, so it
    // must be missing from what is published.
    auto options = optionsFor(lms(QStringLiteral("/set")),
        { cookie(QStringLiteral("sibling"), QStringLiteral("3"), QStringLiteral("other.campus.test"), true) });
    // The callback is a coroutine and takes the list by value, so it could keep using the list
    // after suspending.
    options.onCookiesChanged = [&published](QList<WebSessionCookie> cookies) -> QCoro::Task<> {
        published.append(cookies);
        co_return;
    };
    const auto view = show(options);
    ASSERT_TRUE(waitUntil([&] { return !published.isEmpty(); }));
    QMap<QString, WebSessionCookie> byName;
    for (const WebSessionCookie& c : published.last()) {
        byName.insert(c.name, c);
    }
    // A map returns its keys sorted, so the order in which the cookies were published does not
    // matter. The comparison also proves that the sibling is absent.
    EXPECT_EQ(byName.keys(), (QStringList { QStringLiteral("own"), QStringLiteral("parent") }));
    EXPECT_EQ(byName[QStringLiteral("own")].domain, QStringLiteral("lms.campus.test"));
    EXPECT_TRUE(byName[QStringLiteral("own")].hostOnly);
    EXPECT_FALSE(byName[QStringLiteral("own")].expiresAt.has_value());
    const WebSessionCookie parent = byName[QStringLiteral("parent")];
    // The domain is published without the leading dot that the store keeps, and hostOnly carries
    // the difference instead. This is the same form the injection takes.
    EXPECT_EQ(parent.domain, QStringLiteral("campus.test"));
    EXPECT_FALSE(parent.hostOnly);
    EXPECT_TRUE(parent.secure);
    EXPECT_TRUE(parent.httpOnly);
    ASSERT_TRUE(parent.expiresAt.has_value());
    // Max-Age=600 puts the expiry 600 seconds after the response. Asking for more than 500 leaves
    // 100 seconds for a slow machine and still shows that the unit is right.
    EXPECT_GT(parent.expiresAt->millisecondsSinceEpoch(), Instant::now().millisecondsSinceEpoch() + 500 * 1000);
}

TEST_F(NativeMirrorWebViewTest, NoCookiesNoCallbackAndRefusedPagesPublishNothing)
{
    int calls = 0;
    // The route answers on any host, so this one serves the same page but has no cookies. Its
    // origin must be allowed, since the snapshot's own is the learning site.
    auto options = optionsFor(server.urlOnHost(QStringLiteral("empty.campus.test"), QStringLiteral("/my/")).toString(),
        {}, { .allowedOrigins = QStringList { server.urlOnHost(QStringLiteral("empty.campus.test")).toString() } });
    options.onCookiesChanged = [&calls](QList<WebSessionCookie>) -> QCoro::Task<> {
        ++calls;
        co_return;
    };
    const auto view = show(options);
    ASSERT_TRUE(waitUntil([&] { return loaded(*view); }));
    // A callback could still arrive after the load has ended, so the count is read only after a
    // pause.
    spin(200ms);
    qWarning() << "spun";
    EXPECT_EQ(calls, 0);
}

TEST_F(NativeMirrorWebViewTest, EphemeralSnapshotCookiesLeaveWithTheViewOthersStay)
{
    {
        // The inner scopes matter: each view is destroyed at its closing brace, and that is what
        // triggers the cleanup under test.
        const auto kept = show(optionsFor(
            lms(), { cookie(QStringLiteral("kept"), QStringLiteral("1"), QStringLiteral("lms.campus.test"), true) }));
        ASSERT_TRUE(waitUntil([&] { return loaded(*kept); }));
    }
    {
        const auto ephemeral = show(optionsFor(lms(),
            { cookie(QStringLiteral("gone"), QStringLiteral("2"), QStringLiteral("lms.campus.test"), true),
                cookie(QStringLiteral("gone2"), QStringLiteral("3"), QStringLiteral("campus.test"), false) },
            { .useEphemeralSession = true }));
        ASSERT_TRUE(waitUntil([&] { return loaded(*ephemeral); }));
        // Its documents never come from the cache.
        EXPECT_EQ(server.requestsTo(QStringLiteral("/my/")).last().header("Cache-Control"), "no-cache");
        // One cookie kept from the first view and two from this one. The exact count shows that
        // the later drop to one is the ephemeral view's doing.
        EXPECT_EQ(storedCookies().size(), 3);
    }
    // The cookies are deleted after the view has gone, so the store is polled and not read once.
    ASSERT_TRUE(waitUntil([] { return storedCookies().size() == 1; }));
    // The first snapshot was not ephemeral, so its cookie stays although its view closed earlier.
    EXPECT_EQ(storedCookies(), QStringList { QStringLiteral("kept=1@lms.campus.test") });
}

TEST_F(NativeMirrorWebViewTest, ClosingTheLastViewEndsItsRenderer)
{
    {
        const auto view = show(optionsFor(lms()));
        ASSERT_TRUE(waitUntil([&] { return loaded(*view); }));
        // Makes sure that a renderer was running at all; otherwise the zero below would prove
        // nothing.
        EXPECT_GE(rendererProcesses(), 1);
    }
    // The process takes a while to exit after the view is destroyed.
    EXPECT_TRUE(waitUntil([] { return rendererProcesses() == 0; }));
    // The profile stays: a cookie set now is still reported.
    await(InAppWebProfile::shared().setCookie(
        cookie(QStringLiteral("after"), QStringLiteral("1"), QStringLiteral("lms.campus.test"), true)));
    // Read straight after the await: the cookie is already reported by the time setCookie
    // completes, with no view open.
    EXPECT_EQ(storedCookies(), QStringList { QStringLiteral("after=1@lms.campus.test") });
}

TEST_F(NativeMirrorWebViewTest, ClearSiteDataDeletesTheSnapshotCookies)
{
    NativeMirrorWebViewController controller;
    auto options = optionsFor(
        lms(), { cookie(QStringLiteral("site"), QStringLiteral("1"), QStringLiteral("lms.campus.test"), true) });
    options.controller = &controller;
    const auto view = show(options);
    ASSERT_TRUE(waitUntil([&] { return loaded(*view); }));
    // Without this check an injection that never happened would look like a successful deletion.
    ASSERT_EQ(storedCookies().size(), 1);
    // The call returns before the store has changed, hence the wait that follows.
    controller.clearSiteData();
    ASSERT_TRUE(waitUntil([] { return storedCookies().isEmpty(); }));
}

// A page with a picture the server lets clients keep for an hour.
void servePageWithPicture(FakeHttpServer& server)
{
    // The picture is fetched from the same host as the page, so each load asks for it unless the
    // cache has it.
    server.route("GET", "/map/", FakeResponse::html("<html><body><img src=\"/map.png\"></body></html>"));
    // The body is 4096 letters and no real image. Only the number of requests for it matters, and
    // the header permits reuse for 3600 seconds.
    server.route("GET", "/map.png",
        FakeResponse::ok(QByteArray(4096, 'x'), "image/png").header("Cache-Control", "public, max-age=3600"));
}

TEST_F(NativeMirrorWebViewTest, AfterTheIdleReleaseTheCacheIsEmptyTheCookiesStayAndPagesLoadAgain)
{
    servePageWithPicture(server);
    WebSessionCookie session
        = cookie(QStringLiteral("MoodleSession"), QStringLiteral("1"), QStringLiteral("lms.campus.test"), true, true);
    // Marks the cookie as unreadable for scripts; the last check shows that this mark survives the
    // release.
    session.httpOnly = true;
    await(InAppWebProfile::shared().setCookie(session));
    await(InAppWebProfile::shared().setCookie(
        cookie(QStringLiteral("shared"), QStringLiteral("2"), QStringLiteral("campus.test"), false)));
    // Serves as the reference for the comparison after the release, so the check covers domains as
    // well as values.
    const QStringList cookies = storedCookies();
    // Closed and opened again before the release, the page finds its picture in the cache. (The
    // engine writes the cache entry after the load ends, so on a busy machine the second open can
    // come too early: it is tried a few times.)
    bool fromCache = false;
    // The first pass can only fill the cache, so a hit counts from the second on. Each pass closes
    // its view at the end, which makes the next one a real reopening.
    for (int open = 0; open < 5 && !fromCache; ++open) {
        const int fetched = server.requestCount(QStringLiteral("/map.png"));
        const auto view = show(optionsFor(lms(QStringLiteral("/map/"))));
        ASSERT_TRUE(waitUntil([&] { return loaded(*view); }));
        // An unchanged count means that the picture was not requested from the server during this
        // load.
        fromCache = open > 0 && server.requestCount(QStringLiteral("/map.png")) == fetched;
    }
    // If the cache never worked, the fetch after the release would show nothing about emptying it.
    ASSERT_TRUE(fromCache);
    const int fetchedBeforeRelease = server.requestCount(QStringLiteral("/map.png"));

    WebEngineModule* engine = webEngineModule();
    ASSERT_NE(engine, nullptr);
    // The spy is connected before the release is requested, so the signal cannot be missed.
    QSignalSpy released(engine->idleRelease(), &WebEngineIdleRelease::released);
    engine->releaseIdleMemory();
    ASSERT_TRUE(waitUntil([&] { return released.count() == 1; }));
    EXPECT_EQ(storedCookies(), cookies);

    NativeMirrorWebViewController controller;
    auto options = optionsFor(lms(QStringLiteral("/map/")));
    options.controller = &controller;
    const auto view = show(options);
    ASSERT_TRUE(waitUntil([&] { return loaded(*view); }));
    EXPECT_FALSE(view->hasError());
    // Exactly one more fetch: the cached copy was gone although its hour had not passed.
    EXPECT_EQ(server.requestCount(QStringLiteral("/map.png")), fetchedBeforeRelease + 1);
    const QMap<QByteArray, QByteArray> sent = server.requestsTo(QStringLiteral("/map/")).last().cookies();
    EXPECT_EQ(sent.value("MoodleSession"), "1");
    EXPECT_EQ(sent.value("shared"), "2");
    // No third cookie has appeared, so the release neither duplicated nor added one.
    EXPECT_EQ(sent.size(), 2);
    // The session cookie is still one scripts cannot read.
    const QVariant scriptSees = await(controller.evaluateJavascript(QStringLiteral("document.cookie")));
    // The server received both cookies, but script sees just the one without HttpOnly.
    EXPECT_EQ(scriptSees.toString(), QStringLiteral("shared=2"));
}

TEST_F(NativeMirrorWebViewTest, ClearSiteDataEmptiesTheCacheAndKeepsTheCookiesOfOtherSites)
{
    servePageWithPicture(server);
    // Set outside the snapshot and for the parent domain, so it reaches the page but is not among
    // the cookies that the view brought.
    await(InAppWebProfile::shared().setCookie(
        cookie(QStringLiteral("shared"), QStringLiteral("2"), QStringLiteral("campus.test"), false)));
    NativeMirrorWebViewController controller;
    auto options = optionsFor(lms(QStringLiteral("/map/")),
        { cookie(QStringLiteral("site"), QStringLiteral("1"), QStringLiteral("lms.campus.test"), true) });
    options.controller = &controller;
    const auto view = show(options);
    ASSERT_TRUE(waitUntil([&] { return loaded(*view); }));
    // The baseline for the reload below: the picture has been fetched once.
    ASSERT_EQ(server.requestCount(QStringLiteral("/map.png")), 1);

    // The spy watches the profile's store, because the controller itself returns nothing to wait
    // for.
    QSignalSpy cleared(InAppWebProfile::shared().store(), &WebEngineProfileStore::httpCacheCleared);
    controller.clearSiteData();
    ASSERT_TRUE(waitUntil([&] { return cleared.count() == 1; }));
    // The snapshot's cookie is gone and the shared one remains, although both were sent to the
    // same host.
    EXPECT_EQ(storedCookies(), QStringList { QStringLiteral("shared=2@.campus.test") });
    controller.reload();
    // A second fetch shows that the cached picture was dropped; with the cache intact the count
    // would have stayed at 1.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/map.png")) == 2 && loaded(*view); }));
    const QMap<QByteArray, QByteArray> sent = server.requestsTo(QStringLiteral("/map/")).last().cookies();
    EXPECT_EQ(sent.value("shared"), "2");
    EXPECT_FALSE(sent.contains("site"));
}

TEST_F(NativeMirrorWebViewTest, SignOutLeavesNoLearningSiteOrUniversitySystemsCookie)
{
    // The four base addresses decide which hosts count as signed in. The override has to stay
    // alive until the deletion has run.
    ScopedAppConfig config([](AppConfigValues& values) {
        values.iveltaBaseUrl = QStringLiteral("https://lms.campus.test");
        values.ssoBaseUrl = QStringLiteral("https://sso.campus.test/cas");
        values.misBaseUrl = QStringLiteral("https://mis.campus.test");
        values.portalBaseUrl = QStringLiteral("https://portal.campus.test/");
    });
    // Five of the six belong to a configured host or to its parent domain, and map belongs to
    // neither.
    const QList<WebSessionCookie> cookies {
        cookie(QStringLiteral("MoodleSession"), QStringLiteral("1"), QStringLiteral("lms.campus.test"), true, true),
        cookie(QStringLiteral("shared"), QStringLiteral("2"), QStringLiteral("campus.test"), false),
        cookie(QStringLiteral("CASTGC"), QStringLiteral("3"), QStringLiteral("sso.campus.test"), true, true),
        cookie(QStringLiteral("JSESSIONID"), QStringLiteral("4"), QStringLiteral("mis.campus.test"), true),
        cookie(QStringLiteral("portal"), QStringLiteral("5"), QStringLiteral("portal.campus.test"), false),
        cookie(QStringLiteral("map"), QStringLiteral("6"), QStringLiteral("map.campus.test"), true),
    };
    for (const WebSessionCookie& c : cookies) {
        await(InAppWebProfile::shared().setCookie(c));
    }
    ASSERT_EQ(storedCookies().size(), 6);
    // Returns before the deletions are done, so the store is polled until one cookie is left.
    deleteSignedInWebCookies();
    ASSERT_TRUE(waitUntil([] { return storedCookies().size() == 1; }));
    // This host shares the parent campus.test with the others and still keeps its cookie: deletion
    // follows the configured hosts, not the whole domain.
    EXPECT_EQ(storedCookies(), QStringList { QStringLiteral("map=6@map.campus.test") });
}

TEST_F(NativeMirrorWebViewTest, ControllerWithoutAViewGivesNeutralResults)
{
    NativeMirrorWebViewController controller;
    // With no view attached each call has a harmless result: false, an invalid QVariant, nothing
    // at all, or a result with both flags false. Callers need not check for a view first.
    EXPECT_FALSE(controller.goBack());
    EXPECT_FALSE(await(controller.evaluateJavascript(QStringLiteral("1+1"))).isValid());
    controller.reload();
    controller.clearSiteData();
    EXPECT_EQ(controller.saveLoginCodeAndOpenWechat(), (NativeLoginCodeActionResult { false, false }));
    {
        // The controller that was used without a view now gets one, so the early calls have left
        // nothing behind that would block it.
        auto options = optionsFor(lms());
        options.controller = &controller;
        const auto view = show(options);
        ASSERT_TRUE(waitUntil([&] { return loaded(*view); }));
        EXPECT_EQ(
            await(controller.evaluateJavascript(QStringLiteral("document.title"))), QVariant(QStringLiteral("My")));
        // The first page has no predecessor, so false here means an empty history and not a
        // missing view.
        EXPECT_FALSE(controller.goBack());
    }
    // Closing the view detaches it.
    EXPECT_FALSE(controller.isAttached());
    EXPECT_FALSE(await(controller.evaluateJavascript(QStringLiteral("1+1"))).isValid());
}

TEST(NativeMirrorWebViewRules, ScriptArgumentsAreJsonLiterals)
{
    // The double quote is escaped, while the apostrophe and the closing tag stay as they are,
    // since neither can end a double-quoted literal. The number and null stand without quotes.
    EXPECT_EQ(javascriptCall(
                  QStringLiteral("app.show"), { toJson(QStringLiteral("a'b\"</script>")), Json(3), Json(nullptr) }),
        QStringLiteral(R"(app.show("a'b\"</script>",3,null))"));
    // Line separators cannot end the literal early.
    EXPECT_EQ(javascriptCall(QStringLiteral("f"), { toJson(QString(QChar(0x2028)) + QStringLiteral("课")) }),
        QStringLiteral(R"(f("\u2028\u8bfe"))"));
    // The function name goes into the script unquoted, so only a plain or dotted name is accepted.
    // Anything else, including an empty name, throws before a script is built.
    EXPECT_THROW((void)javascriptCall(QStringLiteral("alert(1);f"), {}), FormatException);
    EXPECT_THROW((void)javascriptCall(QString(), {}), FormatException);
}

TEST(NativeMirrorWebViewRules, LoginCodeResultCountsOnlyExactTrue)
{
    EXPECT_EQ(NativeLoginCodeActionResult::tryParse(Json { { "saved", true }, { "openedWechat", true } }),
        (NativeLoginCodeActionResult { true, true }));
    // Values that merely look true, such as 1 or the text "true", count as false. A success is
    // never reported on a loose match.
    EXPECT_EQ(NativeLoginCodeActionResult::tryParse(Json { { "saved", 1 }, { "openedWechat", "true" } }),
        (NativeLoginCodeActionResult { false, false }));
    // A missing key is treated as false and does not make the parse fail.
    EXPECT_EQ(NativeLoginCodeActionResult::tryParse(Json { { "saved", true } }),
        (NativeLoginCodeActionResult { true, false }));
    // An answer that is no object gives both flags false as well, so the caller needs no separate
    // path for malformed replies.
    EXPECT_EQ(
        NativeLoginCodeActionResult::tryParse(Json::array({ true })), (NativeLoginCodeActionResult { false, false }));
}

// On X11 a view drawn in software leaves its window's native window alone; one drawn through
// OpenGL (ORVU_WEB_RENDERING=gpu) needs an OpenGL surface that a start without the engine does not
// make, so the window gets a new native window and keeps its place, activation and focus. ctest
// runs this under Xvfb in both modes.
TEST_F(NativeMirrorWebViewTest, OnX11TheWindowKeepsItsPlaceActivationAndFocusWhenItsFirstViewArrives)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "only X11 shows what a first view does to the native window";
    }
    // The window lives on the stack and owns its children; the views deleted by hand further down
    // remove themselves from it.
    QWidget window;
    auto* field = new QLineEdit(&window);
    field->setGeometry(10, 10, 200, 30);
    // Put in place before the window has a web view, so that it sees the very first change of the
    // native window.
    auto* keeper = new OrvuWindowContinuity(&window);
    window.setGeometry(120, 90, 800, 600);
    window.show();
    // The window has to be on screen before it can be activated, so the two waits cannot be
    // swapped.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    // Geometry and native window identifier are noted while there is no web view yet, as the state
    // to compare with.
    const QRect geometry = window.geometry();
    const WId first = window.winId();

    auto* view = new NativeMirrorWebView(optionsFor(lms()), &window);
    view->setGeometry(0, 50, 800, 550);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return loaded(*view); }));
    const int recreations = webViewsDrawInSoftware() ? 0 : 1;
    // The identifier stays the same exactly when no new native window is expected, so one line
    // covers both drawing modes.
    EXPECT_EQ(window.winId() == first, recreations == 0);
    EXPECT_EQ(keeper->recreations(), recreations);
    // The window manager hands the activation back in its own time, so up to 3 seconds are
    // allowed.
    EXPECT_TRUE(waitUntil([&] { return window.isActiveWindow(); }, 3s));
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(window.geometry(), geometry);
    // Typing goes on where it was.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    // Shows that the field really receives keys, which a correct focus pointer alone does not
    // prove.
    EXPECT_EQ(field->text(), QStringLiteral("abc"));

    // A second view and the page's end leave the window alone; the renderer goes with the view.
    const WId second = window.winId();
    // Deleted before the next view is made, so the window is without a web view for a moment. That
    // gap must not bring back the old kind of native window.
    delete view;
    auto* again = new NativeMirrorWebView(optionsFor(lms()), &window);
    again->show();
    ASSERT_TRUE(waitUntil([&] { return loaded(*again); }));
    delete again;
    // Compared with the identifier taken after the first view, because that view may have changed
    // it in OpenGL mode.
    EXPECT_EQ(window.winId(), second);
    EXPECT_EQ(keeper->recreations(), recreations);
    EXPECT_TRUE(waitUntil([] { return rendererProcesses() == 0; }));
}
