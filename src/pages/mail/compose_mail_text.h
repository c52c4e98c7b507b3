#pragma once

#include "models/mail/mail_models.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvu {

// The largest single attachment and the largest total the compose page attaches.
inline constexpr qint64 kComposeMaxAttachmentBytes = 10485760;
inline constexpr qint64 kComposeMaxTotalAttachmentBytes = 20 * 1024 * 1024;
inline const QString kComposeAttachmentTooLarge = QStringLiteral("附件需小于 10 MB，总大小不能超过 20 MB");

// A file the user picked; size is none when it could not be read. Bytes are read only for files
// that may be attached.
struct ComposePickedFile {
    QString name;
    std::optional<qint64> size;
    QByteArray bytes;
};

struct ComposeAttachmentAdmission {
    QList<MailComposeAttachment> attachments; // the existing ones and those added, in order
    bool leftOut = false; // some picked file was not added
};

// Files of 1 byte to 10 MB are added in order while the total stays within 20 MB.
[[nodiscard]] ComposeAttachmentAdmission admitComposeAttachments(
    const QList<MailComposeAttachment>& existing, const QList<ComposePickedFile>& picked);

// The text inside the first "<...>", else the first comma-separated part; trimmed.
[[nodiscard]] QString composeAddressFrom(const QString& text);

// Name ":" byte count per attachment, joined by "|": what tells a changed attachment list.
[[nodiscard]] QString composeAttachmentSignature(const QList<MailComposeAttachment>& attachments);

[[nodiscard]] QString composeEscapeHtml(const QString& text);

// The HTML body of a reply: the typed text, then the answered message quoted under its header lines.
[[nodiscard]] QString composeReplyHtml(const QString& body, const MailMessageDetail& replyTo);

// "Re: " before a subject that does not start with "Re:" already.
[[nodiscard]] QString composeReplySubject(const QString& subject);

// A text edit's result: the new text and the selection to show.
struct ComposeTextEdit {
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;
};

enum class ComposeLinePrefix { bullets, numbers, quote };

// Prefixes every line the selection touches ("• ", "1. " "2. " ..., "> ") and selects those lines.
[[nodiscard]] ComposeTextEdit prefixComposeLines(
    const QString& text, int selectionStart, int selectionEnd, ComposeLinePrefix prefix);

// Replaces the selection with the inserted text (appends it without a cursor) and puts the
// cursor after it.
[[nodiscard]] ComposeTextEdit insertComposeText(
    const QString& text, std::optional<std::pair<int, int>> selection, const QString& inserted);

inline const QString kComposeDivider = QStringLiteral("\n————————\n");

} // namespace orvu
