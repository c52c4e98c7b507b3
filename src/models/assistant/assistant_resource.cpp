/*
 * Converts library resources between their manifest records and AssistantResourceItem, and
 * describes one as an attachment for a question. A record is read strictly, and the first broken
 * field stops it with an exception. The file's location comes from the caller, not from the
 * record. The attachment carries a generated text instead of the file's content, so nothing here
 * opens the file.
 */
#include "models/assistant/assistant_resource.h"

#include <QStringList>

namespace orvu {

namespace {

const QString kInvalidRecord = QStringLiteral("Mirel资源记录格式无效。");

// Missing and mistyped values give the same error. With allowEmpty the key must still be present
// as a string, even if it is "".
QString requiredText(const Json& object, const char* key, bool allowEmpty)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        throw FormatException(kInvalidRecord);
    }
    QString text = toQString(it->get<std::string>());
    if (!allowEmpty && text.isEmpty()) {
        throw FormatException(kInvalidRecord);
    }
    return text;
}

} // namespace

QString assistantResourceKindWireValue(AssistantResourceKind kind)
{
    switch (kind) {
    case AssistantResourceKind::courseArchive:
        break;
    }
    // Outside the switch, so a kind added without its own return would also be written as
    // "course_archive" and then be read back as that kind.
    return QStringLiteral("course_archive");
}

AssistantResourceItem AssistantResourceItem::fromManifestJson(const Json& object, const QString& path)
{
    if (!object.is_object()) {
        throw FormatException(kInvalidRecord);
    }
    AssistantResourceItem item;
    item.id = requiredText(object, "id", false);
    item.fileName = requiredText(object, "file_name", false);
    item.storedName = requiredText(object, "stored_name", false);
    item.mimeType = requiredText(object, "mime_type", false);
    const auto count = object.find("byte_count");
    // A JSON integer only: 12.0 is no byte count.
    if (count == object.end() || !count->is_number_integer() || count->get<qint64>() <= 0) {
        // Zero and negative counts end here too. So do unsigned values above the qint64 range,
        // because the conversion wraps them: 18446744073709551615 becomes -1.
        throw FormatException(kInvalidRecord);
    }
    item.byteCount = count->get<qint64>();
    const std::optional<Instant> created = Instant::parseIso8601(requiredText(object, "created_at", false));
    if (!created) {
        throw FormatException(kInvalidRecord);
    }
    item.createdAt = *created;
    item.sourceTitle = requiredText(object, "source_title", true);
    item.summary = requiredText(object, "summary", true);
    // Checked last, so a record of another kind that also has a broken field reports the
    // invalid-record message. A missing or non-text kind gets the unsupported-kind message.
    const auto kind = object.find("kind");
    if (kind == object.end() || !kind->is_string()
        || toQString(kind->get<std::string>())
            != assistantResourceKindWireValue(AssistantResourceKind::courseArchive)) {
        throw FormatException(QStringLiteral("不支持的Mirel资源类型。"));
    }
    item.kind = AssistantResourceKind::courseArchive;
    item.path = path;
    return item;
}

Json AssistantResourceItem::toManifestJson() const
{
    Json object = Json::object();
    object["id"] = orvu::toJson(id);
    object["file_name"] = orvu::toJson(fileName);
    object["stored_name"] = orvu::toJson(storedName);
    object["mime_type"] = orvu::toJson(mimeType);
    object["byte_count"] = byteCount;
    object["created_at"] = orvu::toJson(createdAt.toIso8601());
    object["kind"] = orvu::toJson(assistantResourceKindWireValue(kind));
    object["source_title"] = orvu::toJson(sourceTitle);
    object["summary"] = orvu::toJson(summary);
    return object;
}

AssistantInputAttachment AssistantResourceItem::toReferenceAttachment() const
{
    QStringList lines { QStringLiteral("这是用户从本机Mirel资源库主动添加的资源引用。"),
        QStringLiteral("资源名称：") + fileName, QStringLiteral("来源：") + sourceTitle,
        QStringLiteral("类型：") + assistantResourceKindWireValue(kind),
        QStringLiteral("大小：") + QString::number(byteCount) + QStringLiteral(" 字节") };
    // A summary may be empty in the manifest, and its line is then left out instead of showing a
    // bare heading.
    const QString description = summary.trimmed();
    if (!description.isEmpty()) {
        lines.append(QStringLiteral("说明：") + description);
    }
    // Tells the assistant that the file's content was not uploaded and that it must not claim to
    // have read the archive.
    lines.append(QStringLiteral("资源文件正文未上传；不要声称已经读取压缩包内部内容。"));
    AssistantInputAttachment attachment;
    attachment.name = fileName;
    // Describes the generated text in bytes, not the stored file, whose own type is not passed on.
    attachment.mimeType = QStringLiteral("text/plain");
    attachment.bytes = lines.join(QLatin1Char('\n')).toUtf8();
    attachment.resourceId = id;
    // The stored file's size, which differs from the length of bytes. localFilePath stays unset,
    // so the attachment's toJson does not refuse it.
    attachment.resourceByteCount = byteCount;
    return attachment;
}

} // namespace orvu
