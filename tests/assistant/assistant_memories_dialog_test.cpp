/*
 * Opens the assistant's memories dialog in a shown window and works it with mouse clicks and
 * committed text. The fixture adds a themed navigator window to the controller's test base and
 * finds widgets by object name, those of a single memory ending in its id. Dialogs open and close
 * over turns of the event loop, so the tests wait for a widget to appear or vanish and then
 * compare what is shown with the controller's memories. The last test saves pictures of the dialog
 * and its editor, wide and narrow.
 */
#include "pages/assistant/assistant_memories_dialog.h"

#include "assistant/ai_assistant_controller_test_support.h"
#include "core/detach.h"
#include "pages/assistant/assistant_memory_editor.h"
#include "support/async_test.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_modal_action_button.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_text.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

// An ASSERT in a helper ends the helper alone: a null or hidden widget is reported as a failure
// and not clicked, and the calling test runs on.
void click(QWidget* widget)
{
    ASSERT_TRUE(widget);
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Commits the whole text in one event, as an input method does, which also serves for Chinese text
// and for an insert the size of a paste. sendEvent returns after delivery, so the field can be
// read at once.
void type(QWidget* field, const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(field, &event);
}

class AssistantMemoriesDialogTest : public AssistantControllerTest {
protected:
    void SetUp() override
    {
        AssistantControllerTest::SetUp();
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(AppTheme::light()));
        window.setRootPage(new QWidget);
        window.resize(1000, 760);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void TearDown() override
    {
        // The window goes first and the loop runs briefly, so queued work of its pages can finish
        // before the base fixture is torn down.
        window.close();
        spin(20ms);
        AssistantControllerTest::TearDown();
    }

    template <typename T = QWidget> T* find(const QString& key) { return window.findChild<T*>(key); }
    // Looks the widget up anew at each poll, since it may be created late. After a timeout the
    // result is what the last look found: null, or a widget that is still hidden.
    template <typename T = QWidget> T* shown(const QString& key)
    {
        T* found = nullptr;
        waitUntil([&] {
            found = find<T>(key);
            return found && found->isVisible();
        });
        return found;
    }
    // Waits until the object is destroyed or detached from the window, as findChild would still
    // find a merely hidden one.
    bool gone(const QString& key)
    {
        return waitUntil([&] { return !find(key); });
    }
    void openDialog(AiAssistantController& a)
    {
        // Detached and not awaited, so the test can go on and operate the open dialog.
        detach(showAssistantMemoriesDialog(window.rootPage(), &a));
        ASSERT_TRUE(shown(QStringLiteral("assistant-memory-modal")));
    }
    QWidget* memoryRow(const AssistantMemoryEntry& memory)
    {
        return find(QStringLiteral("assistant-memory-") + memory.id);
    }

    OrvuNavigator window;
};

TEST_F(AssistantMemoriesDialogTest, AddIsDisabledAtFiftyAndEnabledAfterADeletion)
{
    AiAssistantController& a = ready();
    for (int i = 0; i < 50; ++i) {
        await(a.addMemory(QStringLiteral("记忆 %1").arg(i)));
    }
    ASSERT_EQ(a.memories().size(), 50);
    openDialog(a);
    auto* add = find<OrvuModalActionButton>(QStringLiteral("assistant-memory-add"));
    ASSERT_TRUE(add);
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(add->toolTip(), QStringLiteral("添加记忆"));

    // A copy, because the id is still needed to look for the row after the controller has dropped
    // the entry.
    const AssistantMemoryEntry newest = a.memories().first();
    ASSERT_TRUE(memoryRow(newest));
    EXPECT_EQ(find<QLabel>(QStringLiteral("assistant-memory-content-") + newest.id)->text(), newest.content);

    // "取消" keeps the memory.
    click(find(QStringLiteral("assistant-memory-delete-") + newest.id));
    QWidget* question = shown(QStringLiteral("assistant-memory-delete-dialog"));
    ASSERT_TRUE(question);
    EXPECT_EQ(question->findChild<OrvuText*>(QStringLiteral("assistant-confirm-title"))->text(),
        QStringLiteral("删除记忆？"));
    // This question consists of a title alone; the widget for a further text must not exist at
    // all.
    EXPECT_FALSE(question->findChild<OrvuText*>(QStringLiteral("assistant-confirm-text")));
    click(question->findChild<QPushButton*>(QStringLiteral("assistant-confirm-cancel")));
    ASSERT_TRUE(gone(QStringLiteral("assistant-memory-delete-dialog")));
    // An unwanted deletion has no event to wait for, so the loop gets a moment in which one would
    // show before the count is compared.
    spin(20ms);
    EXPECT_EQ(a.memories().size(), 50);
    EXPECT_FALSE(add->isEnabled());

    // "删除" removes the row at once; the dialog stays open and adding is possible again.
    click(find(QStringLiteral("assistant-memory-delete-") + newest.id));
    question = shown(QStringLiteral("assistant-memory-delete-dialog"));
    ASSERT_TRUE(question);
    click(question->findChild<QPushButton*>(QStringLiteral("assistant-confirm-accept")));
    ASSERT_TRUE(waitUntil([&] { return a.memories().size() == 49; }));
    // The row may be hidden before it is destroyed, and either will do. It is looked up afresh
    // each time, since a kept pointer could dangle.
    ASSERT_TRUE(waitUntil([&] { return !memoryRow(newest) || !memoryRow(newest)->isVisible(); }));
    EXPECT_TRUE(find(QStringLiteral("assistant-memory-modal"))->isVisible());
    EXPECT_TRUE(add->isEnabled());
}

TEST_F(AssistantMemoriesDialogTest, EditorAddsEditsAndIgnoresBlankText)
{
    AiAssistantController& a = ready();
    openDialog(a);
    EXPECT_TRUE(find(QStringLiteral("assistant-memory-empty"))->isVisible());

    click(find(QStringLiteral("assistant-memory-add")));
    auto* field = shown<QPlainTextEdit>(QStringLiteral("assistant-memory-editor-field"));
    ASSERT_TRUE(field);
    EXPECT_TRUE(find(QStringLiteral("assistant-memory-editor"))->isVisible());
    // Focus can arrive after the field becomes visible, so it is awaited before typing starts.
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    // Spaces only: "保存" does nothing and the editor stays.
    QTest::keyClicks(field, QStringLiteral("   "));
    click(find(QStringLiteral("assistant-memory-editor-save")));
    spin(50ms);
    EXPECT_TRUE(find(QStringLiteral("assistant-memory-editor")));
    EXPECT_TRUE(a.memories().isEmpty());

    // The three spaces from before are still in front, and the second line ends in one more. The
    // saved content has neither, so the ends are trimmed while the inner line break stays.
    type(field, QStringLiteral("我在读数学系"));
    QTest::keyClick(field, Qt::Key_Return);
    type(field, QStringLiteral("周三下午有实验课 "));
    click(find(QStringLiteral("assistant-memory-editor-save")));
    ASSERT_TRUE(gone(QStringLiteral("assistant-memory-editor")));
    ASSERT_TRUE(waitUntil([&] { return a.memories().size() == 1; }));
    const AssistantMemoryEntry added = a.memories().first();
    EXPECT_EQ(added.content, QStringLiteral("我在读数学系\n周三下午有实验课"));
    // The controller can hold the memory before the dialog has built its row, so the row is waited
    // for separately.
    ASSERT_TRUE(waitUntil([&] { return memoryRow(added) && memoryRow(added)->isVisible(); }));
    EXPECT_FALSE(find(QStringLiteral("assistant-memory-empty"))->isVisible());

    // Editing starts from the content; a paste past 1000 characters keeps the first 1000.
    click(find(QStringLiteral("assistant-memory-edit-") + added.id));
    field = shown<QPlainTextEdit>(QStringLiteral("assistant-memory-editor-field"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->toPlainText(), added.content);
    // With everything selected the commit replaces the old text, so 1200 characters arrive in an
    // otherwise empty field and the limit alone decides what stays.
    field->selectAll();
    type(field, QString(1200, QLatin1Char('x')));
    EXPECT_EQ(field->toPlainText().size(), AssistantMemoryEditor::kMaxLength);
    EXPECT_EQ(find<OrvuText>(QStringLiteral("assistant-memory-editor-counter"))->text(), QStringLiteral("1000/1000"));
    click(find(QStringLiteral("assistant-memory-editor-save")));
    ASSERT_TRUE(waitUntil([&] { return a.memories().first().content == QString(1000, QLatin1Char('x')); }));
    // An unchanged count and id show that an edit replaces the content in place and does not add a
    // second memory.
    EXPECT_EQ(a.memories().size(), 1);
    EXPECT_EQ(a.memories().first().id, added.id);

    // Closing the editor another way changes nothing.
    click(find(QStringLiteral("assistant-memory-edit-") + added.id));
    field = shown<QPlainTextEdit>(QStringLiteral("assistant-memory-editor-field"));
    ASSERT_TRUE(field);
    type(field, QStringLiteral("不要"));
    QWidget* editor = find(QStringLiteral("assistant-memory-editor"));
    // The search starts at the editor and not at the window, since the memories dialog beneath is
    // a modal too and may have a close button of the same name.
    click(editor->findChild<QWidget*>(QStringLiteral("orvu-modal-close")));
    ASSERT_TRUE(gone(QStringLiteral("assistant-memory-editor")));
    spin(20ms);
    EXPECT_EQ(a.memories().first().content, QString(1000, QLatin1Char('x')));
}

TEST_F(AssistantMemoriesDialogTest, EditorTitleFollowsItsStartingText)
{
    // The starting text alone selects the title: an empty one means adding, any other means
    // editing.
    for (const auto& [text, title] : { std::pair { QString(), QStringLiteral("添加记忆") },
             std::pair { QStringLiteral("喜欢简短的回答"), QStringLiteral("编辑记忆") } }) {
        AssistantMemoryEditor editor(OrvuAdaptiveModalPresentation::dialog, text, window.rootPage());
        // The search gives no name, so the title has to be the first text found in the editor.
        EXPECT_EQ(editor.findChild<OrvuText*>()->text(), title);
        EXPECT_EQ(editor.field()->toPlainText(), text);
    }
}

TEST_F(AssistantMemoriesDialogTest, SyncBadgeSaysTheFirstStateThatHolds)
{
    struct Case {
        bool available, synchronizing, waiting;
        QString text;
        bool live;
    };
    // The rows show the precedence. Not available wins even while the other two flags are set, and
    // waiting wins over synchronizing. The two unfinished states are live regions, the settled
    // ones are not.
    const QList<Case> cases = {
        { false, true, true, QStringLiteral("仅本机"), false },
        { true, true, true, QStringLiteral("等待同步"), true },
        { true, true, false, QStringLiteral("同步中"), true },
        { true, false, false, QStringLiteral("已同步"), false },
    };
    for (const Case& c : cases) {
        AssistantMemorySyncBadge badge;
        badge.setState(c.available, c.synchronizing, c.waiting);
        EXPECT_EQ(badge.text(), c.text);
        // The accessible name puts the word for memory in front, as in 记忆已同步, because the visible
        // text does not say what is synchronised.
        EXPECT_EQ(badge.accessibleName(), QStringLiteral("记忆") + c.text);
        EXPECT_EQ(badge.isLiveRegion(), c.live) << c.text.toStdString();
        EXPECT_EQ(badge.height(), 24);
    }

    AiAssistantController& a = ready();
    openDialog(a);
    auto* badge = find<AssistantMemorySyncBadge>(QStringLiteral("assistant-memory-sync-badge"));
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->text(), QStringLiteral("已同步"));
}

TEST_F(AssistantMemoriesDialogTest, Screenshots)
{
    AiAssistantController& a = ready();
    for (const QString& text : { QStringLiteral("我是数学系大二的学生，主修概率论。"),
             QStringLiteral("回答尽量简短，先给结论。"), QStringLiteral("周三下午有实验课，别在这个时间安排提醒。"),
             QStringLiteral("邮件落款用“张三 20230001”，语气正式一些；给老师写信时先问候，再说明事情，最后感谢。") }) {
        await(a.addMemory(text));
    }
    openDialog(a);
    // Dark comes last and stays installed, so the pictures taken after the loop are dark as well
    // and named accordingly.
    for (const bool dark : { false, true }) {
        // The theme is replaced while the dialog is open, so the dialog has to restyle itself; the
        // short spin lets it repaint before the grab.
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(dark ? AppTheme::dark() : AppTheme::light()));
        spin(50ms);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(
            window.grab().save(screenshotPath(QStringLiteral("assistant"), QStringLiteral("memories-") + theme)));
    }
    click(find(QStringLiteral("assistant-memory-edit-") + a.memories().first().id));
    ASSERT_TRUE(shown(QStringLiteral("assistant-memory-editor-field")));
    spin(50ms);
    EXPECT_TRUE(window.grab().save(screenshotPath(QStringLiteral("assistant"), QStringLiteral("memory-editor-dark"))));
    // On a narrow window both come up as bottom sheets.
    window.pop();
    // The first pop takes the editor away and this one the memories dialog beneath it. Both have
    // to go, as the dialog is then opened anew at the width of 420.
    window.pop();
    ASSERT_TRUE(gone(QStringLiteral("assistant-memory-modal")));
    window.resize(420, 760);
    openDialog(a);
    spin(50ms);
    EXPECT_TRUE(window.grab().save(screenshotPath(QStringLiteral("assistant"), QStringLiteral("memories-sheet-dark"))));
    click(find(QStringLiteral("assistant-memory-add")));
    ASSERT_TRUE(shown(QStringLiteral("assistant-memory-editor-field")));
    spin(50ms);
    EXPECT_TRUE(
        window.grab().save(screenshotPath(QStringLiteral("assistant"), QStringLiteral("memory-editor-sheet-dark"))));
}

} // namespace
} // namespace orvu::test
