/*
 * Runs study windows in one process on in-memory services and checks how they are set up, called,
 * emptied and torn down. The fixture installs the window factory on an in-process hub; open()
 * creates a window through StudyWindowManager, waits for its set-up and then moves it. The tests
 * then reach a window directly through its widget or by method name through the hub. Trace, focus
 * counts and stored copies belong to the fixture, so they can be compared between windows and
 * after one is gone. The flags failAssistant and globalPositions must be set before the window
 * they concern is opened.
 */
#include "pages/shell/app_navigation_coordinator.h"
#include "pages/shell/orvu_app.h"
#include "pages/study/pdf_study_document_view.h"
#include "pages/study/study_document_pane.h"
#include "pages/study/study_document_tab_bar.h"
#include "pages/study/study_document_viewer.h"
#include "pages/study/study_question_panel.h"
#include "pages/study/study_window_app.h"
#include "pages/study/study_workspace_view.h"
#include "pdf_fixture.h"
#include "pptx_fixture.h"
#include "services/assistant/ai_assistant_exceptions.h"
#include "services/assistant/ai_assistant_service.h"
#include "services/study/study_document_preparation.h"
#include "services/study/study_window_manager.h"
#include "session/session_test_support.h"
#include "state/app_theme_mode_controller.h"
#include "state/assistant/ai_assistant_controller.h"
#include "state/study/study_workspace_tab_controller.h"
#include "support/screenshots.h"
#include "widgets/pdf_page_view.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using test::await;

// The key is the lowered first character repeated 64 times, so "A讲义.pdf" becomes 64 times a.
// Titles used together must therefore start with different characters, and a title must not be
// empty.
AssistantStudyDocument doc(const QString& title)
{
    return AssistantStudyDocument { QString(64, title.at(0).toLower()), title,
        QStringLiteral("https://lms.campus.test/pluginfile.php/1/") + title };
}

// The backend's stored copies, in memory; the network is never asked.
class StoredCopyService final : public RemoteAiAssistantService {
public:
    // Static because it supplies the argument of the base constructor, which runs before this
    // object's own members exist.
    static Options offline()
    {
        Options options;
        options.preferences = std::make_shared<test::InMemoryPreferences>();
        options.store = std::make_shared<SecureUsageSyncStore>(
            std::make_shared<test::InMemorySecureStorage>(), options.preferences);
        return options;
    }

    // The log is borrowed and must outlive the service; null turns logging off.
    StoredCopyService(QMap<QString, AssistantStudyDocumentCopy> copies, QStringList* log)
        : RemoteAiAssistantService(offline())
        , _copies(std::move(copies))
        , _log(log)
    {
    }

    // Only the key decides the result. The optional is always filled, so the case of a missing
    // stored copy does not arise with this service.
    QCoro::Task<std::optional<AssistantStudyDocumentCopy>> downloadStudyDocument(QString key, QString) override
    {
        // Every other document is a one-page PDF: nothing is fetched from the learning site.
        co_return _copies.value(key, AssistantStudyDocumentCopy { test::studyPdf(1), kStudyPdfMimeType });
    }
    QCoro::Task<> uploadStudyDocument(QByteArray bytes, QString key, QString type, QString, QString) override
    {
        // Changes this service's own map only. The fixture hands each service its own copy of the
        // map, so other windows do not see the upload.
        _copies.insert(key, AssistantStudyDocumentCopy { bytes, type });
        co_return;
    }
    // The account is enrolled and Mirel is on; study questions get one fixed answer.
    QCoro::Task<bool> isEnabled(QString) override { co_return true; }
    // The switch is accepted but not remembered: isEnabled goes on answering true.
    QCoro::Task<> setEnabled(QString, bool) override { co_return; }
    QCoro::Task<AssistantCapabilities> loadCapabilities(QString) override
    {
        AssistantCapabilities capabilities;
        capabilities.available = true;
        capabilities.thinkingModes
            = { AssistantThinkingMode::low, AssistantThinkingMode::medium, AssistantThinkingMode::high };
        co_return capabilities;
    }
    QCoro::Task<AssistantQuota> loadQuota(QString) override { co_return AssistantQuota { 1000, false }; }
    QCoro::Task<AssistantMemorySnapshot> loadMemories(QString) override { co_return AssistantMemorySnapshot {}; }
    QCoro::Task<AssistantMemorySnapshot> saveMemories(
        QString, QList<AssistantMemoryEntry> entries, qint64 version) override
    {
        // Answers as a backend that accepted the save, so version 4 comes back as 5. Nothing is
        // kept, and loading gives an empty snapshot again.
        co_return AssistantMemorySnapshot { version + 1, entries };
    }
    QCoro::Task<AssistantHistorySnapshot> loadHistory(QString) override { co_return AssistantHistorySnapshot {}; }
    QCoro::Task<AssistantHistorySnapshot> saveHistory(
        QString, QList<AssistantConversation> conversations, qint64 version) override
    {
        co_return AssistantHistorySnapshot { version + 1, conversations };
    }
    QCoro::Task<AssistantChatResult> studyChat(QString, QList<AssistantConversationMessage>, AssistantOperationActive,
        QString, AssistantProgressCallback, QString, QList<AssistantInputAttachment>) override
    {
        // The messages, attachments and progress callback are ignored; the answer is complete at
        // once.
        AssistantChatResult result;
        result.answer = QStringLiteral("熵是混乱程度的量度。");
        co_return result;
    }
    // Logs through the service itself, which lets the teardown test see where the real disposal
    // falls among the steps the window reports.
    void dispose() override
    {
        if (_log) {
            *_log << QStringLiteral("service disposed");
        }
    }

private:
    QMap<QString, AssistantStudyDocumentCopy> _copies;
    QStringList* _log;
};

// The real window manager, counting how often each window was given the focus.
class CountingWindowManager final : public WindowManager {
public:
    // The flag is taken by value, so a later change in the fixture does not reach a window that is
    // already open. The map is borrowed from the fixture.
    CountingWindowManager(QWidget* window, QMap<QWidget*, int>* focused, bool positions)
        : _real(window)
        , _window(window)
        , _focused(focused)
        , _positions(positions)
    {
    }
    QCoro::Task<> prepare() override { return _real.prepare(); }
    QCoro::Task<> waitUntilReadyToShow(WindowOptions options, std::function<QCoro::Task<>()> whenReady) override
    {
        return _real.waitUntilReadyToShow(std::move(options), std::move(whenReady));
    }
    // Without positions it behaves as on Wayland.
    bool hasGlobalPositions() const override { return _positions && _real.hasGlobalPositions(); }
    // Must agree with hasGlobalPositions: a manager that denies positions may not report a frame
    // either.
    std::optional<QRectF> frame() const override { return _positions ? _real.frame() : std::nullopt; }
    QSizeF size() const override { return _real.size(); }
    void setTitle(const QString& title) override { _real.setTitle(title); }
    void setSize(QSizeF size) override { _real.setSize(size); }
    void setMinimumSize(QSizeF size) override { _real.setMinimumSize(size); }
    void center() override { _real.center(); }
    void show() override { _real.show(); }
    void focus() override
    {
        // A window not counted yet starts from zero, as the map's operator[] adds the missing
        // entry.
        ++(*_focused)[_window];
        _real.focus();
    }
    void close() override { _real.close(); }

private:
    QtWindowManager _real;
    QWidget* _window;
    // Keyed by window and shared by the managers of one test, so that a test can tell which window
    // got the focus.
    QMap<QWidget*, int>* _focused;
    bool _positions;
};

// Makes the assistant's start fail, which lets a test see how the window reports an error during
// its set-up.
class FailingAssistant final : public AiAssistantController {
public:
    using AiAssistantController::AiAssistantController;
    QCoro::Task<> initialize() override
    {
        throw AiAssistantException(QStringLiteral("Mirel暂时无法连接。"));
        // Not reached; it makes the function a coroutine, so the exception is delivered when
        // initialize is awaited.
        co_return;
    }
};

// Starts each test signed in, with a PDF and a slide deck already stored, and with a hub that can
// build study windows. Windows borrow the fixture's data through callbacks that capture this, so
// they must be gone before the fixture is.
class StudyWindowAppTest : public test::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // The sign-in is what lets a window reach its workspace; the last test clears it to get
        // the message screen instead.
        storeCredentials(kUser, kPassword);
        copies.insert(doc("A讲义.pdf").key, { test::studyPdf(3), kStudyPdfMimeType });
        copies.insert(doc("B幻灯片.pptx").key,
            { test::PptxFixture::deck(
                  { test::PptxFixture::textBox({ "第一张" }), test::PptxFixture::textBox({ "第二张" }) })
                    .bytes(),
                kStudyPptxMimeType });
        // The options are built by a callback when a window needs them, which is why a flag
        // changed after SetUp still has an effect.
        installOrvuWindows(hub, {}, {}, QProcessEnvironment(), [this] { return studyOptions(); });
    }

    void TearDown() override
    {
        // Windows still open are deleted before the base class takes down the services they use. A
        // hub entry without a widget does no harm, since deleting null does nothing.
        for (const WindowInfo& window : hub->windows()) {
            delete hub->windowWidget(window.id);
        }
        // Lets events left by the deleted windows run while the fixture is still whole.
        test::spin(std::chrono::milliseconds(10));
        SessionTest::TearDown();
    }

    StudyWindowAppOptions studyOptions()
    {
        StudyWindowAppOptions o;
        o.preferences = preferences;
        o.session = [this] { return std::make_unique<AppSessionController>(services(), AppSessionScope::studyWindow); };
        // The map is copied when the service is created, so a document has to be inserted before
        // its window opens.
        o.assistantService = [this] { return std::make_unique<StoredCopyService>(copies, &trace); };
        // Read once per set of options: windows opened earlier keep the controller they were
        // given.
        if (failAssistant) {
            o.assistantController = [](auto* context, auto* service, auto* session, auto* taCourses) {
                return std::make_unique<FailingAssistant>(context, service, session, taCourses);
            };
        }
        // Windows write into the same list, so a test that compares the order of steps keeps to a
        // single window.
        o.trace = [this](const QString& step) { trace << step; };
        o.windowManager = [this](QWidget* window) {
            return std::make_unique<CountingWindowManager>(window, &focused, globalPositions);
        };
        return o;
    }

    // Returns a window whose set-up is over. The move comes last so that placement during set-up
    // cannot undo the position the test asks for. TearDown deletes the window unless the test or
    // the window itself did so before.
    StudyWindowApp& open(const QList<AssistantStudyDocument>& documents, QPoint at)
    {
        const WindowId id = await(StudyWindowManager(hub).create(documents));
        auto* app = qobject_cast<StudyWindowApp*>(hub->windowWidget(id));
        EXPECT_NE(app, nullptr);
        await(app->initialized());
        app->move(at);
        return *app;
    }

    // The hub lists one more entry than there are study windows, and the cast skips what is not a
    // StudyWindowApp. Tests rely on the order: a newly opened window comes last.
    QList<StudyWindowApp*> studyWindows() const
    {
        QList<StudyWindowApp*> result;
        for (const WindowInfo& window : hub->windows()) {
            if (auto* app = qobject_cast<StudyWindowApp*>(hub->windowWidget(window.id))) {
                result << app;
            }
        }
        return result;
    }

    // Keys in tab order, so that comparing them also checks where a moved tab was placed.
    static QStringList keysOf(StudyWindowApp& app)
    {
        QStringList keys;
        for (const AssistantStudyDocument& d : app.tabs()->documents()) {
            keys << d.key;
        }
        return keys;
    }

    std::shared_ptr<InProcessWindowHub> hub = std::make_shared<InProcessWindowHub>();
    QMap<QString, AssistantStudyDocumentCopy> copies;
    QStringList trace;
    bool failAssistant = false;
    QMap<QWidget*, int> focused;
    bool globalPositions = true;
};

TEST(StudyWindowTitleTest, NamesUpToTwoDocumentsAndCountsTheRest)
{
    EXPECT_EQ(studyWindowTitle({}), QStringLiteral("学业整理"));
    EXPECT_EQ(studyWindowTitle({ doc("A") }), QStringLiteral("A"));
    EXPECT_EQ(studyWindowTitle({ doc("A"), doc("B") }), QStringLiteral("A和B"));
    // The number is the total of 3 documents, not the 1 that is left unnamed.
    EXPECT_EQ(studyWindowTitle({ doc("A"), doc("B"), doc("C") }), QStringLiteral("A和B和其他共3个页面"));
}

TEST_F(StudyWindowAppTest, SetUpRunsInOrderAndShowsTheWorkspace)
{
    StudyWindowApp& app = open({ doc("A讲义.pdf"), doc("B幻灯片.pptx") }, QPoint(0, 0));
    // The list is compared whole, so a step added, renamed or moved in the set-up needs the same
    // change here.
    const QStringList expected { "create theme", "create tabs", "start methodHandler", "create session",
        "start restore", "create taCourses", "create assistantService", "create contextCoordinator",
        "create assistantController", "start assistantController.initialize" };
    EXPECT_EQ(trace, expected);
    // 1440 x 900 where the screen has room; the test screen is smaller.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The expected size goes through the same fitting function with the real screen, so the check
    // holds on large and small screens alike.
    EXPECT_EQ(app.size(), QtWindowManager::fittedSize(QSizeF(1440, 900), QSizeF(980, 680), available));
    EXPECT_EQ(app.minimumSize(), QSize(980, 680));
    EXPECT_EQ(app.windowTitle(), QStringLiteral("A讲义.pdf和B幻灯片.pptx"));
    EXPECT_TRUE(app.isVisible());
    ASSERT_EQ(app.screen(), StudyWindowApp::Screen::workspace);
    StudyWorkspaceView* workspace = app.workspace();
    ASSERT_NE(workspace, nullptr);
    // Set-up ends before the document is loaded, so the viewer is waited for separately.
    ASSERT_TRUE(test::waitUntil(
        [&] { return workspace->pane(doc("A讲义.pdf").key)->shown() == StudyDocumentPane::Shown::viewer; }));
    test::spin(std::chrono::milliseconds(300));
    app.grab().save(test::screenshotPath(QStringLiteral("study"), QStringLiteral("study_window_pdf")));
    // Selecting the tab brings up the second document, whose viewer again takes a while to appear.
    QTest::mouseClick(workspace->tabBar()->tab(doc("B幻灯片.pptx").key), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil(
        [&] { return workspace->pane(doc("B幻灯片.pptx").key)->shown() == StudyDocumentPane::Shown::viewer; }));
    test::spin(std::chrono::milliseconds(300));
    app.grab().save(test::screenshotPath(QStringLiteral("study"), QStringLiteral("study_window_pptx")));

    // Teardown: the handler first, then the listener, then the members in their fixed order.
    trace.clear();
    // The id is taken first because the window is gone after the next line, yet the hub is still
    // asked about it.
    const WindowId id = app.windowId();
    delete &app;
    // Users go before what they use: the controller before its service, and the session at the
    // very end. "service disposed" comes from the service and must fall just before the window's
    // own step for it.
    const QStringList teardown { "dispose methodHandler", "dispose tabsListener", "dispose tabs",
        "dispose assistantController", "service disposed", "dispose assistantService", "dispose contextCoordinator",
        "dispose taCourses", "dispose theme", "dispose session" };
    EXPECT_EQ(trace, teardown);
    // With its handler removed, a call to the window fails as for a window that never offered
    // methods.
    EXPECT_THROW(await(hub->invokeMethod(id, QStringLiteral("study.focus"), Json())), MissingPluginException);
}

// The window's black first background never shows through the themed workspace: the gutter of the
// page view's scroll bar has the page background of the window's own theme.
TEST_F(StudyWindowAppTest, TheWorkspaceShowsItsThemeNotTheWindowsFirstBackground)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Seeded before opening, because the window takes its brightness from the stored
        // preference while it is set up.
        preferences->seed(
            AppThemeModeController::kThemeModeKey, dark ? QStringLiteral("dark") : QStringLiteral("light"));
        StudyWindowApp& app = open({ doc("A讲义.pdf") }, QPoint(0, 0));
        StudyWorkspaceView* workspace = app.workspace();
        ASSERT_NE(workspace, nullptr);
        StudyDocumentPane* pane = workspace->pane(doc("A讲义.pdf").key);
        ASSERT_TRUE(test::waitUntil([&] { return pane->shown() == StudyDocumentPane::Shown::viewer; }));
        auto* viewer = qobject_cast<StudyDocumentViewer*>(pane->viewer());
        ASSERT_NE(viewer, nullptr);
        auto* pdf = qobject_cast<PdfStudyDocumentView*>(viewer->view());
        ASSERT_NE(pdf, nullptr);
        test::spin(std::chrono::milliseconds(100));
        QScrollBar* bar = pdf->pageView()->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        const QImage shot = app.grab().toImage();
        // Below the thumb, where the bar shows what lies behind it.
        const QPoint gutter = bar->mapTo(&app, QPoint(bar->width() / 2, bar->height() - 4));
        const QColor seen = shot.pixelColor(gutter);
        if (dark) {
            EXPECT_LT(seen.lightnessF(), 0.3) << seen.name().toStdString();
        } else {
            // This round is the telling one: a black background has lightness 0 and would fall far
            // below 0.7.
            EXPECT_GT(seen.lightnessF(), 0.7) << seen.name().toStdString();
        }
        // Closed within the round, so the next window starts from the newly seeded mode.
        delete &app;
    }
}

// A window that opens on its workspace puts the keyboard in the question field: what the student
// types at once goes into the question.
TEST_F(StudyWindowAppTest, TheKeyboardStartsInTheQuestionField)
{
    StudyWindowApp& app = open({ doc("A讲义.pdf"), doc("B幻灯片.pptx") }, QPoint(0, 0));
    // Qt reports no focus widget while no window of the application is active, so activation has
    // to come first.
    app.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app));
    StudyWorkspaceView* workspace = app.workspace();
    ASSERT_NE(workspace, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return workspace->questionPanel() != nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == workspace->questionPanel()->field(); }));
    // The keys go to whatever holds the focus, not to the field by name, so the text arrives in
    // the question only if the focus is right.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("entropy"));
    EXPECT_EQ(workspace->questionPanel()->questionText(), QStringLiteral("entropy"));
}

TEST_F(StudyWindowAppTest, WindowMethods)
{
    StudyWindowApp& app = open({ doc("A讲义.pdf") }, QPoint(100, 200));
    // The real frame is read back instead of trusting the requested position, and the points below
    // are derived from it.
    const std::optional<QRectF> frame = app.windowManager()->frame();
    ASSERT_TRUE(frame.has_value());
    const double left = frame->left();
    const double top = frame->top();
    // Sends the call through the hub, the way another window would, instead of calling the widget.
    const auto call = [&](const char* method, const Json& argument) {
        return await(hub->invokeMethod(app.windowId(), QString::fromLatin1(method), argument));
    };
    const auto point = [](double x, double y) { return Json { { "x", x }, { "y", y } }; };

    EXPECT_EQ(call("study.containsDocument", toJson(doc("A讲义.pdf").key)), Json(true));
    // A null argument is answered with false and is not treated as an error.
    EXPECT_EQ(call("study.containsDocument", Json()), Json(false));
    struct Hit {
        const char* name;
        Json point;
        bool hit;
    };
    // The band that accepts tabs reaches 96 below the top of the frame, edges included. With the
    // top at 200, y 296 is a hit and 296.5 is not; the right edge itself still counts.
    const std::vector<Hit> hits {
        { "96 below the top", point(left + 10, top + 96), true },
        { "96.5 below the top", point(left + 10, top + 96.5), false },
        { "the top-left corner", point(left, top), true },
        { "left of the window", point(left - 1, top + 10), false },
        { "the right edge", point(frame->right(), top + 10), true },
    };
    for (const Hit& h : hits) {
        EXPECT_EQ(call("study.hitTest", h.point), Json(h.hit)) << h.name;
    }
    // An argument that is not a point raises an error, whereas an unknown method below merely
    // answers null.
    EXPECT_THROW(call("study.hitTest", Json("here")), FormatException);
    EXPECT_EQ(call("study.unknown", Json(1)), Json());

    // Accepting a held document only activates it; a new one becomes the active tab.
    app.tabs()->add(doc("C"));
    EXPECT_EQ(app.windowTitle(), QStringLiteral("A讲义.pdf和C"));
    // Opening may already have counted a focus, so the check looks at the difference.
    const int focusedBefore = focused.value(&app);
    EXPECT_EQ(call("study.acceptDocument", doc("A讲义.pdf").toJson()), Json(true));
    EXPECT_EQ(focused.value(&app), focusedBefore + 1);
    // The document is not added twice and the order of the tabs stays; only the active key
    // changes.
    EXPECT_EQ(keysOf(app), (QStringList { doc("A讲义.pdf").key, doc("C").key }));
    EXPECT_EQ(app.tabs()->activeKey(), doc("A讲义.pdf").key);
    EXPECT_EQ(call("study.acceptDocument", doc("D").toJson()), Json(true));
    EXPECT_EQ(app.tabs()->activeKey(), doc("D").key);
    EXPECT_EQ(app.windowTitle(), QStringLiteral("A讲义.pdf和C和其他共3个页面"));
    EXPECT_THROW(call("study.acceptDocument", Json { { "key", "x" } }), FormatException);
    // The rejected call left no trace: A, C and D are still the three tabs.
    EXPECT_EQ(app.tabs()->documents().size(), 3);
}

TEST_F(StudyWindowAppTest, DraggedOutTabsMoveToTheWindowUnderTheDropOrToANewOne)
{
    StudyWindowApp& first = open({ doc("A讲义.pdf"), doc("B幻灯片.pptx") }, QPoint(0, 0));
    // Far enough to the right that the two frames do not overlap, so a drop point belongs to one
    // window at most.
    StudyWindowApp& second = open({ doc("C") }, QPoint(2000, 0));
    const QPointF firstTopLeft = first.windowManager()->frame()->topLeft();

    // Inside the own frame (even far below the tab bar): nothing happens.
    await(first.handleExternalDrop(doc("A讲义.pdf"), QPointF(700, 800)));
    EXPECT_EQ(keysOf(first).size(), 2);
    EXPECT_EQ(hub->windows().size(), 3);

    // Over the other window's top band: it moves there and becomes its active tab.
    const QPointF overSecond = second.windowManager()->frame()->topLeft() + QPointF(100, 50) - firstTopLeft;
    await(first.handleExternalDrop(doc("A讲义.pdf"), overSecond));
    EXPECT_EQ(keysOf(first), QStringList { doc("B幻灯片.pptx").key });
    EXPECT_EQ(keysOf(second), (QStringList { doc("C").key, doc("A讲义.pdf").key }));
    EXPECT_EQ(second.tabs()->activeKey(), doc("A讲义.pdf").key);
    // The key must leave the set once the drop is finished, or the same document could not be
    // dragged again.
    EXPECT_TRUE(first.dragsInFlight().isEmpty());

    // A second drop of the same key while the first is handled is ignored.
    const QPointF desktop(-3000, -3000);
    // Not awaited yet: the coroutine runs to its first suspension and has already recorded the key
    // by then.
    QCoro::Task<> dropping = first.handleExternalDrop(doc("B幻灯片.pptx"), desktop);
    EXPECT_TRUE(first.dragsInFlight().contains(doc("B幻灯片.pptx").key));
    await(first.handleExternalDrop(doc("B幻灯片.pptx"), desktop));
    // The source closes itself when its last tab leaves. The guarded pointer becomes null at that
    // moment, and first must not be used any more.
    const QPointer<StudyWindowApp> emptied(&first);
    await(std::move(dropping));
    // Over the desktop: a new window with the document, and the emptied source closes.
    ASSERT_TRUE(test::waitUntil([&] { return emptied.isNull(); }));
    const QList<StudyWindowApp*> windows = studyWindows();
    // One new window and not two, which also shows that the repeated drop opened nothing.
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[0], &second);
    // This window was not opened through open(), so its set-up has to be awaited before its tabs
    // are read.
    await(windows[1]->initialized());
    EXPECT_EQ(keysOf(*windows[1]), QStringList { doc("B幻灯片.pptx").key });
    EXPECT_EQ(windows[1]->windowTitle(), QStringLiteral("B幻灯片.pptx"));

    // The main window's openStudyDocument focuses the study window that holds the document.
    AppNavigationCoordinator navigation(nullptr, nullptr, nullptr, {}, nullptr, nullptr, nullptr, hub);
    const int focusedBefore = focused.value(&second);
    const int otherBefore = focused.value(windows[1]);
    await(navigation.openStudyDocument(doc("A讲义.pdf")));
    // The document was moved to the second window above, so that window is focused and none is
    // created.
    EXPECT_EQ(studyWindows().size(), 2);
    EXPECT_EQ(focused.value(&second), focusedBefore + 1);
    EXPECT_EQ(focused.value(windows[1]), otherBefore);
}

TEST_F(StudyWindowAppTest, ATurnInOneWindowLeavesTheOthersAssistantAlone)
{
    // Both windows hold the same document and thus the same key, so a state shared by key would
    // show up here.
    StudyWindowApp& first = open({ doc("A讲义.pdf") }, QPoint(0, 0));
    StudyWindowApp& second = open({ doc("A讲义.pdf") }, QPoint(2000, 0));
    ASSERT_NE(first.assistantController(), second.assistantController());
    StudyWorkspaceView* workspace = first.workspace();
    ASSERT_NE(workspace, nullptr);
    // Asking needs the page snapshot and the access state, which arrive some time after the
    // workspace is shown.
    ASSERT_TRUE(test::waitUntil([&] {
        StudyDocumentRuntime* runtime = workspace->runtime(doc("A讲义.pdf").key);
        return runtime && runtime->pageSnapshot && runtime->access;
    }));
    workspace->runtime(doc("A讲义.pdf").key)->questionText = QStringLiteral("什么是熵？");
    await(workspace->ask(doc("A讲义.pdf")));

    const QList<AssistantConversation> asked = first.assistantController()->studyConversationHistory();
    ASSERT_EQ(asked.size(), 1);
    // The question and its answer, stored as two messages of one conversation.
    ASSERT_EQ(asked[0].messages.size(), 2);
    EXPECT_EQ(asked[0].messages[0].content, QStringLiteral("什么是熵？"));
    EXPECT_EQ(asked[0].messages[1].content, QStringLiteral("熵是混乱程度的量度。"));
    EXPECT_TRUE(second.assistantController()->studyConversationHistory().isEmpty());
    EXPECT_FALSE(second.assistantController()->sending());
    ASSERT_NE(second.workspace()->questionPanel(), nullptr);
    EXPECT_EQ(second.workspace()->questionPanel()->bubbleCount(), 0);
    // The panel catches up with the controller a little later, so its two bubbles are waited for.
    ASSERT_TRUE(test::waitUntil([&] { return first.workspace()->questionPanel()->bubbleCount() == 2; }));
}

TEST_F(StudyWindowAppTest, WithoutGlobalPositionsADropOutsideTheWindowOpensANewOne)
{
    // Must precede open(), because the window manager takes the flag when it is created.
    globalPositions = false;
    StudyWindowApp& first = open({ doc("A讲义.pdf"), doc("B幻灯片.pptx") }, QPoint(0, 0));
    StudyWindowApp& second = open({ doc("C") }, QPoint(0, 0));
    // No window can be hit: its band is unknown.
    EXPECT_EQ(
        await(hub->invokeMethod(second.windowId(), QStringLiteral("study.hitTest"), Json { { "x", 10 }, { "y", 10 } })),
        Json(false));
    // Without a frame the point is measured against the window's own size. The corner (width,
    // height) still counts as inside, so nothing moves; one pixel past the width does, although
    // its height is within the window.
    await(first.handleExternalDrop(doc("A讲义.pdf"), QPointF(first.width(), first.height())));
    EXPECT_EQ(hub->windows().size(), 3);
    await(first.handleExternalDrop(doc("A讲义.pdf"), QPointF(first.width() + 1, 10)));
    // The second window lies at the same place but is passed over, and the document gets a third
    // study window.
    ASSERT_EQ(studyWindows().size(), 3);
    EXPECT_EQ(keysOf(first), QStringList { doc("B幻灯片.pptx").key });
    EXPECT_EQ(keysOf(second), QStringList { doc("C").key });
    EXPECT_EQ(keysOf(*studyWindows()[2]), QStringList { doc("A讲义.pdf").key });
}

TEST_F(StudyWindowAppTest, ASetUpFailureOrAMissingSignInIsShownInsteadOfTheWorkspace)
{
    failAssistant = true;
    StudyWindowApp& failed = open({ doc("A讲义.pdf") }, QPoint(0, 0));
    EXPECT_EQ(failed.screen(), StudyWindowApp::Screen::message);
    // The text of the exception is shown to the student unchanged.
    EXPECT_EQ(failed.messageText(), QStringLiteral("Mirel暂时无法连接。"));
    auto* text = failed.findChild<QWidget*>(QStringLiteral("study-window-message-text"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());

    // The second window gets a working assistant again, so the missing sign-in is the only reason
    // left for its message.
    failAssistant = false;
    await(SecureCredentialStore(secureStorage, channels).clear());
    StudyWindowApp& signedOut = open({ doc("C") }, QPoint(0, 0));
    EXPECT_EQ(signedOut.screen(), StudyWindowApp::Screen::message);
    EXPECT_EQ(signedOut.messageText(), StudyWindowApp::kSignInFirst);
    // The window still serves its methods.
    EXPECT_EQ(
        await(hub->invokeMethod(signedOut.windowId(), QStringLiteral("study.containsDocument"), toJson(doc("C").key))),
        Json(true));
}

} // namespace
} // namespace orvu
