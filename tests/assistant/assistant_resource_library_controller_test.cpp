/*
 * Exercises the resource library controller on top of the real file system store, in a temporary
 * directory and with a fake session. GatedStore sits between the two: it logs the operations that
 * reach the store and can suspend a load or an import, which lets a test sign out or queue more
 * work while one is under way. Gates must be set before the operation starts and completed before
 * its task is awaited, or the wait cannot end. The final test leaves the store aside and checks
 * how a widget finds the controller through the scope.
 */
#include "core/completer.h"
#include "core/owner_digest.h"
#include "services/assistant/assistant_resource_library_store.h"
#include "state/assistant/assistant_resource_library_controller.h"
#include "widgets/assistant_resource_library_scope.h"

#include "support/async_test.h"
#include "support/error_message.h"
#include "support/fake_session_owner_source.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::await;
using orvu::test::errorOf;
using orvu::test::FakeSessionOwnerSource;

namespace {

// The real store, with a log of what reached it and gates that hold an operation until opened.
class GatedStore final : public AssistantResourceLibraryStore {
public:
    // The clock moves on by one second at each reading, so later imports get later times and the
    // order of the list is predictable. The lambda captures this, so the object must stay where it
    // was built.
    explicit GatedStore(QString documents)
    {
        FileSystemAssistantResourceLibraryStore::Options options;
        options.documentsDirectory = [documents] { return documents; };
        options.now = [this] { return now = now.addSeconds(1); };
        _real = std::make_unique<FileSystemAssistantResourceLibraryStore>(options);
    }

    QCoro::Task<QList<AssistantResourceItem>> load(QString owner) override
    {
        log << QStringLiteral("load ") + owner;
        if (loadGate) {
            // The coroutine waits on its own copy, which stays in its frame if the test resets
            // loadGate meanwhile. Copies share their completion: a test completes the member and
            // the waiting copy wakes up.
            const Completer<bool> gate = *loadGate;
            co_await gate.future();
        }
        auto loading = _real->load(owner);
        co_return co_await std::move(loading);
    }

    QCoro::Task<AssistantResourceItem> importFile(QString owner, QString fileName, AssistantResourceKind kind,
        QString mimeType, QString sourcePath, QString sourceTitle, QString summary) override
    {
        log << QStringLiteral("import ") + fileName;
        lastSummary = summary;
        if (importGates.contains(fileName)) {
            const Completer<bool> gate = importGates.value(fileName);
            co_await gate.future();
        }
        auto importing = _real->importFile(owner, fileName, kind, mimeType, sourcePath, sourceTitle, summary);
        AssistantResourceItem item = co_await std::move(importing);
        // Reached when the real import succeeded; one that throws leaves just its import line in
        // the log.
        log << QStringLiteral("imported ") + fileName;
        co_return item;
    }

    QCoro::Task<> deleteItem(QString owner, AssistantResourceItem item) override
    {
        log << QStringLiteral("delete ") + item.fileName;
        auto deleting = _real->deleteItem(owner, item);
        co_await std::move(deleting);
    }

    QStringList log;
    QString lastSummary;
    std::optional<Completer<bool>> loadGate;
    QHash<QString, Completer<bool>> importGates;
    Instant now = Instant::fromUnixSeconds(1'767'225'600);

private:
    std::unique_ptr<FileSystemAssistantResourceLibraryStore> _real;
};

class ResourceLibraryControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(documents.isValid());
        store = std::make_shared<GatedStore>(documents.path());
        controller = std::make_unique<AssistantResourceLibraryController>(&session, store);
    }

    // Writes four bytes, the size that a reference to the resource reports later. The QFile closes
    // on return, so the content is on disk before the path is handed to an import.
    QString zip(const QString& name)
    {
        const QString path = QDir(documents.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PK\x03\x04");
        return path;
    }

    QCoro::Task<AssistantResourceItem> importArchive(const QString& name, QStringList files = { "a.pdf" })
    {
        // 1024 is the size claimed for the summary text; the file from zip() has four bytes. The
        // two numbers are kept apart on purpose by the reference test below.
        return controller->importCourseArchive(
            QStringLiteral("线性代数"), int(files.size()), name, files, zip(name), 1024);
    }

    QTemporaryDir documents;
    // Declared before the controller, which holds a pointer to it, so it is destroyed after the
    // controller.
    FakeSessionOwnerSource session;
    std::shared_ptr<GatedStore> store;
    std::unique_ptr<AssistantResourceLibraryController> controller;
};

TEST_F(ResourceLibraryControllerTest, followsTheSignedInAccount)
{
    EXPECT_FALSE(controller->owner());
    await(controller->initialize());
    EXPECT_TRUE(store->log.isEmpty()) << "nobody signed in: nothing to load";

    session.signIn(QStringLiteral(" Alice "));
    EXPECT_EQ(controller->owner(), QStringLiteral("alice"));
    // The generation counts changes of owner: 1 after this sign-in, 2 after the sign-out.
    EXPECT_EQ(controller->generation(), 1);
    await(controller->initialize());
    await(importArchive(QStringLiteral("a.zip")));
    EXPECT_EQ(controller->resources().size(), 1);

    session.signOut();
    EXPECT_FALSE(controller->owner());
    EXPECT_TRUE(controller->resources().isEmpty());
    EXPECT_EQ(controller->generation(), 2);

    session.signIn(QStringLiteral("bob"));
    await(controller->initialize());
    EXPECT_TRUE(controller->resources().isEmpty()) << "bob has a library of his own";
    // Owner names ignore case and outer blanks, so this is the first account again and its archive
    // comes back from disk.
    session.signIn(QStringLiteral("ALICE"));
    await(controller->initialize());
    ASSERT_EQ(controller->resources().size(), 1);
    EXPECT_EQ(controller->resources()[0].fileName, QStringLiteral("a.zip"));
}

TEST_F(ResourceLibraryControllerTest, aLoadIsSharedAndShowsItsProgressAndFailure)
{
    session.signIn(QStringLiteral("alice"));
    // Signing in starts a load by itself. It has to run out before the log is cleared and the gate
    // set, or it would be counted with the load under test.
    test::spin(std::chrono::milliseconds(0));
    store->log.clear();
    store->loadGate.emplace();
    QSignalSpy notified(controller.get(), &AssistantResourceLibraryController::changed);
    auto first = controller->initialize();
    auto second = controller->initialize();
    EXPECT_TRUE(controller->isLoading());
    store->loadGate->complete(true);
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(store->log, QStringList { QStringLiteral("load alice") });
    EXPECT_FALSE(controller->isLoading());
    // One notification for the start and one for the end of the shared load, though two callers
    // wait for it.
    EXPECT_EQ(notified.count(), 2);
    store->loadGate.reset();

    // A broken manifest shows as an empty list with the message.
    const QString folder
        = QDir(documents.path())
              .filePath(QStringLiteral("Mirel Resources/") + ownerDigest(QStringLiteral("alice")).left(32));
    QDir().mkpath(folder);
    QFile manifest(QDir(folder).filePath(QStringLiteral("manifest.json")));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    // The resource list is well formed, which leaves the version number as the thing refused. The
    // load that follows does not throw; its failure ends up in errorMessage().
    manifest.write(R"({"version": 3, "resources": []})");
    manifest.close();
    await(controller->initialize());
    EXPECT_TRUE(controller->resources().isEmpty());
    EXPECT_EQ(controller->errorMessage(), QStringLiteral("Mirel资源库索引格式无效。"));
}

TEST_F(ResourceLibraryControllerTest, aLoadForAnEarlierAccountIsDropped)
{
    session.signIn(QStringLiteral("alice"));
    test::spin(std::chrono::milliseconds(0));
    store->loadGate.emplace();
    auto loading = controller->initialize();
    session.signOut();
    // Created after the sign-out, so that its own notification is not counted and the late load
    // must add none.
    QSignalSpy notified(controller.get(), &AssistantResourceLibraryController::changed);
    store->loadGate->complete(true);
    await(std::move(loading));
    EXPECT_EQ(notified.count(), 0);
    EXPECT_FALSE(controller->isLoading());
}

TEST_F(ResourceLibraryControllerTest, importsAndDeletionsRunOneAfterAnother)
{
    session.signIn(QStringLiteral("alice"));
    await(controller->initialize());
    store->log.clear();
    store->importGates.insert(QStringLiteral("first.zip"), {});
    auto first = importArchive(QStringLiteral("first.zip"));
    auto second = importArchive(QStringLiteral("second.zip"));
    // Gives the second import time to reach the store if nothing held it back. Calls are logged
    // before their gate, so an early arrival would show.
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(store->log, QStringList { QStringLiteral("import first.zip") }) << "the second waits for the first";
    store->importGates[QStringLiteral("first.zip")].complete(true);
    const AssistantResourceItem a = await(std::move(first));
    const AssistantResourceItem b = await(std::move(second));
    EXPECT_EQ(store->log,
        QStringList({ "import first.zip", "imported first.zip", "import second.zip", "imported second.zip" }));
    ASSERT_EQ(controller->resources().size(), 2);
    // Newest first: the second archive was stamped by a later reading of the clock.
    EXPECT_EQ(controller->resources()[0].id, b.id);
    EXPECT_EQ(controller->resources()[1].id, a.id);

    // A failed operation does not hold up the next.
    auto missing = controller->importCourseArchive(QStringLiteral("x"), 1, QStringLiteral("gone.zip"), {},
        QDir(documents.path()).filePath(QStringLiteral("gone.zip")), 1);
    // Queued before the failing import is awaited, so the failure happens with this deletion
    // behind it.
    auto deleting = controller->deleteItem(a);
    const auto error = errorOf<AssistantResourceLibraryException>(std::move(missing));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("要保存的资源文件不存在。"));
    await(std::move(deleting));
    ASSERT_EQ(controller->resources().size(), 1);
    EXPECT_EQ(controller->resources()[0].id, b.id);
    // Loads from disk again, which shows that the stored index lost the deleted item too, not just
    // the list in memory.
    await(controller->initialize());
    EXPECT_EQ(controller->resources().size(), 1);
}

TEST_F(ResourceLibraryControllerTest, anImportFinishingAfterSignOutIsStoredButNotShown)
{
    session.signIn(QStringLiteral("alice"));
    await(controller->initialize());
    store->importGates.insert(QStringLiteral("late.zip"), {});
    auto importing = importArchive(QStringLiteral("late.zip"));
    session.signOut();
    store->importGates[QStringLiteral("late.zip")].complete(true);
    // The caller still gets the item and the file stays on disk, but the list belongs to the
    // current owner, and after the sign-out there is none.
    const AssistantResourceItem item = await(std::move(importing));
    EXPECT_TRUE(QFile::exists(item.path));
    EXPECT_TRUE(controller->resources().isEmpty());

    const auto error = errorOf<AssistantResourceLibraryException>(importArchive(QStringLiteral("b.zip")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("当前登录账号不可用。"));
}

TEST_F(ResourceLibraryControllerTest, theSummaryCountsTheArchiveAndNamesAtMostTwentyFourFiles)
{
    // The file count is the argument, not the number of names: the empty name is dropped from the
    // list while the text still takes its 2 from the call.
    EXPECT_EQ(AssistantResourceLibraryController::courseArchiveSummary(2, { " a.pdf ", "", "b.pptx" }, 2048),
        QStringLiteral("设备端生成的课程 ZIP，包含 2 个文件，共 2048 字节。 文件：a.pdf、b.pptx"));
    EXPECT_EQ(AssistantResourceLibraryController::courseArchiveSummary(0, { " " }, 0),
        QStringLiteral("设备端生成的课程 ZIP，包含 0 个文件，共 0 字节。"));
    QStringList thirty;
    for (int i = 1; i <= 30; ++i) {
        thirty << QStringLiteral("f%1.pdf").arg(i);
    }
    const QString summary = AssistantResourceLibraryController::courseArchiveSummary(30, thirty, 9);
    // Of thirty names the first 24 are listed, and 30 - 24 = 6 are reported as left out.
    EXPECT_TRUE(summary.contains(QStringLiteral("、f24.pdf 另有 6 个文件未在摘要中列出。"))) << summary.toStdString();
    EXPECT_FALSE(summary.contains(QStringLiteral("f25.pdf")));

    session.signIn(QStringLiteral("alice"));
    await(importArchive(QStringLiteral("thirty.zip"), thirty));
    EXPECT_EQ(store->lastSummary, AssistantResourceLibraryController::courseArchiveSummary(30, thirty, 1024));
}

TEST_F(ResourceLibraryControllerTest, aReferenceDescribesTheListedResourceWithoutItsContent)
{
    session.signIn(QStringLiteral("alice"));
    const AssistantResourceItem item = await(importArchive(QStringLiteral("课件.zip"), { "第一章.pdf" }));
    const AssistantInputAttachment reference = controller->createReferenceAttachment(item);
    EXPECT_EQ(reference.name, QStringLiteral("课件.zip"));
    EXPECT_EQ(reference.mimeType, QStringLiteral("text/plain"));
    EXPECT_EQ(reference.resourceId, item.id);
    // This is the real size on disk, whereas the summary inside the text below repeats the claimed
    // 1024 bytes.
    EXPECT_EQ(reference.resourceByteCount, 4);
    EXPECT_EQ(QString::fromUtf8(reference.bytes),
        QStringLiteral("这是用户从本机Mirel资源库主动添加的资源引用。\n资源名称：课件.zip\n来源：线性代数\n"
                       "类型：course_archive\n大小：4 字节\n说明：设备端生成的课程 ZIP，包含 1 个文件，共 1024 字节。 "
                       "文件：第一章.pdf\n资源文件正文未上传；不要声称已经读取压缩包内部内容。"));

    AssistantResourceItem blank = item;
    blank.summary = QStringLiteral("  \n ");
    EXPECT_FALSE(QString::fromUtf8(blank.toReferenceAttachment().bytes).contains(QStringLiteral("说明：")));

    await(controller->deleteItem(item));
    // The caller's copy of the item is still intact; the refusal shows that the controller looks
    // it up in its current list.
    EXPECT_EQ(orvu::test::errorMessageOf([&] { (void)controller->createReferenceAttachment(item); }),
        QStringLiteral("这个资源已不存在。"));
}

TEST_F(ResourceLibraryControllerTest, nothingNotifiesAfterDispose)
{
    session.signIn(QStringLiteral("alice"));
    await(controller->initialize());
    int notified = 0;
    QObject::connect(controller.get(), &AssistantResourceLibraryController::changed, [&] { ++notified; });
    controller->dispose();
    session.signOut();
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(controller->owner(), QStringLiteral("alice")) << "a disposed library stops following the session";
}

TEST_F(ResourceLibraryControllerTest, aPageBelowTheScopeFindsTheLibraryAndHearsOfItsChanges)
{
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* route = new QWidget;
    auto* page = new QWidget(route);
    layout->addWidget(route);
    EXPECT_EQ(AssistantResourceLibraryScope::maybeOf(page), nullptr);

    int rebuilt = 0;
    AssistantResourceLibraryController* found = nullptr;
    // A std::function, so that the callback can pass itself on when it looks the library up again.
    std::function<void()> rebuild = [&] {
        ++rebuilt;
        found = AssistantResourceLibraryScope::maybeOf(page, page, rebuild);
    };
    // Asks while no library is installed. The request has to be remembered, since installing one
    // must then run the callback.
    found = AssistantResourceLibraryScope::maybeOf(page, page, rebuild);
    AssistantResourceLibraryScope::install(&root, controller.get());
    EXPECT_EQ(found, controller.get());
    EXPECT_EQ(rebuilt, 1);

    session.signIn(QStringLiteral("alice"));
    test::spin(std::chrono::milliseconds(20));
    const int afterSignIn = rebuilt;
    // One call came from the installation above, so the sign-in has to add at least two.
    EXPECT_GE(afterSignIn, 3) << "the owner switch and the load each notify";
    // One subscription per dependant, however often it looked again.
    Q_EMIT controller->changed();
    EXPECT_EQ(rebuilt, afterSignIn + 1);
}

} // namespace
