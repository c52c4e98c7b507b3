/*
 * Turns the parsed values of a FETCH response into message records. readFetch walks the name and
 * value pairs and hands the structured ones to readEnvelope and readBodyStructure, which can also
 * be called on their own. Fields are read by position, since IMAP fixes their order. A wrong outer
 * shape raises MailProtocolError and no record is returned, while missing trailing fields of a
 * body part are tolerated. Subjects, display names and parameter values go through the mime
 * helpers, so the records hold them decoded.
 */
#include "services/mail/imap_message.h"

#include "services/mail/mail_protocol_error.h"
#include "services/mail/mime_text.h"

#include <QMap>

#include <algorithm>

namespace orvu::imap {

namespace {

[[noreturn]] void malformed(const char* what)
{
    throw MailProtocolError(QStringLiteral("malformed FETCH response: ") + QString::fromLatin1(what));
}

// Lets callers read optional trailing fields without checking the length. The fallback is static
// because a reference is returned; otherwise the reference refers into the list and lives only as
// long as it does.
const Value& at(const Value& list, qsizetype index)
{
    static const Value nil;
    return index < list.items.size() ? list.items[index] : nil;
}

QList<Address> readAddresses(const Value& value)
{
    QList<Address> addresses;
    if (!value.isList()) {
        return addresses;
    }
    for (const Value& item : value.items) {
        // An address is (name, route, mailbox, host). The route at index 1 is not read, and
        // shorter entries are dropped without failing the envelope.
        if (!item.isList() || item.items.size() < 4) {
            continue;
        }
        const Value& mailbox = item.items[2];
        const Value& host = item.items[3];
        // Group syntax: a start marker has no host, the end marker neither mailbox nor host.
        if (host.isNil()) {
            continue;
        }
        Address address;
        address.name = mime::decodeHeaderText(item.items[0].bytes());
        address.mailbox = QString::fromUtf8(mailbox.bytes());
        address.host = QString::fromUtf8(host.bytes());
        addresses.append(address);
    }
    return addresses;
}

// Collects a parameter list, joining RFC 2231 continuations ("name*0*", "name*1") and decoding
// every value.
QList<QPair<QByteArray, QString>> readParameters(const Value& value)
{
    QList<QPair<QByteArray, QString>> result;
    if (!value.isList()) {
        return result;
    }
    struct Piece {
        int index;
        QByteArray value;
        bool encoded;
    };
    // Keeps the order in which names first appeared, because the maps sort by name. A name enters
    // it once, as both maps are checked before it is appended.
    QList<QByteArray> order;
    QMap<QByteArray, QList<Piece>> continued;
    QMap<QByteArray, QString> plain;
    // Names and values alternate; a last name without a value is ignored.
    for (qsizetype i = 0; i + 1 < value.items.size(); i += 2) {
        QByteArray name = value.items[i].bytes().toLower();
        const QByteArray raw = value.items[i + 1].bytes();
        const qsizetype star = name.indexOf('*');
        if (star < 0) {
            if (!plain.contains(name) && !continued.contains(name)) {
                order.append(name);
            }
            plain.insert(name, mime::decodeParameter(raw, false));
            continue;
        }
        const QByteArray base = name.left(star);
        QByteArray rest = name.mid(star + 1);
        // For "filename*1*" the rest is "1*", so the piece is encoded and has index 1.
        // "filename*0" is a plain piece 0, and "filename*" has an empty rest, which means a single
        // encoded value at index 0.
        const bool encoded = rest.endsWith('*') || rest.isEmpty();
        if (rest.endsWith('*')) {
            rest.chop(1);
        }
        bool ok = true;
        const int index = rest.isEmpty() ? 0 : rest.toInt(&ok);
        // A suffix that is no number, as in "name*x", drops this parameter only.
        if (!ok) {
            continue;
        }
        if (!plain.contains(base) && !continued.contains(base)) {
            order.append(base);
        }
        continued[base].append(Piece { index, raw, encoded });
    }
    for (const QByteArray& name : order) {
        // When a name came both plain and in the starred form, the starred one wins.
        if (continued.contains(name)) {
            QList<Piece> pieces = continued.value(name);
            // Pieces may arrive in any order. The indexes are compared as numbers, so piece 10
            // follows piece 2.
            std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.index < b.index; });
            // The charset sits in the first piece; later encoded pieces are percent-escaped bytes.
            QByteArray joined;
            bool anyEncoded = false;
            for (const Piece& piece : pieces) {
                anyEncoded = anyEncoded || piece.encoded;
                joined.append(piece.value);
            }
            result.append({ name, mime::decodeParameter(joined, anyEncoded) });
        } else {
            result.append({ name, plain.value(name) });
        }
    }
    return result;
}

QString childId(const QString& parent, int index)
{
    return parent.isEmpty() ? QString::number(index) : parent + u'.' + QString::number(index);
}

// Leaves the part's disposition fields empty when the server sent NIL or left the field out.
void readDisposition(const Value& value, BodyPart& part)
{
    if (!value.isList() || value.items.isEmpty()) {
        return;
    }
    part.disposition = value.items[0].bytes().toLower();
    part.dispositionParameters = readParameters(at(value, 1));
}

// Builds one node and, for a multipart, its children by recursion. Ids follow IMAP section
// numbering: a multipart at the top has an empty id, so its children are "1" and "2", and the
// children of a multipart "2" are "2.1" and "2.2". A single part at the top is "1".
BodyPart readPart(const Value& value, const QString& partId, bool topLevel, int depth)
{
    // Bounds the recursion, since the nesting depth is chosen by the server's data.
    if (depth > 32) {
        malformed("body structure nested too deep");
    }
    if (!value.isList() || value.items.isEmpty()) {
        malformed("body structure");
    }
    BodyPart part;
    // A multipart begins with its child lists, a single part with its type string, so the first
    // item tells the two apart.
    if (value.items[0].isList()) {
        part.multipart = true;
        part.type = "multipart";
        part.partId = topLevel ? QString() : partId;
        qsizetype i = 0;
        int index = 1;
        while (i < value.items.size() && value.items[i].isList()) {
            part.children.append(readPart(value.items[i], childId(part.partId, index), false, depth + 1));
            ++index;
            ++i;
        }
        // The loop stopped at the first item that is no list, so i now points at the subtype, with
        // the parameters and the disposition right after it.
        part.subtype = at(value, i).bytes().toLower();
        part.parameters = readParameters(at(value, i + 1));
        readDisposition(at(value, i + 2), part);
        return part;
    }
    part.partId = topLevel ? QStringLiteral("1") : partId;
    part.type = value.items[0].bytes().toLower();
    part.subtype = at(value, 1).bytes().toLower();
    part.parameters = readParameters(at(value, 2));
    part.contentId = at(value, 3).bytes();
    part.encoding = at(value, 5).bytes().toLower();
    part.size = at(value, 6).number().value_or(0);
    // Index of the MD5 field, which depends on how many type-specific fields follow the size at
    // index 6. Text has one more, so MD5 is at 8 and the disposition at 9; an enclosed message has
    // three more, which gives 10 and 11.
    qsizetype extension = 7;
    if (part.type == "text") {
        extension = 8; // body lines
    } else if (part.type == "message" && (part.subtype == "rfc822" || part.subtype == "global")) {
        extension = 10; // envelope, body, lines
    }
    // Extension data: MD5, then the disposition.
    readDisposition(at(value, extension + 1), part);
    return part;
}

void collectLeaves(const BodyPart& part, QList<const BodyPart*>& out)
{
    if (!part.multipart) {
        out.append(&part);
        return;
    }
    for (const BodyPart& child : part.children) {
        collectLeaves(child, out);
    }
}

QString parameterOf(const QList<QPair<QByteArray, QString>>& list, const QByteArray& name)
{
    for (const auto& [key, value] : list) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

// "BODY[1.2]<0>" → "1.2"; "RFC822" → ""; nothing for items that are not body sections.
std::optional<QByteArray> sectionOf(const QByteArray& upperName, const QByteArray& name)
{
    if (upperName == "RFC822") {
        return QByteArray();
    }
    if (upperName == "RFC822.HEADER") {
        return QByteArray("HEADER");
    }
    if (upperName == "RFC822.TEXT") {
        return QByteArray("TEXT");
    }
    if (!upperName.startsWith("BODY[")) {
        return std::nullopt;
    }
    const qsizetype close = name.lastIndexOf(']');
    if (close < 5) {
        return std::nullopt;
    }
    return name.mid(5, close - 5).toUpper();
}

} // namespace

QString Address::email() const { return host.isEmpty() ? mailbox : mailbox + u'@' + host; }

QString Address::display() const
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? email() : trimmed + QStringLiteral(" <") + email() + u'>';
}

QString BodyPart::parameter(const QByteArray& name) const { return parameterOf(parameters, name); }

QString BodyPart::dispositionParameter(const QByteArray& name) const
{
    return parameterOf(dispositionParameters, name);
}

QString BodyPart::fileName() const
{
    const QString fromDisposition = dispositionParameter("filename");
    return fromDisposition.isEmpty() ? parameter("name") : fromDisposition;
}

// A missing, unreadable or negative size gives 0, so 0 also stands for "unknown".
qint64 BodyPart::dispositionSize() const
{
    bool ok = false;
    const qint64 value = dispositionParameter("size").trimmed().toLongLong(&ok);
    return ok && value > 0 ? value : 0;
}

// The pointers refer into this tree, and to this part itself when it is no multipart. They dangle
// once the tree is destroyed or its child lists change.
QList<const BodyPart*> BodyPart::leaves() const
{
    QList<const BodyPart*> out;
    collectLeaves(*this, out);
    return out;
}

// Returns the first match, or null when the section was not fetched. Names are compared exactly
// and readFetch stores them in upper case, so ask for "HEADER", not "header". The pointer lives as
// long as the sections list is unchanged.
const QByteArray* FetchedMessage::section(const QByteArray& name) const
{
    for (const auto& [key, bytes] : sections) {
        if (key == name) {
            return &bytes;
        }
    }
    return nullptr;
}

bool FetchedMessage::hasFlag(const QByteArray& flag) const
{
    // Flags that were not fetched look the same here as a flag that is not set; test the flags
    // member to tell them apart.
    if (!flags) {
        return false;
    }
    return std::any_of(
        flags->begin(), flags->end(), [&](const QByteArray& f) { return f.compare(flag, Qt::CaseInsensitive) == 0; });
}

Envelope readEnvelope(const Value& value)
{
    // All ten fields must be present, even if NIL; extra ones are ignored.
    if (!value.isList() || value.items.size() < 10) {
        malformed("envelope");
    }
    Envelope envelope;
    envelope.rawDate = value.items[0].bytes();
    envelope.date = mime::decodeDate(envelope.rawDate);
    envelope.subject = mime::decodeHeaderText(value.items[1].bytes());
    envelope.from = readAddresses(value.items[2]);
    envelope.sender = readAddresses(value.items[3]);
    envelope.replyTo = readAddresses(value.items[4]);
    envelope.to = readAddresses(value.items[5]);
    envelope.cc = readAddresses(value.items[6]);
    envelope.bcc = readAddresses(value.items[7]);
    envelope.inReplyTo = value.items[8].bytes();
    envelope.messageId = value.items[9].bytes();
    return envelope;
}

// Without an id the value is read as the message's top level. With one, the numbering continues
// below that id.
BodyPart readBodyStructure(const Value& value, const QString& partId)
{
    return readPart(value, partId, partId.isEmpty(), 0);
}

FetchedMessage readFetch(const Response& response)
{
    if (response.name != "FETCH" || !response.number || response.values.size() != 1 || !response.values[0].isList()) {
        malformed("not a FETCH");
    }
    FetchedMessage message;
    message.sequence = *response.number;
    const QList<Value>& items = response.values[0].items;
    // Items may come in any order, and names not handled below are skipped with their value.
    for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
        const QByteArray name = items[i].bytes();
        const QByteArray upper = name.toUpper();
        const Value& value = items[i + 1];
        if (upper == "UID") {
            message.uid = value.number();
        } else if (upper == "FLAGS") {
            QList<QByteArray> flags;
            for (const Value& flag : value.items) {
                flags.append(flag.bytes());
            }
            message.flags = flags;
        } else if (upper == "RFC822.SIZE") {
            message.size = value.number();
        } else if (upper == "ENVELOPE") {
            message.envelope = readEnvelope(value);
        } else if (upper == "BODYSTRUCTURE" || upper == "BODY") {
            message.bodyStructure = readBodyStructure(value);
        } else if (const std::optional<QByteArray> section = sectionOf(upper, name)) {
            message.sections.append({ *section, value.bytes() });
        }
    }
    return message;
}

} // namespace orvu::imap
