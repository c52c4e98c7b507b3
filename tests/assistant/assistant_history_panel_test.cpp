/*
 * Drives the history panel in a shown window with mouse and key events and checks what it lists,
 * opens and reports. The usual order is seedHistory(), ready(), then mount(), because the panel
 * takes the controller that exists at that moment. What the panel asks of its surroundings arrives
 * in callbacks that count into fixture fields; the rest is read from widgets found by object name.
 * Much of the panel's work finishes in the event loop, so tests wait for a condition with
 * waitUntil(), and before checking that nothing happened they let the loop run with spin(). A turn
 * can be held open through the service's chat gate to look at the sending state.
 */
#include "pages/assistant/assistant_history_panel.h"

#include "assistant/ai_assistant_controller_test_support.h"
#include "core/completer.h"
#include "core/detach.h"
#include "pages/assistant/assistant_history_panel_tiles.h"
#include "services/assistant/assistant_resource_library_store.h"
#include "state/assistant/assistant_resource_library_controller.h"
#include "support/async_test.h"
#include "support/fixed_system_appearance.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_text.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

// A null point means the centre of the widget, so QPoint(0, 0) cannot be used to click the corner.
// The assertions leave this helper only; the calling test goes on after a failure.
void click(QWidget* widget, QPoint at = {})
{
    ASSERT_TRUE(widget);
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

// Repeats the key up to 64 characters: "a" gives 64 times "a". The key must not be empty, since
// its length is the divisor. Two documents made with the same key are one document to the panel,
// even under different titles.
AssistantStudyDocument document(const QString& key, const QString& title)
{
    return { key.repeated(64 / key.size()), title, QStringLiteral("https://moodle.orvu.edu/mod/resource/") + key };
}

// A library whose resources the test sets, and whose next load it can hold.
class ListedResourceStore final : public AssistantResourceLibraryStore {
public:
    QCoro::Task<QList<AssistantResourceItem>> load(QString) override
    {
        // Waits on a copy kept in the coroutine, so the wait does not depend on the optional
        // member staying as it was. Completing the member's completer releases the copy as well.
        if (gate) {
            const Completer<bool> held = *gate;
            co_await held.future();
        }
        // Read after the wait, so a held load returns the items as they are at its release.
        const QList<AssistantResourceItem> copy = items;
        co_return copy;
    }
    QCoro::Task<AssistantResourceItem> importFile(
        QString, QString, AssistantResourceKind, QString, QString, QString, QString) override
    {
        // There is no co_await or co_return in this body, so it is a plain function and throws at
        // the call, before a task exists.
        throw AssistantResourceLibraryException(QStringLiteral("not scripted"));
    }
    QCoro::Task<> deleteItem(QString, AssistantResourceItem) override { co_return; }

    QList<AssistantResourceItem> items;
    // Empty means that load() answers without waiting. Set it before the load starts.
    std::optional<Completer<bool>> gate;
};

AssistantResourceItem resource(int i, qint64 bytes)
{
    AssistantResourceItem item;
    // Pads the number with zeros to 24 digits: 1 becomes 23 zeros and a 1, so different numbers
    // give different ids of equal length.
    item.id = QStringLiteral("%1").arg(i, 24, 10, QLatin1Char('0'));
    item.fileName = QStringLiteral("高等数学-第%1周.zip").arg(i);
    item.storedName = item.id + QLatin1Char('_') + item.fileName;
    item.path = QStringLiteral("/nonexistent/") + item.storedName;
    item.mimeType = QStringLiteral("application/zip");
    item.byteCount = bytes;
    item.sourceTitle = QStringLiteral("高等数学");
    return item;
}

// Adds a themed window, a mounted panel and recording callbacks to the controller fixture, which
// supplies the assistant, the scripted service and the stored conversations.
class AssistantHistoryPanelTest : public AssistantControllerTest {
protected:
    AssistantConversation studyConversation(const QString& id, int updatedMinutesAgo, AssistantStudyDocument about)
    {
        AssistantConversation c = stored(id, updatedMinutesAgo);
        c.kind = AssistantConversationKind::study;
        c.studyDocument = std::move(about);
        // The messages are marked as well as the conversation, so that both levels say the same
        // about its kind.
        for (AssistantStoredMessage& m : c.messages) {
            m.studyContext
                = AssistantStudyMessageContext { AssistantStudyEntryType::question, { 1 }, QStringLiteral("全文") };
        }
        return c;
    }

    // The theme is installed before a panel is created in the window. The width of 1200 is above
    // the 1100 at which the study shortcut appears, so tests see it unless they resize.
    void SetUp() override
    {
        AssistantControllerTest::SetUp();
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(AppTheme::light()));
        window.resize(1200, 760);
    }

    // Closes the window and lets pending events run while the controller is still set up, because
    // the panel works with a plain pointer to it.
    void TearDown() override
    {
        window.close();
        spin(20ms);
        AssistantControllerTest::TearDown();
    }

    // Leaves attachResource and openMemories unset; a test that needs one adds it to the returned
    // value before mounting.
    AssistantHistoryPanelCallbacks callbacks()
    {
        AssistantHistoryPanelCallbacks c;
        c.closeDrawer = [this] { ++drawerCloses; };
        c.scrollToBottom = [this] { ++scrolls; };
        c.openResourceLibrary = [this] { ++libraryOpens; };
        c.openStudyDocument = [this](AssistantStudyDocument d) -> QCoro::Task<> {
            opened.append(d);
            co_return;
        };
        return c;
    }

    // Needs the assistant to exist already. A null library is allowed and gives the panel its
    // "unavailable" state. The panel has a fixed width of 316 at the left and the stretch takes
    // the rest, which leaves free window area where a test can park the mouse.
    AssistantHistoryPanel* mount(
        AssistantHistoryPanelCallbacks c, AssistantResourceLibraryController* library = nullptr)
    {
        auto* page = new QWidget;
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        panel = new AssistantHistoryPanel(assistant.get(), library, std::move(c), page);
        panel->setFixedWidth(316);
        row->addWidget(panel);
        row->addStretch(1);
        window.setRootPage(page);
        window.show();
        // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a
        // value. The wait makes sure the window is on screen before input is sent to it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return panel;
    }
    AssistantHistoryPanel* mount() { return mount(callbacks()); }

    // Searches everything below the window, sheets and dialogs included, and gives null when there
    // is no match. Tests use that null to tell that a modal is gone.
    template <typename T = QWidget> T* find(const QString& key) { return window.findChild<T*>(key); }
    AssistantConversationTile* tile(const QString& id)
    {
        return find<AssistantConversationTile>(QStringLiteral("assistant-conversation-") + id);
    }
    // The ids in the order seen on screen. findChildren() follows the object tree and not the
    // layout, so the tiles are sorted by y, and hidden ones are left out.
    QStringList listedIds()
    {
        QList<AssistantConversationTile*> tiles;
        for (auto* t : window.findChildren<AssistantConversationTile*>()) {
            if (t->isVisible()) {
                tiles.append(t);
            }
        }
        std::sort(tiles.begin(), tiles.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        QStringList ids;
        for (auto* t : tiles) {
            ids.append(t->id());
        }
        return ids;
    }
    // Waits until the widget exists and is visible. After a timeout the last lookup is returned,
    // which may be null, so callers assert on it before use.
    QWidget* modal(const QString& key)
    {
        QWidget* found = nullptr;
        waitUntil([&] {
            found = find(key);
            return found && found->isVisible();
        });
        return found;
    }
    // Asks in a conversation and leaves the answer waiting.
    void holdTurnIn(const QString& id)
    {
        // The gate closes before the question is sent, or the answer could arrive first. The send
        // is detached because awaiting it would wait for the held answer. A test opens the gate
        // again when it wants the turn to finish.
        service.chatGate.close();
        AiAssistantController::SendOptions options;
        options.conversationId = id;
        detach(assistant->send(QStringLiteral("还在等"), std::move(options)));
        ASSERT_TRUE(waitUntil([&] { return assistant->isConversationSending(id); }));
    }

    OrvuNavigator window;
    // Not owned here: it is a child of the page that mount() puts into the window.
    AssistantHistoryPanel* panel = nullptr;
    int drawerCloses = 0;
    int scrolls = 0;
    int libraryOpens = 0;
    QList<AssistantStudyDocument> opened;
};

// Covers the order of the list, newest first (one minute before five), and what a single click
// does: it selects, closes the drawer and scrolls to the bottom, once each.
TEST_F(AssistantHistoryPanelTest, ListsConversationsWithMessagesAndSelectsOne)
{
    seedHistory({ stored(QStringLiteral("c-1"), 1), stored(QStringLiteral("c-2"), 5) });
    AiAssistantController& a = ready();
    await(a.startNewConversation());
    mount();
    // The new empty conversation is current but not listed.
    EXPECT_EQ(listedIds(), (QStringList { QStringLiteral("c-1"), QStringLiteral("c-2") }));
    // The new conversation is the current one, so no listed tile may look selected yet.
    EXPECT_FALSE(tile(QStringLiteral("c-1"))->isSelected());
    EXPECT_EQ(find<AssistantConversationTitle>(QStringLiteral("assistant-conversation-title-c-2"))->text(),
        QStringLiteral("c-2"));

    click(tile(QStringLiteral("c-2")), QPoint(20, 10));
    EXPECT_EQ(a.currentConversationId(), QStringLiteral("c-2"));
    EXPECT_TRUE(tile(QStringLiteral("c-2"))->isSelected());
    EXPECT_EQ(drawerCloses, 1);
    EXPECT_EQ(scrolls, 1);
    // The selected title is drawn at weight 600.
    EXPECT_EQ(tile(QStringLiteral("c-2"))->title()->titleFont().weight(), 600);
}

// Walks through the three answers to the question in turn: cancel, Escape and accept. The first
// two must leave both conversations and the drawer alone, so the history is still full when the
// last one is tried.
TEST_F(AssistantHistoryPanelTest, ClearingAsksAndCancelKeepsEverything)
{
    seedHistory({ stored(QStringLiteral("c-1"), 1), stored(QStringLiteral("c-2"), 5) });
    AiAssistantController& a = ready();
    mount();
    click(find(QStringLiteral("assistant-clear-history")));
    QWidget* dialog = modal(QStringLiteral("assistant-clear-history-dialog"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(
        dialog->findChild<OrvuText*>(QStringLiteral("assistant-confirm-title"))->text(), QStringLiteral("清空历史？"));
    EXPECT_EQ(dialog->findChild<OrvuText*>(QStringLiteral("assistant-confirm-text"))->text(),
        QStringLiteral("本机保存的Mirel问答将被删除。"));
    click(dialog->findChild<QPushButton*>(QStringLiteral("assistant-confirm-cancel")));
    ASSERT_TRUE(waitUntil([&] { return !find(QStringLiteral("assistant-clear-history-dialog")); }));
    // Gives a deletion started by mistake the time to show; without it the checks below could pass
    // too early.
    spin(20ms);
    EXPECT_EQ(a.conversationHistory().size(), 2);
    EXPECT_EQ(listedIds().size(), 2);
    EXPECT_EQ(drawerCloses, 0);

    // Escape dismisses: the same as no.
    click(find(QStringLiteral("assistant-clear-history")));
    ASSERT_TRUE(modal(QStringLiteral("assistant-clear-history-dialog")));
    // The key goes to the widget with focus, as a real key press would, and to the window when
    // nothing has it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !find(QStringLiteral("assistant-clear-history-dialog")); }));
    spin(20ms);
    EXPECT_EQ(a.conversationHistory().size(), 2);

    click(find(QStringLiteral("assistant-clear-history")));
    // Looked up again, since the first dialog no longer exists.
    dialog = modal(QStringLiteral("assistant-clear-history-dialog"));
    ASSERT_TRUE(dialog);
    click(dialog->findChild<QPushButton*>(QStringLiteral("assistant-confirm-accept")));
    ASSERT_TRUE(waitUntil([&] { return a.conversationHistory().isEmpty(); }));
    // Waited for separately, as the drawer may close a little after the history is emptied.
    ASSERT_TRUE(waitUntil([&] { return drawerCloses == 1; }));
    EXPECT_TRUE(listedIds().isEmpty());
    // Clearing still leaves a current conversation. It has no messages, so the list stays empty.
    EXPECT_TRUE(a.currentConversation().has_value());
}

// While one turn is in flight, that conversation cannot be deleted and the history cannot be
// cleared, but other conversations can still be removed.
TEST_F(AssistantHistoryPanelTest, SendingConversationKeepsItsMenuDisabledAndHistoryUncleared)
{
    seedHistory({ stored(QStringLiteral("c-1"), 1), stored(QStringLiteral("c-2"), 5) });
    AiAssistantController& a = ready();
    mount();
    // Held after mounting, so the tile has to follow the change of state and not just start out in
    // it.
    holdTurnIn(QStringLiteral("c-1"));

    AssistantConversationTile* sending = tile(QStringLiteral("c-1"));
    EXPECT_TRUE(sending->isSending());
    EXPECT_TRUE(sending->spinner()->isVisible());
    EXPECT_FALSE(sending->menuButton()->isEnabled());
    EXPECT_FALSE(tile(QStringLiteral("c-2"))->spinner()->isVisible());

    // "清空历史" does not react while a turn is in flight.
    click(find(QStringLiteral("assistant-clear-history")));
    // Leaves time for a dialog to appear, so its absence means something.
    spin(50ms);
    EXPECT_FALSE(find(QStringLiteral("assistant-clear-history-dialog")));

    // Another conversation is deleted at once from its menu, without a question.
    AssistantConversationTile* other = tile(QStringLiteral("c-2"));
    click(other->menuButton());
    ASSERT_TRUE(waitUntil([&] { return other->menu() && other->menu()->isVisible(); }));
    EXPECT_TRUE(other->isMenuOpen());
    QMenu* menu = other->menu();
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* remove = menu->actions().first();
    EXPECT_EQ(remove->text(), QStringLiteral("删除对话"));
    EXPECT_GE(menu->width(), 126);
    EXPECT_LE(menu->width(), 180);
    // actionGeometry() is in the menu's own coordinates, which is what the click helper expects.
    click(menu, menu->actionGeometry(remove).center());
    ASSERT_TRUE(waitUntil([&] { return !a.conversationById(QStringLiteral("c-2")); }));
    ASSERT_TRUE(waitUntil([&] { return listedIds() == QStringList { QStringLiteral("c-1") }; }));
    EXPECT_FALSE(find(QStringLiteral("assistant-confirm-dialog")));

    // Releases the held answer; the tile's menu button comes back and its spinner goes once the
    // turn is over.
    service.chatGate.open();
    ASSERT_TRUE(waitUntil([&] { return !a.sending(); }));
    EXPECT_TRUE(tile(QStringLiteral("c-1"))->menuButton()->isEnabled());
    EXPECT_FALSE(tile(QStringLiteral("c-1"))->spinner()->isVisible());
}

// The menu button is shown for any of three reasons: the mouse over the tile, focus on the button,
// or an open menu. The test sets up and takes away each in turn and checks that the button fades
// out when none is left.
TEST_F(AssistantHistoryPanelTest, MenuButtonShowsOnHoverFocusAndOpenMenu)
{
    // Pins the system settings, so the fade does not depend on the machine that runs the test.
    // Created before the panel, so the panel starts with them.
    FixedSystemAppearance appearance(SystemColorScheme::noPreference, true);
    seedHistory({ stored(QStringLiteral("c-1"), 1), stored(QStringLiteral("c-2"), 5) });
    ready();
    mount();
    AssistantConversationTile* first = tile(QStringLiteral("c-1"));
    EXPECT_EQ(first->menuButtonOpacity(), 0.0);

    QTest::mouseMove(first, QPoint(20, 10));
    ASSERT_TRUE(waitUntil([&] { return first->isHovered(); }));
    // The fade takes its 120 ms rather than jumping.
    EXPECT_LT(first->menuButtonOpacity(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return first->menuButtonOpacity() == 1.0; }, 1s));
    // This point is to the right of the 316 wide panel, so the hover ends without touching another
    // tile.
    QTest::mouseMove(&window, QPoint(900, 700));
    ASSERT_TRUE(waitUntil([&] { return !first->isHovered() && first->menuButtonOpacity() == 0.0; }, 1s));

    // Keyboard focus on the button shows it too, and follows it away.
    first->menuButton()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(first->isFocused());
    ASSERT_TRUE(waitUntil([&] { return first->menuButtonOpacity() == 1.0; }, 1s));
    // Moves the focus to another tile. The focus flag changes at once, while the opacity still has
    // to fade and is waited for below.
    tile(QStringLiteral("c-2"))->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(first->isFocused());

    // With reduced animations the change is immediate; the open menu keeps the button until cancelled.
    appearance.setAnimationsEnabled(false);
    // The fade that began with the loss of focus may still be under way, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return first->menuButtonOpacity() == 0.0; }, 1s));
    click(first->menuButton());
    ASSERT_TRUE(waitUntil([&] { return first->menu() && first->menu()->isVisible(); }));
    QTest::mouseMove(&window, QPoint(900, 700));
    EXPECT_TRUE(first->isMenuOpen());
    // The mouse is away again, so the open menu is what keeps the button visible.
    EXPECT_EQ(first->menuButtonOpacity(), 1.0);
    QTest::keyClick(first->menu(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !first->isMenuOpen(); }));
    // Takes the focus off the button, which would otherwise be a reason to keep showing it. With
    // animations off the opacity can be read without waiting.
    first->setFocus();
    EXPECT_EQ(first->menuButtonOpacity(), 0.0);
    // Escape must close the menu without running its delete action.
    EXPECT_EQ(assistant->conversationHistory().size(), 2);
}

// Checks both sides of the limit, 1099 hidden and 1100 shown, and going back again. It is the
// window's width that counts, since the panel itself stays at 316.
TEST_F(AssistantHistoryPanelTest, StudyShortcutNeedsAWindowOf1100)
{
    seedHistory({ stored(QStringLiteral("c-1"), 1) });
    ready();
    // Resized before mounting, so the shortcut is hidden from the start.
    window.resize(1099, 760);
    mount();
    auto* study = find<AssistantHistoryShortcut>(QStringLiteral("assistant-study-mode-heading"));
    ASSERT_TRUE(study);
    EXPECT_FALSE(study->isVisible());
    window.resize(1100, 760);
    ASSERT_TRUE(waitUntil([&] { return study->isVisible(); }));
    // No study conversation yet: no count.
    EXPECT_EQ(study->trailing(), QString());
    window.resize(1099, 760);
    ASSERT_TRUE(waitUntil([&] { return !study->isVisible(); }));
}

// Three study conversations over two documents, with keys a, b and a, must give two rows and a
// count of 2. Picking a row opens its document; closing the sheet opens none.
TEST_F(AssistantHistoryPanelTest, StudyHistoryGivesOneRowPerDocumentAndOpensIt)
{
    const AssistantConversation first
        = studyConversation(QStringLiteral("s-1"), 1, document(QStringLiteral("a"), QStringLiteral("线性代数讲义")));
    const AssistantConversation second
        = studyConversation(QStringLiteral("s-2"), 2, document(QStringLiteral("b"), QStringLiteral("概率论习题")));
    // Has the same key as the first but another title, which shows whose record a merged row uses.
    const AssistantConversation third = studyConversation(
        QStringLiteral("s-3"), 3, document(QStringLiteral("a"), QStringLiteral("线性代数讲义（第二版）")));
    seedHistory({ stored(QStringLiteral("c-1"), 0), first, second, third });
    AiAssistantController& a = ready();
    ASSERT_EQ(a.studyConversationHistory().size(), 3);
    mount();
    // Study conversations are not in the general list.
    EXPECT_EQ(listedIds(), QStringList { QStringLiteral("c-1") });
    auto* study = find<AssistantHistoryShortcut>(QStringLiteral("assistant-study-mode-heading"));
    EXPECT_EQ(study->trailing(), QStringLiteral("2"));

    click(study);
    QWidget* sheet = modal(QStringLiteral("assistant-study-history-modal"));
    ASSERT_TRUE(sheet);
    QList<QAbstractButton*> rows;
    for (auto* b : sheet->findChildren<QAbstractButton*>()) {
        // The rows are matched by the start of their name, which leaves out the sheet's other
        // buttons, such as the one that closes it.
        if (b->objectName().startsWith(QStringLiteral("assistant-study-document-"))) {
            rows.append(b);
        }
    }
    std::sort(rows.begin(), rows.end(), [](auto* x, auto* y) { return x->y() < y->y(); });
    ASSERT_EQ(rows.size(), 2);
    // A key keeps the place of its first conversation and the record of its last.
    EXPECT_EQ(rows[0]->text(), QStringLiteral("线性代数讲义（第二版）"));
    EXPECT_EQ(rows[1]->text(), QStringLiteral("概率论习题"));

    click(rows[1]);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    // Compared with the whole document, so key, title and address must all have survived the trip
    // through the history and the sheet.
    EXPECT_EQ(opened[0], *second.studyDocument);
    EXPECT_EQ(drawerCloses, 1);
    EXPECT_TRUE(waitUntil([&] { return !find(QStringLiteral("assistant-study-history-modal")); }));

    // Closing the sheet opens nothing.
    click(study);
    sheet = modal(QStringLiteral("assistant-study-history-modal"));
    ASSERT_TRUE(sheet);
    click(sheet->findChild<QWidget*>(QStringLiteral("assistant-study-history-close")));
    ASSERT_TRUE(waitUntil([&] { return !find(QStringLiteral("assistant-study-history-modal")); }));
    // Lets a late callback arrive before the counts are checked; they must still be those of the
    // earlier click.
    spin(20ms);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(drawerCloses, 1);
}

// Without a library the shortcut stays visible but does nothing, while the memories shortcut opens
// its page and shows how many there are.
TEST_F(AssistantHistoryPanelTest, ShortcutsWithoutLibraryAndWithMemories)
{
    AiAssistantController& a = ready();
    await(a.addMemory(QStringLiteral("我在读数学系")));
    await(a.addMemory(QStringLiteral("喜欢简短的回答")));
    AssistantHistoryPanelCallbacks c = callbacks();
    int memoryOpens = 0;
    // Captures a local by reference, so this callback may run only while the test body does.
    c.openMemories = [&] { ++memoryOpens; };
    mount(std::move(c));

    auto* library = find<AssistantHistoryShortcut>(QStringLiteral("assistant-resource-heading"));
    EXPECT_FALSE(library->isReactive());
    EXPECT_TRUE(find(QStringLiteral("assistant-resource-unavailable"))->isVisible());
    click(library);
    spin(20ms);
    EXPECT_EQ(libraryOpens, 0);

    auto* memories = find<AssistantHistoryShortcut>(QStringLiteral("assistant-memory-heading"));
    EXPECT_EQ(memories->trailing(), QStringLiteral("2"));
    click(memories);
    EXPECT_EQ(memoryOpens, 1);
    // The shortcut found earlier is read again, so the count must change in place while the panel
    // is shown.
    await(a.deleteMemory(a.memories().first().id));
    EXPECT_EQ(memories->trailing(), QStringLiteral("1"));
}

// Builds its setup by hand and not with ready(), because the library and the assistant have to
// share one signed-in session.
TEST_F(AssistantHistoryPanelTest, LibraryShowsItsCountLoadingAndFirstThreeResources)
{
    AppSessionController& session = signedIn();
    auto store = std::make_shared<ListedResourceStore>();
    // The sizes sit on the edges of the units, and the fourth item is there to be counted but not
    // shown.
    store->items = { resource(1, 1023), resource(2, 1024), resource(3, 1024 * 1024), resource(4, 5) };
    // Set before the library loads; otherwise the loading state would be over before it could be
    // checked.
    store->gate = Completer<bool>();
    AssistantResourceLibraryController library(&session, store);
    makeAssistant(&session);
    await(assistant->initialize());
    AssistantHistoryPanelCallbacks c = callbacks();
    QList<AssistantResourceItem> attached;
    c.attachResource = [&](const AssistantResourceItem& item) { attached.append(item); };
    mount(std::move(c), &library);

    auto* heading = find<AssistantHistoryShortcut>(QStringLiteral("assistant-resource-heading"));
    EXPECT_TRUE(heading->isReactive());
    EXPECT_FALSE(find(QStringLiteral("assistant-resource-unavailable"))->isVisible());
    // The heading opens the library even though nothing has been loaded yet.
    click(heading);
    EXPECT_EQ(libraryOpens, 1);

    // Detached, because awaiting it here would wait for a gate that this same function opens
    // further down.
    detach(library.initialize());
    ASSERT_TRUE(waitUntil([&] { return library.isLoading(); }));
    QWidget* loading = find(QStringLiteral("assistant-resource-loading"));
    ASSERT_TRUE(loading);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_TRUE(window.findChildren<AssistantResourcePreviewTile*>().isEmpty());

    store->gate->complete(true);
    ASSERT_TRUE(waitUntil([&] { return !library.isLoading() && library.resources().size() == 4; }));
    spin(20ms);
    // The count covers all four resources, though the preview stops at three.
    EXPECT_EQ(heading->trailing(), QStringLiteral("4"));
    QList<AssistantResourcePreviewTile*> tiles;
    for (auto* t : window.findChildren<AssistantResourcePreviewTile*>()) {
        if (t->isVisible()) {
            tiles.append(t);
        }
    }
    std::sort(tiles.begin(), tiles.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    ASSERT_EQ(tiles.size(), 3);
    // 1023 bytes is still written in bytes, 1024 becomes 1.0 KB and 1024 * 1024 becomes 1.0 MB.
    const QStringList sizes = { QStringLiteral("1023 B"), QStringLiteral("1.0 KB"), QStringLiteral("1.0 MB") };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tiles[i]->item().id, store->items[i].id);
        EXPECT_EQ(tiles[i]->nameText()->text(), store->items[i].fileName);
        EXPECT_EQ(tiles[i]->sizeText()->text(), sizes[i]);
        EXPECT_EQ(tiles[i]->addButton()->accessibleName(), QStringLiteral("添加 ") + store->items[i].fileName);
    }

    EXPECT_TRUE(
        window.grab(QRect(0, 0, 360, 400))
            .save(screenshotPath(QStringLiteral("assistant"), QStringLiteral("history-panel-resources-light"))));

    // The row and its button both add the resource and close the drawer.
    click(tiles[1], QPoint(20, tiles[1]->height() / 2));
    ASSERT_EQ(attached.size(), 1);
    EXPECT_EQ(attached[0].id, store->items[1].id);
    EXPECT_EQ(drawerCloses, 1);
    // The button lies inside the row, and both can attach. Exactly one more attachment shows that
    // the click is not handled twice.
    click(tiles[2]->addButton());
    ASSERT_EQ(attached.size(), 2);
    EXPECT_EQ(attached[1].id, store->items[2].id);
    EXPECT_EQ(drawerCloses, 2);
    library.dispose();
}

// Saves pictures and checks that saving works; it does not compare them. The steps put the tiles
// into different states for one picture: c-1 sending, c-2 selected, c-3 hovered and c-4 plain.
TEST_F(AssistantHistoryPanelTest, Screenshots)
{
    const AssistantConversation study
        = studyConversation(QStringLiteral("s-1"), 9, document(QStringLiteral("a"), QStringLiteral("线性代数讲义")));
    QList<AssistantConversation> history;
    const QStringList titles
        = { QStringLiteral("帮我整理本周的作业截止时间"), QStringLiteral("高等数学第三章的极限怎么理解"),
              QStringLiteral("写一封给辅导员的请假邮件，说明下周二因病无法上课"), QStringLiteral("明天的课表") };
    for (int i = 0; i < titles.size(); ++i) {
        // Each conversation is a minute older than the one before, so the list keeps the order of
        // the titles.
        AssistantConversation c = stored(QStringLiteral("c-%1").arg(i + 1), i + 1);
        c.title = titles[i];
        history.append(c);
    }
    history.append(study);
    seedHistory(history);
    AiAssistantController& a = ready();
    await(a.addMemory(QStringLiteral("我在读数学系")));
    a.selectConversation(QStringLiteral("c-2"));
    mount();
    holdTurnIn(QStringLiteral("c-1"));
    QTest::mouseMove(tile(QStringLiteral("c-3")), QPoint(20, 10));
    // Longer than the 120 ms fade, so the hovered tile's menu button is fully shown in the
    // picture.
    spin(200ms);
    // Dark comes last and stays installed, so the two modal pictures below are dark as their names
    // say.
    for (const bool dark : { false, true }) {
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(dark ? AppTheme::dark() : AppTheme::light()));
        spin(50ms);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window.grab(QRect(0, 0, 360, 760))
                        .save(screenshotPath(QStringLiteral("assistant"), QStringLiteral("history-panel-") + theme)));
    }
    // The turn has to end first: the clear button does not react while one is in flight, and the
    // last picture needs its dialog.
    service.chatGate.open();
    ASSERT_TRUE(waitUntil([&] { return !a.sending(); }));
    click(find(QStringLiteral("assistant-study-mode-heading")));
    ASSERT_TRUE(modal(QStringLiteral("assistant-study-history-modal")));
    spin(50ms);
    EXPECT_TRUE(window.grab().save(screenshotPath(QStringLiteral("assistant"), QStringLiteral("study-history-dark"))));
    // Closes the sheet through the navigator; the wait makes sure it is gone before the dialog is
    // opened and photographed.
    window.pop();
    ASSERT_TRUE(waitUntil([&] { return !find(QStringLiteral("assistant-study-history-modal")); }));
    click(find(QStringLiteral("assistant-clear-history")));
    ASSERT_TRUE(modal(QStringLiteral("assistant-clear-history-dialog")));
    spin(50ms);
    EXPECT_TRUE(window.grab().save(screenshotPath(QStringLiteral("assistant"), QStringLiteral("clear-history-dark"))));
}

} // namespace
} // namespace orvu::test
