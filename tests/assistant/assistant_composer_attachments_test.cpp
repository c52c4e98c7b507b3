/*
 * Exercises the attachment list of the composer from every way in: files, photos, camera, resource
 * library and direct adding. Scripted pickers hand over prepared files, the list checks type, size
 * and count, and a refusal shows up as the controller's error message, which the tests read as the
 * banner. Attachments come in three kinds with separate limits: inline bytes, local file
 * references that keep only a path and a length, and library references counted at the size of the
 * stored resource. The attachments belong to the window's page and use the controller, so the
 * window has to go first. Rules for MIME types and size text are tested without a window.
 */
#include "assistant/scripted_assistant_service.h"
#include "core/detach.h"
#include "core/exceptions.h"
#include "models/assistant/assistant_attachment_rules.h"
#include "pages/assistant/assistant_attachment_card.h"
#include "pages/assistant/assistant_composer_attachments.h"
#include "platform/file_picker.h"
#include "platform/image_picker.h"
#include "services/assistant/assistant_history_store.h"
#include "services/assistant/assistant_memory_store.h"
#include "services/assistant/assistant_resource_library_store.h"
#include "services/assistant/assistant_thinking_mode_store.h"
#include "state/assistant/ai_assistant_controller.h"
#include "support/async_test.h"
#include "support/fake_session_owner_source.h"
#include "support/in_memory_preferences.h"
#include "support/screenshots.h"
#include "widgets/kit_window.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_text.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvu;
using namespace std::chrono_literals;
using orvu::test::await;
using orvu::test::KitWindow;

namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * 1024;

// A stream the picker hands over; remembers whether the reader closed it.
std::shared_ptr<QBuffer> streamOf(QByteArray bytes)
{
    // The data is set before opening because QBuffer ignores setData while it is open.
    auto buffer = std::make_shared<QBuffer>();
    buffer->setData(std::move(bytes));
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

// The size is taken before the bytes are moved into the stream. The path under /picked/ need not
// exist, since the stream supplies the content. Tests overwrite the size afterwards to play a
// picker that reports a wrong one.
PickedFile picked(const QString& name, QByteArray bytes)
{
    const qint64 size = bytes.size();
    return PickedFile { name, QStringLiteral("/picked/") + name, size, streamOf(std::move(bytes)) };
}

// Hands over whatever the test put in next. A closed gate holds the pick open, so a test can
// change the world while the user is still choosing.
class ScriptedFilePicker final : public FilePicker {
public:
    QList<PickedFile> next;
    QStringList askedExtensions;
    int calls = 0;
    test::Gate gate;

    QCoro::Task<QList<PickedFile>> pickFiles(QWidget*, QString, QStringList extensions) override
    {
        // Counted before the wait, so a test can tell that the pick has started while the gate
        // still holds it.
        ++calls;
        askedExtensions = extensions;
        auto waiting = gate.pass();
        co_await std::move(waiting);
        // Read only after the gate opens, so the list in place at that moment is the one returned.
        co_return next;
    }
};

// Has no gate: both picks finish at once and keep the options they were asked with. Left alone,
// they return an empty gallery and no single picture, as if the user had cancelled.
class ScriptedImagePicker final : public ImagePicker {
public:
    QStringList gallery;
    std::optional<QString> single;
    int galleryCalls = 0;
    int singleCalls = 0;
    std::optional<ImagePickerSource> askedSource;
    ImagePickerOptions askedOptions;

    QCoro::Task<QStringList> pickMultiImage(QWidget*, ImagePickerOptions options) override
    {
        ++galleryCalls;
        askedOptions = options;
        co_return gallery;
    }
    QCoro::Task<std::optional<QString>> pickImage(
        QWidget*, ImagePickerSource source, ImagePickerOptions options, ImagePickerCamera) override
    {
        ++singleCalls;
        askedSource = source;
        askedOptions = options;
        co_return single;
    }
};

QImage filled(int width, int height, QColor color = QColor(40, 120, 200))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The composer's attachments on a page in a themed window, over an assistant controller whose
// banner the tests read.
class ComposerAttachmentsTest : public ::testing::Test {
protected:
    // All three stores share one in-memory preferences object, held by the lambda's own shared
    // pointer. The controller comes before the attachments, which take a plain pointer to it, and
    // the page becomes their parent and owner.
    void SetUp() override
    {
        const auto preferences = [stored = store] { return std::shared_ptr<Preferences>(stored); };
        AiAssistantController::Options options;
        options.historyStore = std::make_shared<SharedPreferencesAssistantHistoryStore>(preferences);
        options.memoryStore = std::make_shared<SharedPreferencesAssistantMemoryStore>(preferences);
        options.thinkingModeStore = std::make_shared<SharedPreferencesAssistantThinkingModeStore>(preferences);
        controller = std::make_unique<AiAssistantController>(nullptr, &service, nullptr, nullptr, options);
        window = std::make_unique<KitWindow>(QSize(900, 640));
        attachments = new AssistantComposerAttachments(window->page, controller.get(), { files, images });
    }

    // The window goes first and takes the attachments with it, while the controller they point to
    // is still alive. Only then is the controller disposed and destroyed.
    void TearDown() override
    {
        window.reset();
        controller->dispose();
        controller.reset();
    }

    // No error and an empty error look the same here, so tests that expect no error ask the
    // controller directly.
    [[nodiscard]] QString banner() const { return controller->errorMessage().value_or(QString()); }

    // Runs one pick to its end. Copies of a PickedFile share the stream, so a test that keeps its
    // own copy can see afterwards how far it was read and whether it was closed.
    void pickFiles(QList<PickedFile> next)
    {
        files->next = std::move(next);
        await(attachments->pickFileAttachments());
    }

    [[nodiscard]] QStringList names() const
    {
        QStringList list;
        for (const AssistantInputAttachment& a : attachments->attachments()) {
            list.append(a.name);
        }
        return list;
    }

    std::shared_ptr<test::InMemoryPreferences> store = std::make_shared<test::InMemoryPreferences>();
    // Declared before the controller, which holds its address, and so destroyed after it.
    test::ScriptedAssistantService service;
    std::unique_ptr<AiAssistantController> controller;
    std::shared_ptr<ScriptedFilePicker> files = std::make_shared<ScriptedFilePicker>();
    std::shared_ptr<ScriptedImagePicker> images = std::make_shared<ScriptedImagePicker>();
    std::unique_ptr<KitWindow> window;
    // Owned by the page and dangling once the window is reset. A test that needs other pickers
    // deletes this object and puts a new one in its place.
    AssistantComposerAttachments* attachments = nullptr;
    QTemporaryDir folder;
};

// A file of that length whose blocks are never written: the large cases cost no disk.
QString sparseFile(const QTemporaryDir& dir, const QString& name, qint64 size)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile in a
    // function that returns a string.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.resize(size));
    return path;
}

// Wraps the paths in a task that is already decided, in place of a dialog. They are taken by value
// so that the coroutine keeps its own copy.
QCoro::Task<QStringList> answer(QStringList paths) { co_return paths; }

} // namespace

TEST(AssistantAttachmentRules, MimeTypeByLowerCasedExtension)
{
    // Only the part after the last dot counts, in any letter case: archive.tar.gz is looked up as
    // gz, which has no type, and a trailing dot leaves an empty extension.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        { "photo.JPG", QStringLiteral("image/jpeg") },
        { "scan.jpeg", QStringLiteral("image/jpeg") },
        { "notes.Md", QStringLiteral("text/markdown") },
        { "server.log", QStringLiteral("text/plain") },
        { "config.yml", QStringLiteral("application/yaml") },
        { "Report.PDF", QStringLiteral("application/pdf") },
        { "slides.pptx", QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation") },
        { "backup.7z", QStringLiteral("application/x-7z-compressed") },
        { "archive.tar.gz", std::nullopt },
        { "README", std::nullopt },
        { "pdf", QStringLiteral("application/pdf") }, // no dot: the whole name is the extension
        { "setup.exe", std::nullopt },
        { "trailing.", std::nullopt },
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(assistantAttachmentMimeType(QString::fromUtf8(name)), type) << name;
    }
    EXPECT_EQ(assistantAttachmentExtensions().size(), 22);
    // Every extension offered to the picker must also have a type, or the user could choose a file
    // that is then refused as unsupported.
    for (const QString& extension : assistantAttachmentExtensions()) {
        EXPECT_TRUE(assistantAttachmentMimeType(QStringLiteral("x.") + extension)) << extension.toStdString();
    }
    // Despite its name the function takes a whole file name here, and ignores case.
    EXPECT_TRUE(isAssistantLocalReferenceExtension(QStringLiteral("Report.PDF")));
    EXPECT_FALSE(isAssistantLocalReferenceExtension(QStringLiteral("notes.txt")));
}

TEST(AssistantAttachmentRules, SizeText)
{
    // The unit is chosen from the exact byte count and the number is rounded after that. One byte
    // below 1 MiB is still in the KB range and rounds up to 1024.0 KB.
    const std::pair<qint64, const char*> cases[] = { { 0, "0 B" }, { 1023, "1023 B" }, { 1024, "1.0 KB" },
        { 300 * KiB, "300.0 KB" }, { MiB - 1, "1024.0 KB" }, { MiB, "1.0 MB" }, { 80 * MiB, "80.0 MB" } };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(formatAttachmentSize(bytes), QString::fromUtf8(text)) << bytes;
    }
}

TEST_F(ComposerAttachmentsTest, FiveFilesTakeTheFirstThree)
{
    QList<PickedFile> five;
    for (int i = 1; i <= 5; ++i) {
        // The lengths differ, 100 bytes for the first and 200 for the second, so the check of the
        // second entry also proves that content and name stay together.
        five.append(picked(QStringLiteral("note%1.txt").arg(i), QByteArray(100 * i, 'a')));
    }
    pickFiles(five);
    EXPECT_EQ(files->askedExtensions, assistantAttachmentExtensions());
    EXPECT_EQ(names(), QStringList({ "note1.txt", "note2.txt", "note3.txt" }));
    EXPECT_EQ(attachments->attachments().at(1).bytes, QByteArray(200, 'a'));
    EXPECT_EQ(attachments->attachments().at(1).mimeType, QStringLiteral("text/plain"));
    // Surplus files within a single pick are dropped without a message, unlike a pick that
    // overfills a list already in use.
    EXPECT_FALSE(controller->errorMessage());
    // The two beyond the third are never read.
    EXPECT_EQ(five.at(3).stream->pos(), 0);
}

// Two and two make four, one above the limit. The free third place is not filled with c.json: the
// whole pick is refused and the earlier attachments stay.
TEST_F(ComposerAttachmentsTest, TwoMoreOnTopOfTwoAreRefusedTogether)
{
    pickFiles({ picked("a.txt", "a"), picked("b.csv", "b,c") });
    ASSERT_EQ(attachments->attachments().size(), 2);
    const QList<PickedFile> more { picked("c.json", "{}"), picked("d.md", "# d") };
    pickFiles(more);
    EXPECT_EQ(banner(), QStringLiteral("一次最多添加 3 个附件。"));
    EXPECT_EQ(names(), QStringList({ "a.txt", "b.csv" }));
    // Both were read before the combined list was checked.
    EXPECT_FALSE(more.at(1).stream->isOpen());
}

// Each case must leave the list empty, which also shows that a pick is all or nothing: ok.txt is
// valid and comes before setup.exe, yet it is not kept.
TEST_F(ComposerAttachmentsTest, RefusalsOfOnePick)
{
    struct Case {
        const char* what;
        QList<PickedFile> pick;
        QString banner;
    };
    // The reported 100 bytes pass the first size check, so the excess can only be noticed while
    // reading. That path has its own message, which names no limit.
    PickedFile lying = picked("long.md", QByteArray(300 * KiB, 'm'));
    lying.size = 100;
    // Without a stream the reader falls back to the path. Here there is none, and in the next
    // entry the path leads nowhere; both end in the same message.
    PickedFile noWay { "lost.txt", QString(), 10, nullptr };
    PickedFile gone { "gone.txt", "/nonexistent/gone.txt", 10, nullptr };
    // Claims 5 bytes and delivers none, so the emptiness shows only at the end of the stream, not
    // in the reported size.
    PickedFile emptyStream = picked("blank.log", QByteArray());
    emptyStream.size = 5;
    // A path of blanks counts as no path. The size is plausible, so the missing path alone causes
    // the refusal.
    PickedFile noPath { "Report.PDF", "  ", 2048, nullptr };
    PickedFile emptyDoc { "empty.docx", "/picked/empty.docx", 0, nullptr };
    const Case cases[] = {
        { "text above 256 KiB", { picked("notes.txt", QByteArray(300 * KiB, 't')) }, "notes.txt 超过 256 KB。" },
        { "image above 5 MiB", { picked("huge.png", QByteArray(5 * MiB + 1, 'p')) }, "huge.png 超过 5 MB。" },
        { "stream longer than reported", { lying }, "long.md 超过允许的大小。" },
        { "unknown type aborts the pick", { picked("ok.txt", "ok"), picked("setup.exe", "MZ"), picked("b.txt", "b") },
            "setup.exe 的格式暂不支持。" },
        { "reported empty", { picked("zero.txt", QByteArray()) }, "zero.txt 是空文件。" },
        { "stream ends with nothing", { emptyStream }, "blank.log 是空文件。" },
        { "neither stream nor path", { noWay }, "无法读取所选附件，请重新选择。" },
        { "path that does not open", { gone }, "无法读取所选附件，请重新选择。" },
        { "document without a path", { noPath }, "Report.PDF 无法作为本机作业文件读取。" },
        { "empty document", { emptyDoc }, "empty.docx 无法作为本机作业文件读取。" },
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a message left from the case before cannot pass for this
        // one.
        controller->clearError();
        pickFiles(c.pick);
        EXPECT_EQ(banner(), c.banner) << c.what;
        EXPECT_TRUE(attachments->isEmpty()) << c.what;
    }
    // The reader stopped at the limit and closed the stream.
    EXPECT_FALSE(lying.stream->isOpen());
    EXPECT_LE(lying.stream->pos(), 256 * KiB + 64 * KiB);
}

// 300 KiB is refused for text, whose limit is 256 KiB, but lies well below the 5 MiB for images.
TEST_F(ComposerAttachmentsTest, AnImageMayBeLargerThanText)
{
    const QByteArray png(300 * KiB, 'p');
    pickFiles({ picked("plot.png", png) });
    ASSERT_EQ(attachments->attachments().size(), 1);
    const AssistantInputAttachment& a = attachments->attachments().first();
    EXPECT_EQ(a.mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(a.bytes, png);
    EXPECT_FALSE(a.isLocalFileReference());
}

TEST_F(ComposerAttachmentsTest, DocumentsAndArchivesAreLocalReferences)
{
    // Through the desktop picker, on sparse files, so the sizes are the file system's.
    const QString pdf = sparseFile(folder, "big.pdf", 120 * MiB);
    // Each archive alone is under the 100 MB limit for one file, but together they make 160 MB,
    // above the 150 MB allowed for local files in total.
    const QString zipA = sparseFile(folder, "a.zip", 80 * MiB);
    const QString zipB = sparseFile(folder, "b.zip", 80 * MiB);
    const QString report = sparseFile(folder, "Report.PDF", 3 * KiB);
    QStringList chosen;
    // The dialog function captures the list by reference, so assigning to it before a pick decides
    // what the dialog returns. The filter has to name both letter cases, so that Report.PDF can
    // also be chosen where patterns are matched by case.
    const auto desktop = FilePicker::system([&chosen](QWidget*, QString, QString filter) {
        EXPECT_TRUE(filter.contains(QStringLiteral("*.pdf")));
        EXPECT_TRUE(filter.contains(QStringLiteral("*.PDF")));
        return answer(chosen);
    });
    // Deleting a child also removes it from its parent, so the page will not delete it a second
    // time.
    delete attachments;
    attachments = new AssistantComposerAttachments(window->page, controller.get(), { desktop, images });

    chosen = { pdf };
    await(attachments->pickFileAttachments());
    EXPECT_EQ(banner(), QStringLiteral("big.pdf 超过 100 MB。"));

    controller->clearError();
    chosen = { zipA, zipB };
    await(attachments->pickFileAttachments());
    EXPECT_EQ(banner(), QStringLiteral("待提交作业文件总大小不能超过 150 MB。"));
    EXPECT_TRUE(attachments->isEmpty());

    controller->clearError();
    chosen = { zipA, report };
    await(attachments->pickFileAttachments());
    EXPECT_FALSE(controller->errorMessage());
    ASSERT_EQ(attachments->attachments().size(), 2);
    const AssistantInputAttachment zip = attachments->attachments().at(0);
    EXPECT_TRUE(zip.isLocalFileReference());
    EXPECT_EQ(zip.localFilePath, zipA);
    EXPECT_EQ(zip.localByteCount, 80 * MiB);
    // Only path and length are kept. The 80 MB are not loaded into memory, and the card's size
    // text comes from the stored length.
    EXPECT_TRUE(zip.bytes.isEmpty());
    EXPECT_EQ(zip.mimeType, QStringLiteral("application/zip"));
    const AssistantInputAttachment doc = attachments->attachments().at(1);
    EXPECT_EQ(doc.name, QStringLiteral("Report.PDF"));
    EXPECT_EQ(doc.mimeType, QStringLiteral("application/pdf"));
    EXPECT_TRUE(doc.isLocalFileReference());

    AssistantAttachmentCardRow row(attachments);
    ASSERT_EQ(row.cards().size(), 2);
    EXPECT_EQ(row.cards().first()->detailText(), QStringLiteral("文件 · 80.0 MB"));
}

TEST_F(ComposerAttachmentsTest, ResourceReferencesCountWithTheStoredSize)
{
    // The bytes are a short note that stands for the resource. The limit is checked against
    // resourceByteCount, so 9 MiB are refused although the note itself is tiny.
    AssistantInputAttachment reference { QStringLiteral("课程资料.zip"), QStringLiteral("text/plain"),
        QByteArray("这是用户从本机Mirel资源库主动添加的资源引用。") };
    reference.resourceId = QStringLiteral("0123456789abcdef01234567");
    reference.resourceByteCount = 9 * MiB;
    attachments->addAttachments({ reference });
    EXPECT_EQ(banner(), QStringLiteral("附件总大小不能超过 8 MB。"));
    EXPECT_TRUE(attachments->isEmpty());

    // Local references do not count against the inline limit, nor inline bytes against theirs.
    controller->clearError();
    reference.resourceByteCount = 7 * MiB;
    AssistantInputAttachment local { QStringLiteral("作业.pdf"), QStringLiteral("application/pdf"), {} };
    local.localFilePath = QStringLiteral("/home/u/作业.pdf");
    // 7 MiB stay under the 8 MB for inline content and 149 MiB under the 150 MB for local files.
    // Added together, the 156 MiB would break either limit, so acceptance proves that the two sums
    // are separate.
    local.localByteCount = 149 * MiB;
    attachments->addAttachments({ reference, local });
    EXPECT_FALSE(controller->errorMessage());
    EXPECT_EQ(attachments->attachments().size(), 2);
}

TEST_F(ComposerAttachmentsTest, PhotosTakeTheFirstThreeAndTheCameraReportsItsError)
{
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        const QString path = folder.filePath(QStringLiteral("p%1.jpg").arg(i));
        // Real files on disk, because the image picker returns paths and not streams.
        ASSERT_TRUE(filled(40, 30).save(path, "JPG"));
        paths.append(path);
    }
    images->gallery = paths;
    await(attachments->pickPhotoAttachments());
    EXPECT_EQ(names(), QStringList({ "p0.jpg", "p1.jpg", "p2.jpg" }));
    EXPECT_EQ(attachments->attachments().first().mimeType, QStringLiteral("image/jpeg"));
    // The picker is asked to scale down and compress, which keeps photos small before they reach
    // the size checks.
    EXPECT_EQ(images->askedOptions.maxWidth, 2048);
    EXPECT_EQ(images->askedOptions.maxHeight, 2048);
    EXPECT_EQ(images->askedOptions.imageQuality, 88);
    EXPECT_FALSE(images->askedOptions.requestFullMetadata);

    (void)attachments->takeAll();
    QFile bitmap(folder.filePath("scan.bmp"));
    ASSERT_TRUE(bitmap.open(QIODevice::WriteOnly));
    // Closed before the pick so that the content is on disk. The valid p0.jpg is listed ahead of
    // it and is dropped with it, as in a refused file pick.
    bitmap.write("BM");
    bitmap.close();
    images->gallery = { paths.at(0), bitmap.fileName() };
    await(attachments->pickPhotoAttachments());
    EXPECT_EQ(banner(), QStringLiteral("scan.bmp 的图片格式暂不支持。"));
    EXPECT_TRUE(attachments->isEmpty());

    // The desktop has no camera: its picker's error is shown like any other.
    controller->clearError();
    delete attachments;
    attachments = new AssistantComposerAttachments(
        window->page, controller.get(), { files, ImagePicker::system(folder.filePath("out")) });
    await(attachments->pickCameraAttachment());
    EXPECT_EQ(banner(), imagePickerNoCameraMessage());
}

// The coroutine of the pick outlives the object that started it. When it resumes it may no longer
// touch the list or the page, but it still reads the files and reports a refusal.
TEST_F(ComposerAttachmentsTest, APickThatEndsAfterThePageClosedAddsNothing)
{
    files->gate.close();
    files->next = { picked("late.txt", "late"), picked("later.exe", "x") };
    auto picking = attachments->pickFileAttachments();
    QApplication::processEvents();
    // Proves that the pick is already waiting in the picker, so the window closes in the middle of
    // it and not before it began.
    ASSERT_EQ(files->calls, 1);
    // From here on the fixture's attachments pointer dangles, so only the controller may be asked.
    // The second reset in TearDown finds an empty pointer and does nothing.
    window.reset(); // the page and its attachments go
    files->gate.open();
    await(std::move(picking));
    // The refusal still reaches the controller, which outlives the page.
    EXPECT_EQ(banner(), QStringLiteral("later.exe 的格式暂不支持。"));
}

TEST_F(ComposerAttachmentsTest, SourcesSheet)
{
    // The task stays open as long as the sheet does. Processing events lets the sheet be built, so
    // that its widgets can be found.
    auto showing = attachments->showSources();
    QApplication::processEvents();
    auto* modal = window->window.findChild<QWidget*>(QStringLiteral("assistant-attachment-source-modal"));
    ASSERT_NE(modal, nullptr);
    const char* keys[] = { "assistant-attachment-source-resource", "assistant-attachment-source-camera",
        "assistant-attachment-source-photos", "assistant-attachment-source-files" };
    const QStringList labels { "资源库", "相机", "照片", "文件" };
    int previousX = -1;
    for (int i = 0; i < 4; ++i) {
        auto* button = modal->findChild<AssistantAttachmentSourceButton*>(QString::fromLatin1(keys[i]));
        ASSERT_NE(button, nullptr) << keys[i];
        EXPECT_EQ(button->label(), labels.at(i));
        // Each button must lie to the right of the one before, which fixes the visible order.
        // Starting from -1 lets the first one sit at 0.
        EXPECT_GT(button->x(), previousX);
        previousX = button->x();
    }
    // Saved for looking at; the test compares nothing with it.
    window->window.grab().save(test::screenshotPath("assistant", "attachment_sources_dialog"));

    // The close button closes with no source: nothing is picked.
    auto* close = modal->findChild<QAbstractButton*>(QStringLiteral("assistant-attachment-source-close"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), QStringLiteral("关闭"));
    QTest::mouseClick(close, Qt::LeftButton);
    // Returns only when the sheet is closed and the chosen source, if there was one, has finished.
    await(std::move(showing));
    EXPECT_EQ(files->calls, 0);
    EXPECT_EQ(images->galleryCalls + images->singleCalls, 0);

    // "文件" runs the file source.
    files->next = { picked("a.txt", "a") };
    auto again = attachments->showSources();
    QApplication::processEvents();
    // Looked up again, because the earlier pointer belonged to the sheet that was closed.
    modal = window->window.findChild<QWidget*>(QStringLiteral("assistant-attachment-source-modal"));
    ASSERT_NE(modal, nullptr);
    QTest::mouseClick(modal->findChild<QWidget*>(QStringLiteral("assistant-attachment-source-files")), Qt::LeftButton);
    await(std::move(again));
    EXPECT_EQ(files->calls, 1);
    EXPECT_EQ(names(), QStringList({ "a.txt" }));

    // Dismissed with Escape: nothing.
    auto dismissed = attachments->showSources();
    QApplication::processEvents();
    // Sent to the top route, which is the open sheet. The file count below stays at 1 from the
    // pick before, so nothing new was started.
    QTest::keyClick(window->navigator->topRoute(), Qt::Key_Escape);
    await(std::move(dismissed));
    EXPECT_EQ(files->calls, 1);
}

TEST_F(ComposerAttachmentsTest, SourcesSheetAsBottomSheet)
{
    // The same call that gives a dialog with a close button at 900 wide gives a bottom sheet at
    // 420. The events are processed first so that the new size is in effect when the sheet is
    // built.
    window->window.resize(420, 760);
    QApplication::processEvents();
    auto showing = attachments->showSources();
    QApplication::processEvents();
    auto* modal = window->window.findChild<QWidget*>(QStringLiteral("assistant-attachment-source-modal"));
    ASSERT_NE(modal, nullptr);
    // A sheet has its drag handle and no close button of its own.
    EXPECT_EQ(modal->findChild<QWidget*>(QStringLiteral("assistant-attachment-source-close")), nullptr);
    window->window.grab().save(test::screenshotPath("assistant", "attachment_sources_sheet"));
    QTest::mouseClick(modal->findChild<QWidget*>(QStringLiteral("assistant-attachment-source-photos")), Qt::LeftButton);
    await(std::move(showing));
    // The scripted gallery is empty, so the call count is the only trace that the photo source
    // ran.
    EXPECT_EQ(images->galleryCalls, 1);
}

TEST_F(ComposerAttachmentsTest, CardsShowEachAttachmentAndRemoveOne)
{
    // One attachment of each kind: inline bytes, a local file and a library reference. The last
    // has the type text/plain, yet its card must call it a library reference because of its
    // resource id.
    AssistantInputAttachment image { QStringLiteral("课堂板书 <b>第三周</b>.png"), QStringLiteral("image/png"),
        QByteArray(300 * KiB, 'p') };
    AssistantInputAttachment zip { QStringLiteral("第二次作业提交材料（最终版本）.zip"),
        QStringLiteral("application/zip"), {} };
    zip.localFilePath = QStringLiteral("/home/u/作业.zip");
    zip.localByteCount = 80 * MiB;
    AssistantInputAttachment resource { QStringLiteral("高等数学A 课件合集.zip"), QStringLiteral("text/plain"),
        QByteArray("引用") };
    // The card shows this size, 1.0 MB, and not the few bytes of the note.
    resource.resourceId = QStringLiteral("abc");
    resource.resourceByteCount = MiB;
    attachments->addAttachments({ image, zip, resource });
    ASSERT_EQ(attachments->attachments().size(), 3);

    auto* column = new QVBoxLayout(window->page);
    column->addStretch(1);
    // Parented to the page, so it is destroyed together with the attachments it watches.
    auto* row = new AssistantAttachmentCardRow(attachments, window->page);
    column->addWidget(row);
    column->addSpacing(24);
    // Three cards of 224 make 672, so all of them fit side by side in 760.
    window->window.resize(760, 240);
    QApplication::processEvents();

    const QList<AssistantAttachmentCard*> cards = row->cards();
    ASSERT_EQ(cards.size(), 3);
    const QStringList details { "图片 · 300.0 KB", "文件 · 80.0 MB", "资源库引用 · 1.0 MB" };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cards.at(i)->objectName(), QStringLiteral("assistant-attachment-%1").arg(i));
        EXPECT_EQ(cards.at(i)->size(), QSize(224, 60));
        EXPECT_EQ(cards.at(i)->detailText(), details.at(i));
    }
    // The name is plain text everywhere, even when it looks like markup.
    EXPECT_EQ(cards.at(0)->accessibleName(), QStringLiteral("已添加附件 课堂板书 <b>第三周</b>.png"));
    EXPECT_EQ(cards.at(0)->findChild<OrvuText*>(QStringLiteral("assistant-attachment-name"))->text(), image.name);
    // Qt shows a tooltip as rich text when it looks like markup, so the name has to be escaped
    // there: <b> must arrive as &lt;b&gt;. The label and the accessible name keep the raw text.
    const QString tooltip = cards.at(0)->removeButton()->toolTip();
    EXPECT_TRUE(tooltip.contains(QStringLiteral("&lt;b&gt;"))) << tooltip.toStdString();
    EXPECT_TRUE(cards.at(1)->findChild<OrvuText*>(QStringLiteral("assistant-attachment-name"))->isElided());
    EXPECT_TRUE(cards.at(0)->removeButton()->isEnabled());
    window->window.grab().save(test::screenshotPath("assistant", "attachment_cards"));

    // Removes the middle one, so the test can see that the right entry goes and that the last
    // moves up.
    QTest::mouseClick(cards.at(1)->removeButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(names(), QStringList({ image.name, resource.name }));
    // Fetched anew, since the removal may have replaced the card widgets. The object names follow
    // the position, so the resource card, formerly number 2, is now number 1.
    const QList<AssistantAttachmentCard*> left = row->cards();
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left.at(0)->objectName(), QStringLiteral("assistant-attachment-0"));
    EXPECT_EQ(left.at(1)->objectName(), QStringLiteral("assistant-attachment-1"));
    EXPECT_EQ(left.at(1)->attachment().name, resource.name);

    // Hands out the remaining two and leaves the list empty, upon which the row hides itself.
    EXPECT_EQ(attachments->takeAll().size(), 2);
    QApplication::processEvents();
    EXPECT_FALSE(row->isVisible());
}

TEST_F(ComposerAttachmentsTest, ResourcesFromTheLibrary)
{
    // No library above the page: both ways in say so.
    attachments->attachResource(AssistantResourceItem {});
    EXPECT_EQ(banner(), QStringLiteral("Mirel资源库暂不可用。"));
    controller->clearError();
    await(attachments->pickResourceAttachment());
    EXPECT_EQ(banner(), QStringLiteral("Mirel资源库暂不可用。"));

    // The library writes into a folder of its own, apart from the one that holds the source
    // archive.
    QTemporaryDir documents;
    FileSystemAssistantResourceLibraryStore::Options options;
    options.documentsDirectory = [path = documents.path()] { return path; };
    // Declared before the library, which keeps its address, so that it is destroyed later.
    test::FakeSessionOwnerSource session;
    AssistantResourceLibraryController library(
        &session, std::make_shared<FileSystemAssistantResourceLibraryStore>(options));
    // Signed in before the library is initialized, so there is an owner whose resources it can
    // load.
    session.signIn(QStringLiteral("alice"));
    await(library.initialize());
    const QString zip = sparseFile(folder, "高数课件.zip", 3 * MiB);
    const AssistantResourceItem item = await(library.importCourseArchive(QStringLiteral("高等数学A"), 2,
        QStringLiteral("高数课件.zip"), { QStringLiteral("a.pdf"), QStringLiteral("b.pdf") }, zip, 3 * MiB));
    attachments->setResourceLibrary(&library);
    controller->clearError();

    // "资源库" in the sheet opens the library for picking; a tile's button adds its reference.
    auto showing = attachments->showSources();
    QApplication::processEvents();
    QTest::mouseClick(
        window->window.findChild<QWidget*>(QStringLiteral("assistant-attachment-source-resource")), Qt::LeftButton);
    // The sheet has to close and the library to open before the tile exists, which takes longer
    // than one round of event processing.
    QTest::qWait(50);
    // Searched from the navigator, because the library is no part of the sheet. The item id in the
    // object name picks out the tile.
    auto* attach
        = window->navigator->findChild<QAbstractButton*>(QStringLiteral("assistant-resource-attach-") + item.id);
    ASSERT_NE(attach, nullptr);
    QTest::mouseClick(attach, Qt::LeftButton);
    await(std::move(showing));
    EXPECT_FALSE(controller->errorMessage());
    ASSERT_EQ(attachments->attachments().size(), 1);
    const AssistantInputAttachment reference = attachments->attachments().first();
    EXPECT_EQ(reference.resourceId, item.id);
    // Counted at the 3 MiB of the stored archive, the same rule that refused the 9 MiB reference.
    EXPECT_EQ(assistantAttachmentCountedSize(reference), 3 * MiB);
    AssistantAttachmentCardRow row(attachments);
    EXPECT_EQ(row.cards().first()->detailText(), QStringLiteral("资源库引用 · 3.0 MB"));

    // An item the library no longer lists is refused by the library.
    await(library.deleteItem(item));
    // The test still holds a full copy of the item, so the refusal must come from the library's
    // current list and not from the item itself.
    attachments->attachResource(item);
    EXPECT_EQ(banner(), QStringLiteral("这个资源已不存在。"));
    // The reference attached earlier stays, although its resource has been deleted.
    EXPECT_EQ(attachments->attachments().size(), 1);
    library.dispose();
}
