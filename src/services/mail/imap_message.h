#pragma once

#include "services/mail/imap_response_parser.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace orvu::imap {

// One address of an ENVELOPE, its display name decoded.
struct Address {
    QString name;
    QString mailbox;
    QString host;

    // "mailbox@host", or the mailbox alone when there is no host.
    [[nodiscard]] QString email() const;
    // "Name <address>" when the trimmed name is not empty, else the bare address.
    [[nodiscard]] QString display() const;
};

struct Envelope {
    QByteArray rawDate;
    std::optional<QDateTime> date;
    QString subject; // decoded, as sent (not trimmed)
    QList<Address> from;
    QList<Address> sender;
    QList<Address> replyTo;
    QList<Address> to;
    QList<Address> cc;
    QList<Address> bcc;
    QByteArray inReplyTo;
    QByteArray messageId;
};

// One node of a BODYSTRUCTURE. Multiparts hold their children; a message/rfc822 part is a leaf
// here (what it encloses is not listed as the outer message's parts).
struct BodyPart {
    QString partId; // "1", "1.2"; the fetch id of this part ("" for a multipart at the top)
    bool multipart = false;
    QByteArray type; // lower case: "text", "application"; "multipart" for multiparts
    QByteArray subtype; // lower case
    QList<QPair<QByteArray, QString>> parameters; // names lower case, values decoded
    QByteArray contentId;
    QByteArray encoding; // lower case Content-Transfer-Encoding
    qint64 size = 0; // octets of the encoded body
    QByteArray disposition; // lower case, or empty
    QList<QPair<QByteArray, QString>> dispositionParameters;
    QList<BodyPart> children;

    [[nodiscard]] QByteArray mediaType() const { return type + '/' + subtype; }
    [[nodiscard]] QString parameter(const QByteArray& name) const;
    [[nodiscard]] QString dispositionParameter(const QByteArray& name) const;
    // The disposition's "filename", else the type's "name" (both decoded), else empty.
    [[nodiscard]] QString fileName() const;
    // The disposition's "size" parameter, or 0.
    [[nodiscard]] qint64 dispositionSize() const;
    // Every leaf part, depth first.
    [[nodiscard]] QList<const BodyPart*> leaves() const;
};

// What one FETCH response said about one message.
struct FetchedMessage {
    qint64 sequence = 0;
    std::optional<qint64> uid;
    std::optional<QList<QByteArray>> flags;
    std::optional<qint64> size;
    std::optional<Envelope> envelope;
    std::optional<BodyPart> bodyStructure;
    // BODY[section] contents by section ("" for the whole message, "HEADER", "1.2", "1.MIME").
    QList<QPair<QByteArray, QByteArray>> sections;

    [[nodiscard]] const QByteArray* section(const QByteArray& name) const;
    [[nodiscard]] bool hasFlag(const QByteArray& flag) const;
};

// Readers of the FETCH data items; each raises MailProtocolError when the shape is wrong.
[[nodiscard]] FetchedMessage readFetch(const Response& response);
[[nodiscard]] Envelope readEnvelope(const Value& value);
[[nodiscard]] BodyPart readBodyStructure(const Value& value, const QString& partId = {});

} // namespace orvu::imap
