/*
 * Follows an attachment from its name and bytes to what the assistant receives: extracted text,
 * JPEG images, a note saying why it was skipped, or an exception that ends the call. Most tests go
 * through the fixture's prepare, which puts the bytes in a table and lets the processor download
 * them from a scripted mailbox; others call the static image and PDF steps directly. The mailbox
 * also logs its calls, which shows whether a refusal came before or after the download.
 */
#include "services/mail_radar/mail_radar_attachment_processor.h"

#include "mail_radar_fixtures.h"
#include "platform/pdf_engine.h"
#include "services/assistant/ai_assistant_exceptions.h"

#include "fakes/scripted_mail_service.h"
#include "pdf_fixture.h"
#include "support/async_test.h"
#include "support/error_message.h"
#include "zip_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <limits>

namespace orvu {
namespace {

using test::ZipFixtureEntry;

// Downloads answer from a table of part ids, as the mailbox would.
class AttachmentProcessorTest : public ::testing::Test {
protected:
    // The handler looks in parts when it is called, so tests can fill the table after
    // construction. An id that is not in the table yields an empty QByteArray, the same as an
    // empty download.
    AttachmentProcessorTest()
    {
        mail.onDownloadAttachment
            = [this](const test::ScriptedMailService::Call& call) { return parts.value(call.text); };
        // The uid and the UIDVALIDITY have different values, so a download that swapped them would
        // be noticed.
        message.uid = 42;
        message.mailboxUidValidity = 9;
    }

    // A declared size of 0 passes the size check, which leaves the outcome to the bytes. The MIME
    // type is a fixed octet-stream and gives the processor no hint of the format. An empty active
    // callback means that the call has no cancellation to ask about.
    MailRadarPreparedAttachment prepare(
        const QString& name, const QByteArray& bytes, qint64 declaredSize = 0, AssistantOperationActive active = {})
    {
        // Each call gets a part id of its own: with an empty table the first is "2", the next "3".
        // Bytes from an earlier call in the same test therefore stay under their own id.
        const QString partId = QString::number(parts.size() + 2);
        parts.insert(partId, bytes);
        return test::await(
            processor.prepare(MailAttachment { name, declaredSize, QStringLiteral("application/octet-stream"), partId },
                {}, std::move(active), &mail, message));
    }

    // Gives the message of the exception that prepare throws, or "<no error>" when it returns
    // normally, which the bomb test relies on.
    QString failureOf(const QString& name, const QByteArray& bytes)
    {
        return test::errorMessageOf([&] { (void)prepare(name, bytes); });
    }

    test::ScriptedMailService mail;
    QHash<QString, QByteArray> parts;
    MailMessageDetail message;
    const MailRadarAttachmentProcessor processor {};
};

// Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function that returns
// void. If the bytes do not decode, the null image returned makes the caller's size check fail
// too.
QImage decodedJpeg(const AssistantInputAttachment& attachment)
{
    EXPECT_EQ(attachment.mimeType, QStringLiteral("image/jpeg"));
    EXPECT_LE(attachment.bytes.size(), MailRadarAttachmentProcessor::maxJpegBytes);
    QImage image;
    EXPECT_TRUE(image.loadFromData(attachment.bytes, "JPEG"));
    return image;
}

TEST_F(AttachmentProcessorTest, SkipsWhatItMayNotOrCannotRead)
{
    const QByteArray text = "第一周作业";
    struct Case {
        const char* what;
        QString name;
        QByteArray bytes;
        // The limit is 20 x 1024 x 1024 = 20,971,520 bytes, and 20,971,521 is one more. It appears
        // once as the declared size and once as the real length with only 10 declared, because a
        // small declaration must not get a large download through.
        qint64 declared;
        QString partId;
        QString note;
    } cases[] = {
        { "no extension", QStringLiteral("README"), text, 0, QStringLiteral("2"),
            QStringLiteral("已跳过不安全或未知格式") },
        { "executable", QStringLiteral("setup.exe"), text, 0, QStringLiteral("2"),
            QStringLiteral("已跳过不安全或未知格式") },
        { "declared too large", QStringLiteral("a.txt"), text, 20'971'521, QStringLiteral("2"),
            QStringLiteral("已跳过超过 20 MB 的附件") },
        { "blank part id", QStringLiteral("a.txt"), text, 0, QStringLiteral("  "),
            QStringLiteral("附件缺少可读取标识") },
        { "empty download", QStringLiteral("a.txt"), {}, 0, QStringLiteral("2"), QStringLiteral("附件内容为空") },
        { "downloaded too large", QStringLiteral("a.csv"), QByteArray(20'971'521, 'a'), 10, QStringLiteral("2"),
            QStringLiteral("已跳过超过 20 MB 的附件") },
        { "blank text", QStringLiteral("a.md"), " \n\t ", 0, QStringLiteral("2"),
            QStringLiteral("未提取到可分析内容") },
        { "undecodable image", QStringLiteral("a.png"), "not a picture", 0, QStringLiteral("2"),
            QStringLiteral("未提取到可分析内容") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the bytes of the previous case under the same id. The case with a blank part id
        // never gets as far as reading them.
        parts.insert(QStringLiteral("2"), c.bytes);
        const MailRadarPreparedAttachment prepared = test::await(processor.prepare(
            MailAttachment { c.name, c.declared, QStringLiteral("text/plain"), c.partId }, {}, {}, &mail, message));
        EXPECT_EQ(prepared, MailRadarPreparedAttachment::skipped(c.name, c.note));
    }
    // Only what passed the name, size and part checks was downloaded, with the message's identity.
    EXPECT_EQ(mail.calls().size(), 4);
    // Of the eight cases, the first four end before the mailbox is asked. The empty, the
    // oversized, the blank and the undecodable one can be judged only from their bytes, which
    // makes four downloads.
    EXPECT_EQ(mail.calls().first().uidValidity, 9);
    EXPECT_EQ(mail.calls().first().uids, QList<qint64> { 42 });
}

TEST_F(AttachmentProcessorTest, PlainTextIsReadEvenWithBrokenBytes)
{
    // The bytes 0xFF and 0xFE never occur in valid UTF-8. They turn into replacement characters
    // while the text on both sides survives, so one bad byte does not cost the whole file. The
    // upper-case extension has to be recognised too.
    const MailRadarPreparedAttachment prepared = prepare(QStringLiteral("名单.CSV"), "姓名,学号\n\xff\xfe张三,1\n");
    EXPECT_TRUE(prepared.note.isEmpty());
    EXPECT_TRUE(prepared.text.startsWith(QStringLiteral("姓名,学号\n")));
    EXPECT_TRUE(prepared.text.contains(QChar::ReplacementCharacter));
    EXPECT_TRUE(prepared.text.endsWith(QStringLiteral("张三,1\n")));
    // Longer text is cut, not refused: 130,000 characters come back as the first 120,000, with no
    // note needed.
    EXPECT_EQ(prepare(QStringLiteral("长.txt"), QByteArray(130'000, 'x')).text.size(), 120'000);
}

TEST_F(AttachmentProcessorTest, CancellationAndDownloadFailuresEndTheCall)
{
    const QString cancelled = QStringLiteral("本次Mirel请求已失效。");
    // The callback answers false from the start, so the call has to end before the mailbox is
    // touched.
    EXPECT_EQ(test::errorMessageOf<AiAssistantOperationCancelledException>(
                  [&] { (void)prepare(QStringLiteral("a.txt"), "x", 0, [] { return false; }); }),
        cancelled);
    EXPECT_TRUE(mail.calls().isEmpty());
    // Asked again after the download: an answer that came too late is dropped.
    int asked = 0;
    // The first question gets true (1 < 2) and lets the download run, the second gets false (2 <
    // 2). Without a second question the late bytes would be returned as a result.
    EXPECT_EQ(test::errorMessageOf<AiAssistantOperationCancelledException>(
                  [&] { (void)prepare(QStringLiteral("a.txt"), "x", 0, [&] { return ++asked < 2; }); }),
        cancelled);
    // One call in the whole log: the first cancelled attempt added none, the second had already
    // downloaded.
    EXPECT_EQ(mail.calls().size(), 1);

    // A mailbox error is passed on with its own message and is not turned into a skipped note, so
    // the caller can tell a failed download from an unreadable file.
    mail.failNext(QStringLiteral("downloadAttachment"), MailServiceException(QStringLiteral("附件下载失败")));
    EXPECT_EQ(failureOf(QStringLiteral("a.txt"), "x"), QStringLiteral("附件下载失败"));
}

TEST_F(AttachmentProcessorTest, ImagesAreShrunkAndSentAsJpeg)
{
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(QColor(40, 120, 200));
    const MailRadarPreparedAttachment prepared = prepare(QStringLiteral("合影.PNG"), test::encodedImage(photo, "PNG"));
    ASSERT_EQ(prepared.attachments.size(), 1);
    EXPECT_EQ(prepared.attachments[0].name, QStringLiteral("合影.jpg"));
    // The longer side is brought down to 1800 and the other follows: 3000 x 1800 / 4000 = 1350.
    EXPECT_EQ(decodedJpeg(prepared.attachments[0]).size(), QSize(1800, 1350));
    EXPECT_TRUE(prepared.text.isEmpty());

    // A small picture keeps its size; transparency becomes white, not black.
    QImage badge(300, 200, QImage::Format_ARGB32);
    // A transparent pixel is stored as zero, which reads as black once the alpha is dropped, and
    // JPEG has no alpha. The picture has to be laid on white before it is encoded.
    badge.fill(Qt::transparent);
    const auto small = MailRadarAttachmentProcessor::prepareImage(QStringLiteral("badge"), badge);
    ASSERT_TRUE(small);
    // Without an extension there is nothing to replace by .jpg, so the name stays as it is.
    EXPECT_EQ(small->name, QStringLiteral("badge"));
    const QImage back = decodedJpeg(*small);
    EXPECT_EQ(back.size(), QSize(300, 200));
    // The threshold is 245 and not 255 because JPEG is lossy and white may come back slightly
    // darker.
    EXPECT_GT(qGray(back.pixel(150, 100)), 245);

    // Noise does not fit in 2 MiB at quality 88: a lower quality is taken.
    QImage noise(1800, 1800, QImage::Format_RGB32);
    // A fixed seed makes the same noise in each run, so the encoded size does not vary between
    // runs. Random pixels are the worst case for JPEG, as neighbouring values have nothing in
    // common.
    quint32 seed = 7;
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top byte makes the pixel opaque, and the upper 24 bits of the generator's state
            // supply red, green and blue.
            line[x] = 0xFF000000u | (seed >> 8);
        }
    }
    // Checks the premise first: if this noise fitted at quality 88, the rest would pass without a
    // lower quality ever being tried.
    ASSERT_GT(test::encodedImage(noise, "JPEG", 88).size(), MailRadarAttachmentProcessor::maxJpegBytes);
    const auto noisy = MailRadarAttachmentProcessor::prepareImage(QStringLiteral("noise.webp"), noise);
    ASSERT_TRUE(noisy);
    // The picture is already at the longest side allowed, and its size is unchanged: the bytes
    // were saved by quality, not by shrinking.
    EXPECT_EQ(decodedJpeg(*noisy).size(), QSize(1800, 1800));
}

TEST_F(AttachmentProcessorTest, APictureClaimingGigapixelsIsRefusedFromItsHeader)
{
    // 60,000 x 60,000 is 3.6 billion pixels, or 14.4 GB at four bytes each. The claimed size has
    // to be checked before memory is reserved for the pixels.
    EXPECT_FALSE(MailRadarAttachmentProcessor::decodeImage(test::pngHeaderClaiming(60000, 60000)));
    EXPECT_EQ(prepare(QStringLiteral("poster.png"), test::pngHeaderClaiming(60000, 60000)).note,
        QStringLiteral("未提取到可分析内容"));
}

TEST_F(AttachmentProcessorTest, PdfTextAndChosenPagesAreRead)
{
    struct Case {
        // Up to three pages are drawn: the first, the middle one and the last, where the middle is
        // pages / 2 + 1 in whole numbers. Four pages give 4 / 2 + 1 = 3 and ten give 6. With two
        // pages the middle is also the last, and it must appear only once.
        int pages;
        QStringList names;
    } cases[] = {
        { 2, { QStringLiteral("讲义.PDF_page_1.jpg"), QStringLiteral("讲义.PDF_page_2.jpg") } },
        { 3,
            { QStringLiteral("讲义.PDF_page_1.jpg"), QStringLiteral("讲义.PDF_page_2.jpg"),
                QStringLiteral("讲义.PDF_page_3.jpg") } },
        { 4,
            { QStringLiteral("讲义.PDF_page_1.jpg"), QStringLiteral("讲义.PDF_page_3.jpg"),
                QStringLiteral("讲义.PDF_page_4.jpg") } },
        { 10,
            { QStringLiteral("讲义.PDF_page_1.jpg"), QStringLiteral("讲义.PDF_page_6.jpg"),
                QStringLiteral("讲义.PDF_page_10.jpg") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        const MailRadarPreparedAttachment prepared = prepare(QStringLiteral("讲义.PDF"), test::studyPdf(c.pages));
        QStringList names;
        for (const AssistantInputAttachment& image : prepared.attachments) {
            names.append(image.name);
        }
        EXPECT_EQ(names, c.names);
        // 720 x 405 points at 1,400 pixels wide.
        EXPECT_EQ(decodedJpeg(prepared.attachments[0]).size(), QSize(1400, 788));
        EXPECT_TRUE(prepared.text.startsWith(QStringLiteral("第 1 页：Page 1 notes")));
        EXPECT_TRUE(prepared.text.contains(QStringLiteral("第 %1 页：Page %1 notes").arg(c.pages)));
        // The text comes from each page, also from those that are not drawn: the ten-page file has
        // three images but ten page headings.
        EXPECT_EQ(prepared.text.count(QStringLiteral("页：")), c.pages);
    }
    EXPECT_EQ(MailRadarAttachmentProcessor::pdfPagesToRender(0), QList<int> {});
    // The parentheses are needed because the preprocessor would otherwise split the list at its
    // commas into extra macro arguments.
    EXPECT_EQ(MailRadarAttachmentProcessor::pdfPagesToRender(5), (QList<int> { 1, 3, 5 }));

    // A rendered page is drawn on white.
    const MailRadarPreparedAttachment one = prepare(QStringLiteral("a.pdf"), test::studyPdf(1));
    ASSERT_EQ(one.attachments.size(), 1);
    // The point (5, 5) lies in the page's margin. A page rendered with a transparent background
    // would come out dark there after the JPEG step.
    EXPECT_GT(qGray(decodedJpeg(one.attachments[0]).pixel(5, 5)), 245);
}

// A PDF engine whose pages have the sizes the test gives, drawn grey.
class SizedPdfEngine final : public PdfEngineModule {
public:
    explicit SizedPdfEngine(QList<QSizeF> sizes)
        : _sizes(std::move(sizes))
    {
    }
    // The document gets its own copy of the sizes, so it does not depend on the engine once
    // created.
    PdfEngineDocument* createDocument(QObject* parent) override { return new Document(_sizes, parent); }
    QString pageText(const QByteArray&, int) override { return {}; }

private:
    class Document final : public PdfEngineDocument {
    public:
        Document(QList<QSizeF> sizes, QObject* parent)
            : PdfEngineDocument(parent)
            , _sizes(std::move(sizes))
        {
        }
        // Loading ignores the bytes and the status is ready at once, so a test can pass a bare
        // "%PDF" and still have pages.
        void load(const QByteArray&) override { }
        Status status() const override { return Status::ready; }
        int pageCount() const override { return int(_sizes.size()); }
        QSizeF pagePointSize(int page) const override { return _sizes.value(page); }
        // Draws at exactly the size asked for, so the size of the result shows what the processor
        // calculated.
        QImage render(int, QSize size, QRect) override
        {
            QImage image(size, QImage::Format_ARGB32);
            image.fill(Qt::gray);
            return image;
        }
        // The engine counts pages from 0 while the text shows them from 1, which keeps the
        // expected lines in step with the processor's own page headings.
        QString pageText(int page) override { return QStringLiteral("页 %1").arg(page + 1); }
        QPdfDocument* engineDocument() override { return nullptr; }

    private:
        QList<QSizeF> _sizes;
    };
    QList<QSizeF> _sizes;
};

TEST_F(AttachmentProcessorTest, PdfPagesWithoutAnAreaAreNotRenderedAndBrokenFilesFail)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Three ways to have no area: a zero width, a width that is not a number and a negative
    // height. The second needs its own care, since comparisons such as nan <= 0 are false and let
    // it pass.
    SizedPdfEngine engine({ QSizeF(0, 792), QSizeF(nan, 792), QSizeF(612, -5) });
    const MailRadarExtraction odd = MailRadarAttachmentProcessor::extractPdf(QStringLiteral("a.pdf"), "%PDF", engine);
    EXPECT_TRUE(odd.images.isEmpty());
    // Pages that cannot be drawn still contribute their text, so a strange page box does not lose
    // the content.
    EXPECT_EQ(odd.text, QStringLiteral("第 1 页：页 1\n第 2 页：页 2\n第 3 页：页 3\n"));

    // PDFium itself reads an empty media box as a letter page, which is then drawn as one.
    const MailRadarPreparedAttachment real = prepare(QStringLiteral("a.pdf"), test::studyPdf({ QSizeF(0, 792) }));
    ASSERT_EQ(real.attachments.size(), 1);
    // A letter page is 612 x 792 points. At 1,400 pixels wide it is 792 x 1400 / 612 = 1,812 high,
    // and bringing that down to 1,800 leaves a width of 1,391.
    EXPECT_EQ(decodedJpeg(real.attachments[0]).size(), QSize(1391, 1800)); // 1,400 x 1,812, then shrunk

    // A tall strip is rendered within the height cap.
    SizedPdfEngine strip({ QSizeF(100, 20000) });
    const MailRadarExtraction tall
        = MailRadarAttachmentProcessor::extractPdf(QStringLiteral("strip.pdf"), "%PDF", strip);
    ASSERT_EQ(tall.images.size(), 1);
    const QImage image = decodedJpeg(tall.images[0]);
    EXPECT_EQ(image.height(), MailRadarAttachmentProcessor::maxImageSide);
    EXPECT_EQ(image.width(), 9); // 28 x 5,600 before shrinking

    // A file that the engine cannot open is an error with a fixed message, unlike a readable file
    // without content, which is skipped with a note.
    EXPECT_EQ(failureOf(QStringLiteral("broken.pdf"), "%PDF-1.4 garbage"), QStringLiteral("PDF 附件无法读取"));
}

TEST_F(AttachmentProcessorTest, OfficeTextAndAtMostThreeImagesAreRead)
{
    // Some parts are damaged on purpose: an element that is never closed, and a byte that is not
    // valid UTF-8. They must not stop the readable parts beside them from being used.
    QList<ZipFixtureEntry> entries {
        { "[Content_Types].xml", "<Types/>" },
        { "word/document.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"urn:w\"><w:body>"
            "<w:p><w:r><w:t> 第一段 </w:t></w:r></w:p><w:p><w:r><w:t xml:space=\"preserve\"> </w:t></w:r>"
            "<w:r><w:tab/><w:t>第二段</w:t></w:r></w:p></w:body></w:document>" },
        { "word/broken.xml", "<w:t>未闭合" },
        { "word/latin1.xml", "<t>caf\xe9</t>" },
        // Entities of the file's own are never expanded.
        { "word/laughs.xml",
            "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
            "<v>&b;</v>" },
    };
    for (int i = 1; i <= 4; ++i) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(i * 40, 80, 120));
        // The names have capitals and an upper-case extension, yet the results are called image1
        // to image3, so the match must ignore case. The fourth picture exists to be left out.
        entries.append({ "word/media/Image" + QByteArray::number(i) + ".PNG", test::encodedImage(picture, "PNG") });
    }
    const MailRadarPreparedAttachment prepared = prepare(QStringLiteral("作业.docx"), test::zipFixture(entries));
    EXPECT_TRUE(prepared.note.isEmpty());
    // The blanks around the first text are trimmed, and the run holding only a space and the tab
    // leave no line of their own. The damaged parts add nothing, and the entity stays as the
    // characters &b; instead of growing.
    EXPECT_EQ(prepared.text, QStringLiteral("第一段\n第二段\n&b;\n"));
    QStringList names;
    for (const AssistantInputAttachment& image : prepared.attachments) {
        names.append(image.name);
        EXPECT_EQ(decodedJpeg(image).size(), QSize(64, 48));
    }
    EXPECT_EQ(names,
        (QStringList { QStringLiteral("作业.docx_image1.jpg"), QStringLiteral("作业.docx_image2.jpg"),
            QStringLiteral("作业.docx_image3.jpg") }));

    // One part uses plain element names and the other a namespace prefix. Both are read, so the
    // prefix must not matter.
    const QByteArray sheet = test::zipFixture({ { "xl/sharedStrings.xml", "<sst><si><t>成绩</t></si></sst>" },
        { "xl/worksheets/sheet1.xml", "<x:worksheet xmlns:x=\"urn:x\"><x:c><x:v>95</x:v></x:c></x:worksheet>" } });
    EXPECT_EQ(prepare(QStringLiteral("成绩.xlsx"), sheet).text, QStringLiteral("成绩\n95\n"));
    // An archive that opens but holds only a folder entry is not an error; it ends in the same
    // note as blank text.
    EXPECT_EQ(prepare(QStringLiteral("空.pptx"), test::zipFixture({ { "ppt/slides/", {} } })).note,
        QStringLiteral("未提取到可分析内容"));
    EXPECT_FALSE(failureOf(QStringLiteral("a.docx"), "PK not really").isEmpty());
}

// How long the bombs take, and how much memory, is measured in mail_radar_benchmarks.
TEST_F(AttachmentProcessorTest, OfficeBombsFailAsTooLargeOrAreReadWithoutError)
{
    const QString tooLarge = QStringLiteral("Office 附件解压后体积异常");
    // Compressed once and reused for three of the bombs, as producing the stream is the costly
    // part.
    const QByteArray zeros = test::deflatedZeros(1024);
    struct Bomb {
        const char* what;
        QByteArray bytes;
        QString failure; // empty: read without failing
    };
    // The first bomb declares far less than it unpacks to, so the output has to be counted while
    // inflating. The three 30 MiB parts hold one byte each, so there the declared sizes alone, 90
    // MiB together, must lead to the refusal. The media part is not one of the parts that are
    // read, so its size does no harm.
    const QList<Bomb> bombs {
        { "1 GiB part declared as 1 KiB", test::zipFixture({ { "word/document.xml", {}, zeros, 0u, 1024u } }),
            tooLarge },
        { "1 GiB part declared as such", test::zipFixture({ { "word/document.xml", {}, zeros, 0u, 1u << 30 } }),
            tooLarge },
        { "three parts declared at 30 MiB",
            test::zipFixture({ { "a.bin", "x", {}, {}, 30u << 20 }, { "b.bin", "x", {}, {}, 30u << 20 },
                { "c.bin", "x", {}, {}, 30u << 20 } }),
            tooLarge },
        { "1 GiB part nobody reads",
            test::zipFixture(
                { { "word/media/zeros.bin", {}, zeros, 0u, 1024u }, { "word/document.xml", "<t>正文</t>" } }),
            {} },
        { "100,000 entries", test::manyEntryZip(100'000), {} },
    };
    for (const Bomb& bomb : bombs) {
        SCOPED_TRACE(bomb.what);
        const QString failure = failureOf(QStringLiteral("a.docx"), bomb.bytes);
        // An empty failure stands for "<no error>", the answer for a call that did not throw.
        EXPECT_EQ(failure, bomb.failure.isEmpty() ? QStringLiteral("<no error>") : bomb.failure);
    }
}

} // namespace
} // namespace orvu
