/*
 * Drives the TA course manager page by clicks, menus and typed text, and checks the result on
 * screen, in the controller and in the store. A typical test seeds courses through a controller,
 * opens the page, acts, waits for the controller or a toast, settles and then reads the widgets.
 * Writes finish asynchronously, so a check placed straight after a click would race the save. Two
 * controllers share one store, and letting one change it while the other holds an older revision
 * produces the conflicts tested here. Imports, exports and assistant intents are held to the same
 * revisions.
 */
#include "ta_course_page_fixture.h"

#include "pages/page_top_bar.h"
#include "pages/shell/app_shell_inputs.h"
#include "pages/shell/root_shell_page.h"
#include "services/assistant/assistant_action_runtime.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "widgets/orvu_empty_state.h"
#include "widgets/orvu_loading_state.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>

#include <sys/stat.h>

namespace orvu::test {
namespace {

// Adds what these tests need on top of the page fixture: import files on disk, seeded courses and
// assistant intents tied to a revision.
class TaCourseManagerPageTest : public TaCoursePageTest {
protected:
    // The QFile closes when the function returns, which flushes the bytes before the page opens
    // the path. The open is checked with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Sets a path without bytes, so the page has to read the file itself. The answer stays set for
    // later imports until a test replaces it.
    void pick(const QString& path) { dialogs->picked = ChosenFile { path, std::nullopt }; }
    // The raw stored text, so a rewrite that leaves the entries equal but alters the payload still
    // shows up. The name must match the one SetUp signs in with.
    QString storedPayload() const
    {
        return store->values().value(TaCourseRepository::storageKeyForUsername(QStringLiteral("alice")));
    }
    QString dialogMessage(const QString& key) const { return textOf(key + QStringLiteral("-message")); }
    QPushButton* button(const QString& name) const { return find<QPushButton>(name); }
    // Three courses that differ in what a card must cope with: a padded location, a single week
    // with a date, and a course with neither title nor week that runs past midnight.
    void seedThree()
    {
        add(mine, taCourse(QStringLiteral("w"), 2, 600, QStringLiteral("答疑课"), QStringLiteral("  B201 ")));
        // 17 September 2026 is a Thursday, and the card is expected to name the Monday of that
        // week, 14 September.
        add(mine,
            taCourse(QStringLiteral("s"), 4, 840, QStringLiteral("Midterm review"), {}, TaCourseRepeatType::singleWeek,
                QDate(2026, 9, 17)));
        // Start 1410 is 23:30, and the 50 minutes added by taCourse() give 1460, which the card
        // shows as 24:20.
        add(mine,
            taCourse(QStringLiteral("n"), 6, 1410, QString(), QStringLiteral("Zoom"), TaCourseRepeatType::singleWeek));
    }
    // Builds an intent against the revision that basis has at the time of the call, so a later
    // change to the courses makes it stale. Kinds other than add and open need an entry, because
    // it is dereferenced below.
    std::shared_ptr<AssistantTaCourseIntent> intent(
        AssistantTaCourseIntentKind kind, TaCourseController& basis, std::optional<TaCourseEntry> entry = std::nullopt)
    {
        auto made = std::make_shared<AssistantTaCourseIntent>();
        made->kind = kind;
        made->entry = entry;
        made->expectedCollectionRevision = basis.revision();
        if (kind == AssistantTaCourseIntentKind::add || kind == AssistantTaCourseIntentKind::open) {
            // Adding and opening concern the whole collection, so the target is named by the
            // collection revision alone.
            made->targetIdentity = AssistantActionRuntime::taCourseCollectionIdentity(basis.revision());
        } else {
            // An update or delete is also pinned to the revision of its entry, taken from the
            // entry passed in and not looked up in the controller.
            made->expectedEntryRevision = entry->revision;
            made->targetIdentity = AssistantActionRuntime::taCourseEntryIdentity(basis.revision(), *entry);
        }
        return made;
    }
};

TEST_F(TaCourseManagerPageTest, withNoCoursesTheEmptyPanelShowsAndOnlyImportIsOffered)
{
    open();
    EXPECT_EQ(navigator->currentPage(), page);
    EXPECT_EQ(page->findChild<PageTopBar*>()->titleText()->text(), QStringLiteral("TA 课程"));
    EXPECT_EQ(find(QStringLiteral("ta-course-manager-menu"))->toolTip(), QStringLiteral("更多操作"));
    EXPECT_EQ(textOf(QStringLiteral("ta-course-manager-heading")), QStringLiteral("课程安排"));
    EXPECT_EQ(textOf(QStringLiteral("ta-course-manager-subtitle")), QStringLiteral("添加固定或单周出现的助教课"));
    auto* empty = find<OrvuEmptyState>(QStringLiteral("ta-course-manager-empty"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->titleText()->text(), QStringLiteral("还没有 TA 课程"));
    EXPECT_EQ(
        empty->messageText()->text(), QStringLiteral("新增后会和 MIS 课表一起显示；也可以从右上角导入已有配置。"));
    shoot(QStringLiteral("manager-empty"));
    QMenu* menu = pageMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(action(menu, QStringLiteral("导入配置"))->isEnabled());
    EXPECT_FALSE(action(menu, QStringLiteral("导出配置"))->isEnabled());
    // Clicking the disabled item must not reach the save dialog, so the fake records no request.
    // The menu is then closed by hand.
    choose(menu, QStringLiteral("导出配置"));
    EXPECT_TRUE(dialogs->saves.isEmpty());
    menu->close();
}

TEST_F(TaCourseManagerPageTest, whileTheControllerLoadsTheLoadingPanelShows)
{
    // Puts bob's courses straight into the store, past any controller. The entry leaves out its
    // times and repeat, and still has to give a card at the end.
    store->seed(TaCourseRepository::storageKeyForUsername(QStringLiteral("bob")),
        QStringLiteral(
            R"({"version":1,"revision":1,"entries":[{"id":"b","title":"Bob's","weekday":3,"revision":1}]})"));
    open();
    // Changing the account makes the controller load again. Nothing spins the event loop before
    // the visibility check, as the load could finish and hide the panel.
    mySession.signIn(QStringLiteral("bob"));
    auto* loading = find<OrvuLoadingState>(QStringLiteral("ta-course-manager-loading"));
    ASSERT_TRUE(loading);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_EQ(loading->titleText()->text(), QStringLiteral("正在加载 TA 课"));
    {
        // A card in the middle of the page, clear of its edges (laid out as the next paint would).
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The rectangle is in page coordinates. QRect::right() is the last pixel inside, hence the
        // comparison with width minus one.
        const QRect shown(loading->mapTo(page, QPoint()), loading->size());
        EXPECT_GT(shown.left(), 0);
        EXPECT_LT(shown.right(), page->width() - 1);
        // The card must lie in the middle third: for a page 760 high, its top is below 253 and its
        // bottom above 506.
        EXPECT_GT(shown.top(), page->height() / 3);
        EXPECT_LT(shown.bottom(), page->height() * 2 / 3);
    }
    ASSERT_TRUE(waitUntil([&] { return !mine.isLoading(); }));
    settle();
    EXPECT_FALSE(loading->isVisible());
    EXPECT_TRUE(find(QStringLiteral("ta-course-card-b")));
}

TEST_F(TaCourseManagerPageTest, cardsShowTitleTimeLocationAndRepeatAndTellTheAssistantTheCount)
{
    seedThree();
    // The scope receives the address of this local. The last open() in the test replaces that
    // navigator while the coordinator still exists.
    AssistantContextCoordinator coordinator;
    open(900, 760);
    AssistantContextScope::install(navigator.get(), &coordinator, nullptr);
    // The coordinator is installed after the page was first shown, so the page is hidden and shown
    // again to report its context with the coordinator in place.
    page->hide();
    page->show();
    settle();
    EXPECT_EQ(textOf(QStringLiteral("ta-course-manager-subtitle")), QStringLiteral("已安排 3 门，点按课程即可编辑"));
    EXPECT_FALSE(find(QStringLiteral("ta-course-manager-empty")));
    struct Row {
        const char* id;
        const char* title;
        const char* time;
        const char* location;
        const char* repeat;
    };
    // Minutes become clock times, so 600 to 650 reads 10:00-10:50, and an end past 1440 keeps
    // counting as 24:20 instead of wrapping to 00:20. The untitled course falls back to a default
    // name.
    const Row rows[] = {
        { "w", "答疑课", "周二  10:00-10:50", "B201", "每周重复" },
        { "s", "Midterm review", "周四  14:00-14:50", "", "9月14日 所在周" },
        { "n", "TA课", "周六  23:30-24:20", "Zoom", "单独周" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        QWidget* card = find(QStringLiteral("ta-course-card-") + QString::fromLatin1(row.id));
        ASSERT_TRUE(card);
        EXPECT_EQ(textOf(card, QStringLiteral("ta-course-card-title")), QString::fromUtf8(row.title));
        EXPECT_EQ(textOf(card, QStringLiteral("ta-course-card-time")), QString::fromUtf8(row.time));
        // textOf() gives an empty string for a missing label too, so the row without a location
        // passes whether the label is absent or blank.
        EXPECT_EQ(textOf(card, QStringLiteral("ta-course-card-location")), QString::fromUtf8(row.location));
        EXPECT_EQ(textOf(card, QStringLiteral("ta-course-card-repeat")), QString::fromUtf8(row.repeat));
        EXPECT_EQ(
            card->findChild<QWidget*>(QStringLiteral("ta-course-card-menu"))->toolTip(), QStringLiteral("课程操作"));
    }
    const std::optional<AssistantCurrentPageContext> context = coordinator.currentPage();
    ASSERT_TRUE(context);
    EXPECT_EQ(*context,
        (AssistantCurrentPageContext { QStringLiteral("ta_course_manager"), QStringLiteral("管理 TA 课"), QString(),
            QStringLiteral("共 3 条 TA 课") }));
    EXPECT_TRUE(page->headerSideBySide());
    auto* add = button(QStringLiteral("ta-course-manager-add"));
    QWidget* heading = find(QStringLiteral("ta-course-manager-heading"));
    // The heading's last pixel is x + width - 1, so the button has to start to the right of it.
    EXPECT_GT(add->mapTo(page, QPoint()).x(), heading->mapTo(page, QPoint()).x() + heading->width() - 1);
    shoot(QStringLiteral("manager-cards"));

    QMenu* menu = pageMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(action(menu, QStringLiteral("导出配置"))->isEnabled());
    menu->close();

    // Narrow, or with large text, the button goes below the heading at full width.
    navigator->resize(400, 760);
    settle();
    EXPECT_FALSE(page->headerSideBySide());
    // Looked up again, so the checks do not depend on the old button surviving the new layout.
    add = button(QStringLiteral("ta-course-manager-add"));
    EXPECT_GT(
        add->mapTo(page, QPoint()).y(), find(QStringLiteral("ta-course-manager-subtitle"))->mapTo(page, QPoint()).y());
    EXPECT_EQ(add->width(), find(QStringLiteral("ta-course-manager-header"))->width());
    shoot(QStringLiteral("manager-narrow"));
    // The width is again 900, which gave a side by side header before, so the text scale of 1.3
    // alone accounts for the change.
    open(900, 760, {}, 1.3);
    EXPECT_FALSE(page->headerSideBySide());
}

TEST_F(TaCourseManagerPageTest, addingEditingAndDeletingGoThroughTheControllerWithTheirResults)
{
    open();
    click(QStringLiteral("ta-course-manager-add"));
    ASSERT_TRUE(find(QStringLiteral("ta-course-editor-modal")));
    type(find(QStringLiteral("ta-course-editor-title")), QStringLiteral("TA 答疑"));
    click(QStringLiteral("ta-course-editor-weekday-3"));
    click(QStringLiteral("ta-course-editor-save"));
    // The save runs asynchronously. Waiting for the entry and then settling gives the toast and
    // the new card time to appear.
    ASSERT_TRUE(waitUntil([&] { return mine.entries().size() == 1; }));
    settle();
    EXPECT_EQ(toastText(), QStringLiteral("已新增 TA 课"));
    // A copy, because its id was not chosen by the test and is needed to find the card and its
    // menu after later edits replace the entry.
    const TaCourseEntry added = mine.entries().first();
    EXPECT_EQ(added.title, QStringLiteral("TA 答疑"));
    EXPECT_EQ(added.weekday, 3);
    QWidget* card = find(QStringLiteral("ta-course-card-") + added.id);
    ASSERT_TRUE(card);

    // A tap edits the course.
    click(card);
    EXPECT_EQ(textOf(QStringLiteral("ta-course-editor-heading")), QStringLiteral("编辑 TA 课"));
    auto* location = find<QLineEdit>(QStringLiteral("ta-course-editor-location"));
    type(location, QStringLiteral("B201"));
    click(QStringLiteral("ta-course-editor-save"));
    // An edit leaves the count at one, so the wait is on the changed value.
    ASSERT_TRUE(waitUntil([&] { return mine.entries().first().location == QStringLiteral("B201"); }));
    settle();
    EXPECT_EQ(toastText(), QStringLiteral("已保存 TA 课"));

    // Delete asks first; cancelling keeps the course.
    choose(entryMenu(added.id), QStringLiteral("删除"));
    EXPECT_EQ(dialogMessage(QStringLiteral("ta-course-delete-dialog")), QStringLiteral("确定删除「TA 答疑」吗？"));
    shoot(QStringLiteral("manager-delete-dialog"));
    click(QStringLiteral("ta-course-delete-cancel"));
    // Checked after the click has settled, so a delete started in spite of the cancel has had some
    // time to show.
    EXPECT_EQ(mine.entries().size(), 1);
    choose(entryMenu(added.id), QStringLiteral("删除"));
    click(QStringLiteral("ta-course-delete-confirm"));
    ASSERT_TRUE(waitUntil([&] { return mine.entries().isEmpty(); }));
    settle();
    EXPECT_EQ(toastText(), QStringLiteral("已删除 TA 课"));
    EXPECT_TRUE(find(QStringLiteral("ta-course-manager-empty")));
}

TEST_F(TaCourseManagerPageTest, changesMadeMeanwhileInAnotherWindowAreRefusedAndShownOnce)
{
    add(mine, taCourse(QStringLiteral("c"), 1, 600, QStringLiteral("答疑")));
    // The other controller loaded in SetUp, before this course existed, and must load again to
    // have an entry to change.
    reload(otherSession, other);
    open();
    TaCourseEntry changed = other.entries().first();
    changed.location = QStringLiteral("Zoom");
    // This raises the revision in the store while the page's controller still holds the older
    // entry, which sets up the conflict.
    ASSERT_TRUE(await(other.updateEntry(changed, changed.revision)).isSuccess());

    toasts.messages.clear();
    choose(entryMenu(QStringLiteral("c")), QStringLiteral("删除"));
    click(QStringLiteral("ta-course-delete-confirm"));
    // A refused delete leaves the entries as they were, so the end of saving is the thing to wait
    // for.
    ASSERT_TRUE(waitUntil([&] { return !mine.isSaving(); }));
    settle();
    // Comparing the whole list catches a second toast, even one that replaced the first at once.
    EXPECT_EQ(toasts.messages, QStringList { QStringLiteral("这条 TA 课已被更新，请重新打开后再保存。") });
    // Once shown, the error must not stay in the controller, where it could be shown again.
    EXPECT_FALSE(mine.errorMessage());
    // Loads from the store again, to prove that the refused delete did not undo the other window's
    // change.
    reload(otherSession, other);
    ASSERT_EQ(other.entries().size(), 1);
    EXPECT_EQ(other.entries().first().location, QStringLiteral("Zoom"));

    // Editing against the older revision is refused the same way.
    toasts.messages.clear();
    click(find(QStringLiteral("ta-course-card-c")));
    type(find(QStringLiteral("ta-course-editor-title")), QStringLiteral("X"));
    click(QStringLiteral("ta-course-editor-save"));
    ASSERT_TRUE(waitUntil([&] { return !toasts.messages.isEmpty(); }));
    settle();
    EXPECT_EQ(toasts.messages, QStringList { QStringLiteral("这条 TA 课已被更新，请重新打开后再保存。") });
}

TEST_F(TaCourseManagerPageTest, exportWritesTheCompactFileWhereTheUserChoseAndSaysSo)
{
    seedThree();
    open();
    // The fake dialog writes to this path for real, so the bytes can be read back from disk.
    const QString target = files.filePath(QStringLiteral("mine.json"));
    dialogs->savePath = target;
    choose(pageMenu(), QStringLiteral("导出配置"));
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("已导出 TA 课配置"));
    ASSERT_EQ(dialogs->saves.size(), 1);
    EXPECT_EQ(dialogs->saves[0].dialogTitle, QStringLiteral("导出 TA 课配置"));
    EXPECT_EQ(dialogs->saves[0].fileName, QStringLiteral("ta_courses.json"));
    EXPECT_EQ(dialogs->saves[0].extensions, QStringList { QStringLiteral("json") });
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // Ties the written file to the same function the import tests use for their input. The two
    // checks after it fix the compact format itself, which this comparison alone could not.
    EXPECT_EQ(bytes, TaCourseManagerPage::exportFileBytes(mine.entries()));
    EXPECT_TRUE(bytes.startsWith(R"({"version":1,"entries":[{"id":"w","title":"答疑课")"));
    EXPECT_FALSE(bytes.contains('\n'));

    // Cancelled: nothing said; a folder that does not exist: the failure.
    OrvuToast::hide(page);
    // The earlier toast has to be gone first, or its text would be taken for a message about the
    // cancelled export.
    spin(300ms);
    dialogs->savePath.reset();
    choose(pageMenu(), QStringLiteral("导出配置"));
    EXPECT_EQ(toastText(), QString());
    // The parent folder does not exist, so the write inside the fake dialog fails and the page has
    // to report it.
    dialogs->savePath = files.filePath(QStringLiteral("missing/ta_courses.json"));
    choose(pageMenu(), QStringLiteral("导出配置"));
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("导出失败，请稍后重试"));
}

TEST_F(TaCourseManagerPageTest, theFileJustExportedImportsAsNoChange)
{
    seedThree();
    open();
    // The file carries the same ids, revisions and contents as the controller, which must count as
    // nothing added, updated or deleted.
    pick(writeFile(QStringLiteral("same.json"), TaCourseManagerPage::exportFileBytes(mine.entries())));
    choose(pageMenu(), QStringLiteral("导入配置"));
    EXPECT_EQ(dialogs->pickTitles, QStringList { QStringLiteral("导入 TA 课配置") });
    EXPECT_EQ(dialogMessage(QStringLiteral("ta-course-import-dialog")),
        QStringLiteral("将新增 0 条、更新 0 条、删除 0 条。导入会按当前版本再次校验，不会直接覆盖整表。"));
    ASSERT_TRUE(button(QStringLiteral("ta-course-import-confirm")));
    EXPECT_FALSE(button(QStringLiteral("ta-course-import-confirm"))->isEnabled());
    shoot(QStringLiteral("import-no-changes"));
    // Taken while the dialog is open, so the comparison covers what leaving it does to the store.
    const QStringList before = store->changes;
    click(QStringLiteral("ta-course-import-cancel"));
    EXPECT_EQ(toastText(), QStringLiteral("没有需要导入的变化"));
    EXPECT_EQ(store->changes, before);
}

TEST_F(TaCourseManagerPageTest, aBareArrayImportsLikeAnExportFile)
{
    add(mine, taCourse(QStringLiteral("keep"), 1, 480, QStringLiteral("Keep")));
    // The existing course as its own JSON, so that in both files it counts as unchanged and the
    // one without an id is the single addition.
    const Json kept = mine.entries().first().toJson();
    const QList<QPair<const char*, QByteArray>> files_ = {
        { "object",
            dumpJson(Json { { "version", 1 },
                { "entries", Json::array({ kept, Json { { "title", "Lab" }, { "weekday", 5 } } }) } }) },
        { "array", dumpJson(Json::array({ kept, Json { { "title", "Lab" }, { "weekday", 5 } } })) },
    };
    open();
    QString firstId;
    for (const auto& [name, bytes] : files_) {
        SCOPED_TRACE(name);
        // The file is named after the case, so the second pass reads a fresh file.
        pick(writeFile(QString::fromLatin1(name) + QStringLiteral(".json"), bytes));
        choose(pageMenu(), QStringLiteral("导入配置"));
        EXPECT_EQ(dialogMessage(QStringLiteral("ta-course-import-dialog")),
            QStringLiteral("将新增 1 条、更新 0 条、删除 0 条。导入会按当前版本再次校验，不会直接覆盖整表。"));
        if (firstId.isEmpty()) {
            shoot(QStringLiteral("import-confirm"));
        }
        click(QStringLiteral("ta-course-import-confirm"));
        ASSERT_TRUE(waitUntil([&] { return mine.entries().size() == 2; }));
        settle();
        EXPECT_EQ(toastText(), QStringLiteral("已导入：新增 1 条、更新 0 条、删除 0 条"));
        // The course without an id gets the same name-based id from either form.
        const QString id = mine.entries()[0].id == QStringLiteral("keep") ? mine.entries()[1].id : mine.entries()[0].id;
        if (firstId.isEmpty()) {
            firstId = id;
            // Removes the imported course after the first pass. The second form then starts from
            // one course again, and both its message of one added and the wait for two entries
            // mean something.
            ASSERT_TRUE(await(mine.deleteEntry(id, mine.entries().last().revision)).isSuccess());
            settle();
        } else {
            EXPECT_EQ(id, firstId);
        }
    }
    // A fresh load in the other controller shows that the import reached the store and not just
    // this page's memory.
    reload(otherSession, other);
    EXPECT_EQ(other.entries().size(), 2);
}

TEST_F(TaCourseManagerPageTest, aFileThatIsNotAListOfCoursesFailsAndChangesNothing)
{
    add(mine, taCourse(QStringLiteral("keep"), 1, 480, QStringLiteral("Keep")));
    open();
    // Both the payload and the list of changes are kept: the first shows different contents, the
    // second also a write that put the same contents back.
    const QString before = storedPayload();
    const QStringList changes = store->changes;
    // Some cases hold a usable course next to a bad value, such as the array with a 1 at its end.
    // The file is refused as a whole, without importing the good part.
    const QList<QPair<const char*, QByteArray>> cases = {
        { "a number", "42" },
        { "an array holding a number", R"([{"title":"A"},1])" },
        { "entries that are not a list", R"({"version":1,"entries":5})" },
        { "an object without entries", R"({"version":1})" },
        { "a bad weekday", R"([{"title":"A","weekday":9}])" },
        { "a text where a number belongs", R"([{"title":"A","startMinutes":"eight"}])" },
        { "not JSON", "ta_courses" },
        { "an empty file", "" },
        { "broken UTF-8", "[{\"title\":\"\xff\xfe\"}" },
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Every case expects the same text, so a toast left from the one before would satisfy the
        // wait below.
        OrvuToast::hide(page);
        spin(200ms);
        pick(writeFile(QStringLiteral("bad.json"), bytes));
        choose(pageMenu(), QStringLiteral("导入配置"));
        ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
        EXPECT_EQ(toastText(), QStringLiteral("导入失败，请确认文件格式正确"));
        EXPECT_FALSE(find(QStringLiteral("ta-course-import-dialog")));
    }
    EXPECT_EQ(storedPayload(), before);
    EXPECT_EQ(store->changes, changes);
}

TEST_F(TaCourseManagerPageTest, anOversizedFileOrAPipeIsRefusedWithoutBeingRead)
{
    open();
    // 2 MiB that would be a valid import if it were read.
    QByteArray big = "[";
    // Each piece ends in a comma and the closing line adds an element without one, so the result
    // stays well-formed JSON. The size passes 2 * 1024 * 1024 = 2097152 bytes.
    while (big.size() < 2 * 1024 * 1024) {
        big += R"({"title":"padding padding padding padding","weekday":1},)";
    }
    big += R"({"title":"last"}])";
    const QString path = writeFile(QStringLiteral("big.json"), big);
    // Called directly because the page shows one general message for a failed import, which would
    // hide that the size was the reason. Another exception type would also fail the test.
    try {
        (void)TaCourseManagerPage::readImportFile(path);
        ADD_FAILURE() << "read a 2 MiB file";
    } catch (const FormatException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("导入文件过大"));
    }
    const QString fifo = files.filePath(QStringLiteral("pipe.json"));
    // No one opens the pipe for writing, so an ordinary blocking open for reading would wait
    // without end and freeze the page.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    struct Case {
        const char* name;
        ChosenFile file;
    };
    // The second case has bytes but no path, so the size limit must also hold for contents handed
    // over by the picker.
    const Case cases[] = {
        { "a large file", { path, std::nullopt } },
        { "large bytes from the picker", { QString(), big } },
        { "a pipe that never ends", { fifo, std::nullopt } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrvuToast::hide(page);
        spin(200ms);
        dialogs->picked = c.file;
        choose(pageMenu(), QStringLiteral("导入配置"));
        ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }, 3s));
        EXPECT_EQ(toastText(), QStringLiteral("导入失败，请确认文件格式正确"));
    }
    EXPECT_TRUE(mine.entries().isEmpty());
    EXPECT_TRUE(store->changes.isEmpty());
}

TEST_F(TaCourseManagerPageTest, anImportOverANewerCourseShowsTheConflictAndChangesNothing)
{
    add(mine, taCourse(QStringLiteral("c"), 1, 600, QStringLiteral("答疑")));
    // Exported before the update below, so the file keeps the course at its older revision.
    const QByteArray old = TaCourseManagerPage::exportFileBytes(mine.entries());
    TaCourseEntry changed = mine.entries().first();
    changed.title = QStringLiteral("答疑 (新)");
    ASSERT_TRUE(await(mine.updateEntry(changed, changed.revision)).isSuccess());
    // The file's copy is older and changed differently.
    Json file = parseJson(old);
    // With its own change the file's copy is neither the current course nor a plain older one, and
    // importing it would lose the new title.
    file["entries"][0]["location"] = "B201";
    open();
    const QString before = storedPayload();
    pick(writeFile(QStringLiteral("old.json"), dumpJson(file)));
    choose(pageMenu(), QStringLiteral("导入配置"));
    EXPECT_EQ(dialogMessage(QStringLiteral("ta-course-import-conflict-dialog")),
        QStringLiteral("导入文件中有 1 条 TA 课与当前配置冲突。请先导出最新配置并合并后再导入。"));
    EXPECT_FALSE(find(QStringLiteral("ta-course-import-dialog")));
    shoot(QStringLiteral("import-conflict"));
    click(QStringLiteral("ta-course-import-conflict-ok"));
    EXPECT_FALSE(find(QStringLiteral("ta-course-import-conflict-dialog")));
    EXPECT_EQ(storedPayload(), before);
    EXPECT_EQ(mine.entries().first().title, QStringLiteral("答疑 (新)"));
}

TEST_F(TaCourseManagerPageTest, anAssistantIntentMadeBeforeAnotherWindowChangedTheCoursesIsNotCarriedOut)
{
    // Built first, while the collection has the revision from SetUp. The add in the other window
    // then moves the store on.
    const auto stale = intent(
        AssistantTaCourseIntentKind::add, mine, taCourse(QStringLiteral("draft"), 2, 600, QStringLiteral("Lab")));
    add(other, taCourse(QStringLiteral("o"), 1, 480, QStringLiteral("Other window")));
    // The page's controller has to know the newer revision, or the intent would still match it.
    reload(mySession, mine);
    open(900, 760, stale);
    EXPECT_EQ(toasts.messages, QStringList { QStringLiteral("TA 课已变化，请重新询问Mirel。") });
    EXPECT_FALSE(find(QStringLiteral("ta-course-editor-modal")));
    // Shown again, the same intent is not run twice.
    page->hide();
    page->show();
    settle();
    // The recorder keeps counting after a toast has gone, so a second run of the intent would make
    // this two.
    EXPECT_EQ(toasts.messages.size(), 1);
}

TEST_F(TaCourseManagerPageTest, aCurrentAssistantIntentOpensTheEditorOrTheConfirmationAndWrites)
{
    add(mine, taCourse(QStringLiteral("c"), 1, 600, QStringLiteral("答疑")));
    // Add: the draft in the editor as a new course, saved under its own id.
    open(900, 760,
        intent(AssistantTaCourseIntentKind::add, mine,
            taCourse(QStringLiteral("draft-1"), 5, 900, QStringLiteral("Lab"))));
    ASSERT_TRUE(find(QStringLiteral("ta-course-editor-modal")));
    EXPECT_EQ(textOf(QStringLiteral("ta-course-editor-heading")), QStringLiteral("新增 TA 课"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("ta-course-editor-title"))->text(), QStringLiteral("Lab"));
    click(QStringLiteral("ta-course-editor-save"));
    ASSERT_TRUE(waitUntil([&] { return mine.entries().size() == 2; }));
    settle();
    EXPECT_EQ(toastText(), QStringLiteral("已新增 TA 课"));
    // The card's name contains the id, which shows that the draft's own id was kept and not
    // replaced by a new one.
    EXPECT_TRUE(find(QStringLiteral("ta-course-card-draft-1")));

    // Update: the changed entry in the editor, written against the expected revision.
    TaCourseEntry current = mine.entries().first();
    ASSERT_EQ(current.id, QStringLiteral("c"));
    // Built from the unchanged entry so that the identity and expected revision match the
    // controller. The proposed contents are put in afterwards and leave both alone.
    auto update = intent(AssistantTaCourseIntentKind::update, mine, current);
    TaCourseEntry proposed = current;
    proposed.location = QStringLiteral("Zoom");
    update->entry = proposed;
    // Given to the page that is already open, so an intent must also run without a new page being
    // pushed.
    page->setAssistantIntent(update);
    settle();
    EXPECT_EQ(textOf(QStringLiteral("ta-course-editor-heading")), QStringLiteral("编辑 TA 课"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("ta-course-editor-location"))->text(), QStringLiteral("Zoom"));
    click(QStringLiteral("ta-course-editor-save"));
    ASSERT_TRUE(waitUntil([&] { return mine.entries().first().location == QStringLiteral("Zoom"); }));
    settle();
    EXPECT_EQ(toastText(), QStringLiteral("已保存 TA 课"));

    // Delete: confirmed, but the course changed while the dialog was open.
    current = mine.entries().first();
    page->setAssistantIntent(intent(AssistantTaCourseIntentKind::delete_, mine, current));
    settle();
    EXPECT_EQ(dialogMessage(QStringLiteral("ta-course-delete-dialog")), QStringLiteral("确定删除「答疑」吗？"));
    TaCourseEntry touched = current;
    touched.title = QStringLiteral("答疑 2");
    // Raises the entry's revision behind the open dialog. The intent was current when the dialog
    // appeared, so the page must compare again on confirming.
    ASSERT_TRUE(await(mine.updateEntry(touched, touched.revision)).isSuccess());
    click(QStringLiteral("ta-course-delete-confirm"));
    EXPECT_EQ(toastText(), QStringLiteral("TA 课已变化，请重新预览后再删除。"));
    EXPECT_EQ(mine.entries().size(), 2);

    // A current delete goes through.
    page->setAssistantIntent(intent(AssistantTaCourseIntentKind::delete_, mine, mine.entries().first()));
    settle();
    click(QStringLiteral("ta-course-delete-confirm"));
    ASSERT_TRUE(waitUntil([&] { return mine.entries().size() == 1; }));
    settle();
    EXPECT_EQ(toastText(), QStringLiteral("已删除 TA 课"));
}

TEST_F(TaCourseManagerPageTest, theScheduleTabsTaButtonOpensTheManagerThroughTheShell)
{
    AppShellInputs inputs;
    inputs.taCourses = &mine;
    // Built here and not by open(), because the shell has to create the manager. It goes into the
    // fixture's member so that click() can find the button, while `page` stays null.
    navigator = std::make_unique<OrvuNavigator>();
    OrvuTheme::install(navigator.get(), std::make_shared<OrvuThemeData>(AppTheme::light()));
    navigator->setRootPage(RootShellPage::buildTabPage(AppTab::schedule, inputs));
    navigator->resize(900, 760);
    navigator->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(navigator.get()));
    settle();
    click(QStringLiteral("schedule-ta-action"));
    auto* manager = qobject_cast<TaCourseManagerPage*>(navigator->currentPage());
    ASSERT_TRUE(manager);
    // The manager must work on the controller from the shell's inputs. One of its own could drift
    // from what the schedule shows.
    EXPECT_EQ(manager->controller(), &mine);
}

} // namespace
} // namespace orvu::test
