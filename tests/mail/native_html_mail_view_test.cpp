/*
 * Loads HTML mail into a real web view and checks that it stays contained: no request reaches the
 * fake server, no document script runs, and web links go to the launcher instead of the view. The
 * fixture shows one window, and its server would answer and record whatever got through. Each test
 * calls show, which waits for the load, and then reads the page through inspect. Pure functions
 * for theming and navigation are tested without creating a view.
 */
#include "fakes/fake_http_server.h"
#include "platform/url_launcher.h"
#include "platform/web_engine.h"
#include "services/mail/mail_message_content.h"
#include "support/async_test.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/native_html_mail_view.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

class RecordingLinks final : public UrlLauncher {
public:
    QList<QUrl> launched;
    // Reports success without opening a browser, so a test can compare the list with the links it
    // clicked.
    QCoro::Task<bool> launch(QUrl url) override
    {
        launched.append(url);
        co_return true;
    }
};

class NativeHtmlMailViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before a view is created, so that the first document is already built with the
        // light theme.
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(AppTheme::light()));
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        window.resize(480, 360);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Answers whatever path is asked for, so a request that gets out succeeds and appears in
        // requests() instead of failing unnoticed.
        server.setFallback([](const FakeRequest&) { return FakeResponse::ok("x"); });
    }

    NativeHtmlMailView* show(const QString& html)
    {
        NativeHtmlMailViewOptions options;
        options.html = html;
        // Relative addresses in the mail resolve against the fake server, so a leak through one of
        // them would be recorded as well.
        options.baseUrl = server.url().toString();
        options.urlLauncher = links;
        options.onCollapsed = [this](bool collapsed) { reports.append(collapsed); };
        // Owned by the window, which deletes it at the end of the test.
        auto* view = new NativeHtmlMailView(std::move(options), &window);
        window.layout()->addWidget(view);
        EXPECT_NE(view->engineView(), nullptr);
        EXPECT_TRUE(waitUntil([view] { return view->isLoaded(); }, 20s));
        return view;
    }

    // Runs in the view's own world: the document's scripts stay off.
    QVariant inspect(NativeHtmlMailView* view, const QString& source)
    {
        // An empty optional means that no answer has come yet, which is different from an answer
        // holding an invalid QVariant.
        std::optional<QVariant> result;
        view->engineView()->inspect(source, [&result](const QVariant& value) { result = value; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 10s)) << source.toStdString();
        return result.value_or(QVariant());
    }

    FakeHttpServer server { FakeHttpServer::Scheme::https };
    std::shared_ptr<RecordingLinks> links = std::make_shared<RecordingLinks>();
    QList<bool> reports;
    // Declared last and so destroyed first: the view inside it goes while the reports list, the
    // launcher and the server still exist.
    QWidget window;
};

TEST_F(NativeHtmlMailViewTest, TheThemeGoesBeforeTheFirstClosingHeadTag)
{
    // The closing tag is written "</HEAD >" to cover case and spacing, and a second one sits in
    // the body. The style must go before the first alone, which comes out as a plain "</head>".
    const QString themed = NativeHtmlMailView::themedHtml(
        QStringLiteral("<html><head><title>t</title></HEAD ><body></head></body></html>"), Brightness::dark);
    EXPECT_TRUE(themed.startsWith(QStringLiteral("<html><head><title>t</title><style id=\"hands-orvu-mail-theme\">")));
    EXPECT_EQ(themed.count(QStringLiteral("hands-orvu-mail-theme")), 1);
    EXPECT_TRUE(themed.contains(QStringLiteral("background: #17191B")));
    EXPECT_TRUE(themed.endsWith(QStringLiteral("</style></head><body></head></body></html>")));
    // Without a head the style goes in front.
    EXPECT_TRUE(NativeHtmlMailView::themedHtml(QStringLiteral("<p>x</p>"), Brightness::light)
                    .startsWith(QStringLiteral("<style id=\"hands-orvu-mail-theme\">")));
    EXPECT_TRUE(NativeHtmlMailView::themedHtml(QStringLiteral("<p>x</p>"), Brightness::light)
                    .contains(QStringLiteral("background: #F7F8FA")));
}

TEST_F(NativeHtmlMailViewTest, NavigationPolicy)
{
    using D = HtmlMailNavigationDecision;
    const QUrl web(QStringLiteral("https://example.org/"));
    // The flags decide, not the address: the same URL is allowed in a frame, cancelled as a link
    // in the main frame and allowed as the main frame's own load.
    EXPECT_EQ(desktopHtmlMailNavigationPolicy({ web, false, true }), D::allow); // frames
    EXPECT_EQ(desktopHtmlMailNavigationPolicy({ web, true, true }), D::cancel); // links
    EXPECT_EQ(desktopHtmlMailNavigationPolicy({ web, true, false }), D::allow); // the document's load
}

// A document that did not come through the sanitiser: the view alone must hold.
TEST_F(NativeHtmlMailViewTest, NothingLeavesTheViewAndNoScriptRuns)
{
    const QString remote = server.url(QStringLiteral("/")).toString();
    // Each element tries a different way out: refresh, stylesheet, frame, form, image and link.
    // The script and the two handlers would each change the title, so a title still reading "mail"
    // shows that none of them ran. The 3000 px block makes the page taller than the window, which
    // the scroll checks need.
    const QString html
        = QStringLiteral("<html><head><title>mail</title><style>p.own { color: rgb(1, 2, 3) !important; }</style>"
                         "<meta http-equiv=\"refresh\" content=\"0; url=%1refresh\">"
                         "<link rel=\"stylesheet\" href=\"%1sheet.css\"></head>"
                         "<body onload=\"document.title='handler'\">"
                         "<script>document.title = 'script';</script>"
                         "<iframe src=\"%1frame\"></iframe>"
                         "<form id=\"f\" action=\"%1form\" method=\"post\"><input name=\"a\" value=\"b\"></form>"
                         "<p class=\"own\" id=\"own\">你好</p>"
                         "<img id=\"remote\" src=\"%1image.png\" onerror=\"document.title='error'\">"
                         "<img id=\"inline\" src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\">"
                         "<a id=\"web\" href=\"https://example.org/notice?id=1\">web</a>"
                         "<a id=\"relative\" href=\"/path\">relative</a>"
                         "<a id=\"mail\" href=\"mailto:zhang@orvu.edu\">mail</a>"
                         "<div style=\"height: 3000px\"></div></body></html>")
              .arg(remote);
    NativeHtmlMailView* view = show(html);
    // Long enough for a refresh, a frame or an image to have reached the server.
    spin(800ms);
    // The streamed text is evaluated only when the check fails, so first() is not called on an
    // empty list.
    EXPECT_TRUE(server.requests().isEmpty()) << server.requests().first().path.toStdString();
    EXPECT_GE(view->engineView()->blockedRequests(), 1); // the image (and the rest) were asked for and refused
    EXPECT_EQ(inspect(view, QStringLiteral("document.title")).toString(), QStringLiteral("mail"));
    EXPECT_EQ(inspect(view, QStringLiteral("getComputedStyle(document.getElementById('own')).color")).toString(),
        QStringLiteral("rgb(1, 2, 3)"));
    // The theme's style comes after the document's own.
    EXPECT_EQ(inspect(view, QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(),
        QStringLiteral("rgb(247, 248, 250)"));
    // Kept so that the clicks and the form submission below can be shown not to have navigated the
    // view.
    const QString address = inspect(view, QStringLiteral("location.href")).toString();

    // A web link opens in the browser and the view stays; mailto does nothing.
    inspect(view, QStringLiteral("document.getElementById('web').click(); true"));
    ASSERT_TRUE(waitUntil([&] { return !links->launched.isEmpty(); }));
    EXPECT_EQ(links->launched, QList<QUrl> { QUrl(QStringLiteral("https://example.org/notice?id=1")) });
    inspect(view, QStringLiteral("document.getElementById('mail').click(); true"));
    inspect(view, QStringLiteral("document.getElementById('f').submit(); true"));
    spin(300ms);
    // Still the one web link: neither the mailto link nor the form reached the launcher.
    EXPECT_EQ(links->launched.size(), 1);
    EXPECT_EQ(inspect(view, QStringLiteral("location.href")).toString(), address);
    EXPECT_EQ(inspect(view, QStringLiteral("document.getElementById('own') !== null")).toBool(), true);
    EXPECT_TRUE(server.requests().isEmpty());

    // Past 18 px the header folds; at 18 it opens again.
    view->engineView()->scrollTo(19);
    // The emptiness test protects last() until a first report has arrived; the second wait can do
    // without it.
    ASSERT_TRUE(waitUntil([&] { return !reports.isEmpty() && reports.last(); }));
    view->engineView()->scrollTo(18);
    ASSERT_TRUE(waitUntil([&] { return !reports.last(); }));

    // A switch to dark rebuilds the document: a load of the view's own, so it goes through.
    OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(AppTheme::dark()));
    // Asked repeatedly because the old document may still answer while the new one loads. The
    // awaited colour is #17191B in decimal: 23, 25, 27.
    EXPECT_TRUE(waitUntil([&] {
        return inspect(view, QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString()
            == QStringLiteral("rgb(23, 25, 27)");
    }));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(NativeHtmlMailViewTest, ASanitisedThreeMegabyteMessageRenders)
{
    QString body;
    body.reserve(3'200'000);
    const QString paragraph = QStringLiteral("<p>期末考试安排 exam schedule line</p>");
    // Counts UTF-16 units, not bytes. A paragraph has 32 units but 44 bytes in UTF-8, as its six
    // Chinese characters take three bytes each. The loop stops at 93,750 paragraphs, about 4.1
    // million bytes, well above the limit asserted below.
    while (body.size() < 3'000'000) {
        body += paragraph;
    }
    const QString html = mail_text::buildRenderableHtml(
        QStringLiteral("<html><body>") + body + QStringLiteral("<p id=\"end\">end</p></body></html>"));
    ASSERT_GT(html.toUtf8().size(), 3 * 1024 * 1024);
    NativeHtmlMailView* view = show(html);
    // The marker is the last element, so finding it shows that the document was not cut short.
    EXPECT_TRUE(inspect(view, QStringLiteral("document.getElementById('end') !== null")).toBool());
    // The sanitiser's policy still holds on a document served by the view's own scheme.
    EXPECT_TRUE(
        inspect(view, QStringLiteral("document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]') !== null"))
            .toBool());
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
} // namespace orvu::test
