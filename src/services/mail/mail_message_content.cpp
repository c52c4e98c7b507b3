/*
 * Turns a fetched IMAP message into what the detail page shows. toDetail drives it: contentOf
 * picks the header and the first plain and HTML text parts, partBytes finds and decodes their
 * bytes, and the text helpers derive readable text and a renderable document from the two sources.
 * Readable HTML text runs through flatten and then normalizeReadableText, which clears up the
 * surplus breaks that the earlier steps leave. HTML that the parser refuses is logged and yields
 * an empty string, so the rest of the message still shows.
 */
#include "services/mail/mail_message_content.h"

#include "core/exceptions.h"
#include "services/mail/mail_logging.h"
#include "services/mail/mail_message_text.h"
#include "services/mail/mime_message.h"
#include "services/mail/mime_text.h"
#include "services/net/html_document.h"

#include <QRegularExpression>
#include <QSet>

namespace orvu::mail_text {

namespace {

bool isHorizontalBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\f' || c == u'\v'; }

// Elements that end a line of readable text. The set is built on the first call and shared by
// later ones; "br" is not in it because flatten handles it before looking here.
const QSet<QString>& blockTags()
{
    static const QSet<QString> tags { QStringLiteral("p"), QStringLiteral("div"), QStringLiteral("section"),
        QStringLiteral("article"), QStringLiteral("header"), QStringLiteral("footer"), QStringLiteral("aside"),
        QStringLiteral("main"), QStringLiteral("ul"), QStringLiteral("ol"), QStringLiteral("li"),
        QStringLiteral("table"), QStringLiteral("tr"), QStringLiteral("td"), QStringLiteral("th"), QStringLiteral("h1"),
        QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6") };
    return tags;
}

// Walks the tree depth first and appends text as it stands, with a break after each block
// element's children. A list with the items "a" and "b" gives "a\nb\n\n": one break per item and
// one for the list. Nodes that are neither text nor element add nothing, and a removed element is
// dropped with its whole subtree.
void flatten(const HtmlElement& element, const HtmlSelector& removed, QString& out)
{
    for (const HtmlNode& node : element.childNodes()) {
        if (node.kind == HtmlNode::Kind::text) {
            out += node.text;
        } else if (node.kind == HtmlNode::Kind::element) {
            if (node.element.matches(removed)) {
                continue;
            }
            const QString tag = node.element.tagName();
            if (tag == u"br") {
                out += u'\n';
                continue;
            }
            flatten(node.element, removed, out);
            if (blockTags().contains(tag)) {
                out += u'\n';
            }
        }
    }
}

// Expects bytes whose transfer encoding is already undone, as partBytes returns them; only the
// charset is left to convert.
QString decodedText(const QByteArray& bytes, const imap::BodyPart& part)
{
    return mime::decodeCharset(bytes, part.parameter("charset").toLatin1()).trimmed();
}

// Keeps an absent header (nullopt) apart from one that is present but empty. The value is only
// read as UTF-8; encoded words are not decoded here.
std::optional<QString> rawHeader(const QByteArray& header, const char* name)
{
    const std::optional<QByteArray> value = mime::headerValue(header, name);
    if (!value) {
        return std::nullopt;
    }
    return QString::fromUtf8(*value);
}

} // namespace

QString normalizeReadableText(const QString& text)
{
    QString spaced = text;
    // Done first, so that no-break spaces join the runs of blanks collapsed below.
    spaced.replace(QChar(0x00A0), u' ');
    QString collapsed;
    collapsed.reserve(spaced.size());
    for (qsizetype i = 0; i < spaced.size(); ++i) {
        if (isHorizontalBlank(spaced[i])) {
            // Skips to the last blank of the run, so "a \t b" becomes "a b". Line breaks are not
            // blanks here and survive.
            while (i + 1 < spaced.size() && isHorizontalBlank(spaced[i + 1])) {
                ++i;
            }
            collapsed += u' ';
        } else {
            collapsed += spaced[i];
        }
    }
    // Pairs go before single returns; the other way round, each "\r\n" would turn into two line
    // breaks.
    collapsed.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    collapsed.replace(u'\r', u'\n');
    QStringList lines = collapsed.split(u'\n');
    for (QString& line : lines) {
        // Trimming each line before the breaks are counted turns a line of blanks into an empty
        // one: "a\n \n\nb" becomes "a\n\n\nb", which the pattern below then cuts to "a\n\nb".
        line = line.trimmed();
    }
    QString joined = lines.join(u'\n');
    static const QRegularExpression manyBreaks(QStringLiteral("\n{3,}"));
    joined.replace(manyBreaks, QStringLiteral("\n\n"));
    return joined.trimmed();
}

QString extractReadableHtml(const QString& html)
{
    QString marked = html;
    static const QRegularExpression br(QStringLiteral("<br\\s*/?\\s*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blockEnd(
        QStringLiteral("</(p|div|li|tr|section|article|h[1-6])\\s*>"), QRegularExpression::CaseInsensitiveOption);
    // Breaks go in as text before parsing. flatten adds its own for block elements too, and
    // normalizeReadableText limits the doubled ones to a single empty line.
    marked.replace(br, QStringLiteral("\n"));
    marked.replace(blockEnd, QStringLiteral("\n"));
    std::optional<HtmlDocument> parsed;
    try {
        parsed = HtmlDocument::parse(marked);
    } catch (const FormatException& error) {
        qCWarning(lcMail) << "mail HTML left unread:" << error.message();
        return {};
    }
    const HtmlDocument& document = *parsed;
    static const HtmlSelector removed = HtmlSelector::parse(QStringLiteral("script,style,head,title,meta,link"));
    const HtmlElement body = document.body();
    QString out;
    // Without a body element the walk starts at the root; head is in the removed list, so its
    // title and styles stay out of the text even then.
    flatten(body ? body : document.root(), removed, out);
    return normalizeReadableText(out);
}

// The choice rests on the raw source: a plain source that is not empty wins even if normalizing
// leaves nothing of it.
QString extractReadableText(const QString& plainSource, const QString& htmlSource)
{
    if (!plainSource.isEmpty()) {
        return normalizeReadableText(plainSource);
    }
    if (!htmlSource.isEmpty()) {
        return extractReadableHtml(htmlSource);
    }
    return {};
}

QString buildPreview(const QString& plainSource)
{
    const QString normalized = normalizeReadableText(plainSource);
    if (normalized.isEmpty()) {
        return {};
    }
    // simplified also turns line breaks into spaces, which makes several paragraphs one line.
    QString line = normalized.simplified();
    // The dots come on top of the limit: a line of 88 stays as it is, while one of 100 becomes 88
    // plus 3, 91 in all.
    if (line.size() > 88) {
        line = line.left(88) + QStringLiteral("...");
    }
    return line;
}

// An empty result means there is nothing to render; toDetail then leaves renderableHtml unset and
// the plain text stands alone.
QString buildRenderableHtml(const QString& htmlSource)
{
    if (htmlSource.isEmpty()) {
        return {};
    }
    std::optional<HtmlDocument> parsed;
    try {
        parsed = HtmlDocument::parse(htmlSource);
    } catch (const FormatException& error) {
        // Nested too deep to parse safely: the message shows as plain text only.
        qCWarning(lcMail) << "mail HTML not rendered:" << error.message();
        return {};
    }
    const HtmlDocument& document = *parsed;
    static const HtmlSelector removed = HtmlSelector::parse(QStringLiteral("script,iframe,object,embed,base,form"));
    // A refresh is refused in any letter case of the attribute's value.
    const auto skip = [](const HtmlElement& element) {
        if (element.matches(removed)) {
            return true;
        }
        return element.tagName() == u"meta"
            && element.attribute(u"http-equiv").trimmed().compare(u"refresh", Qt::CaseInsensitive) == 0;
    };
    const HtmlElement head = document.head();
    const QString headContent = head ? head.innerHtml(skip).trimmed() : QString();
    const HtmlElement body = document.body();
    QString bodyContent = body ? body.innerHtml(skip).trimmed() : QString();
    // If the body is missing or filtered down to nothing, the content of the whole root is used,
    // under the same filter.
    if (bodyContent.isEmpty()) {
        const HtmlElement root = document.root();
        bodyContent = root ? root.innerHtml(skip).trimmed() : QString();
    }
    static const QString baseStyle = QStringLiteral(
        "<style>"
        "html, body { margin: 0; padding: 0; background: #ffffff; }"
        "body { padding: 12px 14px 18px; color: #111827; font-family: -apple-system, BlinkMacSystemFont, \"Helvetica "
        "Neue\", sans-serif; line-height: 1.55; overflow-wrap: break-word; word-break: break-word; }"
        "img, video, iframe, table { max-width: 100% !important; }"
        "img { height: auto !important; }"
        "table { width: auto !important; }"
        "pre { white-space: pre-wrap; word-break: break-word; }"
        "blockquote { margin: 0 0 0 12px; padding-left: 12px; border-left: 3px solid #E5E7EB; }"
        "</style>");
    // The policy comes before the message's own head content because a policy in a meta element
    // does not cover what precedes it. The base style follows that content, so at equal
    // specificity and importance its rules win over the message's head styles.
    return QStringLiteral(
               "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1, maximum-scale=1, "
               "user-scalable=no\">"
               "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data: cid:; "
               "style-src 'unsafe-inline'; font-src data:; connect-src 'none'; media-src 'none'; frame-src "
               "'none'; form-action 'none'; base-uri 'none'\">")
        + headContent + baseStyle + QStringLiteral("</head><body>") + bodyContent + QStringLiteral("</body></html>");
}

// The list does not own the parts it points to. A text or image leaf with no disposition counts as
// inline, since only "attachment" excludes it.
QList<const imap::BodyPart*> inlineParts(const imap::BodyPart& structure)
{
    QList<const imap::BodyPart*> parts;
    for (const imap::BodyPart* leaf : structure.leaves()) {
        if (leaf->disposition != "attachment" && (leaf->type == "text" || leaf->type == "image")) {
            parts.append(leaf);
        }
    }
    return parts;
}

QList<const imap::BodyPart*> attachmentParts(const imap::BodyPart& structure)
{
    QList<const imap::BodyPart*> parts;
    for (const imap::BodyPart* leaf : structure.leaves()) {
        // The id names the section to ask for, so a leaf with a blank one could not be fetched
        // later and is left out.
        if (leaf->disposition == "attachment" && !leaf->partId.trimmed().isEmpty()) {
            parts.append(leaf);
        }
    }
    return parts;
}

// The whole message takes precedence if the entry holds it. Otherwise the part must have been
// fetched as a section of its own, and its transfer encoding comes from the body structure.
std::optional<QByteArray> partBytes(const imap::FetchedMessage& entry, const imap::BodyPart& part)
{
    if (const QByteArray* whole = entry.section("")) {
        return mime::partContent(*whole, part.partId);
    }
    if (const QByteArray* section = entry.section(part.partId.toLatin1())) {
        return mime::decodeTransferEncoding(*section, part.encoding);
    }
    return std::nullopt;
}

MessageContent contentOf(const imap::FetchedMessage& entry)
{
    MessageContent content;
    if (const QByteArray* whole = entry.section("")) {
        const qsizetype end = whole->indexOf("\r\n\r\n");
        // Cuts after the last header line's own CRLF: for "A: 1\r\n\r\nbody" the match is at 4,
        // and left(6) keeps "A: 1\r\n". With no empty line found, everything counts as header.
        content.header = end < 0 ? *whole : whole->left(end + 2);
    } else if (const QByteArray* header = entry.section("HEADER")) {
        content.header = *header;
    }
    // Without a structure the text parts cannot be located, so only the header is returned.
    if (!entry.bodyStructure) {
        return content;
    }
    bool havePlain = false;
    bool haveHtml = false;
    for (const imap::BodyPart* leaf : entry.bodyStructure->leaves()) {
        if (leaf->type != "text" || leaf->disposition == "attachment") {
            continue;
        }
        if (leaf->subtype == "plain" && !havePlain) {
            // The flag is set only when bytes were found. If the first plain part was not fetched,
            // the next one gets its turn; a fetched but empty part still counts as the first.
            if (const std::optional<QByteArray> bytes = partBytes(entry, *leaf)) {
                content.plainSource = decodedText(*bytes, *leaf);
                havePlain = true;
            }
        } else if (leaf->subtype == "html" && !haveHtml) {
            if (const std::optional<QByteArray> bytes = partBytes(entry, *leaf)) {
                content.htmlSource = decodedText(*bytes, *leaf);
                haveHtml = true;
            }
        }
    }
    return content;
}

// Builds the detail from the entry alone, without fetching anything. Missing data gets a default
// instead of an error: uid 0, an empty envelope, placeholder texts for subject, sender and
// recipients.
MailMessageDetail toDetail(const imap::FetchedMessage& entry, MailFolder folder, std::optional<qint64> uidValidity)
{
    const MessageContent content = contentOf(entry);
    const imap::Envelope envelope = entry.envelope.value_or(imap::Envelope {});
    MailMessageDetail detail;
    detail.uid = entry.uid.value_or(0);
    detail.subject = resolvedSubject(envelope.subject);
    detail.sender = resolvedSender(envelope.from);
    detail.recipients = envelope.to.isEmpty() ? QStringLiteral("未解析到收件人") : joinedAddresses(envelope.to);
    if (!envelope.cc.isEmpty()) {
        detail.cc = joinedAddresses(envelope.cc);
    }
    detail.receivedAt = envelope.date;
    const QString normalizedPlain = normalizeReadableText(content.plainSource);
    // A message with only an HTML part has an empty plain source, so this falls through to the
    // HTML's readable text.
    detail.plainText
        = normalizedPlain.isEmpty() ? extractReadableText(content.plainSource, content.htmlSource) : normalizedPlain;
    const QString renderable = buildRenderableHtml(content.htmlSource);
    if (!renderable.isEmpty()) {
        detail.renderableHtml = renderable;
    }
    if (entry.bodyStructure) {
        for (const imap::BodyPart* part : attachmentParts(*entry.bodyStructure)) {
            MailAttachment attachment;
            const QString name = part->fileName().trimmed();
            attachment.name = name.isEmpty() ? QStringLiteral("未命名附件") : name;
            attachment.size = part->dispositionSize();
            // Only when the message itself is a single part does the body size stand in for a
            // missing disposition size; inside a multipart message the size stays 0.
            if (attachment.size == 0 && !entry.bodyStructure->multipart) {
                attachment.size = part->size;
            }
            attachment.mimeType = part->type.isEmpty() ? QStringLiteral("application/octet-stream")
                                                       : QString::fromLatin1(part->mediaType());
            attachment.partId = part->partId;
            detail.attachments.append(attachment);
        }
    }
    // These values come from the raw header block, not the envelope, so they depend on contentOf
    // having found a header.
    detail.messageId = rawHeader(content.header, "Message-Id");
    detail.inReplyTo = rawHeader(content.header, "In-Reply-To");
    detail.references = rawHeader(content.header, "References");
    detail.listId = rawHeader(content.header, "List-Id");
    detail.precedence = rawHeader(content.header, "Precedence");
    detail.mailboxUidValidity = uidValidity;
    detail.folder = folder;
    return detail;
}

} // namespace orvu::mail_text
