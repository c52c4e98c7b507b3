/*
 * Cuts the server's byte stream into complete responses and parses them into typed values, and
 * also formats mailbox names and number sets for commands. ResponseFramer collects bytes through
 * feed and hands out one whole response per call of next, with its literals inside. parseResponse
 * takes such a response, decides between continuation, untagged and tagged, and reads the
 * remainder with Reader, a cursor that only moves forward. The framer must run first, because a
 * literal may contain line breaks and parentheses that are not syntax. Broken input and exceeded
 * limits raise MailProtocolError.
 */
#include "services/mail/imap_response_parser.h"

#include "services/mail/mail_protocol_error.h"

#include <algorithm>

namespace orvu::imap {

namespace {

[[noreturn]] void malformed(const char* what)
{
    throw MailProtocolError(QStringLiteral("malformed server response: ") + QString::fromLatin1(what));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The literal length a line announces at its end ("{12}" or "{12+}"), or nothing.
std::optional<qint64> literalAnnouncedAt(const char* data, qsizetype lineStart, qsizetype lineEnd)
{
    qsizetype i = lineEnd - 1;
    if (i < lineStart || data[i] != '}') {
        return std::nullopt;
    }
    --i;
    if (i >= lineStart && data[i] == '+') {
        --i;
    }
    const qsizetype digitsEnd = i + 1;
    while (i >= lineStart && isDigit(data[i])) {
        --i;
    }
    if (i < lineStart || data[i] != '{' || i + 1 == digitsEnd || digitsEnd - (i + 1) > 12) {
        return std::nullopt;
    }
    qint64 length = 0;
    for (qsizetype k = i + 1; k < digitsEnd; ++k) {
        length = length * 10 + (data[k] - '0');
    }
    return length;
}

// Does not own the bytes; they must outlive the reader. The values it returns hold copies.
class Reader {
public:
    Reader(const char* data, qsizetype size)
        : _data(data)
        , _size(size)
    {
    }

    // A line break counts as the end. Breaks inside a literal are not seen here, because literal()
    // steps over its contents in one move.
    [[nodiscard]] bool atEnd() const { return _pos >= _size || peek() == '\r' || peek() == '\n'; }
    [[nodiscard]] char peek() const { return _pos < _size ? _data[_pos] : '\0'; }
    [[nodiscard]] qsizetype position() const { return _pos; }

    void skipSpaces()
    {
        while (_pos < _size && _data[_pos] == ' ') {
            ++_pos;
        }
    }

    bool consume(char c)
    {
        if (peek() == c) {
            ++_pos;
            return true;
        }
        return false;
    }

    // Up to the next space (or end of line).
    QByteArray word()
    {
        const qsizetype from = _pos;
        while (_pos < _size && _data[_pos] != ' ' && _data[_pos] != '\r' && _data[_pos] != '\n') {
            ++_pos;
        }
        return QByteArray(_data + from, _pos - from);
    }

    // The rest of the line, without its CRLF.
    QByteArray rest()
    {
        const qsizetype from = _pos;
        while (_pos < _size && _data[_pos] != '\r' && _data[_pos] != '\n') {
            ++_pos;
        }
        return QByteArray(_data + from, _pos - from);
    }

    // Parses one value at the cursor, chosen by its first character. Callers skip spaces first; a
    // space, an end of line or a closing parenthesis is no start of a value.
    Value value(int depth = 0)
    {
        // Each nested list is one more recursion, so the limit protects the stack from deeply
        // nested input.
        if (depth > 64) {
            malformed("nesting too deep");
        }
        const char c = peek();
        if (c == '(') {
            ++_pos;
            Value list;
            list.kind = Value::Kind::list;
            while (true) {
                // Spaces are optional between items, so address lists written as "((...)(...))"
                // are read as well.
                skipSpaces();
                if (consume(')')) {
                    break;
                }
                if (atEnd()) {
                    malformed("unterminated list");
                }
                list.items.append(value(depth + 1));
            }
            return list;
        }
        if (c == '"') {
            return quotedString();
        }
        // A tilde directly before the brace marks a binary literal (literal8), which is read the
        // same way. Any other tilde begins an atom.
        if (c == '{' || (c == '~' && _pos + 1 < _size && _data[_pos + 1] == '{')) {
            return literal();
        }
        if (atEnd() || c == ')') {
            malformed("value expected");
        }
        return atom();
    }

private:
    Value quotedString()
    {
        ++_pos;
        Value v;
        v.kind = Value::Kind::string;
        while (true) {
            if (_pos >= _size || _data[_pos] == '\r' || _data[_pos] == '\n') {
                malformed("unterminated quoted string");
            }
            const char ch = _data[_pos++];
            if (ch == '"') {
                break;
            }
            // A backslash makes the next byte plain text, so an escaped quote does not end the
            // string.
            if (ch == '\\' && _pos < _size) {
                v.text.append(_data[_pos++]);
            } else {
                v.text.append(ch);
            }
        }
        return v;
    }

    Value literal()
    {
        consume('~');
        ++_pos; // '{'
        qint64 length = 0;
        int digits = 0;
        // Stops at the thirteenth digit, before the length could overflow.
        while (isDigit(peek())) {
            length = length * 10 + (_data[_pos++] - '0');
            if (++digits > 12) {
                malformed("literal length");
            }
        }
        consume('+');
        // The header has to end in CRLF exactly, as the contents are counted from the byte after
        // it.
        if (digits == 0 || !consume('}') || !consume('\r') || !consume('\n')) {
            malformed("literal header");
        }
        // Written as a subtraction so that a huge announced length cannot overflow the position.
        if (length > _size - _pos) {
            malformed("literal shorter than announced");
        }
        Value v;
        v.kind = Value::Kind::string;
        v.text = QByteArray(_data + _pos, qsizetype(length));
        // After "{5}" and its line break, the cursor lands right behind the five bytes, so an
        // enclosing list goes on from there.
        _pos += qsizetype(length);
        return v;
    }

    Value atom()
    {
        const qsizetype from = _pos;
        // Inside brackets, spaces, parentheses and quotes belong to the atom. "BODY[HEADER.FIELDS
        // (FROM TO)]" is therefore one name, and a following partial offset stays attached to it.
        int bracket = 0;
        while (_pos < _size) {
            const char ch = _data[_pos];
            if (ch == '\r' || ch == '\n') {
                break;
            }
            if (bracket == 0 && (ch == ' ' || ch == '(' || ch == ')' || ch == '"' || ch == '{')) {
                // "BODY[...]" is followed directly by its list only in FETCH item lists; an atom
                // never starts a list itself.
                break;
            }
            if (ch == '[') {
                ++bracket;
            } else if (ch == ']' && bracket > 0) {
                --bracket;
            }
            ++_pos;
        }
        if (_pos == from) {
            malformed("atom expected");
        }
        Value v;
        v.text = QByteArray(_data + from, _pos - from);
        // Only the unquoted word, in any case, means nil. A quoted "NIL" goes through quotedString
        // and stays text.
        if (v.text.size() == 3 && v.text.compare("NIL", Qt::CaseInsensitive) == 0) {
            v.kind = Value::Kind::nil;
            v.text.clear();
        } else {
            v.kind = Value::Kind::atom;
        }
        return v;
    }

    const char* _data;
    qsizetype _size;
    qsizetype _pos = 0;
};

// Expects upper case; parseResponse converts the word before asking.
bool isStatusWord(const QByteArray& word)
{
    return word == "OK" || word == "NO" || word == "BAD" || word == "BYE" || word == "PREAUTH";
}

// Reads the optional code in brackets and then the human-readable text. "[UIDVALIDITY 17] ok"
// gives the code UIDVALIDITY, the arguments "17" and the text "ok". The arguments stay unparsed
// bytes in their original case.
void readStatus(Reader& reader, Response& response)
{
    reader.skipSpaces();
    if (reader.consume('[')) {
        QByteArray inside;
        // Counts inner brackets, so that only the matching one closes the code.
        int depth = 0;
        while (true) {
            // Must come before the consume below: past the data peek() gives a zero byte, which
            // consume() would accept and so move beyond the end.
            if (reader.atEnd()) {
                malformed("unterminated response code");
            }
            const char ch = reader.peek();
            reader.consume(ch);
            if (ch == '[') {
                ++depth;
            } else if (ch == ']') {
                if (depth == 0) {
                    break;
                }
                --depth;
            }
            inside.append(ch);
        }
        const qsizetype space = inside.indexOf(' ');
        response.code = (space < 0 ? inside : inside.left(space)).toUpper();
        response.codeArguments = space < 0 ? QByteArray() : inside.mid(space + 1);
        reader.skipSpaces();
    }
    response.text = QString::fromUtf8(reader.rest()).trimmed();
}

void readValuesToEnd(Reader& reader, QList<Value>& values)
{
    while (true) {
        reader.skipSpaces();
        if (reader.atEnd()) {
            break;
        }
        values.append(reader.value());
    }
}

} // namespace

std::optional<qint64> Value::number() const
{
    // Only unquoted digits count, so a sign or a quoted "12" gives nothing. Eighteen digits always
    // fit in qint64.
    if (kind != Kind::atom || text.isEmpty() || text.size() > 18) {
        return std::nullopt;
    }
    qint64 n = 0;
    for (const char c : text) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        n = n * 10 + (c - '0');
    }
    return n;
}

// Consumed bytes are removed only once they fill more than half of the buffer, which saves moving
// the remainder on every call. The three offsets shift together, since they index the same buffer.
void ResponseFramer::feed(const QByteArray& bytes)
{
    if (_start > 0 && _start > _buffer.size() / 2) {
        _buffer.remove(0, _start);
        _scan -= _start;
        _lineStart -= _start;
        _start = 0;
    }
    _buffer.append(bytes);
}

// Returns the next complete response, or nothing until more bytes are fed; call it repeatedly, as
// one feed may complete several. _start marks the response, _lineStart its current line and _scan
// where the search for a line end resumes. After a limit error the offsets stay put, so later
// calls raise again until clear().
std::optional<QByteArray> ResponseFramer::next()
{
    const char* data = _buffer.constData();
    const qsizetype size = _buffer.size();
    while (true) {
        qsizetype lf = -1;
        for (qsizetype i = std::max(_scan, _lineStart); i < size; ++i) {
            if (data[i] == '\n') {
                lf = i;
                break;
            }
        }
        if (lf < 0) {
            // The bytes up to here hold no line end, so the next call looks only at new ones. The
            // length is checked now too, or a line that never ends would grow the buffer without
            // bound.
            _scan = size;
            if (size - _lineStart > _limits.maxLineBytes) {
                throw MailProtocolError(QStringLiteral("server line too long"));
            }
            return std::nullopt;
        }
        if (lf - _lineStart > _limits.maxLineBytes) {
            throw MailProtocolError(QStringLiteral("server line too long"));
        }
        const qsizetype lineEnd = (lf > _lineStart && data[lf - 1] == '\r') ? lf - 1 : lf;
        const std::optional<qint64> literal = literalAnnouncedAt(data, _lineStart, lineEnd);
        if (literal) {
            // The limits are checked on the announced length, before the contents are waited for
            // and buffered.
            if (*literal > _limits.maxLiteralBytes) {
                throw MailProtocolError(QStringLiteral("server literal too large"));
            }
            const qsizetype literalEnd = lf + 1 + qsizetype(*literal);
            if (literalEnd - _start > _limits.maxResponseBytes) {
                throw MailProtocolError(QStringLiteral("server response too large"));
            }
            if (literalEnd > size) {
                _scan = lf; // look at this line again once the literal is complete
                return std::nullopt;
            }
            // The response goes on after the literal. In "* 1 FETCH (BODY[] {5}", CRLF, "hello)",
            // CRLF, the first line feed is at 22, the literal ends at 28, and the line from there
            // holds only ")". The line feed at 30 then completes a response of 31 bytes.
            _lineStart = literalEnd;
            _scan = literalEnd;
            continue;
        }
        // Copies the bytes, so the buffer may be cleared before returning.
        QByteArray response(data + _start, lf + 1 - _start);
        _start = lf + 1;
        _scan = _start;
        _lineStart = _start;
        if (_start == size) {
            _buffer.clear();
            _start = _scan = _lineStart = 0;
        }
        return response;
    }
}

// Also drops a half-received response, so the next bytes fed begin a new one.
void ResponseFramer::clear()
{
    _buffer.clear();
    _start = _scan = _lineStart = 0;
}

// Expects one response as cut by ResponseFramer. The first character decides: "+" is a
// continuation, "*" is untagged, and otherwise the first word is the tag of the command being
// answered.
Response parseResponse(const QByteArray& raw)
{
    Reader reader(raw.constData(), raw.size());
    Response response;
    if (reader.consume('+')) {
        response.type = Response::Type::continuation;
        reader.skipSpaces();
        response.text = QString::fromUtf8(reader.rest()).trimmed();
        return response;
    }
    if (reader.consume('*')) {
        response.type = Response::Type::untagged;
    } else {
        response.type = Response::Type::tagged;
        response.tag = reader.word();
        if (response.tag.isEmpty()) {
            malformed("missing tag");
        }
    }
    reader.skipSpaces();
    QByteArray first = reader.word();
    if (first.isEmpty()) {
        malformed("empty response");
    }
    if (response.type == Response::Type::tagged) {
        first = first.toUpper();
        if (!isStatusWord(first)) {
            malformed("tagged response without status");
        }
        response.status = first;
        readStatus(reader, response);
        return response;
    }
    // The number comes before the name in answers such as "* 12 EXISTS" or "* 3 FETCH (...)". The
    // word is not empty here, so all_of cannot succeed on nothing, and 18 digits are sure to
    // convert.
    bool isNumber = std::all_of(first.begin(), first.end(), isDigit) && first.size() <= 18;
    if (isNumber) {
        response.number = first.toLongLong();
        reader.skipSpaces();
        response.name = reader.word().toUpper();
        if (response.name.isEmpty()) {
            malformed("data name expected");
        }
        readValuesToEnd(reader, response.values);
        return response;
    }
    first = first.toUpper();
    if (isStatusWord(first)) {
        response.status = first;
        readStatus(reader, response);
        return response;
    }
    response.name = first;
    if (first == "CAPABILITY" || first == "ENABLED") {
        // Plain words, some of which ("AUTH=PLAIN") are no IMAP atoms in the strict sense.
        while (true) {
            reader.skipSpaces();
            if (reader.atEnd()) {
                break;
            }
            Value v;
            v.kind = Value::Kind::atom;
            v.text = reader.word();
            response.values.append(v);
        }
        return response;
    }
    readValuesToEnd(reader, response.values);
    return response;
}

// Reads values up to the end of the line; empty text gives an empty list.
QList<Value> parseValues(const QByteArray& text)
{
    Reader reader(text.constData(), text.size());
    QList<Value> values;
    readValuesToEnd(reader, values);
    return values;
}

// Wraps the text as an IMAP quoted string, with a backslash before quotes and backslashes. Empty
// text becomes a pair of quotes.
QByteArray quoted(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + 2);
    out.append('"');
    for (const char c : text) {
        // These bytes have no quoted form, and a line break would end the command early, so the
        // call raises instead.
        if (c == '\r' || c == '\n' || c == '\0') {
            throw MailProtocolError(QStringLiteral("mailbox name cannot be sent"));
        }
        if (c == '"' || c == '\\') {
            out.append('\\');
        }
        out.append(c);
    }
    out.append('"');
    return out;
}

// Sorts, removes duplicates and joins runs: 5, 3, 4, 9, 3 becomes "3:5,9". An empty list gives an
// empty result, which is no valid set in a command.
QByteArray sequenceSet(QList<qint64> numbers)
{
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    QByteArray out;
    qsizetype i = 0;
    while (i < numbers.size()) {
        qsizetype j = i;
        // Moves j to the last number of the run that starts at i; without a neighbour j stays at i
        // and no range is written.
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) {
            ++j;
        }
        if (!out.isEmpty()) {
            out.append(',');
        }
        out.append(QByteArray::number(numbers[i]));
        if (j > i) {
            out.append(':').append(QByteArray::number(numbers[j]));
        }
        i = j + 1;
    }
    return out;
}

} // namespace orvu::imap
