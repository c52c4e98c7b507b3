/*
 * Holds the text and attachment rules of the compose page as free functions without widgets or
 * shared state: each takes values and returns a new value, leaving its arguments unchanged.
 * Attachment picks are filtered against the size limits, replies are turned into HTML, and toolbar
 * edits return the whole new text along with the selection to show. Positions count UTF-16 units,
 * as QString does.
 */
#include "pages/mail/compose_mail_text.h"

#include <QRegularExpression>

#include <algorithm>

namespace orvu {

ComposeAttachmentAdmission admitComposeAttachments(
    const QList<MailComposeAttachment>& existing, const QList<ComposePickedFile>& picked)
{
    ComposeAttachmentAdmission result;
    result.attachments = existing;
    qint64 total = 0;
    for (const MailComposeAttachment& attachment : existing) {
        total += attachment.bytes.size();
    }
    for (const ComposePickedFile& file : picked) {
        // The optional is tested first because reading an empty one is undefined. The last test
        // drops a file whose bytes were not read: a size of 500 with an empty byte array does not
        // fit.
        const bool fits = file.size && *file.size >= 1 && *file.size <= kComposeMaxAttachmentBytes
            && file.bytes.size() == *file.size;
        if (!fits) {
            result.leftOut = true;
            continue;
        }
        // With 15 MB attached and picks of 4, 3 and 1 MB, the first makes 19 MB, the second would
        // make 22 MB and ends the loop, so the 1 MB file stays out although it would fit.
        if (total + *file.size > kComposeMaxTotalAttachmentBytes) {
            // The total is full: nothing after this one is added either.
            result.leftOut = true;
            break;
        }
        total += *file.size;
        result.attachments.append({ file.name, file.bytes });
    }
    return result;
}

QString composeAddressFrom(const QString& text)
{
    const qsizetype open = text.indexOf(u'<');
    if (open >= 0) {
        const qsizetype close = text.indexOf(u'>', open + 1);
        // "Name <x>, y" gives "x", and "<>" gives an empty string. A "<" that is not closed falls
        // through to the comma rule.
        if (close > open) {
            return text.mid(open + 1, close - open - 1).trimmed();
        }
    }
    return text.section(u',', 0, 0).trimmed();
}

QString composeAttachmentSignature(const QList<MailComposeAttachment>& attachments)
{
    QStringList parts;
    for (const MailComposeAttachment& attachment : attachments) {
        parts.append(attachment.name + u':' + QString::number(attachment.bytes.size()));
    }
    return parts.join(u'|');
}

QString composeEscapeHtml(const QString& text)
{
    QString escaped = text;
    // The ampersand goes first; later it would turn the "&lt;" made from "<" into "&amp;lt;".
    escaped.replace(u'&', QStringLiteral("&amp;"));
    escaped.replace(u'<', QStringLiteral("&lt;"));
    escaped.replace(u'>', QStringLiteral("&gt;"));
    return escaped;
}

QString composeReplyHtml(const QString& body, const MailMessageDetail& replyTo)
{
    // Escaping comes before the line breaks are replaced, or the inserted br tags would show up as
    // text.
    QString typed = composeEscapeHtml(body);
    typed.replace(u'\n', QStringLiteral("<br>"));
    const QString time = replyTo.receivedAt
        ? replyTo.receivedAt->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
        : QString();
    // Plain text is escaped and kept in a pre element so its line breaks survive; renderableHtml
    // is markup already and goes in as it is.
    const QString quoted = replyTo.renderableHtml
        ? *replyTo.renderableHtml
        : QStringLiteral("<pre>") + composeEscapeHtml(replyTo.plainText) + QStringLiteral("</pre>");
    return QStringLiteral("<div>") + typed + QStringLiteral("</div>")
        + QStringLiteral("<hr style=\"border:none;border-top:1px solid #d0d0d0;margin:16px 0\">")
        + QStringLiteral("<div style=\"color:#666;font-size:0.9em;margin-bottom:8px;line-height:1.8\">")
        + QStringLiteral("<b>发件人：</b>") + composeEscapeHtml(replyTo.sender) + QStringLiteral("<br>")
        + QStringLiteral("<b>时 间：</b>") + time + QStringLiteral("<br>") + QStringLiteral("<b>收件人：</b>")
        + composeEscapeHtml(replyTo.recipients) + QStringLiteral("<br>") + QStringLiteral("<b>主 题：</b>")
        + composeEscapeHtml(replyTo.subject) + QStringLiteral("</div>")
        + QStringLiteral("<blockquote style=\"margin:0;padding-left:12px;border-left:3px solid #ccc;color:#444\">")
        + quoted + QStringLiteral("</blockquote>");
}

QString composeReplySubject(const QString& subject)
{
    return subject.startsWith(QStringLiteral("Re:")) ? subject : QStringLiteral("Re: ") + subject;
}

ComposeTextEdit prefixComposeLines(const QString& text, int selectionStart, int selectionEnd, ComposeLinePrefix prefix)
{
    // A selection made backwards has its start after its end, so the two are ordered and then
    // clamped to the text.
    const int from = std::clamp(std::min(selectionStart, selectionEnd), 0, int(text.size()));
    const int to = std::clamp(std::max(selectionStart, selectionEnd), 0, int(text.size()));
    // The search starts one before the cursor, as a newline right at it ends the current line. At
    // 0 that index would be -1, which Qt reads as the last character.
    const int lineStart = from == 0 ? 0 : int(text.lastIndexOf(u'\n', from - 1)) + 1;
    qsizetype lineEnd = text.indexOf(u'\n', to);
    if (lineEnd < 0) {
        lineEnd = text.size();
    }
    const QStringList lines = text.mid(lineStart, lineEnd - lineStart).split(u'\n');
    QStringList changed;
    for (int i = 0; i < lines.size(); ++i) {
        switch (prefix) {
        case ComposeLinePrefix::bullets:
            changed.append(QStringLiteral("• ") + lines[i]);
            break;
        case ComposeLinePrefix::numbers:
            changed.append(QString::number(i + 1) + QStringLiteral(". ") + lines[i]);
            break;
        case ComposeLinePrefix::quote:
            changed.append(QStringLiteral("> ") + lines[i]);
            break;
        }
    }
    const QString block = changed.join(u'\n');
    // Numbering "a\nb" gives "1. a\n2. b" with 0 to 9 selected, so a second prefix acts on the
    // same lines.
    return { text.left(lineStart) + block + text.mid(lineEnd), lineStart, lineStart + int(block.size()) };
}

ComposeTextEdit insertComposeText(
    const QString& text, std::optional<std::pair<int, int>> selection, const QString& inserted)
{
    if (!selection) {
        const int end = int(text.size() + inserted.size());
        return { text + inserted, end, end };
    }
    const int from = std::clamp(std::min(selection->first, selection->second), 0, int(text.size()));
    const int to = std::clamp(std::max(selection->first, selection->second), 0, int(text.size()));
    // Replacing 1 to 3 of "hello" with "X" gives "hXlo" and puts the cursor at 2.
    const int cursor = from + int(inserted.size());
    return { text.left(from) + inserted + text.mid(to), cursor, cursor };
}

} // namespace orvu
