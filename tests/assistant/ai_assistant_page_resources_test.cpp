/*
 * Tests how the assistant page uses the resource library and how it limits attachments. store()
 * fills a temporary folder through one controller, makeLibrary() puts a second, unloaded
 * controller over the same folder, and the page opened afterwards has to load it by itself. Both
 * controllers share options and owner, which is why the page's library finds what the writer
 * stored. A test that skips makeLibrary() runs the page without a library.
 */
#include "assistant/ai_assistant_page_test_support.h"
#include "pages/assistant/assistant_history_panel.h"
#include "services/assistant/assistant_resource_library_store.h"
#include "state/assistant/assistant_resource_library_controller.h"
#include "support/fake_session_owner_source.h"
#include "widgets/orvu_text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvu;
using namespace orvu::test;

namespace {

// The page over a real resource library in a temporary documents folder, found through the
// scope above the navigator as in the application.
class AiAssistantPageResourcesTest : public AiAssistantPageTest {
protected:
    void SetUp() override
    {
        AiAssistantPageTest::SetUp();
        ASSERT_TRUE(documents.isValid());
        options.documentsDirectory = [this] { return documents.path(); };
        // Every call moves the clock on by a minute and returns the new time, so no two readings
        // are equal.
        options.now = [this] { return now = now.addSeconds(60); };
        owner.signIn(QStringLiteral("alice"));
    }

    void TearDown() override
    {
        // The base goes first, while the library behind the resourceLibrary pointer still exists;
        // the library is destroyed only after that.
        AiAssistantPageTest::TearDown();
        library.reset();
    }

    // Stored through another controller, so the page's own library starts unloaded.
    void store(int count)
    {
        // Built from the same options and owner as the library in makeLibrary(), and gone when
        // this method returns, so only the files in the folder carry over.
        AssistantResourceLibraryController writer(
            &owner, std::make_shared<FileSystemAssistantResourceLibraryStore>(options));
        await(writer.initialize());
        const QString path = QDir(documents.path()).filePath(QStringLiteral("source.zip"));
        for (int i = 0; i < count; ++i) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The sizes differ per round: 1024 bytes for the first archive, 4096 for the fourth.
            // The same size is passed to the import below, and each import is awaited before the
            // next round truncates the shared source file.
            ASSERT_TRUE(file.resize(1024 * (i + 1)));
            file.close();
            await(writer.importCourseArchive(QStringLiteral("线性代数"), 3, QStringLiteral("第%1周.zip").arg(i + 1),
                { QStringLiteral("a.pdf") }, path, 1024 * (i + 1)));
        }
    }

    void makeLibrary()
    {
        library = std::make_unique<AssistantResourceLibraryController>(
            &owner, std::make_shared<FileSystemAssistantResourceLibraryStore>(options));
        resourceLibrary = library.get();
    }

    QTemporaryDir documents;
    FileSystemAssistantResourceLibraryStore::Options options;
    Instant now = Instant::fromUnixSeconds(1'767'225'600);
    FakeSessionOwnerSource owner;
    // Declared last and so destroyed first: it holds a pointer to owner, and its store uses
    // options, whose callbacks read documents and now.
    std::unique_ptr<AssistantResourceLibraryController> library;
};

TEST_F(AiAssistantPageResourcesTest, ThePageLoadsTheLibraryAndATileAddsAReferenceToTheComposer)
{
    store(4);
    makeLibrary();
    ready();
    AiAssistantPage& p = open(1280);
    // The page starts the library's load after its first frame.
    ASSERT_TRUE(waitUntil([&] { return library->isInitialized() && !library->isLoading(); }));
    settle();
    auto* panel = shown<AssistantHistoryPanel>(QStringLiteral("assistant-history-content"));
    ASSERT_NE(panel, nullptr);
    auto* heading = panel->findChild<QWidget*>(QStringLiteral("assistant-resource-heading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->findChildren<OrvuText*>().size() >= 1);
    QStringList texts;
    for (OrvuText* text : heading->findChildren<OrvuText*>()) {
        texts << text->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("4"))) << texts.join(u'|').toStdString();
    QList<QWidget*> tiles;
    for (QWidget* child : panel->findChildren<QWidget*>()) {
        // The name label and the add button of a tile share its prefix, so they are filtered out
        // to count each tile once.
        if (child->objectName().startsWith(QStringLiteral("assistant-resource-preview-"))
            && !child->objectName().contains(QStringLiteral("-name-"))
            && !child->objectName().contains(QStringLiteral("-add-")) && child->isVisible()) {
            tiles << child;
        }
    }
    // Four archives are stored and the heading says 4, but the panel previews three.
    ASSERT_EQ(tiles.size(), 3);

    // What follows the prefix is the resource's id, which also names the tile's add button and
    // must come back as the attachment's resourceId.
    const QString id = tiles.first()->objectName().mid(QStringLiteral("assistant-resource-preview-").size());
    click(panel->findChild<QWidget*>(QStringLiteral("assistant-resource-preview-add-") + id));
    ASSERT_EQ(p.attachments().size(), 1);
    EXPECT_EQ(p.attachments().first().resourceId, id);
    EXPECT_NE(shown(QStringLiteral("assistant-attachment-0")), nullptr);
    screenshot(QStringLiteral("page_resource_reference"));
}

TEST_F(AiAssistantPageResourcesTest, WithoutALibraryTheAttachButtonStillOffersTheSources)
{
    ready();
    open(900);
    click(shown(QStringLiteral("assistant-composer-attach")));
    EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("assistant-attachment-source-modal")) != nullptr; }));
    EXPECT_NE(shown(QStringLiteral("assistant-attachment-source-files")), nullptr);
}

TEST_F(AiAssistantPageResourcesTest, TheCombinedLimitHoldsForWhatThePageIsGiven)
{
    ready();
    AiAssistantPage& p = open(900);
    const AssistantInputAttachment a { QStringLiteral("a.txt"), QStringLiteral("text/plain"), "a" };
    p.addAttachments({ a, a });
    p.addAttachments({ a, a });
    // Two are held and two more would make four, over the limit of 3. The second batch is refused
    // as a whole: the count stays at 2 and is not filled up to 3.
    EXPECT_EQ(p.attachments().size(), 2);
    EXPECT_TRUE(waitUntil([&] { return assistant->errorMessage() == QStringLiteral("一次最多添加 3 个附件。"); }));
}

} // namespace
