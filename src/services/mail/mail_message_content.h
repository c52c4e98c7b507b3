#pragma once

#include "models/mail/mail_models.h"
#include "services/mail/imap_message.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace orvu::mail_text {

// No-break spaces to spaces, runs of blanks to one space, no blanks around line breaks, at most one
// empty line in a row, trimmed.
[[nodiscard]] QString normalizeReadableText(const QString& text);
// The visible text of an HTML part, one line per paragraph, list item, row or heading.
[[nodiscard]] QString extractReadableHtml(const QString& html);
// The plain text when there is one, else the HTML's readable text.
[[nodiscard]] QString extractReadableText(const QString& plainSource, const QString& htmlSource);
// The plain text as one line, cut to 88 characters and "...".
[[nodiscard]] QString buildPreview(const QString& plainSource);
// The HTML part as a self-contained document: its scripts, frames, forms and refreshes gone, under a
// Content-Security-Policy that admits only inline styles and embedded images and fonts.
[[nodiscard]] QString buildRenderableHtml(const QString& htmlSource);

// What was fetched of one message: the whole of it ("" section), or its header and some parts.
struct MessageContent {
    QByteArray header;
    QString plainSource; // the first text/plain part, decoded and trimmed
    QString htmlSource; // the first text/html part, decoded and trimmed
};

// The leaves of a body structure that readMessage fetches for a large message: inline text and
// image parts (not attachments).
[[nodiscard]] QList<const imap::BodyPart*> inlineParts(const imap::BodyPart& structure);
// The attachment parts of a body structure (disposition "attachment"), with non-empty ids.
[[nodiscard]] QList<const imap::BodyPart*> attachmentParts(const imap::BodyPart& structure);
// The decoded body of one leaf from what a message entry holds; nothing when it was not fetched.
[[nodiscard]] std::optional<QByteArray> partBytes(const imap::FetchedMessage& entry, const imap::BodyPart& part);
[[nodiscard]] MessageContent contentOf(const imap::FetchedMessage& entry);

// The opened message as the detail page shows it.
[[nodiscard]] MailMessageDetail toDetail(
    const imap::FetchedMessage& entry, MailFolder folder, std::optional<qint64> uidValidity);

} // namespace orvu::mail_text
