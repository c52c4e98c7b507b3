#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// Reading and building whole MIME messages over gmime, in their own translation unit (glib's
// headers and Qt's keywords do not mix).
namespace orvu::mime {

// The body of one part of a whole message, transfer encoding undone; partId as IMAP numbers
// parts ("1", "1.2"). Nothing when the message has no such part.
[[nodiscard]] std::optional<QByteArray> partContent(const QByteArray& message, const QString& partId);

// Header fields of a header block, unfolded, in order (names as written).
[[nodiscard]] QList<QPair<QByteArray, QByteArray>> headerFields(const QByteArray& headerBlock);
// The first field of that name (case-insensitive), or nothing.
[[nodiscard]] std::optional<QByteArray> headerValue(const QByteArray& headerBlock, const QByteArray& name);

struct OutgoingAttachment {
    QString name;
    QByteArray mediaType;
    QByteArray bytes;
};

struct OutgoingMessage {
    QByteArray from; // a bare address
    QByteArray to; // empty: no To header
    QByteArray cc;
    QByteArray bcc; // written only when keepBcc
    QString subject;
    QString body;
    std::optional<QString> html; // multipart/alternative with body and html
    QList<OutgoingAttachment> attachments;
    QByteArray inReplyTo;
    QByteArray references;
    bool keepBcc = false;
};

// The message as RFC 5322 text with CRLF line ends: multipart/mixed of a text part (or of a
// multipart/alternative when html is given) and the attachments.
[[nodiscard]] QByteArray buildMessage(const OutgoingMessage& message);

// A media type for a file name's extension, "application/octet-stream" when unknown.
[[nodiscard]] QByteArray mediaTypeForFileName(const QString& name);

} // namespace orvu::mime
