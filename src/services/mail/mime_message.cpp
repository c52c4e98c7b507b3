// glib names a struct member "signals": keep Qt's keywords out of this file.
#define QT_NO_KEYWORDS
#include "services/mail/mime_message.h"

#include "services/mail/gmime_support.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>

namespace orvu::mime {

namespace {

// Owns one GObject reference and drops it at scope end, on early returns too. The constructor adds
// no reference but takes over the one from creation, so borrowed pointers must not be put in.
// Copying is disabled because two owners would release the same reference twice. Null is allowed.
template <typename T> struct GObjectRef {
    T* object = nullptr;
    explicit GObjectRef(T* created)
        : object(created)
    {
    }
    ~GObjectRef()
    {
        if (object) {
            g_object_unref(object);
        }
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
};

// Returns a deep copy, because the byte array belongs to the stream and callers release that
// stream on return. A stream without an array gives an empty result.
QByteArray streamBytes(GMimeStream* stream)
{
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    return array ? QByteArray(reinterpret_cast<const char*>(array->data), qsizetype(array->len)) : QByteArray();
}

// Takes one step of an IMAP part path, which counts from 1 while GMime counts from 0. In a
// multipart with two children, 2 gives GMime's child 1, and 0 or 3 gives null. The result is
// borrowed from its parent and must not be unreferenced.
GMimeObject* childPart(GMimeObject* object, int index)
{
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        if (index < 1 || index > g_mime_multipart_get_count(multipart)) {
            return nullptr;
        }
        return g_mime_multipart_get_part(multipart, index - 1);
    }
    // A single part: its only part is itself ("1").
    return index == 1 ? object : nullptr;
}

} // namespace

// Follows a dotted IMAP part number through the parsed message and returns that part's content
// with the transfer encoding undone. For "2.1" it takes the second child of the top multipart,
// then the first child of that. No value means that parsing failed or the path leads to no leaf
// part; an empty array means that the part exists without content.
std::optional<QByteArray> partContent(const QByteArray& message, const QString& partId)
{
    ensureGMime();
    GObjectRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(message.constData(), size_t(message.size())));
    GObjectRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.object));
    GObjectRef<GMimeMessage> parsed(g_mime_parser_construct_message(parser.object, parserOptions()));
    if (!parsed.object) {
        return std::nullopt;
    }
    // What current points to belongs to parsed, so nothing here is unreferenced and parsed has to
    // outlive the walk.
    GMimeObject* current = g_mime_message_get_mime_part(parsed.object);
    for (const QString& piece : partId.split(u'.')) {
        bool ok = false;
        const int index = piece.toInt(&ok);
        // An empty partId splits into one empty piece, which is not a number and ends here. The
        // null test catches a previous step that found no child; a failed last step is caught
        // after the loop.
        if (!ok || !current) {
            return std::nullopt;
        }
        // The numbers below an attached message count inside it. With "2.1" and a message as part
        // 2, the step for 1 first enters the embedded message and then picks from its body.
        if (GMIME_IS_MESSAGE_PART(current)) {
            GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(current));
            current = inner ? g_mime_message_get_mime_part(inner) : nullptr;
            if (!current) {
                return std::nullopt;
            }
        }
        current = childPart(current, index);
    }
    // A path that ends on a multipart or an attached message gives no value, as neither is a
    // GMimePart with content of its own.
    if (!current || !GMIME_IS_PART(current)) {
        return std::nullopt;
    }
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(current));
    if (!content) {
        return QByteArray();
    }
    GObjectRef<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, out.object);
    return streamBytes(out.object);
}

// Splits a raw header block into name and value pairs in their original order, keeping repeated
// fields. Folded lines are joined: "Subject: a", followed by a line " b", becomes Subject with the
// value "a b".
QList<QPair<QByteArray, QByteArray>> headerFields(const QByteArray& headerBlock)
{
    QList<QPair<QByteArray, QByteArray>> fields;
    for (QByteArray line : headerBlock.split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        // The blank line ends the header, so body text that follows is not read as fields. This
        // test also has to come before line[0] is accessed.
        if (line.isEmpty()) {
            break;
        }
        if ((line[0] == ' ' || line[0] == '\t') && !fields.isEmpty()) {
            fields.last().second += ' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // Drops lines without a colon (-1) and lines with nothing before it (0).
        if (colon <= 0) {
            continue;
        }
        fields.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
    }
    return fields;
}

// Returns the first match only, ignoring case. A field that is present but empty gives an empty
// array, an absent one no value. The block is parsed anew on every call, so for several fields
// headerFields is cheaper.
std::optional<QByteArray> headerValue(const QByteArray& headerBlock, const QByteArray& name)
{
    for (const auto& [field, value] : headerFields(headerBlock)) {
        if (field.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

QByteArray mediaTypeForFileName(const QString& name)
{
    static const QHash<QString, QByteArray> types {
        { QStringLiteral("pdf"), "application/pdf" },
        { QStringLiteral("doc"), "application/msword" },
        { QStringLiteral("docx"), "application/vnd.openxmlformats-officedocument.wordprocessingml.document" },
        { QStringLiteral("xls"), "application/vnd.ms-excel" },
        { QStringLiteral("xlsx"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" },
        { QStringLiteral("ppt"), "application/vnd.ms-powerpoint" },
        { QStringLiteral("pptx"), "application/vnd.openxmlformats-officedocument.presentationml.presentation" },
        { QStringLiteral("zip"), "application/zip" },
        { QStringLiteral("rar"), "application/vnd.rar" },
        { QStringLiteral("7z"), "application/x-7z-compressed" },
        { QStringLiteral("txt"), "text/plain" },
        { QStringLiteral("csv"), "text/csv" },
        { QStringLiteral("html"), "text/html" },
        { QStringLiteral("htm"), "text/html" },
        { QStringLiteral("md"), "text/markdown" },
        { QStringLiteral("json"), "application/json" },
        { QStringLiteral("png"), "image/png" },
        { QStringLiteral("jpg"), "image/jpeg" },
        { QStringLiteral("jpeg"), "image/jpeg" },
        { QStringLiteral("gif"), "image/gif" },
        { QStringLiteral("webp"), "image/webp" },
        { QStringLiteral("svg"), "image/svg+xml" },
        { QStringLiteral("mp3"), "audio/mpeg" },
        { QStringLiteral("mp4"), "video/mp4" },
        { QStringLiteral("ics"), "text/calendar" },
    };
    // Only the text after the last dot counts, in lower case: "a.PDF" gives application/pdf, while
    // "a.tar.gz" looks up "gz", which is not listed, and gets the generic type. So do "README" and
    // "a.", which have no extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1) {
        return "application/octet-stream";
    }
    return types.value(name.mid(dot + 1).toLower(), "application/octet-stream");
}

namespace {

// The caller owns the returned part and has to unreference it after adding it to a multipart.
// Base64 keeps the output ASCII with short lines, whatever the text contains.
GMimeTextPart* textPart(const char* subtype, const QString& text)
{
    GMimeTextPart* part = g_mime_text_part_new_with_subtype(subtype);
    const QByteArray utf8 = text.toUtf8();
    g_mime_text_part_set_text(part, utf8.constData());
    g_mime_text_part_set_charset(part, "utf-8");
    g_mime_part_set_content_encoding(GMIME_PART(part), GMIME_CONTENT_ENCODING_BASE64);
    return part;
}

void setAddress(GMimeMessage* message, GMimeAddressType type, const QByteArray& address)
{
    // An empty address adds nothing, so a draft without a recipient can be built.
    if (address.isEmpty()) {
        return;
    }
    InternetAddressList* list = g_mime_message_get_addresses(message, type);
    internet_address_list_add(list, internet_address_mailbox_new(nullptr, address.constData()));
}

} // namespace

// Builds the complete message with a fresh date and Message-ID, so two calls with the same input
// give different bytes. The body is always multipart/mixed, even without attachments: first the
// text, or an alternative of text and HTML, then the attachments in list order. The address and
// reference values are expected to be checked already, as checkedCompose does.
QByteArray buildMessage(const OutgoingMessage& outgoing)
{
    ensureGMime();
    GObjectRef<GMimeMessage> message(g_mime_message_new(TRUE));
    setAddress(message.object, GMIME_ADDRESS_TYPE_FROM, outgoing.from);
    setAddress(message.object, GMIME_ADDRESS_TYPE_TO, outgoing.to);
    setAddress(message.object, GMIME_ADDRESS_TYPE_CC, outgoing.cc);
    if (outgoing.keepBcc) {
        setAddress(message.object, GMIME_ADDRESS_TYPE_BCC, outgoing.bcc);
    }
    const QByteArray subject = outgoing.subject.toUtf8();
    g_mime_message_set_subject(message.object, subject.constData(), "utf-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message.object, now);
    g_date_time_unref(now);
    const QByteArray domain = outgoing.from.mid(outgoing.from.indexOf('@') + 1);
    const QByteArray id
        = QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' + (domain.isEmpty() ? "localhost" : domain);
    g_mime_message_set_message_id(message.object, id.constData());
    if (!outgoing.inReplyTo.isEmpty()) {
        // Written as a raw header, so the value must already carry its angle brackets, unlike the
        // bare id passed to g_mime_message_set_message_id.
        g_mime_object_set_header(GMIME_OBJECT(message.object), "In-Reply-To", outgoing.inReplyTo.constData(), nullptr);
    }
    if (!outgoing.references.isEmpty()) {
        g_mime_object_set_header(GMIME_OBJECT(message.object), "References", outgoing.references.constData(), nullptr);
    }

    GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
    if (outgoing.html) {
        GMimeMultipart* alternative = g_mime_multipart_new_with_subtype("alternative");
        GMimeTextPart* plain = textPart("plain", outgoing.body);
        GMimeTextPart* html = textPart("html", *outgoing.html);
        // In multipart/alternative the preferred version comes last, so HTML must follow plain
        // text. Adding a part takes a reference of its own, which is why the local ones are
        // released afterwards.
        g_mime_multipart_add(alternative, GMIME_OBJECT(plain));
        g_mime_multipart_add(alternative, GMIME_OBJECT(html));
        g_object_unref(plain);
        g_object_unref(html);
        g_mime_multipart_add(mixed, GMIME_OBJECT(alternative));
        g_object_unref(alternative);
    } else {
        GMimeTextPart* plain = textPart("plain", outgoing.body);
        g_mime_multipart_add(mixed, GMIME_OBJECT(plain));
        g_object_unref(plain);
    }
    for (const OutgoingAttachment& attachment : outgoing.attachments) {
        // "application/pdf" splits into "application" and "pdf"; a type without a slash gets the
        // subtype "octet-stream".
        const QList<QByteArray> type = attachment.mediaType.split('/');
        GMimePart* part
            = g_mime_part_new_with_type(type.value(0).constData(), type.value(1, "octet-stream").constData());
        const QByteArray fileName = attachment.name.toUtf8();
        g_mime_part_set_filename(part, fileName.constData());
        g_mime_object_set_disposition(GMIME_OBJECT(part), "attachment");
        GObjectRef<GMimeStream> stream(
            g_mime_stream_mem_new_with_buffer(attachment.bytes.constData(), size_t(attachment.bytes.size())));
        // DEFAULT says that the bytes in the stream are not encoded yet; the Base64 set on the
        // part below is applied when the message is written. The part holds its own reference to
        // the content, so the local ones may end with this iteration.
        GObjectRef<GMimeDataWrapper> content(
            g_mime_data_wrapper_new_with_stream(stream.object, GMIME_CONTENT_ENCODING_DEFAULT));
        g_mime_part_set_content(part, content.object);
        g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
        g_mime_multipart_add(mixed, GMIME_OBJECT(part));
        g_object_unref(part);
    }
    g_mime_message_set_mime_part(message.object, GMIME_OBJECT(mixed));
    g_object_unref(mixed);

    // The default options are shared, so a clone is changed instead. DOS newlines give the CRLF
    // line ends that both SMTP and IMAP APPEND require.
    GMimeFormatOptions* format = g_mime_format_options_clone(g_mime_format_options_get_default());
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
    GObjectRef<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(message.object), format, out.object);
    g_mime_format_options_free(format);
    return streamBytes(out.object);
}

} // namespace orvu::mime
