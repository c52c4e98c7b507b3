/*
 * Turns one mail attachment into text and JPEG pictures for the assistant. The coroutine prepare
 * turns away unsuitable attachments before downloading, fetches the bytes, and hands them to
 * extract on a worker thread, where the extension picks the image, PDF, Office or plain text path.
 * Pictures from the first three paths pass through prepareImage, which bounds their side length
 * and encoded size. An attachment that is turned away or yields nothing comes back as a skipped
 * record with a note, while a failed extraction is thrown as FormatException. Whether the request
 * is still active is checked at the start and after both suspensions.
 */
#include "services/mail_radar/mail_radar_attachment_processor.h"

#include "core/bounded_zip_archive.h"
#include "core/exceptions.h"
#include "core/whitespace.h"
#include "platform/pdf_engine.h"
#include "services/assistant/ai_assistant_exceptions.h"
#include "services/mail/mail_service.h"
#include "services/mail_radar/mail_radar_logging.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtConcurrent>

#include <QCoroFuture>

#include <pugixml.hpp>

#include <cmath>
#include <cstring>
#include <memory>

namespace orvu {

namespace {

// Compared with the lower-case result of extensionOf. An extension added here without its own
// branch in extract would be read as UTF-8 text, which is how txt, md and csv are handled.
const QStringList kAcceptedExtensions { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
    QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("pdf"), QStringLiteral("docx"),
    QStringLiteral("pptx"), QStringLiteral("xlsx"), QStringLiteral("txt"), QStringLiteral("md"),
    QStringLiteral("csv") };

bool isImageExtension(const QString& extension)
{
    return extension == QLatin1String("jpg") || extension == QLatin1String("jpeg") || extension == QLatin1String("png")
        || extension == QLatin1String("webp") || extension == QLatin1String("gif");
}

bool isOfficeExtension(const QString& extension)
{
    return extension == QLatin1String("docx") || extension == QLatin1String("pptx")
        || extension == QLatin1String("xlsx");
}

// An empty callback counts as active. The answer can change while a coroutine is suspended, so
// prepare asks again after every co_await.
void requireActive(const AssistantOperationActive& isActive)
{
    if (isActive && !isActive()) {
        throw AiAssistantOperationCancelledException(QStringLiteral("本次Mirel请求已失效。"));
    }
}

FormatException officeTooLarge() { return FormatException(QStringLiteral("Office 附件解压后体积异常")); }

// Cuts the namespace prefix, so "w:t" and "a:t" both give "t". The result points into the given
// name and lives as long as it does.
const char* localName(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// The next node in document order below root, without recursion (parts may nest deeply).
pugi::xml_node nextInDocument(const pugi::xml_node& node, const pugi::xml_node& root)
{
    if (pugi::xml_node child = node.first_child()) {
        return child;
    }
    // With no child, climbs until an ancestor has a next sibling. Stopping at root keeps the walk
    // from leaking into root's own siblings; a root without children ends it at once.
    for (pugi::xml_node up = node; up && up != root; up = up.parent()) {
        if (pugi::xml_node sibling = up.next_sibling()) {
            return sibling;
        }
    }
    return {};
}

// Joins text and CDATA at any depth below the element. The bytes are collected first and converted
// once, as UTF-8.
QString innerText(const pugi::xml_node& element)
{
    QByteArray text;
    for (pugi::xml_node node = element.first_child(); node; node = nextInDocument(node, element)) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            text += node.value();
        }
    }
    return QString::fromUtf8(text);
}

// The words of "t" (text runs) and "v" (cell values) of one XML part, appended to `into` until it
// holds maxTextLength characters. A part that is not strict UTF-8 or well-formed adds nothing.
void appendPartText(const QString& entryName, const QByteArray& bytes, QString& into)
{
    // The decoded string serves the strictness check alone; the parser reads the raw bytes. It has
    // to be a real QString, because decode returns a lazy object and hasError would otherwise be
    // asked before any decoding took place.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) {
        qCDebug(lcMailRadar) << "Office part skipped, not UTF-8:" << entryName;
        return;
    }
    pugi::xml_document document;
    // No DOCTYPE or entity of the file's own is ever expanded: only the five predefined ones.
    const pugi::xml_parse_result parsed
        = document.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        qCDebug(lcMailRadar) << "Office part skipped, not well-formed:" << entryName << parsed.description();
        return;
    }
    for (pugi::xml_node node = document.first_child(); node; node = nextInDocument(node, document)) {
        if (node.type() != pugi::node_element) {
            continue;
        }
        const char* local = localName(node.name());
        if (std::strcmp(local, "t") != 0 && std::strcmp(local, "v") != 0) {
            continue;
        }
        const QString piece = innerText(node).trimmed();
        if (piece.isEmpty()) {
            continue;
        }
        // The limit is tested after the append, so the last piece can overshoot it; extractOffice
        // cuts the text to length at the end.
        into += piece;
        into += QLatin1Char('\n');
        if (into.size() >= MailRadarAttachmentProcessor::maxTextLength) {
            return;
        }
    }
}

// JPEG has no alpha channel, so transparent areas get a white background before encoding. The
// painter is ended before the image is returned, so nothing is still painting on it.
QImage onWhite(const QImage& image)
{
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

// Carries a worker's result or its error text back as plain data. QFuture passes on just
// QException types unchanged, so letting other exceptions escape the worker would lose their type.
// Without a value, error holds the message.
struct Outcome {
    std::optional<MailRadarExtraction> value;
    QString error;
};

} // namespace

// Text and images stay empty and the note gives the reason; a successful record has an empty note
// instead.
MailRadarPreparedAttachment MailRadarPreparedAttachment::skipped(QString name, QString note)
{
    return { std::move(name), {}, {}, std::move(note) };
}

// "Report.PDF" gives "pdf" and "a.tar.gz" gives "gz". A name without a dot, or ending in one,
// gives an empty string, which prepare then turns away.
QString MailRadarAttachmentProcessor::extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// Page numbers start at 1. Up to three pages are all taken; beyond that first, middle and last, so
// 4 pages give 1, 3, 4 and 10 pages give 1, 6, 10. The three stay distinct from 4 upwards.
QList<int> MailRadarAttachmentProcessor::pdfPagesToRender(int pageCount)
{
    if (pageCount < 1) {
        return {};
    }
    if (pageCount > 3) {
        return { 1, pageCount / 2 + 1, pageCount };
    }
    QList<int> pages;
    for (int page = 1; page <= pageCount; ++page) {
        pages.append(page);
    }
    return pages;
}

std::optional<QImage> MailRadarAttachmentProcessor::decodeImage(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QImageReader reader(&buffer);
    // The format comes from the bytes, so a PNG named .jpg still decodes. Auto transform applies
    // the orientation stored in the picture.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // Megabytes of one decoded frame, a second guard behind the pixel count.
    reader.setAllocationLimit(int(maxDecodedPixels * 4 / (1024 * 1024)) + 1);
    // Reads the size without decoding the pixels; a format that cannot tell its size is refused.
    // The product is taken in 64 bits because 50000 x 50000 already overflows an int.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * qint64(size.height()) > maxDecodedPixels) {
        qCInfo(lcMailRadar) << "image skipped before decoding, size" << size;
        return std::nullopt;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        qCInfo(lcMailRadar) << "image could not be decoded:" << reader.errorString();
        return std::nullopt;
    }
    return image;
}

std::optional<AssistantInputAttachment> MailRadarAttachmentProcessor::prepareImage(
    const QString& name, const QImage& decoded)
{
    if (decoded.isNull()) {
        return std::nullopt;
    }
    // Flattened before scaling and encoding; an image without alpha is used as it is.
    QImage image = decoded.hasAlphaChannel() ? onWhite(decoded) : decoded;
    const int longer = std::max(image.width(), image.height());
    if (longer > maxImageSide) {
        // The longer side becomes maxImageSide and the other keeps the proportion. The floor of 1
        // matters for very thin pictures, whose short side would otherwise round to 0 and leave
        // nothing to encode.
        const int width = std::max(1, int(std::lround(double(image.width()) * maxImageSide / longer)));
        const int height = std::max(1, int(std::lround(double(image.height()) * maxImageSide / longer)));
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    // Tries the best quality first and keeps the first result within maxJpegBytes. If even 56 is
    // too large, the picture is dropped.
    for (const int quality : { 88, 78, 68, 56 }) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG", quality)) {
            continue;
        }
        const QByteArray& jpeg = buffer.data();
        if (jpeg.isEmpty() || jpeg.size() > maxJpegBytes) {
            continue;
        }
        // "scan.png" becomes "scan.jpg", while a name without a dot is kept unchanged.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString jpegName = dot < 0 ? name : name.left(dot) + QStringLiteral(".jpg");
        return AssistantInputAttachment { jpegName, QStringLiteral("image/jpeg"), jpeg };
    }
    return std::nullopt;
}

MailRadarExtraction MailRadarAttachmentProcessor::extractPdf(
    const QString& name, const QByteArray& bytes, PdfEngineModule& engine)
{
    // Made on this thread, so the engine's objects live and die here.
    const std::unique_ptr<PdfEngineDocument> document(engine.createDocument(nullptr));
    document->load(bytes);
    // The status is read right after load, so any state other than ready, including one still
    // loading, counts as unreadable.
    if (document->status() != PdfEngineDocument::Status::ready) {
        throw FormatException(QStringLiteral("PDF 附件无法读取"));
    }
    const int pageCount = document->pageCount();
    const QList<int> rendered = pdfPagesToRender(pageCount);
    MailRadarExtraction extraction;
    for (int page = 1; page <= pageCount; ++page) {
        // A full text stops further text extraction but not the loop, since a later page may still
        // have to be rendered. The engine counts pages from 0, hence page - 1.
        if (extraction.text.size() < maxTextLength) {
            const QString text = document->pageText(page - 1);
            if (!text.trimmed().isEmpty()) {
                extraction.text += QStringLiteral("第 ") + QString::number(page) + QStringLiteral(" 页：") + text
                    + QLatin1Char('\n');
            }
        }
        if (!rendered.contains(page)) {
            continue;
        }
        const QSizeF points = document->pagePointSize(page - 1);
        // The width is a divisor below, and NaN would slip past the <= 0 tests, so finiteness is
        // checked too. The page's text is kept even when it cannot be rendered.
        if (!std::isfinite(points.width()) || !std::isfinite(points.height()) || points.width() <= 0
            || points.height() <= 0) {
            qCInfo(lcMailRadar) << "PDF page" << page << "not rendered, its size is" << points;
            continue;
        }
        double width = pdfRenderWidth;
        // Fits the page to pdfRenderWidth first. A page twice as high as wide gets twice that as
        // height; if this exceeds maxPdfRenderHeight, both sides shrink by the same factor.
        double height = points.height() * pdfRenderWidth / points.width();
        if (height > maxPdfRenderHeight) {
            width = width * maxPdfRenderHeight / height;
            height = maxPdfRenderHeight;
        }
        const QSize size(std::max(1, int(std::lround(width))), std::max(1, int(std::lround(height))));
        QImage image = document->render(page - 1, size);
        if (image.isNull()) {
            continue;
        }
        const QImage flat = onWhite(image);
        image = QImage(); // the engine's bitmap goes before the next page is drawn
        // The .jpg suffix gives prepareImage something to replace: "report.pdf" page 2 stays
        // "report.pdf_page_2.jpg". Without it, the cut at the last dot would remove the page
        // number.
        if (auto prepared
            = prepareImage(name + QStringLiteral("_page_") + QString::number(page) + QStringLiteral(".jpg"), flat)) {
            extraction.images.append(std::move(*prepared));
        }
    }
    extraction.text.truncate(maxTextLength);
    return extraction;
}

// Applies maxOfficeBytes twice: to the sum of declared sizes, and to the bytes actually inflated,
// as a declared size need not match the content. Exceeding either rejects the whole file.
MailRadarExtraction MailRadarAttachmentProcessor::extractOffice(const QString& name, const QByteArray& bytes)
{
    const BoundedZipArchive archive(bytes);
    if (!archive.isOpen()) {
        throw FormatException(QStringLiteral("Office 附件无法读取：") + archive.openError());
    }
    static const QRegularExpression imageName = webRegularExpression(QStringLiteral("\\.(png|jpe?g|webp|gif)$"));
    MailRadarExtraction extraction;
    qint64 declaredTotal = 0;
    qint64 inflated = 0;
    const qint64 count = archive.entryCount();
    for (qint64 index = 0; index < count; ++index) {
        const BoundedZipArchive::Entry entry = archive.entry(index);
        if (entry.isDirectory()) {
            continue;
        }
        // Entries that are not read count as well. A negative declared size counts as 0, so it
        // cannot lower the total.
        declaredTotal += std::max<qint64>(0, entry.declaredSize);
        if (declaredTotal > maxOfficeBytes) {
            throw officeTooLarge();
        }
        const QString lower = entry.name.toLower();
        // Once the text is full, further .xml entries are neither text nor picture and are passed
        // over without being inflated.
        const bool textPart = lower.endsWith(QLatin1String(".xml")) && extraction.text.size() < maxTextLength;
        const bool imagePart
            = !textPart && extraction.images.size() < maxImagesPerFile && imageName.match(lower).hasMatch();
        if (!textPart && !imagePart) {
            continue;
        }
        // Each read gets what is left of the shared budget: with 100 allowed and 70 used, the next
        // may inflate to 30. Running over ends the file, whereas an unreadable entry costs just
        // that part.
        const BoundedZipArchive::Read read = archive.read(index, maxOfficeBytes - inflated);
        if (read.status == BoundedZipArchive::ReadStatus::tooLarge) {
            throw officeTooLarge();
        }
        if (read.status == BoundedZipArchive::ReadStatus::unreadable) {
            qCInfo(lcMailRadar) << "Office part skipped, unreadable:" << read.error;
            continue;
        }
        inflated += read.bytes.size();
        if (textPart) {
            appendPartText(entry.name, read.bytes, extraction.text);
            continue;
        }
        const std::optional<QImage> image = decodeImage(read.bytes);
        // "word/media/image1.png" in "report.docx" ends up as "report.docx_image1.jpg". Without a
        // slash, lastIndexOf gives -1 and the whole entry name is kept.
        const QString segment = lower.mid(lower.lastIndexOf(QLatin1Char('/')) + 1);
        if (image) {
            if (auto prepared = prepareImage(name + QLatin1Char('_') + segment, *image)) {
                extraction.images.append(std::move(*prepared));
            }
        }
    }
    extraction.text.truncate(maxTextLength);
    return extraction;
}

// Expects a lower-case extension. An undecodable picture gives an empty extraction instead of an
// exception, which prepare reports as a skipped attachment.
MailRadarExtraction MailRadarAttachmentProcessor::extract(
    const QString& name, const QString& extension, const QByteArray& bytes, PdfEngineModule* pdf)
{
    if (isImageExtension(extension)) {
        MailRadarExtraction extraction;
        if (const std::optional<QImage> image = decodeImage(bytes)) {
            if (auto prepared = prepareImage(name, *image)) {
                extraction.images.append(std::move(*prepared));
            }
        }
        return extraction;
    }
    if (extension == QLatin1String("pdf")) {
        if (!pdf) {
            throw FormatException(QStringLiteral("PDF 附件无法读取"));
        }
        return extractPdf(name, bytes, *pdf);
    }
    if (isOfficeExtension(extension)) {
        return extractOffice(name, bytes);
    }
    // Lenient, unlike Office parts: fromUtf8 replaces invalid bytes, so text in another encoding
    // still gets through, partly garbled.
    return { QString::fromUtf8(bytes).left(maxTextLength), {} };
}

// Parameters are taken by value so that they live in the coroutine frame across suspensions. The
// checks that need no content run before the download.
QCoro::Task<MailRadarPreparedAttachment> MailRadarAttachmentProcessor::prepare(MailAttachment attachment,
    MailAccessCredentials credentials, AssistantOperationActive isActive, MailService* mailService,
    MailMessageDetail message) const
{
    requireActive(isActive);
    const QString name = attachment.name;
    const QString extension = extensionOf(name);
    if (!kAcceptedExtensions.contains(extension)) {
        co_return MailRadarPreparedAttachment::skipped(name, QStringLiteral("已跳过不安全或未知格式"));
    }
    // This is the size the message announces; the downloaded bytes are measured again below.
    if (attachment.size > maxAttachmentBytes) {
        co_return MailRadarPreparedAttachment::skipped(name, QStringLiteral("已跳过超过 20 MB 的附件"));
    }
    const QString partId = attachment.partId.trimmed();
    if (partId.isEmpty()) {
        co_return MailRadarPreparedAttachment::skipped(name, QStringLiteral("附件缺少可读取标识"));
    }
    if (!mailService) {
        throw ArgumentException(QStringLiteral("附件无法下载。"));
    }
    auto downloading
        = mailService->downloadAttachment(credentials, message.mailboxUidValidity, message.folder, partId, message.uid);
    const QByteArray bytes = co_await std::move(downloading);
    requireActive(isActive);
    if (bytes.isEmpty()) {
        co_return MailRadarPreparedAttachment::skipped(name, QStringLiteral("附件内容为空"));
    }
    if (bytes.size() > maxAttachmentBytes) {
        co_return MailRadarPreparedAttachment::skipped(name, QStringLiteral("已跳过超过 20 MB 的附件"));
    }
    // The engine module is loaded here, on the event loop's thread; its documents are made on the worker.
    PdfEngineModule* pdf = extension == QLatin1String("pdf") ? pdfEngineModule() : nullptr;
    // The lambda owns copies of the name, extension and bytes, so the worker depends on nothing in
    // the coroutine frame. Both kinds of failure are turned into an Outcome here.
    QFuture<Outcome> work = QtConcurrent::run([name, extension, bytes, pdf]() -> Outcome {
        try {
            return { extract(name, extension, bytes, pdf), {} };
        } catch (const OrvuError& error) {
            return { std::nullopt, error.message() };
        } catch (const std::exception& error) {
            qCWarning(lcMailRadar) << "attachment reading failed:" << error.what();
            return { std::nullopt, QStringLiteral("附件无法读取") };
        }
    });
    const Outcome outcome = co_await work;
    // Cancelling does not interrupt the worker; its finished result is discarded here.
    requireActive(isActive);
    if (!outcome.value) {
        // Whatever type the worker caught, the caller sees a FormatException, thrown from the
        // coroutine with the message that was carried over.
        throw FormatException(outcome.error);
    }
    const MailRadarExtraction& extraction = *outcome.value;
    if (extraction.images.isEmpty() && extraction.text.trimmed().isEmpty()) {
        co_return MailRadarPreparedAttachment::skipped(name, QStringLiteral("未提取到可分析内容"));
    }
    co_return MailRadarPreparedAttachment { name, extraction.text, extraction.images, {} };
}

} // namespace orvu
