/*
 * Tests how a study document gets from the learning site into a tab: the order of the tabs, the
 * rules for addresses, file types and cookies, the whole preparation against two fake servers, and
 * the pane and tab bar as widgets. Preparation asks for a stored copy first and otherwise
 * downloads the file, checks its type and uploads it. StudyDownloadTest supplies the steps around
 * the download as callbacks and records their use. Network and layout work needs the Qt event
 * loop, so the tests run it with await, waitUntil or spin before they check results.
 */
#include "fakes/fake_http_server.h"
#include "pages/study/study_document_pane.h"
#include "pages/study/study_document_tab_bar.h"
#include "pdf_fixture.h"
#include "services/assistant/ai_assistant_exceptions.h"
#include "services/study/study_document_preparation.h"
#include "state/study/study_workspace_tab_controller.h"
#include "support/async_test.h"
#include "support/screenshots.h"
#include "widgets/orvu_icon_button.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using test::await;
using test::FakeHttpServer;
using test::FakeResponse;

// The key is the first letter of the name, lower-cased and repeated 64 times, so doc("A") has a
// key of 64 times a. Calling doc again with the same name gives the same key, which the tests use
// to look tabs up. Two names with the same first letter share a key, and the name must not be
// empty.
AssistantStudyDocument doc(const QString& name, const QString& url = {})
{
    return AssistantStudyDocument { QString(64, name.at(0).toLower()), name,
        url.isEmpty() ? QStringLiteral("https://lms.campus.test/pluginfile.php/1/") + name : url };
}

QStringList titles(const StudyWorkspaceTabController& tabs)
{
    QStringList result;
    for (const AssistantStudyDocument& d : tabs.documents()) {
        result << d.title;
    }
    return result;
}

// Gives the message of an OrvuError, or an empty string when run returns normally, so a comparison
// with an expected message also fails when nothing was thrown. A task has to be awaited inside run
// for its error to come out here.
QString errorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const OrvuError& error) {
        return error.message();
    }
    return {};
}

// ---- tabs ----

TEST(StudyWorkspaceTabControllerTest, RemoveMoveAndAdd)
{
    const QList<AssistantStudyDocument> abc { doc("A"), doc("B"), doc("C") };
    // Each change runs on a new controller that holds A, B and C with A active. notifications is
    // the number of changed signals it causes, so a change without effect must also stay silent.
    struct Case {
        const char* name;
        std::function<void(StudyWorkspaceTabController&)> change;
        QStringList order;
        QString active;
        int notifications;
    };
    // Removing the active tab activates the one that moves into its place, B to C, or the left
    // neighbour when it was the last, C to B. Those two rows count two signals because activate
    // gives one as well. A move takes the tab out first: A before C leaves B, C and then gives B,
    // A, C. Adding a new tab puts it at the end and makes it active in a single signal.
    const std::vector<Case> cases {
        { "remove the active middle tab",
            [](auto& t) {
                t.activate(doc("B").key);
                t.remove(doc("B").key);
            },
            { "A", "C" }, "C", 2 },
        { "remove the active last tab",
            [](auto& t) {
                t.activate(doc("C").key);
                t.remove(doc("C").key);
            },
            { "A", "B" }, "B", 2 },
        { "remove an inactive tab", [](auto& t) { t.remove(doc("B").key); }, { "A", "C" }, "A", 1 },
        { "remove an unknown key", [](auto& t) { t.remove(doc("Z").key); }, { "A", "B", "C" }, "A", 0 },
        { "move C before A", [](auto& t) { t.moveBefore(doc("C").key, doc("A").key); }, { "C", "A", "B" }, "A", 1 },
        { "move A before C", [](auto& t) { t.moveBefore(doc("A").key, doc("C").key); }, { "B", "A", "C" }, "A", 1 },
        { "move A before A", [](auto& t) { t.moveBefore(doc("A").key, doc("A").key); }, { "A", "B", "C" }, "A", 0 },
        { "add the present active tab", [](auto& t) { t.add(doc("A")); }, { "A", "B", "C" }, "A", 0 },
        { "add a present inactive tab", [](auto& t) { t.add(doc("B")); }, { "A", "B", "C" }, "B", 1 },
        { "add a new tab", [](auto& t) { t.add(doc("D")); }, { "A", "B", "C", "D" }, "D", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StudyWorkspaceTabController tabs(abc);
        QSignalSpy spy(&tabs, &StudyWorkspaceTabController::changed);
        c.change(tabs);
        EXPECT_EQ(titles(tabs), c.order);
        EXPECT_EQ(tabs.activeKey(), doc(c.active).key);
        EXPECT_EQ(spy.count(), c.notifications);
    }
    // With no neighbour left to take over, the active key is unset and does not go on naming the
    // removed document.
    StudyWorkspaceTabController one({ doc("A") });
    one.remove(doc("A").key);
    EXPECT_TRUE(one.isEmpty());
    EXPECT_FALSE(one.activeKey().has_value());
}

// ---- pure decisions ----

TEST(StudyDocumentPreparationTest, DownloadAddressTypesAndCookies)
{
    // The parameter is added to pluginfile.php addresses only, with a question mark or an
    // ampersand as the query needs. A value already there is kept, even 0. The token must stay
    // x%2By, since a decoded plus sign in a query is often read as a space. Other pages, and text
    // that is no address, come back unchanged.
    const std::vector<std::pair<QString, QString>> urls {
        { "https://lms.campus.test/pluginfile.php/9/a.pdf",
            "https://lms.campus.test/pluginfile.php/9/a.pdf?forcedownload=1" },
        { "https://lms.campus.test/webservice/pluginfile.php/9/a.pdf?token=x%2By",
            "https://lms.campus.test/webservice/pluginfile.php/9/a.pdf?token=x%2By&forcedownload=1" },
        { "https://lms.campus.test/pluginfile.php/9/a.pdf?forcedownload=0",
            "https://lms.campus.test/pluginfile.php/9/a.pdf?forcedownload=0" },
        { "https://lms.campus.test/mod/resource/view.php?id=3", "https://lms.campus.test/mod/resource/view.php?id=3" },
        { "not a url at all", "not a url at all" },
    };
    for (const auto& [in, out] : urls) {
        EXPECT_EQ(studyDownloadUrl(in), out) << in.toStdString();
    }

    const QByteArray zip("PK\x03\x04rest", 8);
    struct Type {
        const char* name;
        QByteArray bytes;
        QString title;
        std::optional<QString> contentType;
        QString expected; // empty: unsupported
    };
    // The leading bytes count first: %PDF without the dash is not enough, whatever the title says.
    // A ZIP can hold anything, so it also needs a title ending in .pptx, in small or capital
    // letters, or a content type for presentations. The login page shows the reverse: a fitting
    // title does not help when the bytes are HTML.
    const std::vector<Type> types {
        { "pdf", "%PDF-1.7", "讲义", std::nullopt, kStudyPdfMimeType },
        { "too short for pdf", "%PDF", "讲义.pdf", std::nullopt, {} },
        { "zip without hints", zip, "讲义", QStringLiteral("application/octet-stream"), {} },
        { "zip with upper-case .PPTX title", zip, "讲义.PPTX", QStringLiteral("application/octet-stream"),
            kStudyPptxMimeType },
        { "zip with presentation type", zip, "讲义", QStringLiteral("application/vnd.ms-presentation"),
            kStudyPptxMimeType },
        { "html login page", "<html>", "讲义.pptx", QStringLiteral("text/html"), {} },
    };
    for (const Type& t : types) {
        SCOPED_TRACE(t.name);
        const AssistantStudyDocument d { QString(64, 'a'), t.title, QStringLiteral("https://lms.campus.test/x") };
        if (t.expected.isEmpty()) {
            EXPECT_EQ(errorOf([&] { (void)studyMimeType(d, t.bytes, t.contentType); }),
                QStringLiteral("学业模式目前只支持 PDF 与 PPTX。"));
        } else {
            EXPECT_EQ(studyMimeType(d, t.bytes, t.contentType), t.expected);
        }
    }

    // The cookie whose name is blank is left out, and the other two keep their order in the
    // header.
    const WebSessionSnapshot session(QStringLiteral("https://lms.campus.test"),
        { WebSessionCookie { QStringLiteral("MoodleSession"), QStringLiteral("s1") },
            WebSessionCookie { QStringLiteral("  "), QStringLiteral("blank") },
            WebSessionCookie { QStringLiteral("MOODLEID1_"), QStringLiteral("m2") } });
    EXPECT_EQ(studyCookieHeader(session, QStringLiteral("https://lms.campus.test/pluginfile.php/1/a.pdf")),
        QByteArray("MoodleSession=s1; MOODLEID1_=m2"));
    // The whole origin has to match: another host gets no cookies, and neither does the same host
    // over plain http.
    EXPECT_EQ(studyCookieHeader(session, QStringLiteral("https://other.campus.test/a.pdf")), std::nullopt);
    EXPECT_EQ(studyCookieHeader(session, QStringLiteral("http://lms.campus.test/a.pdf")), std::nullopt);
    // When no cookie is usable the result is nullopt, so that no empty header is sent.
    const WebSessionSnapshot blankOnly(
        QStringLiteral("https://lms.campus.test"), { WebSessionCookie { QString(), QStringLiteral("v") } });
    EXPECT_EQ(studyCookieHeader(blankOnly, QStringLiteral("https://lms.campus.test/a")), std::nullopt);
}

// ---- download and preparation against the fake site ----

class StudyDownloadTest : public ::testing::Test {
protected:
    // One limit serves both waits, the one for the answer and the one for each chunk, so a test of
    // either timeout only has to pass a short value.
    StudyDocumentDownloader downloader(std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        StudyDocumentDownloader::Options options;
        options.answerTimeout = limit;
        options.chunkTimeout = limit;
        return StudyDocumentDownloader(std::move(options));
    }

    // A source on site whose web session carries one cookie.
    StudyDocumentSources sources(std::optional<AssistantStudyDocumentCopy> stored = std::nullopt)
    {
        StudyDocumentSources s;
        // The callbacks reach the fixture's counters through this, so they must not be used after
        // the test has ended. Their bodies await nothing and so run to their end within the call.
        s.downloadCopy
            = [this, stored](AssistantStudyDocument) -> QCoro::Task<std::optional<AssistantStudyDocumentCopy>> {
            ++copyReads;
            co_return stored;
        };
        s.uploadCopy = [this](AssistantStudyDocument d, QByteArray bytes, QString type) -> QCoro::Task<> {
            // Recorded before the error is thrown, so a test can see that an upload was tried even
            // when it failed.
            uploads.append({ d.key, type });
            uploadedBytes = bytes.size();
            if (failUpload) {
                throw AiAssistantException(QStringLiteral("同步学业文件失败（HTTP 500）。"));
            }
            // Makes the lambda a coroutine, so the error above is held in the task and comes out
            // where the task is awaited.
            co_return;
        };
        // A missing session is an error here and not an empty snapshot. The preparation is
        // expected to go on without cookies in that case.
        s.prepareWebSession = [this]() -> QCoro::Task<WebSessionSnapshot> {
            if (noWebSession) {
                throw MoodleApiException(QStringLiteral("请先登录。"), false);
            }
            co_return WebSessionSnapshot(site.origin(), { WebSessionCookie { "MoodleSession", "abc" } });
        };
        return s;
    }

    // Two servers with origins of their own: the web session belongs to site, while other plays a
    // foreign host.
    FakeHttpServer site;
    FakeHttpServer other;
    int copyReads = 0;
    QList<std::pair<QString, QString>> uploads;
    qint64 uploadedBytes = 0;
    bool failUpload = false;
    bool noWebSession = false;
};

TEST_F(StudyDownloadTest, BodyLimitIsCountedWhileReading)
{
    // This is 64 * 1024 * 1024 bytes. A body of exactly this size is accepted and one byte more is
    // refused. Pieces of 4 << 20 = 4,194,304 bytes make 16 writes for the first size, and a 17th
    // with a single byte for the second.
    constexpr qint64 limit = 67'108'864;
    for (const qint64 size : { limit, limit + 1 }) {
        SCOPED_TRACE(size);
        QByteArray body(size, 'x');
        // The type is judged by the leading bytes, so without this the body at the limit would be
        // refused as unsupported.
        body.replace(0, 5, "%PDF-");
        // Sent in chunks without a length, so only counting can catch it.
        auto response = FakeResponse::streaming("application/pdf");
        site.route("GET", "/pluginfile.php/1/big.pdf", [response, body](const test::FakeRequest&) {
            for (qint64 at = 0; at < body.size(); at += 4 << 20) {
                response.stream->write(body.mid(at, 4 << 20));
            }
            response.stream->finish();
            return response;
        });
        const AssistantStudyDocument d = doc("Big.pdf", site.url("/pluginfile.php/1/big.pdf").toString());
        if (size == limit) {
            const AssistantStudyDocumentCopy copy = await(prepareStudyDocument(sources(), downloader(), d));
            EXPECT_EQ(copy.bytes.size(), limit);
            EXPECT_EQ(copy.contentType, kStudyPdfMimeType);
            EXPECT_EQ(uploadedBytes, limit);
        } else {
            EXPECT_EQ(errorOf([&] { await(prepareStudyDocument(sources(), downloader(), d)); }),
                QStringLiteral("学业文件超过 64 MB。"));
        }
    }
}

TEST_F(StudyDownloadTest, CookiesGoOnlyToTheLearningSiteAtEveryHop)
{
    const QByteArray pdf = test::studyPdf(1);
    site.route("GET", "/pluginfile.php/1/a.pdf", FakeResponse::ok(pdf, "application/pdf"));
    site.route(
        "GET", "/pluginfile.php/1/away.pdf", FakeResponse::redirect(other.url("/files/away.pdf").toString().toUtf8()));
    site.route("GET", "/pluginfile.php/1/hop.pdf", FakeResponse::redirect("/pluginfile.php/1/a.pdf?forcedownload=1"));
    other.route("GET", "/files/away.pdf", FakeResponse::ok(pdf, "application/pdf"));
    other.route(
        "GET", "/files/back.pdf", FakeResponse::redirect(site.url("/pluginfile.php/1/a.pdf").toString().toUtf8()));

    struct Case {
        const char* name;
        QUrl source;
        // The length of the list is also the number of requests expected, so an extra or missing
        // hop fails the case as well.
        QList<bool> cookieAtHop; // per request in order, across both servers
    };
    const std::vector<Case> cases {
        { "same origin", site.url("/pluginfile.php/1/a.pdf"), { true } },
        { "redirect within the site", site.url("/pluginfile.php/1/hop.pdf"), { true, true } },
        { "redirect to another host", site.url("/pluginfile.php/1/away.pdf"), { true, false } },
        { "source on another host", other.url("/files/away.pdf"), { false } },
        // A source elsewhere has no cookie to carry, even back to the site.
        { "another host redirecting to the site", other.url("/files/back.pdf"), { false, false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.clearLog();
        other.clearLog();
        // Both servers report into one list, because two separate logs would not show the order of
        // the hops between them.
        QList<test::FakeRequest> seen;
        const auto a = QObject::connect(&site, &FakeHttpServer::requestReceived, [&](const auto& r) { seen << r; });
        const auto b = QObject::connect(&other, &FakeHttpServer::requestReceived, [&](const auto& r) { seen << r; });
        const AssistantStudyDocumentCopy copy
            = await(prepareStudyDocument(sources(), downloader(), doc("讲义", c.source.toString())));
        // seen ends with this round while the servers live on, so the connections have to go
        // before the next request arrives.
        QObject::disconnect(a);
        QObject::disconnect(b);
        EXPECT_EQ(copy.bytes, pdf);
        ASSERT_EQ(seen.size(), c.cookieAtHop.size());
        for (qsizetype i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].header("Cookie"), c.cookieAtHop[i] ? QByteArray("MoodleSession=abc") : QByteArray())
                << "hop " << i;
        }
    }
    // Without a web session the download runs without cookies.
    noWebSession = true;
    site.clearLog();
    await(prepareStudyDocument(sources(), downloader(), doc("讲义", site.url("/pluginfile.php/1/a.pdf").toString())));
    ASSERT_TRUE(site.lastRequest().has_value());
    // Asks for the header itself, because the comparison in the loop above cannot tell a missing
    // header from an empty one.
    EXPECT_FALSE(site.lastRequest()->hasHeader("Cookie"));
    EXPECT_EQ(site.lastRequest()->queryValue("forcedownload"), "1");
}

TEST_F(StudyDownloadTest, FailuresKeepTheirMessages)
{
    site.route("GET", "/pluginfile.php/1/missing.pdf", FakeResponse::withStatus(404));
    site.route(
        "GET", "/pluginfile.php/1/deck.zip", FakeResponse::ok(QByteArray("PK\x03\x04....", 8), "application/zip"));
    site.route("GET", "/pluginfile.php/1/hang.pdf", FakeResponse::failure(test::FakeFault::hang));
    // The answer and the first bytes arrive in time but the stream is never finished, so the limit
    // on waiting for the next chunk has to end this download.
    site.route("GET", "/pluginfile.php/1/stall.pdf", [](const test::FakeRequest&) {
        auto response = FakeResponse::streaming("application/pdf");
        response.stream->write("%PDF-1.7 start");
        return response;
    });
    // Each of /loop/0 to /loop/6 points to the next one. Five redirects are followed, as far as
    // /loop/5, whose answer is the sixth and is reported as HTTP 302. /loop/6 has a route too, so
    // its request count of 0 below shows that the downloader stopped by itself.
    for (int i = 0; i < 7; ++i) {
        site.route("GET", QStringLiteral("/loop/%1").arg(i),
            FakeResponse::redirect(QStringLiteral("/loop/%1").arg(i + 1).toUtf8()));
    }
    site.route("GET", "/pluginfile.php/1/ok.pdf", FakeResponse::ok(test::studyPdf(1), "application/pdf"));
    // The target has the same port but plain http. The redirect is reported and not followed, so
    // nothing has to answer at /x.
    site.route("GET", "/pluginfile.php/1/plain.pdf",
        FakeResponse::redirect(QByteArray("http://127.0.0.1:") + QByteArray::number(site.port()) + "/x"));

    struct Case {
        const char* name;
        QString path;
        QString message;
    };
    const std::vector<Case> cases {
        { "not found", "/pluginfile.php/1/missing.pdf", QStringLiteral("课件读取失败（HTTP 404）。") },
        { "zip that is no deck", "/pluginfile.php/1/deck.zip", QStringLiteral("学业模式目前只支持 PDF 与 PPTX。") },
        { "no answer", "/pluginfile.php/1/hang.pdf", QStringLiteral("同步学业文件超时。") },
        { "stalled body", "/pluginfile.php/1/stall.pdf", QStringLiteral("同步学业文件超时。") },
        { "sixth redirect", "/loop/0", QStringLiteral("课件读取失败（HTTP 302）。") },
        { "https down to http", "/pluginfile.php/1/plain.pdf", QStringLiteral("课件读取失败（HTTP 302）。") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uploads.clear();
        const AssistantStudyDocument d = doc("讲义", site.url(c.path).toString());
        // The short limit of 300 ms keeps the two timeout cases quick.
        EXPECT_EQ(
            errorOf([&] { await(prepareStudyDocument(sources(), downloader(std::chrono::milliseconds(300)), d)); }),
            c.message);
        // The upload comes after the download and the type check, so a failure in either leaves
        // nothing stored.
        EXPECT_TRUE(uploads.isEmpty());
    }
    EXPECT_EQ(site.requestCount("/loop/5"), 1);
    EXPECT_EQ(site.requestCount("/loop/6"), 0);
    // A file address is refused with a message of its own and is not read from the local disk.
    EXPECT_EQ(errorOf([&] {
        await(prepareStudyDocument(sources(), downloader(), doc("讲义", QStringLiteral("file:///etc/passwd"))));
    }),
        QStringLiteral("学业文件地址无效。"));

    // A failed upload fails the preparation.
    failUpload = true;
    EXPECT_EQ(errorOf([&] {
        await(prepareStudyDocument(
            sources(), downloader(), doc("讲义", site.url("/pluginfile.php/1/ok.pdf").toString())));
    }),
        QStringLiteral("同步学业文件失败（HTTP 500）。"));
    // The download itself worked, so the upload was tried, and tried only once.
    EXPECT_EQ(uploads.size(), 1);
}

TEST_F(StudyDownloadTest, ABackendCopySkipsDownloadAndUpload)
{
    // site has no route for this address, and its empty request log shows that the stored copy was
    // returned without asking it.
    const AssistantStudyDocumentCopy stored { test::studyPdf(1), kStudyPdfMimeType };
    const AssistantStudyDocumentCopy copy = await(prepareStudyDocument(
        sources(stored), downloader(), doc("讲义", site.url("/pluginfile.php/1/a.pdf").toString())));
    EXPECT_EQ(copy, stored);
    EXPECT_EQ(copyReads, 1);
    EXPECT_TRUE(site.requests().isEmpty());
    EXPECT_TRUE(uploads.isEmpty());
}

TEST_F(StudyDownloadTest, ThePaneShowsTheFailureAndRetryStartsANewPreparation)
{
    // The queued 404 answers the first request and the route those after it, so the retry succeeds
    // where the first try failed.
    site.enqueue("GET", "/pluginfile.php/1/a.pdf", FakeResponse::withStatus(404));
    site.route("GET", "/pluginfile.php/1/a.pdf", FakeResponse::ok(test::studyPdf(1), "application/pdf"));
    const AssistantStudyDocument d = doc("讲义", site.url("/pluginfile.php/1/a.pdf").toString());
    std::optional<SharedTask<AssistantStudyDocumentCopy>> preparation;
    int started = 0;
    StudyDocumentPane::Inputs inputs;
    inputs.document = d;
    // Hands out the same shared task until it is dropped, so asking twice does not download twice,
    // and started counts the real preparations. A finished task keeps its error, so a retry has to
    // drop it first or the pane would show the same 404 again.
    inputs.preparation = [&] {
        if (!preparation) {
            ++started;
            preparation = SharedTask<AssistantStudyDocumentCopy>(prepareStudyDocument(sources(), downloader(), d));
        }
        return *preparation;
    };
    inputs.dropPreparation = [&] { preparation.reset(); };
    inputs.buildViewer = [](const AssistantStudyDocumentCopy& copy, QWidget* parent) {
        auto* viewer = new QWidget(parent);
        viewer->setObjectName(QStringLiteral("viewer-") + QString::number(copy.bytes.size()));
        return viewer;
    };
    // Created after everything its callbacks refer to, so it is destroyed before them.
    StudyDocumentPane pane(inputs);
    pane.resize(600, 400);
    pane.show();
    // The answer of the server needs the event loop to come in, so the pane still shows progress
    // at this point.
    EXPECT_EQ(pane.shown(), StudyDocumentPane::Shown::progress);
    auto* ring = pane.findChild<QWidget*>(QStringLiteral("study-document-progress"));
    ASSERT_NE(ring, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return pane.shown() == StudyDocumentPane::Shown::failure; }));
    EXPECT_EQ(pane.failureText(), QStringLiteral("课件读取失败（HTTP 404）。"));
    auto* retry = pane.findChild<QAbstractButton*>(QStringLiteral("study-document-retry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QStringLiteral("重试"));
    pane.grab().save(test::screenshotPath(QStringLiteral("study"), QStringLiteral("document_pane_failure")));
    QTest::mouseClick(retry, Qt::LeftButton);
    // The new preparation starts within the click, so the count can be checked without waiting.
    EXPECT_EQ(started, 2);
    ASSERT_TRUE(test::waitUntil([&] { return pane.shown() == StudyDocumentPane::Shown::viewer; }));
    EXPECT_NE(pane.viewer(), nullptr);
    // Only the second preparation got as far as the upload.
    EXPECT_EQ(uploads.size(), 1);
}

// ---- tab bar ----

void sendMouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
{
    // No single button causes a move, so its own button is NoButton, while buttons still says that
    // the left one is held down. sendEvent delivers directly, so the effects can be checked as
    // soon as it returns.
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)),
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Presses on tab, moves in steps to `to` (in the bar's window) and releases there.
void dragTab(StudyDocumentTab* tab, QPoint to)
{
    QWidget* window = tab->window();
    const QPoint start = tab->rect().center();
    sendMouse(tab, QEvent::MouseButtonPress, start, Qt::LeftButton);
    const QPoint startInWindow = tab->mapTo(window, start);
    for (int step = 1; step <= 4; ++step) {
        // Each point is worked out in the window and mapped into the tab anew, since the tab
        // changes its width while it is dragged. The fourth step is the full distance and lands on
        // the target itself.
        const QPoint at = startInWindow + (to - startInWindow) * step / 4;
        sendMouse(tab, QEvent::MouseMove, tab->mapFrom(window, at), Qt::LeftButton);
    }
    sendMouse(tab, QEvent::MouseButtonRelease, tab->mapFrom(window, to), Qt::NoButton);
}

TEST(StudyDocumentTabBarTest, TabsCloseActivateAndDrag)
{
    // Declared before the window, so that the controller outlives the bar, which the window owns.
    StudyWorkspaceTabController controller({ doc("A"), doc("B"), doc("C") });
    QStringList closed;
    QList<std::pair<QString, QPointF>> dropped;
    int showAll = 0;
    QWidget window;
    window.resize(900, 300);
    StudyDocumentTabBar::Handlers handlers;
    handlers.close = [&](const QString& key) { closed << key; };
    handlers.showAll = [&] { ++showAll; };
    handlers.externalDrop = [&](const AssistantStudyDocument& d, QPointF at) { dropped.append({ d.title, at }); };
    auto* bar = new StudyDocumentTabBar(&controller, handlers, &window);
    bar->setGeometry(0, 0, 900, StudyDocumentTabBar::barHeight);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ASSERT_EQ(bar->tabs().size(), 3);
    StudyDocumentTab* b = bar->tab(doc("B").key);
    EXPECT_EQ(b->accessibleDescription(), QStringLiteral("B，可拖动合并或拆分窗口"));
    EXPECT_LE(b->width(), StudyDocumentTab::maxWidth);
    ASSERT_NE(b->closeButton(), nullptr);
    EXPECT_EQ(b->closeButton()->toolTip(), QStringLiteral("关闭文件"));
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(controller.activeKey(), doc("B").key);
    // Looked up again by its key, because the row is rebuilt after a change and the earlier
    // pointer may no longer be valid.
    EXPECT_TRUE(bar->tab(doc("B").key)->isChecked());
    QTest::mouseClick(bar->tab(doc("C").key)->closeButton(), Qt::LeftButton);
    // The close button only reports the key. C stays in the controller, as the order checked after
    // the drag shows.
    EXPECT_EQ(closed, QStringList { doc("C").key });
    QTest::mouseClick(bar->findChild<QAbstractButton*>(QStringLiteral("study-all-files")), Qt::LeftButton);
    EXPECT_EQ(showAll, 1);
    test::spin(std::chrono::milliseconds(20)); // the rebuilt row is laid out
    window.grab().save(test::screenshotPath(QStringLiteral("study"), QStringLiteral("tab_bar")));

    // Onto another tab: moved before it, nothing handed to the window.
    StudyDocumentTab* c = bar->tab(doc("C").key);
    // Taken before the drag starts, because the tabs shift once C has turned into a gap.
    const QPoint overA = bar->tab(doc("A").key)->mapTo(&window, bar->tab(doc("A").key)->rect().center());
    {
        const QPoint start = c->rect().center();
        sendMouse(c, QEvent::MouseButtonPress, start, Qt::LeftButton);
        // A move of 20 pixels is enough to be taken as a drag and not as a click.
        sendMouse(c, QEvent::MouseMove, start + QPoint(-20, 0), Qt::LeftButton);
        // While dragged its place is an 80-wide gap and a label follows the pointer.
        EXPECT_TRUE(c->isGap());
        EXPECT_EQ(c->width(), StudyDocumentTab::gapWidth);
        ASSERT_NE(bar->dragLabel(), nullptr);
        EXPECT_EQ(bar->dragLabel()->size(), QSize(168, 31));
        sendMouse(c, QEvent::MouseMove, c->mapFrom(&window, overA), Qt::LeftButton);
        sendMouse(c, QEvent::MouseButtonRelease, c->mapFrom(&window, overA), Qt::NoButton);
    }
    EXPECT_EQ(titles(controller), (QStringList { "C", "A", "B" }));
    EXPECT_TRUE(dropped.isEmpty());

    // Anywhere else: the window gets the document and the end point in its own coordinates.
    dragTab(bar->tab(doc("A").key), QPoint(450, 200));
    // The drag ended away from the tabs, so the handler is called once and the order of the tabs
    // stays as it was.
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(dropped[0].first, "A");
    EXPECT_EQ(dropped[0].second, QPointF(450, 200));
    EXPECT_EQ(titles(controller), (QStringList { "C", "A", "B" }));
    // One short run of the event loop, after which the label of the finished drag has to be gone.
    test::spin(std::chrono::milliseconds(1));
    EXPECT_EQ(bar->dragLabel(), nullptr);

    // With one tab left there is no close button: it can only be dragged out.
    controller.remove(doc("A").key);
    controller.remove(doc("B").key);
    ASSERT_EQ(bar->tabs().size(), 1);
    EXPECT_EQ(bar->tabs().first()->closeButton(), nullptr);
}

} // namespace
} // namespace orvu
namespace orvu {
namespace {

// More tabs than the window is wide: the wheel scrolls the row sideways, and a tab that becomes
// active (opened from the study records, say) is scrolled into view.
TEST(StudyDocumentTabBarTest, TabsPastTheRightEdgeCanBeReached)
{
    // The titles begin with different letters because doc makes the key from the first one; two
    // alike would share a tab key.
    QList<AssistantStudyDocument> documents;
    for (const char* title : { "A 热力学第一定律.pdf", "B 热力学第二定律.pdf", "C 熵.pdf", "D 卡诺循环.pdf",
             "E 自由能.pdf", "F 相变.pdf", "G 统计物理.pdf" }) {
        documents.append(doc(QString::fromUtf8(title)));
    }
    StudyWorkspaceTabController controller(documents);
    QWidget window;
    window.resize(700, 100);
    auto* bar = new StudyDocumentTabBar(&controller, {}, &window);
    bar->setGeometry(0, 0, 700, StudyDocumentTabBar::barHeight);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    test::spin(std::chrono::milliseconds(20));
    // The row is wider than the viewport around it, and scrolling shifts the row inside that
    // viewport. What is visible therefore has to be measured in the viewport's coordinates.
    auto* row = bar->tabs().first()->parentWidget();
    QWidget* viewport = row->parentWidget();
    // The whole rectangle of the tab has to lie in the viewport, so a tab cut off at the edge
    // counts as not shown, and so does a key without a tab.
    const auto shownWhole = [&](const QString& key) {
        StudyDocumentTab* tab = bar->tab(key);
        return tab && viewport->rect().contains(QRect(tab->mapTo(viewport, QPoint()), tab->size()));
    };
    // Guards the test itself: if the seven tabs fitted into 700 pixels, the later checks would
    // hold without any scrolling.
    ASSERT_FALSE(shownWhole(documents.last().key));

    // The wheel, turned down over the tabs, moves the row to the left.
    const QPoint at = bar->tabs().first()->rect().center();
    // An angle delta of 120 is one notch of a usual wheel, and a negative value turns it down.
    // Twelve notches have to reach the end of the row. The global position is worked out for each
    // event, because the first tab moves along with the row.
    for (int notch = 0; notch < 12; ++notch) {
        QWheelEvent wheel(QPointF(at), QPointF(bar->tabs().first()->mapToGlobal(at)), QPoint(), QPoint(0, -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar->tabs().first(), &wheel);
    }
    EXPECT_TRUE(shownWhole(documents.last().key));

    // Back at the start, activating the last tab brings it into view.
    for (int notch = 0; notch < 12; ++notch) {
        QWheelEvent wheel(QPointF(at), QPointF(bar->tabs().first()->mapToGlobal(at)), QPoint(), QPoint(0, 120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar->tabs().first(), &wheel);
    }
    // Has to hold before going on: if the row were still scrolled to its end, the last tab would
    // be in view without being activated.
    ASSERT_TRUE(shownWhole(documents.first().key));
    // Activated through the controller and not by a click, since a tab out of view cannot be
    // clicked. The bar has to follow the change by itself.
    controller.activate(documents.last().key);
    // Gives the bar time to lay out its row and scroll before the position is read.
    test::spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(shownWhole(documents.last().key));
}

} // namespace
} // namespace orvu
