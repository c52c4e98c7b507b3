/*
 * Decides which files may be attached to an assistant message and how their sizes are counted and
 * shown. File names are reduced to a lower-case extension, which is looked up in fixed tables. The
 * list check adds up counted sizes in two separate totals and returns the refusal text to show, or
 * nothing when the list is acceptable.
 */
#include "models/assistant/assistant_attachment_rules.h"

#include <QHash>

namespace orvu {

namespace {

// Keys are lower case without a dot, the form extensionOf returns. The keys are the same 22
// extensions that assistantAttachmentExtensions lists, so a new one has to be added in both
// places.
const QHash<QString, QString>& mimeTypes()
{
    static const QHash<QString, QString> table {
        { QStringLiteral("jpg"), QStringLiteral("image/jpeg") },
        { QStringLiteral("jpeg"), QStringLiteral("image/jpeg") },
        { QStringLiteral("png"), QStringLiteral("image/png") },
        { QStringLiteral("webp"), QStringLiteral("image/webp") },
        { QStringLiteral("gif"), QStringLiteral("image/gif") },
        { QStringLiteral("txt"), QStringLiteral("text/plain") },
        { QStringLiteral("log"), QStringLiteral("text/plain") },
        { QStringLiteral("md"), QStringLiteral("text/markdown") },
        { QStringLiteral("csv"), QStringLiteral("text/csv") },
        { QStringLiteral("json"), QStringLiteral("application/json") },
        { QStringLiteral("xml"), QStringLiteral("application/xml") },
        { QStringLiteral("yaml"), QStringLiteral("application/yaml") },
        { QStringLiteral("yml"), QStringLiteral("application/yaml") },
        { QStringLiteral("pdf"), QStringLiteral("application/pdf") },
        { QStringLiteral("doc"), QStringLiteral("application/msword") },
        { QStringLiteral("docx"),
            QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document") },
        { QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint") },
        { QStringLiteral("pptx"),
            QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation") },
        { QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel") },
        { QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet") },
        { QStringLiteral("zip"), QStringLiteral("application/zip") },
        { QStringLiteral("7z"), QStringLiteral("application/x-7z-compressed") },
    };
    return table;
}

// Takes what follows the last dot: "Report.final.PDF" gives "pdf" and "notes." gives an empty
// text. A name without a dot is returned whole, so a bare "pdf" works as an extension too.
QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot < 0 ? name : name.mid(dot + 1)).toLower();
}

} // namespace

const QStringList& assistantAttachmentExtensions()
{
    // Kept as its own list because a QHash has no stable order to offer.
    static const QStringList extensions { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("txt"), QStringLiteral("md"),
        QStringLiteral("csv"), QStringLiteral("json"), QStringLiteral("xml"), QStringLiteral("yaml"),
        QStringLiteral("yml"), QStringLiteral("log"), QStringLiteral("pdf"), QStringLiteral("doc"),
        QStringLiteral("docx"), QStringLiteral("ppt"), QStringLiteral("pptx"), QStringLiteral("xls"),
        QStringLiteral("xlsx"), QStringLiteral("zip"), QStringLiteral("7z") };
    return extensions;
}

std::optional<QString> assistantAttachmentMimeType(const QString& name)
{
    const auto found = mimeTypes().constFind(extensionOf(name));
    if (found == mimeTypes().constEnd()) {
        return std::nullopt;
    }
    return *found;
}

bool isAssistantLocalReferenceExtension(const QString& name)
{
    // The documents and archives out of the accepted extensions; images and plain text formats
    // such as "txt" or "json" are not among them.
    static const QStringList documents { QStringLiteral("pdf"), QStringLiteral("doc"), QStringLiteral("docx"),
        QStringLiteral("ppt"), QStringLiteral("pptx"), QStringLiteral("xls"), QStringLiteral("xlsx"),
        QStringLiteral("zip"), QStringLiteral("7z") };
    return documents.contains(extensionOf(name));
}

qint64 assistantAttachmentCountedSize(const AssistantInputAttachment& attachment)
{
    // A recorded count wins over the bytes held, with the local one first. Presence decides, so a
    // recorded 0 counts as 0 even if bytes are held.
    if (attachment.localByteCount) {
        return *attachment.localByteCount;
    }
    if (attachment.resourceByteCount) {
        return *attachment.resourceByteCount;
    }
    return attachment.bytes.size();
}

QString formatAttachmentSize(qint64 byteCount)
{
    // Units step by 1024 though labelled KB and MB: 1023 gives "1023 B" and 1536 gives "1.5 KB".
    // The unit is chosen before rounding, so 1048575 shows as "1024.0 KB".
    constexpr qint64 mebibyte = 1024 * 1024;
    if (byteCount >= mebibyte) {
        return QString::number(double(byteCount) / double(mebibyte), 'f', 1) + QStringLiteral(" MB");
    }
    if (byteCount >= 1024) {
        return QString::number(double(byteCount) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    }
    return QString::number(byteCount) + QStringLiteral(" B");
}

// Expects the whole list as it would stand after adding, not just the new files. The count is
// tested first, then the inline total, then the local one, and only the first refusal is returned.
std::optional<QString> assistantAttachmentListRefusal(const QList<AssistantInputAttachment>& combined)
{
    if (combined.size() > kAssistantMaxAttachments) {
        return QStringLiteral("一次最多添加 3 个附件。");
    }
    qint64 inlineBytes = 0;
    qint64 localBytes = 0;
    // Each attachment adds to exactly one total, so a large local file does not use up the inline
    // allowance. A total equal to its limit still passes.
    for (const AssistantInputAttachment& attachment : combined) {
        (attachment.isLocalFileReference() ? localBytes : inlineBytes) += assistantAttachmentCountedSize(attachment);
    }
    if (inlineBytes > kAssistantMaxInlineAttachmentBytes) {
        return QStringLiteral("附件总大小不能超过 8 MB。");
    }
    if (localBytes > kAssistantMaxLocalReferenceBytes) {
        return QStringLiteral("待提交作业文件总大小不能超过 150 MB。");
    }
    return std::nullopt;
}

} // namespace orvu
