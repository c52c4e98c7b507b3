#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace orvu::imap {

// One parsed value of an IMAP response: NIL, an atom (numbers, flags and section names such as
// "BODY[1.2]<0>" are atoms), a string (quoted or literal, already unescaped) or a list.
struct Value {
    enum class Kind { nil, atom, string, list };
    Kind kind = Kind::nil;
    QByteArray text;
    QList<Value> items;

    [[nodiscard]] bool isNil() const { return kind == Kind::nil; }
    [[nodiscard]] bool isList() const { return kind == Kind::list; }
    [[nodiscard]] bool isText() const { return kind == Kind::atom || kind == Kind::string; }
    // The number an atom spells, or nothing.
    [[nodiscard]] std::optional<qint64> number() const;
    // An atom or string as bytes; NIL and lists give an empty array.
    [[nodiscard]] QByteArray bytes() const { return isText() ? text : QByteArray(); }
};

// One complete server response.
struct Response {
    enum class Type { untagged, tagged, continuation };
    Type type = Type::untagged;
    QByteArray tag; // tagged responses only
    // Status responses (OK, NO, BAD, BYE, PREAUTH), upper case; empty for data responses.
    QByteArray status;
    QByteArray code; // the response code's name ("UIDVALIDITY", "APPENDUID"), upper case
    QByteArray codeArguments; // the rest of the response code, as sent
    QString text; // human-readable text after the code
    // Data responses: "* 23 EXISTS" has number 23 and name "EXISTS"; "* LIST (...)" has no number.
    std::optional<qint64> number;
    QByteArray name; // upper case
    QList<Value> values; // the values after the name

    [[nodiscard]] bool isStatus() const { return !status.isEmpty(); }
};

struct FramerLimits {
    qsizetype maxLineBytes = 4 * 1024 * 1024; // one line between literals
    qsizetype maxLiteralBytes = 96 * 1024 * 1024;
    qsizetype maxResponseBytes = 128 * 1024 * 1024;
};

// Cuts the byte stream from the server into complete responses: a response ends at a CRLF that
// does not announce a literal; a literal's bytes are taken whole whatever they hold. Bytes may
// arrive split anywhere. Raises MailProtocolError past a limit.
class ResponseFramer {
public:
    explicit ResponseFramer(FramerLimits limits = {})
        : _limits(limits)
    {
    }

    void feed(const QByteArray& bytes);
    // The next complete response (with its final CRLF), or nothing until more bytes arrive.
    [[nodiscard]] std::optional<QByteArray> next();
    [[nodiscard]] qsizetype bufferedBytes() const { return _buffer.size() - _start; }
    void clear();

private:
    FramerLimits _limits;
    QByteArray _buffer;
    qsizetype _start = 0; // where the current response begins
    qsizetype _scan = 0; // where the search for the next CRLF resumes
    qsizetype _lineStart = 0; // start of the current line (after the last literal)
};

// Parses one complete response. Raises MailProtocolError when it is malformed.
[[nodiscard]] Response parseResponse(const QByteArray& raw);

// Parses a space-separated list of values (the inside of a parenthesised list), for tests and the
// readers below.
[[nodiscard]] QList<Value> parseValues(const QByteArray& text);

// Writes text as an IMAP quoted string, or as a literal when it holds CR, LF, NUL or 8-bit bytes
// (the caller sends literals with LITERAL+ or waits for the continuation).
[[nodiscard]] QByteArray quoted(const QByteArray& text);

// A sequence set from UIDs ("1:3,7"), sorted and merged.
[[nodiscard]] QByteArray sequenceSet(QList<qint64> numbers);

} // namespace orvu::imap
