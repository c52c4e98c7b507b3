/*
 * Drives the study workspace as a student would, with clicks, key presses and typed text, and
 * checks what reaches the assistant, the preferences and the open tabs. Small builders make
 * documents, messages and conversations; the fixture puts a StudyWorkspaceView into a navigator
 * over a scripted assistant and in-memory preferences. Its usual path is show, then ready for a
 * document, then an action whose effect is awaited or polled for. Operations that open a dialog
 * are started first, the dialog is answered while they are suspended, and only then are they
 * awaited. Some tests also save screenshots along the way.
 */
#include "pages/home/home_study_history.h"
#include "pages/study/study_compact_icon_button.h"
#include "pages/study/study_document_pane.h"
#include "pages/study/study_document_tab_bar.h"
#include "pages/study/study_organization_panel.h"
#include "pages/study/study_page_selector.h"
#include "pages/study/study_question_panel.h"
#include "pages/study/study_workspace_view.h"
#include "pdf_fixture.h"
#include "pptx_fixture.h"
#include "scripted_study_assistant.h"
#include "services/study/study_history.h"
#include "state/study/study_workspace_tab_controller.h"
#include "support/async_test.h"
#include "support/in_memory_preferences.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_text.h"
#include "widgets/pdf_page_view.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using test::await;
using test::waitUntil;

// The key is the title's first character in lower case, 64 times over: "A讲义.pdf" gets 64 times
// "a". Titles with the same first letter therefore stand for the same document, so tests that need
// different documents use different letters.
AssistantStudyDocument doc(const QString& title)
{
    return AssistantStudyDocument { QString(64, title.at(0).toLower()), title,
        QStringLiteral("https://lms.campus.test/pluginfile.php/1/") + title };
}

// Unless a time is given, messages share the instant 0, and only their place in the list orders
// them.
AssistantStoredMessage message(const QString& role, const QString& content,
    std::optional<AssistantStudyMessageContext> context = std::nullopt, qint64 at = 0)
{
    AssistantStoredMessage m;
    m.role = role;
    m.content = content;
    m.createdAt = Instant::fromMicroseconds(at);
    m.studyContext = context;
    return m;
}

// Also serves as the expected value for a question sent about the current page, so its scope text
// has to match what the view sends.
AssistantStudyMessageContext question(QList<qint64> pages = { 1 })
{
    return { AssistantStudyEntryType::question, pages, QStringLiteral("current_page") };
}

// Differs from question only in the entry type, which is what the history functions have to tell
// apart.
AssistantStudyMessageContext organization(QList<qint64> pages)
{
    return { AssistantStudyEntryType::organization, pages, QStringLiteral("current_page") };
}

// The title stays empty by default, so a display title has to come from the messages or the
// document.
AssistantConversation study(const QString& id, const AssistantStudyDocument& d, QList<AssistantStoredMessage> messages,
    qint64 updated = 0, const QString& title = {})
{
    AssistantConversation c;
    c.id = id;
    c.title = title;
    c.kind = AssistantConversationKind::study;
    c.studyDocument = d;
    c.messages = std::move(messages);
    c.updatedAt = Instant::fromMicroseconds(updated);
    return c;
}

TEST(StudyHistoryTest, DisplayTitlesAndQuestionConversations)
{
    const AssistantStudyDocument a = doc("A讲义.pdf");
    const QString q34(34, u'问');
    const QString q35(35, u'问');
    struct Case {
        const char* name;
        AssistantConversation conversation;
        QString title;
    };
    // The title comes from the first question the user asked. 34 characters are the limit: 35
    // become the first 34 plus an ellipsis. Runs of white space shrink to one blank and the ends
    // are trimmed. Organisation requests are passed over, and an assistant's message is no
    // question even in a question context, so the last case falls back to the document's title.
    const std::vector<Case> cases {
        { "34 characters stay whole", study("1", a, { message("user", q34, question()) }), q34 },
        { "35 characters are cut", study("2", a, { message("user", q35, question()) }), QString(34, u'问') + "…" },
        { "white space folded", study("3", a, { message("user", "  熵\n\t是 什么 ", question()) }), "熵 是 什么" },
        { "organisations are no questions",
            study("4", a,
                { message("user", "整理第 1 页", organization({ 1 })), message("user", "后来的问题", question()) }),
            "后来的问题" },
        { "no question: the document's title", study("5", a, { message("assistant", "答", question()) }), "A讲义.pdf" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(studyConversationDisplayTitle(c.conversation), c.title) << c.name;
    }
    // A conversation that is not made a study one keeps its own title, with nothing derived from
    // messages.
    AssistantConversation general;
    general.id = "g";
    general.title = QStringLiteral("新对话");
    EXPECT_EQ(studyConversationDisplayTitle(general), QStringLiteral("新对话"));

    const AssistantStudyDocument b = doc("B幻灯片.pptx");
    // Filter and order at once. "organised" is the newest for document a, at 300, but holds no
    // question; "other" belongs to b. What remains is sorted by update time, latest first: "new"
    // at 200 before "old" at 100.
    const QList<AssistantConversation> all {
        study("old", a, { message("user", "旧", question()) }, 100),
        study("organised", a, { message("assistant", "整理", organization({ 1 })) }, 300),
        study("other", b, { message("user", "别的", question()) }, 400),
        study("new", a, { message("user", "新", question()) }, 200),
    };
    QStringList ids;
    for (const AssistantConversation& c : studyQuestionConversationsForDocument(all, a.key)) {
        ids << c.id;
    }
    EXPECT_EQ(ids, (QStringList { "new", "old" }));

    // Pending takes a conversation, a running send and a question waiting in it. Each false case
    // lacks one of these: the send, the conversation, or the question, since an organisation
    // request does not count.
    EXPECT_FALSE(isStudyQuestionPending(all[0], false));
    EXPECT_FALSE(isStudyQuestionPending(std::nullopt, true));
    EXPECT_TRUE(isStudyQuestionPending(all[0], true));
    EXPECT_FALSE(isStudyQuestionPending(study("x", a, { message("user", "整理", organization({ 1 })) }), true));
}

// The student's question sits on the right in a bubble as wide as its text, up to the width the
// pane leaves it: a long question fills the line instead of wrapping into a narrow column.
TEST(StudyQuestionBubbleTest, AQuestionBubbleIsAsWideAsItsTextAllows)
{
    OrvuTheme::installApplication(std::make_shared<OrvuThemeData>(AppTheme::monochrome(Brightness::light)));
    // Empty handlers are enough, as the panel is only given a state to display and is never
    // operated.
    StudyQuestionPanel panel(StudyQuestionPanel::Handlers {}, QString());
    panel.resize(360, 600);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const QString longQuestion
        = QStringLiteral("Why does the entropy of an isolated system never decrease, and what does that mean here?");
    StudyQuestionPanel::State state;
    state.messages
        = { message("user", QStringLiteral("为什么？"), question()), message("user", longQuestion, question()) };
    panel.apply(state);
    // Gives the event loop time to lay out the new bubbles; widths read right after apply could
    // still be the old ones.
    test::spin(std::chrono::milliseconds(50));
    const QList<QWidget*> bubbles = panel.findChildren<QWidget*>(QStringLiteral("study-message-user"));
    ASSERT_EQ(bubbles.size(), 2);
    auto* shortText = bubbles[0]->findChild<QLabel*>();
    auto* longText = bubbles[1]->findChild<QLabel*>();
    ASSERT_TRUE(shortText && longText);
    // Short: the bubble hugs the text, at the right edge.
    EXPECT_LT(shortText->width(), 100);
    // QRect::right() is the last pixel column on both sides, so the two can be compared without an
    // offset.
    EXPECT_EQ(shortText->geometry().right(), bubbles[0]->rect().right());
    // Long: the whole row (the pane less its 12-point insets), and every line of it shown.
    EXPECT_GE(longText->width(), bubbles[1]->width() - 1);
    // A label lower than heightForWidth for its actual width would cut off its last lines.
    EXPECT_GE(longText->height(), longText->heightForWidth(longText->width()));
    panel.grab().save(test::screenshotPath(QStringLiteral("study"), QStringLiteral("question_bubbles")));
}

// Holds what a workspace view needs for one test. The order of the members matters: navigator
// comes after assistant, preferences and tabs, so it is destroyed before them and the widgets in
// it do not outlast the objects they point to.
class StudyWorkspaceViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A static initialiser runs once per process, so the theme is installed by the first test
        // of this fixture and then stays for the others.
        static const bool themed = [] {
            OrvuTheme::installApplication(std::make_shared<OrvuThemeData>(AppTheme::monochrome(Brightness::light)));
            return true;
        }();
        Q_UNUSED(themed);
        // The scripted files, found by document key: a PDF of 12 pages and a deck of 3 slides. The
        // page counts return in the expected texts and limits below.
        assistant.copies.insert(pdf.key, { test::studyPdf(12), QStringLiteral("application/pdf") });
        assistant.copies.insert(deck.key,
            { test::PptxFixture::deck(
                  { test::PptxFixture::textBox({ "热力学第二定律" }), test::PptxFixture::textBox({ "卡诺循环" }),
                      test::PptxFixture::textBox({ "小结" }) })
                    .bytes(),
                QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation") });
    }

    // Without an argument both documents are open, and the first one is the initial document. Call
    // it once per test: assigning tabs destroys the previous controller, to which an earlier view
    // would still hold a pointer.
    StudyWorkspaceView& show(QList<AssistantStudyDocument> documents = {})
    {
        if (documents.isEmpty()) {
            documents = { pdf, deck };
        }
        tabs = std::make_unique<StudyWorkspaceTabController>(documents);
        StudyWorkspaceView::Inputs inputs;
        inputs.assistant = &assistant;
        inputs.initialDocument = documents.first();
        inputs.tabs = tabs.get();
        inputs.preferences = preferences;
        inputs.onEmpty = [this] { ++emptied; };
        navigator = std::make_unique<OrvuNavigator>();
        auto* view = new StudyWorkspaceView(std::move(inputs));
        navigator->setRootPage(view);
        navigator->resize(1440, 900);
        navigator->show();
        // EXPECT rather than ASSERT, because a googletest ASSERT returns without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(navigator.get()));
        return *view;
    }

    // Waits until the document's viewer has reported its first page.
    StudyDocumentRuntime& ready(StudyWorkspaceView& view, const AssistantStudyDocument& d)
    {
        // The runtime can exist before its file and its viewer are there, so both the snapshot and
        // the access are waited for. Asking or organising needs a known current page.
        EXPECT_TRUE(waitUntil([&] {
            StudyDocumentRuntime* runtime = view.runtime(d.key);
            return runtime && runtime->pageSnapshot && runtime->access;
        }));
        return *view.runtime(d.key);
    }

    // Searches the navigator afresh each time and gives nullptr when no dialog is open, so tests
    // poll it both for a dialog to appear and for it to go.
    OrvuModalRoute* modal() const { return navigator->findChild<OrvuModalRoute*>(); }

    // Commits the whole text as an input method does, which also works for Chinese characters that
    // have no key of their own. The text goes in at the cursor and does not replace what is there,
    // so callers clear the field first where that matters.
    void type(QWidget* field, const QString& text)
    {
        field->setFocus();
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(field, &event);
    }

    const AssistantStudyDocument pdf = doc("A讲义.pdf");
    const AssistantStudyDocument deck = doc("B幻灯片.pptx");
    test::ScriptedStudyAssistant assistant;
    std::shared_ptr<test::InMemoryPreferences> preferences = std::make_shared<test::InMemoryPreferences>();
    std::unique_ptr<StudyWorkspaceTabController> tabs;
    std::unique_ptr<OrvuNavigator> navigator;
    // Counts the runs of onEmpty, so a test can tell one run from several.
    int emptied = 0;
};

TEST_F(StudyWorkspaceViewTest, SizesClampAndAreSavedOnceAfterQuickChanges)
{
    // 700 lies above the 620 that a drag can reach: the limits apply to dragging, not to loading.
    preferences->seed(StudyWorkspaceView::kAssistantWidthKey, "700"); // stored values are taken as they are
    StudyWorkspaceView& view = show();
    EXPECT_EQ(view.assistantWidth(), 700);
    EXPECT_EQ(view.assistantPane()->width(), 700);
    struct Case {
        std::function<void()> drag;
        std::function<double()> value;
        double expected;
    };
    // Each drag of 1000 overshoots its range, so the result is the limit wherever it started. The
    // cases share one view and build on each other: the assistant pane goes from 700 to 620, then
    // from 620 to 300. A negative distance enlarges the assistant and organisation panes but
    // shrinks the thumbnails, as the dividers lie on different sides.
    const std::vector<Case> cases {
        { [&] { view.resizeAssistant(-1000); }, [&] { return view.assistantWidth(); }, 620 },
        { [&] { view.resizeAssistant(1000); }, [&] { return view.assistantWidth(); }, 300 },
        { [&] { view.resizeThumbnails(1000); }, [&] { return view.thumbnailWidth(); }, 360 },
        { [&] { view.resizeThumbnails(-1000); }, [&] { return view.thumbnailWidth(); }, 150 },
        { [&] { view.resizeOrganization(-1000); }, [&] { return view.organizationHeight(); }, 420 },
        { [&] { view.resizeOrganization(1000); }, [&] { return view.organizationHeight(); }, 128 },
    };
    for (const Case& c : cases) {
        c.drag();
        EXPECT_EQ(c.value(), c.expected);
    }
    // Nothing is written during the drags; the save waits for a pause, which the 400 ms below
    // provide. Six changes then make 3 writes, one per size, with the last value of each.
    EXPECT_EQ(preferences->writeCount(), 0);
    test::spin(std::chrono::milliseconds(400));
    // One save of the three sizes.
    EXPECT_EQ(preferences->writeCount(), 3);
    EXPECT_EQ(preferences->getString(StudyWorkspaceView::kAssistantWidthKey), "300");
    EXPECT_EQ(preferences->getString(StudyWorkspaceView::kOrganizationHeightKey), "128");

    // The divider itself: dragging it 40 to the left widens the pane by 40.
    QWidget* divider = view.findChild<QWidget*>(QStringLiteral("study-assistant-divider"));
    ASSERT_NE(divider, nullptr);
    const QPoint at = divider->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, divider->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(divider, &press);
    const QPoint left = at - QPoint(40, 0);
    // As in a real drag, the move itself names no button while the left one is listed as held; a
    // handler that checks the held buttons depends on this.
    QMouseEvent move(QEvent::MouseMove, left, divider->mapToGlobal(left), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(divider, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, left, divider->mapToGlobal(left), Qt::LeftButton, {}, {});
    QApplication::sendEvent(divider, &release);
    // The last clamped width was 300, so 40 to the left gives 340.
    EXPECT_EQ(view.assistantWidth(), 340);
}

// The widest panes the drags allow still fit the smallest window: the assistant pane gives way so
// that the question field and its send button stay inside the window and the page keeps room;
// the stored width stays for a wider window.
TEST_F(StudyWorkspaceViewTest, TheWidestPanesFitTheSmallestWindow)
{
    preferences->seed(StudyWorkspaceView::kAssistantWidthKey, "620");
    preferences->seed(StudyWorkspaceView::kThumbnailWidthKey, "360");
    StudyWorkspaceView& view = show({ pdf });
    ready(view, pdf);
    struct Case {
        QSize window;
        int pane;
    };
    // A pane of -1 means that no exact width is expected: in the small window it only has to fit.
    // The small size comes first, so the wide one also proves that the pane grows back to 620.
    for (const Case& c : { Case { QSize(980, 680), -1 }, Case { QSize(1440, 900), 620 } }) {
        SCOPED_TRACE(c.window.width());
        navigator->resize(c.window);
        test::spin(std::chrono::milliseconds(50));
        // The chosen width, not the one on screen; it stays 620 even while the pane is drawn
        // narrower.
        EXPECT_EQ(view.assistantWidth(), 620);
        if (c.pane > 0) {
            EXPECT_EQ(view.assistantPane()->width(), c.pane);
        }
        // Mapped into the view's coordinates, since the pane's own geometry is relative to its
        // parent and could not be compared with view.rect().
        const QRect pane(view.assistantPane()->mapTo(&view, QPoint()), view.assistantPane()->size());
        EXPECT_LE(pane.right(), view.rect().right());
        QWidget* send = view.questionPanel()->sendButton();
        EXPECT_TRUE(view.rect().contains(QRect(send->mapTo(&view, QPoint()), send->size())));
        auto* pages = view.findChild<PdfPageView*>();
        ASSERT_NE(pages, nullptr);
        EXPECT_GE(pages->width(), 150);
    }
}

TEST_F(StudyWorkspaceViewTest, APageOrganisedElsewhereIsShownAndReorganisingAsksFirst)
{
    // An organisation of page 1 that this view did not request itself. The view has to find it in
    // the stored conversation, which is why the button offers to organise again instead of for the
    // first time.
    assistant.list = { study("s1", pdf,
        { message("user", "整理第 1 页", organization({ 1 })),
            message("assistant", "## 熵\n- 孤立系统的熵不会减少", organization({ 1 })) }) };
    StudyWorkspaceView& view = show();
    ready(view, pdf);
    StudyOrganizationPanel* panel = view.organizationPanel(pdf.key);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->organizeButton()->text(), QStringLiteral("重新整理本页"));
    EXPECT_EQ(panel->bodyText(), QStringLiteral("## 熵\n- 孤立系统的熵不会减少"));
    test::spin(std::chrono::milliseconds(200));
    navigator->grab().save(test::screenshotPath(QStringLiteral("study"), QStringLiteral("workspace_organization")));

    // Asking again shows the confirmation; cancelling sends nothing.
    QTest::mouseClick(panel->organizeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return modal() != nullptr; }));
    auto* cancel = modal()->findChild<QAbstractButton*>(QStringLiteral("study-organization-cancel"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return modal() == nullptr; }));
    EXPECT_TRUE(assistant.sent.isEmpty());

    // Confirmed: the page is organised in the document's conversation.
    assistant.answer = QStringLiteral("新的整理");
    QTest::mouseClick(panel->organizeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return modal() != nullptr; }));
    QTest::mouseClick(
        modal()->findChild<QPushButton*>(QStringLiteral("study-organization-confirm-button")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return assistant.sent.size() == 1; }));
    // The existing conversation s1 is used again; a new one would split the document's history.
    EXPECT_EQ(assistant.sent[0].conversationId, "s1");
    EXPECT_EQ(assistant.sent[0].visibleMessage, QStringLiteral("整理第 1 页 / 共 12 页"));
    EXPECT_EQ(assistant.sent[0].context, organization({ 1 }));
    ASSERT_TRUE(waitUntil([&] { return panel->bodyText() == QStringLiteral("新的整理"); }));
    // The flag has to be down once the text is shown, or the page would still count as being
    // organised.
    EXPECT_FALSE(view.runtime(pdf.key)->organizing);

    // A reply that is an error shows its text instead.
    assistant.list[0].messages.clear();
    view.runtime(pdf.key)->organizations.clear();
    assistant.answer = QStringLiteral("Mirel暂时无法回复。");
    auto* runtime = view.runtime(pdf.key);
    // Marks the newest message as an error whenever it is the assistant's; the user's own request
    // stays unmarked. Connected before the request, so the reply is caught as it arrives.
    QObject::connect(&assistant, &StudyAssistant::changed, [&] {
        if (!assistant.list.isEmpty() && !assistant.list[0].messages.isEmpty()) {
            assistant.list[0].messages.last().isError = assistant.list[0].messages.last().role == "assistant";
        }
    });
    await(view.requestOrganization(pdf));
    // The error's text lands in organizationError, apart from the organised text of the page.
    EXPECT_EQ(runtime->organizationError, QStringLiteral("Mirel暂时无法回复。"));
}

TEST_F(StudyWorkspaceViewTest, ThePromptEditorStoresTheTrimmedTextOrTheDefault)
{
    // A stored prompt of blanks only counts as none.
    preferences->seed(StudyWorkspaceView::kOrganizationPromptKey, "   ");
    StudyWorkspaceView& view = show();
    EXPECT_EQ(view.organizationPrompt(), StudyWorkspaceView::kDefaultOrganizationPrompt);

    struct Case {
        QString typed;
        QString stored;
    };
    const std::vector<Case> cases {
        { QStringLiteral("  只整理公式  "), QStringLiteral("只整理公式") },
        { QString(), StudyWorkspaceView::kDefaultOrganizationPrompt },
    };
    for (const Case& c : cases) {
        // Kept and not awaited yet: the coroutine is suspended until the dialog closes, so
        // awaiting it here would block before anyone could press save.
        QCoro::Task<> editing = view.editOrganizationPrompt();
        ASSERT_TRUE(waitUntil([&] { return modal() != nullptr; }));
        auto* field = modal()->findChild<QPlainTextEdit*>(QStringLiteral("study-organization-prompt-field"));
        ASSERT_NE(field, nullptr);
        // The field opens with the prompt in force: the default in the first round, "只整理公式" in the
        // second.
        EXPECT_EQ(field->toPlainText(), view.organizationPrompt());
        field->clear();
        if (!c.typed.isEmpty()) {
            type(field, c.typed);
        }
        if (c.typed.isEmpty()) {
            navigator->grab().save(
                test::screenshotPath(QStringLiteral("study"), QStringLiteral("organization_prompt")));
        }
        QTest::mouseClick(
            modal()->findChild<QPushButton*>(QStringLiteral("study-organization-prompt-save")), Qt::LeftButton);
        await(std::move(editing));
        // An empty field stores the default's text itself, so the preference is never left empty
        // by saving.
        EXPECT_EQ(preferences->getString(StudyWorkspaceView::kOrganizationPromptKey), c.stored);
        EXPECT_EQ(view.organizationPrompt(), c.stored);
    }

    // "恢复预设" puts the default back into the field; closing otherwise changes nothing.
    QCoro::Task<> editing = view.editOrganizationPrompt();
    ASSERT_TRUE(waitUntil([&] { return modal() != nullptr; }));
    auto* field = modal()->findChild<QPlainTextEdit*>(QStringLiteral("study-organization-prompt-field"));
    field->setPlainText(QStringLiteral("别的"));
    QTest::mouseClick(
        modal()->findChild<QAbstractButton*>(QStringLiteral("study-organization-prompt-restore")), Qt::LeftButton);
    // Restoring only fills the field; the dialog stays open until Escape ends the editing.
    EXPECT_EQ(field->toPlainText(), StudyWorkspaceView::kDefaultOrganizationPrompt);
    QTest::keyClick(modal(), Qt::Key_Escape);
    await(std::move(editing));
    EXPECT_EQ(view.organizationPrompt(), StudyWorkspaceView::kDefaultOrganizationPrompt);
}

TEST_F(StudyWorkspaceViewTest, QuestionsGoIntoTheDocumentsConversation)
{
    StudyWorkspaceView& view = show();
    ready(view, pdf);
    StudyQuestionPanel* panel = view.questionPanel();
    ASSERT_NE(panel, nullptr);

    // Only white space: nothing happens.
    type(panel->field(), QStringLiteral("   "));
    QTest::mouseClick(panel->sendButton(), Qt::LeftButton);
    test::spin(std::chrono::milliseconds(20));
    // Blank text must not even create a conversation, or each stray click would leave an empty one
    // in the history.
    EXPECT_TRUE(assistant.sent.isEmpty());
    EXPECT_EQ(assistant.created, 0);

    panel->field()->clear();
    type(panel->field(), QStringLiteral("什么是熵？"));
    QTest::keyClick(panel->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return assistant.sent.size() == 1; }));
    // The first question creates the conversation. It goes out with page 1 as its context and that
    // page's picture as the one attachment.
    EXPECT_EQ(assistant.created, 1);
    EXPECT_EQ(assistant.sent[0].visibleMessage, QStringLiteral("什么是熵？"));
    EXPECT_EQ(assistant.sent[0].context, question({ 1 }));
    EXPECT_EQ(assistant.sent[0].attachments, 1);
    EXPECT_TRUE(panel->questionText().isEmpty());
    // The question and the scripted answer.
    ASSERT_TRUE(waitUntil([&] { return panel->bubbleCount() == 2; }));

    // While the conversation answers, neither the button nor the keyboard asks.
    const QString id = assistant.sent[0].conversationId;
    // Sets up the middle of an exchange: the send is running and the last message is a question
    // without an answer, which is what the panel shows as pending.
    assistant.setSending(id, true);
    assistant.append(id, "user", "第二个问题", question());
    EXPECT_FALSE(panel->sendButton()->isEnabled());
    EXPECT_TRUE(panel->showsPending());
    type(panel->field(), QStringLiteral("等一下"));
    QTest::keyClick(panel->field(), Qt::Key_Return);
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(assistant.sent.size(), 1);
    // The refused text stays in the field. The next question depends on that: ask sends this same
    // "等一下" without anything being typed again.
    EXPECT_EQ(panel->questionText(), QStringLiteral("等一下"));
    test::spin(std::chrono::milliseconds(200));
    navigator->grab().save(test::screenshotPath(QStringLiteral("study"), QStringLiteral("workspace_questions")));
    assistant.setSending(id, false);
    EXPECT_TRUE(panel->sendButton()->isEnabled());

    // The whole document: every page goes along, at most eight images.
    await(view.changeScope(StudyQuestionScope::wholeDocument, pdf));
    EXPECT_TRUE(panel->scopeButton(StudyQuestionScope::wholeDocument)->isChecked());
    await(view.ask(pdf));
    ASSERT_EQ(assistant.sent.size(), 2);
    // Context and images are limited separately: all 12 pages are named, while only 8 pictures are
    // attached.
    EXPECT_EQ(assistant.sent[1].context.pages.size(), 12);
    EXPECT_EQ(assistant.sent[1].context.scope, QStringLiteral("whole_document"));
    EXPECT_EQ(assistant.sent[1].attachments, 8);

    // History: both conversations of the document, the chosen one marked; a new one empties it.
    assistant.list.append(study("older", pdf, { message("user", "以前的问题", question()) }, 1));
    QTest::mouseClick(
        view.findChild<QAbstractButton*>(QStringLiteral("study-question-history-button")), Qt::LeftButton);
    QWidget* history = view.findChild<QWidget*>(QStringLiteral("study-mode-question-history"));
    ASSERT_NE(history, nullptr);
    ASSERT_NE(history->findChild<QWidget*>(QStringLiteral("study-question-history-older")), nullptr);
    ASSERT_NE(history->findChild<QWidget*>(QStringLiteral("study-question-history-") + id), nullptr);
    test::spin(std::chrono::milliseconds(100));
    navigator->grab().save(test::screenshotPath(QStringLiteral("study"), QStringLiteral("workspace_history")));
    QTest::mouseClick(
        history->findChild<QAbstractButton*>(QStringLiteral("study-question-history-older")), Qt::LeftButton);
    // Choosing an entry makes it the document's current conversation, which later questions then
    // go into.
    EXPECT_EQ(view.conversationFor(pdf)->id, "older");
    // Asked for again instead of using panel, so the check does not rely on the earlier pointer
    // lasting through the history. One bubble is expected, as "older" holds a single question.
    ASSERT_NE(view.questionPanel(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return view.questionPanel()->bubbleCount() == 1; }));
}

TEST_F(StudyWorkspaceViewTest, ThePageSelectorCapsAtEightAndADismissedOneKeepsTheScope)
{
    // Twelve pages with page 3 current; with no earlier selection the current page is chosen at
    // the start.
    StudyPageSelector selector(12, 3, {}, nullptr);
    EXPECT_EQ(selector.chosen(), QList<int> { 3 });
    // Page 3 and these seven make 8, the limit.
    for (int page : { 1, 2, 4, 5, 6, 7, 8 }) {
        QTest::mouseClick(selector.cell(page), Qt::LeftButton);
    }
    EXPECT_EQ(selector.title(), QStringLiteral("选择页面  8 / 8"));
    // At the limit only the pages not chosen are locked. Chosen ones stay enabled, otherwise none
    // could be taken back to make room.
    EXPECT_FALSE(selector.cell(9)->isEnabled());
    EXPECT_TRUE(selector.cell(8)->isEnabled());
    selector.cell(8)->click();
    EXPECT_TRUE(selector.cell(9)->isEnabled());
    EXPECT_EQ(selector.title(), QStringLiteral("选择页面  7 / 8"));
    selector.show();
    // The number of columns follows the width, so it has to be worked out anew on each resize.
    selector.resize(560, 400);
    EXPECT_EQ(selector.columns(), 7);
    selector.resize(400, 400);
    EXPECT_EQ(selector.columns(), 5);
    selector.hide();
    // Nine pages come in and the first eight are kept in the order given: 8, the last in the list,
    // is dropped, while 9 stays because it comes first. Nothing is sorted.
    StudyPageSelector fromSelection(12, 3, { 9, 1, 2, 3, 4, 5, 6, 7, 8 }, nullptr);
    EXPECT_EQ(fromSelection.chosen(), (QList<int> { 9, 1, 2, 3, 4, 5, 6, 7 }));

    StudyWorkspaceView& view = show();
    StudyDocumentRuntime& runtime = ready(view, pdf);
    // The scope may change only after the selector is confirmed. Escape ends the coroutine with
    // the old scope, and the scope buttons have to show that one again.
    QCoro::Task<> choosing = view.changeScope(StudyQuestionScope::selectedPages, pdf);
    ASSERT_TRUE(waitUntil([&] { return modal() != nullptr; }));
    QTest::keyClick(modal(), Qt::Key_Escape);
    await(std::move(choosing));
    EXPECT_EQ(runtime.scope, StudyQuestionScope::currentPage);
    EXPECT_TRUE(view.questionPanel()->scopeButton(StudyQuestionScope::currentPage)->isChecked());

    choosing = view.changeScope(StudyQuestionScope::selectedPages, pdf);
    ASSERT_TRUE(waitUntil([&] { return modal() != nullptr; }));
    auto* done = modal()->findChild<QPushButton*>(QStringLiteral("study-page-selector-done"));
    auto* grid = modal()->findChild<StudyPageSelector*>();
    ASSERT_NE(grid, nullptr);
    // Clicking the preselected page takes it out and leaves nothing chosen. An empty selection
    // cannot be confirmed, so the done button is locked until page 2 is added.
    QTest::mouseClick(grid->cell(1), Qt::LeftButton); // the current page, chosen at first
    EXPECT_FALSE(done->isEnabled());
    QTest::mouseClick(grid->cell(2), Qt::LeftButton);
    QTest::mouseClick(grid->cell(5), Qt::LeftButton);
    test::spin(std::chrono::milliseconds(250));
    navigator->grab().save(test::screenshotPath(QStringLiteral("study"), QStringLiteral("page_selector")));
    QTest::mouseClick(done, Qt::LeftButton);
    await(std::move(choosing));
    EXPECT_EQ(runtime.scope, StudyQuestionScope::selectedPages);
    EXPECT_EQ(runtime.selectedPages, (QList<int> { 2, 5 }));
    // Another scope keeps the selection for later.
    await(view.changeScope(StudyQuestionScope::currentPage, pdf));
    EXPECT_EQ(runtime.selectedPages, (QList<int> { 2, 5 }));
}

TEST_F(StudyWorkspaceViewTest, SelectedSlidesOffScreenCannotBeSent)
{
    StudyWorkspaceView& view = show({ deck });
    StudyDocumentRuntime& runtime = ready(view, deck);
    // Set directly on the runtime, past the selector and the field, because ask reads scope, pages
    // and text from there.
    runtime.scope = StudyQuestionScope::selectedPages;
    runtime.selectedPages = { 3, 2 };
    runtime.questionText = QStringLiteral("这两页讲了什么？");
    await(view.ask(deck));
    // One page without a picture holds back the whole question; it is not sent with the pages that
    // are ready.
    EXPECT_TRUE(assistant.sent.isEmpty());
    EXPECT_EQ(runtime.questionError, QStringLiteral("第 2 页图像尚未准备好，请稍后重试。"));
    EXPECT_EQ(view.questionPanel()->errorText(), QStringLiteral("第 2 页图像尚未准备好，请稍后重试。"));
    // The text is kept and asking is reset, so the student can try again as the message suggests.
    EXPECT_EQ(runtime.questionText, QStringLiteral("这两页讲了什么？"));
    EXPECT_FALSE(runtime.asking);
}

TEST_F(StudyWorkspaceViewTest, AllStudyFilesListsEachDocumentOnceAndOpensTheChosenOne)
{
    const AssistantStudyDocument c = doc("C习题.pdf");
    // Same key, new title: the two conversations are one document, and the row takes its title
    // from the later entry of the list.
    AssistantStudyDocument renamed = pdf;
    renamed.title = QStringLiteral("A讲义（新）.pdf");
    assistant.list = { study("1", pdf, { message("user", "问", question()) }),
        study("2", c, { message("user", "问", question()) }),
        study("3", renamed, { message("user", "问", question()) }), study("empty", doc("D空.pdf"), {}) };
    StudyWorkspaceView& view = show({ pdf });
    QCoro::Task<> showing = view.showAllStudyFiles();
    ASSERT_TRUE(waitUntil([&] { return modal() != nullptr; }));
    // A conversation without messages does not bring its document into the list.
    EXPECT_EQ(modal()->findChild<QWidget*>(QStringLiteral("study-file-") + doc("D空.pdf").key), nullptr);
    auto* row = modal()->findChild<QAbstractButton*>(QStringLiteral("study-file-") + pdf.key);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->accessibleName(), renamed.title);
    // The title sits on the row's middle line, level with its icon and arrow.
    auto* title = row->findChild<OrvuText*>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), renamed.title);
    test::spin(std::chrono::milliseconds(250));
    // The position is measured on the picture, because a label's geometry says nothing about where
    // its letters are painted. Widget coordinates serve as pixel positions here, which holds at a
    // device pixel ratio of 1.
    const QImage shot = navigator->grab().toImage();
    const QPoint rowTop = row->mapTo(navigator.get(), QPoint());
    const int textLeft = title->mapTo(navigator.get(), QPoint()).x();
    // The row's background, taken one pixel below its top edge, where no letter reaches.
    const QColor paper = shot.pixelColor(textLeft, rowTop.y() + 1);
    // The first and last pixel lines with ink, counted from the row's top; -1 means none seen yet.
    int first = -1;
    int last = -1;
    // Scans the first 40 pixels of the title. A pixel counts as ink when its lightness, on a scale
    // of 0 to 255, is more than 60 away from the background. One such pixel settles a line, hence
    // the break.
    for (int y = 0; y < row->height(); ++y) {
        for (int x = textLeft; x < textLeft + 40; ++x) {
            const QColor seen = shot.pixelColor(x, rowTop.y() + y);
            if (std::abs(seen.lightness() - paper.lightness()) > 60) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    ASSERT_GE(first, 0);
    // The middle of the ink against the middle of the row: ink from 12 to 27 gives 19.5, which
    // passes in a row 40 high, where the middle is 20.
    EXPECT_NEAR((first + last) / 2.0, row->height() / 2.0, 3);
    QTest::mouseClick(modal()->findChild<QAbstractButton*>(QStringLiteral("study-file-") + c.key), Qt::LeftButton);
    await(std::move(showing));
    // The chosen file is opened next to the PDF and becomes the active tab.
    EXPECT_EQ(tabs->documents().size(), 2);
    EXPECT_EQ(tabs->activeKey(), c.key);

    // Closing the last tabs runs the window's action.
    view.closeDocument(c.key);
    view.closeDocument(pdf.key);
    // Closing C still leaves the PDF, so the action runs only for the second call, and only once.
    EXPECT_EQ(emptied, 1);
}

} // namespace
} // namespace orvu
