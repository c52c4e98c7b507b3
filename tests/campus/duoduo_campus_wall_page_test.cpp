/*
 * Opens the campus wall page in a real window against a local fake HTTP server, and checks its
 * stored sign-in data, back button, menu, theme colours and keyboard focus. The page runs in a
 * named web profile kept under a temporary directory for the whole suite, so cookies and local
 * storage outlast a single view. Loads, scripts and clearing finish later in the event loop, so
 * the steps wait for a condition or spin before they look.
 */
#include "pages/campus/duoduo_campus_wall_page.h"

#include "core/exceptions.h"
#include "fakes/fake_http_server.h"
#include "pages/page_top_bar.h"
#include "services/session/native_actions.h"
#include "support/async_test.h"
#include "support/error_message.h"
#include "support/live_theme_check.h"
#include "support/scoped_app_config.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/in_app_web_profile.h"
#include "widgets/native_mirror_web_view.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_text.h"

#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::FakeResponse;

class DuoduoCampusWallPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static, so the directory outlives every test that uses a profile in it. The root is set
        // once, before any page can ask for its profile.
        static QTemporaryDir root;
        NamedWebProfiles::setRootForTesting(root.path());
    }

    void SetUp() override
    {
        server.route(
            "GET", "/", FakeResponse::html("<html><body><h1>朵朵校园墙</h1><a href='/post'>帖子</a></body></html>"));
        server.route("GET", "/post", FakeResponse::html("<html><body><p>一条帖子</p></body></html>"));
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(AppTheme::light()));
        window.setRootPage(new QWidget());
        window.resize(900, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QString base() const
    {
        // The last slash is cut off so that adding "/privacy" gives one slash and not two.
        return server.urlOnHost(QStringLiteral("duoduo.campus.test"), QStringLiteral("/")).toString().chopped(1);
    }

    DuoduoCampusWallPage* open()
    {
        auto* page = new DuoduoCampusWallPage(&actions);
        auto pushed = window.push(page);
        // Waits until the inner browser view exists and its first load has ended, since the tests
        // use browser() and run scripts right after this returns.
        EXPECT_TRUE(test::waitUntil([&] { return page->webView()->browser() && !page->webView()->isLoading(); }));
        return page;
    }

    QString run(DuoduoCampusWallPage* page, const QString& script)
    {
        return test::await(page->webController()->evaluateJavascript(script)).toString();
    }

    void clickPush(const QString& key)
    {
        auto* button = window.findChild<QPushButton*>(key);
        ASSERT_TRUE(button) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The order of the members matters. The server comes first, because the configuration's
    // callback calls base(), which asks the server for its address.
    test::FakeHttpServer server;
    test::ScopedAppConfig config { [this](AppConfigValues& v) {
        v.duoduoWebBaseUrl = base();
        v.duoduoPrivacyUrl = base() + QStringLiteral("/privacy");
    } };
    QList<QUrl> opened;
    NativeActions actions { [this] {
        NativeActions::Environment environment;
        // Records the address instead of opening it and reports success, so a test can see what
        // would have been opened.
        environment.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        return environment;
    }() };
    // Declared last and so destroyed first: the pages it still holds go while the actions object
    // they were given is alive.
    OrvuNavigator window;
};

TEST_F(DuoduoCampusWallPageTest, theSignInSurvivesAnotherViewAndClearingRemovesOnlyTheWallsData)
{
    DuoduoCampusWallPage* page = open();
    EXPECT_EQ(page->topBar()->titleText()->text(), QStringLiteral("朵朵校园墙"));
    EXPECT_EQ(page->refreshButton()->toolTip(), QStringLiteral("刷新"));
    EXPECT_EQ(
        page->webView()->browser()->page()->profile(), NamedWebProfiles::profile(QStringLiteral("handsorvu_duoduo")));
    EXPECT_FALSE(page->isLoginCodeVisible());
    // max-age makes this a lasting cookie and not one for the session. The closing 'ok' is the
    // value the script hands back.
    run(page,
        QStringLiteral("document.cookie = 'wall_login=1; max-age=3600; path=/; secure'; "
                       "localStorage.setItem('wall', 'kept'); 'ok'"));
    test::spin(100ms);
    EXPECT_TRUE(window.grab().save(test::screenshotPath(QStringLiteral("campus"), QStringLiteral("wall"))));
    window.pop();
    test::spin(50ms);

    // An ordinary page's cookie in the shared profile.
    WebSessionCookie other;
    other.name = QStringLiteral("portal");
    other.value = QStringLiteral("stay");
    other.domain = QStringLiteral("portal.campus.test");
    other.path = QStringLiteral("/");
    other.hostOnly = true;
    test::await(InAppWebProfile::shared().setCookie(other));

    // A second view of the same profile stands in for a restart.
    page = open();
    EXPECT_EQ(run(page, QStringLiteral("document.cookie")), QStringLiteral("wall_login=1"));
    EXPECT_EQ(run(page, QStringLiteral("localStorage.getItem('wall')")), QStringLiteral("kept"));

    // Cancelling keeps everything.
    page->clearLoginData();
    ASSERT_TRUE(test::waitUntil([&] { return window.findChild<QPushButton*>(QStringLiteral("duoduo-clear-cancel")); }));
    {
        // Only "清除" is filled.
        test::spin(300ms);
        // One picture taken after the dialog has settled, so both buttons are judged from the same
        // frame.
        const QImage shot = window.grab().toImage();
        const auto filled = [&](const char* name) {
            return test::showsFilledFace(shot, &window, window.findChild<QPushButton*>(QString::fromLatin1(name)));
        };
        EXPECT_TRUE(filled("duoduo-clear-confirm"));
        EXPECT_FALSE(filled("duoduo-clear-cancel"));
    }
    clickPush(QStringLiteral("duoduo-clear-cancel"));
    test::spin(100ms);
    EXPECT_EQ(run(page, QStringLiteral("document.cookie")), QStringLiteral("wall_login=1"));

    page->clearLoginData();
    ASSERT_TRUE(
        test::waitUntil([&] { return window.findChild<QPushButton*>(QStringLiteral("duoduo-clear-confirm")); }));
    // Counted before the click, so that the wait below can tell a new fetch from the earlier ones.
    // A page taken from the cache would not raise the count.
    const int loads = server.requestCount(QStringLiteral("/"));
    clickPush(QStringLiteral("duoduo-clear-confirm"));
    // Cleared, and the page fetched again (its cache went too) without them.
    QString seen;
    const bool cleared = test::waitUntil([&] {
        // A missing item becomes the text "null" and an empty cookie string adds nothing after the
        // bar, so "null|" means both are gone. The request count is needed as well, because the
        // old page may still answer the script before the reload.
        seen = run(page, QStringLiteral("String(localStorage.getItem('wall')) + '|' + document.cookie"));
        return server.requestCount(QStringLiteral("/")) > loads && seen == QStringLiteral("null|");
    });
    ASSERT_TRUE(cleared) << seen.toStdString();
    // The portal cookie lives in the shared profile and not in the wall's, so clearing the wall
    // must leave it there.
    const auto shared = InAppWebProfile::shared().cookies();
    EXPECT_TRUE(
        std::any_of(shared.begin(), shared.end(), [](const QNetworkCookie& c) { return c.name() == "portal"; }));
}

TEST_F(DuoduoCampusWallPageTest, backGoesBackInTheWallBeforeItClosesAndTheMenuOpensThePrivacyPage)
{
    DuoduoCampusWallPage* page = open();
    // Going there by script adds an entry to the view's history, which is what the first press of
    // back uses up.
    run(page, QStringLiteral("location.href = '/post'; 'ok'"));
    ASSERT_TRUE(test::waitUntil([&] {
        return page->webView()->browser()->url().path() == QStringLiteral("/post") && !page->webView()->isLoading();
    }));
    QTest::mouseClick(page->topBar()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return page->webView()->browser()->url().path() == QStringLiteral("/"); }));
    // The depth counts pages above the root page. It is still 1 here, as the first press only
    // moved within the web view; the second finds no history left and closes the page.
    EXPECT_EQ(window.depth(), 1);
    test::spin(100ms);
    QTest::mouseClick(page->topBar()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return window.depth() == 0; }));

    page = open();
    const QList<QAction*> items = page->menuButton()->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0)->text(), QStringLiteral("朵朵隐私政策"));
    EXPECT_EQ(items.at(1)->text(), QStringLiteral("清除朵朵登录数据"));
    // Triggers the action directly, without opening the menu, whose popup would need closing
    // again.
    items.at(0)->trigger();
    EXPECT_EQ(opened, QList<QUrl> { QUrl(base() + QStringLiteral("/privacy")) });
}

TEST_F(DuoduoCampusWallPageTest, theTopBarsButtonsTakeTheNewColoursBothWays)
{
    // A window without a theme of its own follows the application's, as the main window does.
    test::switchThemeLive(false);
    // A window of its own, because the fixture's has a theme installed and would not follow the
    // application's.
    OrvuNavigator host;
    host.setRootPage(new QWidget());
    host.resize(900, 700);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    auto* page = new DuoduoCampusWallPage(&actions);
    auto pushed = host.push(page);
    ASSERT_TRUE(test::waitUntil([&] { return page->webView()->browser() && !page->webView()->isLoading(); }));
    // The page was built in light colours, so going dark and then light makes both turns real
    // changes on the same widgets. A colour fixed when the page was built would show up in one of
    // them.
    for (const bool dark : { true, false }) {
        test::switchThemeLive(dark);
        EXPECT_EQ(test::staleThemeColours(page->topBar()), QStringList()) << (dark ? "dark" : "light");
    }
}

// Tab onto "更多" shows where the focus is, as the other buttons of the bar do, in both themes.
TEST_F(DuoduoCampusWallPageTest, theMoreButtonShowsTheKeyboardFocus)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Installed before open(), so that the page is built in the theme under test.
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(dark ? AppTheme::dark() : AppTheme::light()));
        DuoduoCampusWallPage* page = open();
        window.activateWindow();
        // A widget only reports focus while its window is active, so without this the hasFocus
        // check below could fail whatever the button does.
        QApplication::setActiveWindow(&window);
        auto* menu = window.findChild<QToolButton*>(QStringLiteral("duoduo-menu"));
        ASSERT_TRUE(menu);
        // Puts the focus on another button first, so that the first picture shows the menu button
        // without it.
        page->topBar()->backButton()->setFocus(Qt::TabFocusReason);
        test::spin(30ms);
        // A point inside the button, clear of its glyph.
        const QPoint inside = menu->mapTo(page->topBar(), QPoint(12, menu->height() / 2));
        // The whole bar is grabbed and not the button alone, so the pixel has the bar's background
        // under the button, as it does on screen. The same point is read again once the button has
        // focus.
        const QColor plain = page->topBar()->grab().toImage().pixelColor(inside);
        menu->setFocus(Qt::TabFocusReason);
        test::spin(30ms);
        ASSERT_TRUE(menu->hasFocus());
        const QColor focused = page->topBar()->grab().toImage().pixelColor(inside);
        // Adds up the change in the three channels and asks for at least 12: a shift of 4 in each
        // is just enough, while 4, 4 and 3 make 11 and fail.
        EXPECT_GE(std::abs(plain.red() - focused.red()) + std::abs(plain.green() - focused.green())
                + std::abs(plain.blue() - focused.blue()),
            12)
            << plain.name().toStdString() << " " << focused.name().toStdString();
        // The page is closed before the next round, which opens a new one and looks up
        // "duoduo-menu" by name again; two open pages would make that lookup ambiguous.
        window.pop();
        test::spin(300ms);
    }
}

TEST(NamedWebProfilesTest, onlyPlainNamesNameAProfile)
{
    // A path step, a capital letter, an empty name and a space are each refused with an exception.
    // A message that isn't empty shows that one was thrown.
    for (const QString& name : { QStringLiteral("../x"), QStringLiteral("A"), QString(), QStringLiteral("a b") }) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(test::errorMessageOf<FormatException>([&] { (void)NamedWebProfiles::profile(name); }).isEmpty());
    }
}

} // namespace
} // namespace orvu
