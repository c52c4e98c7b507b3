/*
 * Drives the resource library dialog as a user would, by clicking in a real window, with the real
 * controller and file system store behind it. The fixture signs in, loads the library and replaces
 * the opening of files by a recorder, so a test can compare what was opened and what was reported
 * as an error. A test starts the dialog, finds its parts by object name, acts on them, and then
 * awaits the pending result, which is ready once the dialog is popped or an item is chosen. The
 * last test saves pictures in several sizes and themes.
 */
#include "core/completer.h"
#include "pages/assistant/assistant_resource_library_dialog.h"
#include "services/assistant/assistant_resource_library_store.h"
#include "services/session/native_actions.h"
#include "state/assistant/assistant_resource_library_controller.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_text.h"

#include "support/async_test.h"
#include "support/fake_session_owner_source.h"
#include "support/screenshots.h"
#include "widgets/kit_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::await;
using orvu::test::FakeSessionOwnerSource;
using orvu::test::KitWindow;

namespace {

// The real store, whose loads a test can hold to see the dialog while the library loads.
class HeldStore final : public AssistantResourceLibraryStore {
public:
    explicit HeldStore(FileSystemAssistantResourceLibraryStore::Options options)
        : _real(std::move(options))
    {
    }

    QCoro::Task<QList<AssistantResourceItem>> load(QString owner) override
    {
        if (gate) {
            // The suspended load keeps its own copy of the completer, which wakes when the test
            // completes the member.
            const Completer<bool> held = *gate;
            co_await held.future();
        }
        auto loading = _real.load(owner);
        co_return co_await std::move(loading);
    }
    QCoro::Task<AssistantResourceItem> importFile(QString owner, QString fileName, AssistantResourceKind kind,
        QString mimeType, QString sourcePath, QString sourceTitle, QString summary) override
    {
        // Hands the real store's task straight on, so imports and deletions run while a gate holds
        // the loads.
        return _real.importFile(owner, fileName, kind, mimeType, sourcePath, sourceTitle, summary);
    }
    QCoro::Task<> deleteItem(QString owner, AssistantResourceItem item) override
    {
        return _real.deleteItem(owner, item);
    }

    std::optional<Completer<bool>> gate;

private:
    FileSystemAssistantResourceLibraryStore _real;
};

class ResourceLibraryDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(documents.isValid());
        FileSystemAssistantResourceLibraryStore::Options options;
        options.documentsDirectory = [this] { return documents.path(); };
        // Items added one after another get times at least a minute apart.
        options.now = [this] { return now = now.addSeconds(60); };
        store = std::make_shared<HeldStore>(options);
        library = std::make_unique<AssistantResourceLibraryController>(&session, store);
        session.signIn(QStringLiteral("alice"));
        await(library->initialize());
        NativeActions::Environment environment;
        // Records the path instead of starting a program, and reports success each time, so an
        // error message in a test cannot come from here.
        environment.openUrl = [this](const QUrl& url) {
            opened << url.toLocalFile();
            return true;
        };
        actions = std::make_unique<NativeActions>(environment);
    }

    AssistantResourceItem add(const QString& name, const QString& course, qint64 bytes)
    {
        // The same source path serves for each add and is truncated first, so an import must leave
        // a stored file of its own. Resizing gives the file its length without writing content,
        // which keeps the 18 MB entry cheap.
        const QString path = QDir(documents.path()).filePath(QStringLiteral("source.zip"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_TRUE(file.resize(bytes));
        file.close();
        return await(library->importCourseArchive(course, 3, name, { "a.pdf" }, path, bytes));
    }

    AssistantResourceLibraryDialogRequest request(bool selecting)
    {
        AssistantResourceLibraryDialogRequest r;
        r.library = library.get();
        r.selecting = selecting;
        r.nativeActions = actions.get();
        r.reportError = [this](const QString& message) { reported << message; };
        return r;
    }

    static QWidget* modal(KitWindow& w)
    {
        return w.navigator->findChild<QWidget*>(QStringLiteral("assistant-resource-library-modal"));
    }

    // Answers with a marker when the scope or the label is missing, so a comparison fails with a
    // readable text instead of crashing on a null pointer.
    static QString textOf(QWidget* scope, const QString& name)
    {
        auto* text = scope ? scope->findChild<OrvuText*>(name) : nullptr;
        return text ? text->text() : QStringLiteral("<none>");
    }

    static QMenu* openMenu(QWidget* scope, const QString& id)
    {
        auto* button = scope->findChild<OrvuIconButton*>(QStringLiteral("assistant-resource-menu-") + id);
        EXPECT_NE(button, nullptr);
        if (!button) {
            return nullptr;
        }
        EXPECT_EQ(button->toolTip(), QStringLiteral("资源操作"));
        QTest::mouseClick(button, Qt::LeftButton);
        // Closed menus from earlier calls may still be children of the scope, so the visible one
        // is taken. This relies on the click returning while the menu is up; a menu run in a
        // nested event loop would block the helper.
        for (QMenu* menu : scope->findChildren<QMenu*>(QStringLiteral("assistant-resource-menu-popup"))) {
            if (menu->isVisible()) {
                return menu;
            }
        }
        return nullptr;
    }

    static void trigger(QMenu* menu, const QString& text)
    {
        // A fatal assertion leaves just this helper, and the calling test goes on.
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                // Triggering an action from code does not close its menu as a click would, hence
                // the close that follows.
                action->trigger();
                menu->close();
                return;
            }
        }
        ADD_FAILURE() << "no menu entry " << text.toStdString();
    }

    QTemporaryDir documents;
    FakeSessionOwnerSource session;
    std::shared_ptr<HeldStore> store;
    std::unique_ptr<AssistantResourceLibraryController> library;
    std::unique_ptr<NativeActions> actions;
    QStringList opened;
    QStringList reported;
    Instant now = Instant::fromUnixSeconds(1'767'225'600);
};

TEST_F(ResourceLibraryDialogTest, anEmptyLibrarySaysSoAndAFailedLoadShowsItsMessage)
{
    KitWindow w(QSize(900, 760), AppTheme::monochrome(Brightness::light));
    // The dialog is up as soon as the call returns, and the task stays pending until it closes.
    // That is why the tests look for widgets first and await at the end.
    auto showing = showAssistantResourceLibraryDialog(w.page, request(false));
    QWidget* content = modal(w);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(textOf(content, QStringLiteral("assistant-resource-library-count")), QStringLiteral("0 项"));
    EXPECT_EQ(
        textOf(content, QStringLiteral("assistant-resource-library-empty-message")), QStringLiteral("资源库为空"));

    // The dialog follows the library: a reload shows the spinner, then the load's failure.
    const QString folder = QFileInfo(add(QStringLiteral("x.zip"), QStringLiteral("课"), 10).path).absolutePath();
    QFile manifest(QDir(folder).filePath(QStringLiteral("manifest.json")));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Overwrites the index next to the stored file with one that has no resource list, so the next
    // load has to fail.
    manifest.write(R"({"version": 1})");
    manifest.close();
    store->gate.emplace();
    auto reloading = library->initialize();
    // While the reload is held, the old list and its count stay in place beside the spinner.
    EXPECT_EQ(textOf(content, QStringLiteral("assistant-resource-library-count")), QStringLiteral("1 项"));
    EXPECT_NE(content->findChild<OrvuProgressRing*>(QStringLiteral("assistant-resource-library-loading")), nullptr);
    store->gate->complete(true);
    await(std::move(reloading));
    QApplication::processEvents();
    // A failed load empties the list, and its message takes the place of the usual text for an
    // empty library.
    EXPECT_EQ(textOf(content, QStringLiteral("assistant-resource-library-count")), QStringLiteral("0 项"));
    EXPECT_EQ(textOf(content, QStringLiteral("assistant-resource-library-empty-message")),
        QStringLiteral("Mirel资源库索引格式无效。"));

    w.navigator->pop();
    EXPECT_FALSE(await(std::move(showing)));
}

TEST_F(ResourceLibraryDialogTest, withoutALibraryNothingOpensAndTheBannerSaysWhy)
{
    KitWindow w(QSize(900, 760));
    AssistantResourceLibraryDialogRequest none = request(true);
    none.library = nullptr;
    // The task ends without a value and without user action, since no page was pushed that someone
    // could close.
    EXPECT_FALSE(await(showAssistantResourceLibraryDialog(w.page, none)));
    EXPECT_EQ(reported, QStringList { QStringLiteral("Mirel资源库暂不可用。") });
    EXPECT_EQ(w.navigator->depth(), 0);
}

TEST_F(ResourceLibraryDialogTest, browsingOpensAndDeletesThroughTheTileMenu)
{
    const AssistantResourceItem older = add(QStringLiteral("线代课件.zip"), QStringLiteral("线性代数"), 2048);
    // Exactly three times 1048576 bytes, which the row shows as 3.0 MB.
    const AssistantResourceItem newer = add(QStringLiteral("高数作业.zip"), QStringLiteral("高等数学"), 3 * 1048576);
    KitWindow w(QSize(900, 760), AppTheme::monochrome(Brightness::light));
    auto showing = showAssistantResourceLibraryDialog(w.page, request(false));
    QWidget* content = modal(w);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(textOf(content, QStringLiteral("assistant-resource-library-count")), QStringLiteral("2 项"));
    EXPECT_EQ(
        textOf(content, QStringLiteral("assistant-resource-detail-") + newer.id), QStringLiteral("高等数学 · 3.0 MB"));
    EXPECT_EQ(content->findChild<QWidget*>(QStringLiteral("assistant-resource-attach-") + newer.id), nullptr);

    // Tapping a row opens it; so does "打开".
    QWidget* row = content->findChild<QWidget*>(QStringLiteral("assistant-resource-") + older.id);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    trigger(openMenu(content, newer.id), QStringLiteral("打开"));
    EXPECT_EQ(opened, QStringList({ older.path, newer.path }));

    // A file removed from disk: the opener's refusal reaches the banner.
    QFile::remove(older.path);
    // The recorder would have returned true, so the refusal comes from an earlier step that
    // notices the missing file.
    trigger(openMenu(content, older.id), QStringLiteral("打开"));
    EXPECT_EQ(reported, QStringList { QStringLiteral("系统无法打开这个文件。") });

    // "删除" asks first; "取消" keeps the resource, "删除" removes it while the list stays open.
    const auto confirmation = [&]() -> QWidget* {
        // The confirmation appears after the menu action has returned, so pending events are run
        // before it is looked up.
        QApplication::processEvents();
        return w.navigator->findChild<QWidget*>(QStringLiteral("assistant-resource-delete-confirmation"));
    };
    trigger(openMenu(content, newer.id), QStringLiteral("删除"));
    ASSERT_NE(confirmation(), nullptr);
    EXPECT_EQ(textOf(confirmation(), QStringLiteral("assistant-resource-delete-title")), QStringLiteral("删除资源？"));
    EXPECT_EQ(textOf(confirmation(), QStringLiteral("assistant-resource-delete-text")),
        QStringLiteral("“高数作业.zip”会从这台设备的Mirel资源库中删除。"));
    QTest::mouseClick(
        confirmation()->findChild<QPushButton*>(QStringLiteral("assistant-resource-delete-cancel")), Qt::LeftButton);
    // Waits a little so that a deletion started by mistake would have time to show before the
    // count is checked.
    orvu::test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(library->resources().size(), 2);

    trigger(openMenu(content, newer.id), QStringLiteral("删除"));
    ASSERT_NE(confirmation(), nullptr);
    QTest::mouseClick(
        confirmation()->findChild<QPushButton*>(QStringLiteral("assistant-resource-delete-confirm")), Qt::LeftButton);
    // The deletion finishes asynchronously. The loop polls for up to 50 rounds of 10 ms and stops
    // early once one item is left; the assertion after it reports a timeout.
    for (int i = 0; i < 50 && library->resources().size() != 1; ++i) {
        orvu::test::spin(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(library->resources().size(), 1);
    EXPECT_FALSE(QFile::exists(newer.path));
    QApplication::processEvents();
    EXPECT_EQ(textOf(content, QStringLiteral("assistant-resource-library-count")), QStringLiteral("1 项"));
    EXPECT_EQ(content->findChild<QWidget*>(QStringLiteral("assistant-resource-") + newer.id), nullptr);

    w.navigator->pop();
    EXPECT_FALSE(await(std::move(showing))) << "browsing returns nothing";
}

TEST_F(ResourceLibraryDialogTest, selectingReturnsTheTappedItem)
{
    const AssistantResourceItem first = add(QStringLiteral("一.zip"), QStringLiteral("课一"), 100);
    const AssistantResourceItem second = add(QStringLiteral("二.zip"), QStringLiteral("课二"), 200);
    // The first pass taps the row of one item, the second the attach button of the other; both
    // must choose.
    for (const bool byButton : { false, true }) {
        KitWindow w(QSize(600, 760), AppTheme::monochrome(Brightness::light));
        auto showing = showAssistantResourceLibraryDialog(w.page, request(true));
        QWidget* content = modal(w);
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->findChild<QWidget*>(QStringLiteral("assistant-resource-menu-") + first.id), nullptr);
        const QString id = byButton ? second.id : first.id;
        if (byButton) {
            auto* attach = content->findChild<OrvuIconButton*>(QStringLiteral("assistant-resource-attach-") + id);
            ASSERT_NE(attach, nullptr);
            EXPECT_EQ(attach->toolTip(), QStringLiteral("添加到对话"));
            QTest::mouseClick(attach, Qt::LeftButton);
        } else {
            QWidget* row = content->findChild<QWidget*>(QStringLiteral("assistant-resource-") + id);
            ASSERT_NE(row, nullptr);
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(80, row->height() / 2));
        }
        // Nothing pops the dialog here: choosing an item has to close it, or this wait would not
        // end.
        const std::optional<AssistantResourceItem> chosen = await(std::move(showing));
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->id, id);
        // The returned item must still match an entry of the library, since a reference to an
        // unlisted one is refused.
        EXPECT_EQ(library->createReferenceAttachment(*chosen).resourceId, id);
        EXPECT_TRUE(opened.isEmpty());
    }
}

TEST_F(ResourceLibraryDialogTest, screenshots)
{
    // The three sizes lie above a megabyte, below one and below a kilobyte, so the pictures show
    // different magnitudes.
    add(QStringLiteral("线性代数-全部课件与习题解答.zip"), QStringLiteral("线性代数（2025秋）"), 18 * 1048576 + 300000);
    add(QStringLiteral("高等数学作业.zip"), QStringLiteral("高等数学 A"), 734003);
    // A course name with tags in it makes visible whether the row draws it as plain text.
    add(QStringLiteral("实验报告.zip"), QStringLiteral("<b>大学物理实验</b>"), 912);
    struct Shot {
        const char* name;
        Brightness brightness;
        QSize size;
        bool selecting;
    };
    // The wide windows show the browsing form, the narrow ones the selecting form, in both
    // brightnesses.
    for (const Shot& shot : { Shot { "resource-library-dialog-light", Brightness::light, { 1000, 780 }, false },
             Shot { "resource-library-dialog-dark", Brightness::dark, { 1000, 780 }, false },
             Shot { "resource-library-sheet-selecting-light", Brightness::light, { 420, 820 }, true },
             Shot { "resource-library-sheet-selecting-dark", Brightness::dark, { 420, 820 }, true } }) {
        KitWindow w(shot.size, AppTheme::monochrome(shot.brightness));
        auto showing = showAssistantResourceLibraryDialog(w.page, request(shot.selecting));
        // Leaves time for layout and any opening transition before the window is grabbed.
        orvu::test::spin(std::chrono::milliseconds(400));
        ASSERT_NE(modal(w), nullptr);
        // Checks that the picture was saved; its content is not compared with anything.
        EXPECT_TRUE(w.window.grab().save(orvu::test::screenshotPath(QStringLiteral("assistant"), shot.name)));
        w.navigator->pop();
        (void)await(std::move(showing));
    }
    KitWindow w(QSize(1000, 780), AppTheme::monochrome(Brightness::dark));
    // Has no session and hence no owner, so its list is empty without any load. It is declared
    // after the window and destroyed before it, so the dialog must be popped and awaited while
    // this still exists.
    AssistantResourceLibraryController emptyLibrary(nullptr);
    AssistantResourceLibraryDialogRequest empty = request(false);
    empty.library = &emptyLibrary;
    auto showing = showAssistantResourceLibraryDialog(w.page, empty);
    orvu::test::spin(std::chrono::milliseconds(400));
    EXPECT_TRUE(
        w.window.grab().save(orvu::test::screenshotPath(QStringLiteral("assistant"), "resource-library-empty-dark")));
    w.navigator->pop();
    (void)await(std::move(showing));
}

} // namespace
