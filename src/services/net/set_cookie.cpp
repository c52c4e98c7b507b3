/*
 * Turns raw Set-Cookie header text into SetCookie values without judging whether a cookie may be
 * kept. parseHeaderValues splits each header value into lines and hands them to parse, which
 * refuses lines with control characters, splits off the name and value and then walks the
 * attributes. An Expires value goes on to parseCookieDate, which fills time, day, month and year
 * from the tokens of the text. Malformed attributes are dropped on their own, while a missing pair
 * or empty name drops the whole cookie. The functions share no mutable state.
 */
#include "services/net/set_cookie.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <limits>

namespace orvu {
namespace {

// The colon (0x3a) is left out, so 10:20:05 stays one token, while the hyphen splits 06-Nov-94
// into three.
bool isDateDelimiter(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u == 0x09 || (u >= 0x20 && u <= 0x2f) || (u >= 0x3b && u <= 0x40) || (u >= 0x5b && u <= 0x60)
        || (u >= 0x7b && u <= 0x7e);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Leading 1..maxDigits digits of token, optionally requiring nothing but digits to follow.
std::optional<int> leadingNumber(QByteArrayView token, int minDigits, int maxDigits)
{
    int count = 0;
    int value = 0;
    while (count < token.size() && isDigit(token[count])) {
        // One digit too many fails instead of being cut off: with a limit of two, 1994 is no day
        // and stays available as the year.
        if (count == maxDigits) {
            return std::nullopt;
        }
        value = value * 10 + (token[count] - '0');
        ++count;
    }
    if (count < minDigits) {
        return std::nullopt;
    }
    return value;
}

// "h:m:s" with one or two digits each; the seconds may carry trailing non-digits ("05GMT").
std::optional<QTime> timeToken(QByteArrayView token)
{
    const auto parts = QByteArray(token.data(), token.size()).split(':');
    if (parts.size() != 3) {
        return std::nullopt;
    }
    int values[3];
    for (int i = 0; i < 3; ++i) {
        const auto number = leadingNumber(parts[i], 1, 2);
        // A number is only present when the part starts with a digit, so back() does not meet an
        // empty part.
        const bool digitsOnly = number && parts[i].size() <= 2 && isDigit(parts[i].back());
        if (!number || (i < 2 && !digitsOnly)) {
            return std::nullopt;
        }
        values[i] = *number;
    }
    if (values[0] > 23 || values[1] > 59 || values[2] > 59) {
        return std::nullopt;
    }
    return QTime(values[0], values[1], values[2]);
}

// Only the first three letters count, in either case, so November gives 11.
std::optional<int> monthToken(QByteArrayView token)
{
    static const char* const months[]
        = { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec" };
    if (token.size() < 3) {
        return std::nullopt;
    }
    const QByteArray prefix = QByteArray(token.data(), 3).toLower();
    for (int i = 0; i < 12; ++i) {
        if (prefix == months[i]) {
            return i + 1;
        }
    }
    return std::nullopt;
}

// Latin-1 maps each byte to one character, which lets StoredWebCookie::toCookie turn the text back
// into the same bytes.
QString text(QByteArrayView bytes) { return QString::fromLatin1(bytes.data(), bytes.size()).trimmed(); }

} // namespace

std::optional<Instant> parseCookieDate(QByteArrayView input)
{
    std::optional<QTime> time;
    std::optional<int> day;
    std::optional<int> month;
    std::optional<int> year;
    qsizetype pos = 0;
    while (pos < input.size()) {
        while (pos < input.size() && isDateDelimiter(input[pos])) {
            ++pos;
        }
        const qsizetype start = pos;
        while (pos < input.size() && !isDateDelimiter(input[pos])) {
            ++pos;
        }
        const QByteArrayView token = input.sliced(start, pos - start);
        if (token.isEmpty()) {
            continue;
        }
        // Each token goes to the first empty field it fits, tried as time, day, month, year. In
        // 06-Nov-94 the 06 becomes the day, so 94 finds that field taken and becomes the year;
        // words such as GMT fit nothing and are passed over.
        if (!time) {
            if (auto t = timeToken(token)) {
                time = t;
                continue;
            }
        }
        if (!day) {
            if (auto d = leadingNumber(token, 1, 2); d && (token.size() <= 2 || !isDigit(token[2]))) {
                day = d;
                continue;
            }
        }
        if (!month) {
            if (auto m = monthToken(token)) {
                month = m;
                continue;
            }
        }
        if (!year) {
            if (auto y = leadingNumber(token, 2, 4); y && (token.size() <= 4 || !isDigit(token[4]))) {
                year = y;
                continue;
            }
        }
    }
    if (!time || !day || !month || !year) {
        return std::nullopt;
    }
    // Two-digit years pivot at 70: 70 becomes 1970 and 69 becomes 2069.
    int fullYear = *year;
    if (fullYear >= 70 && fullYear <= 99) {
        fullYear += 1900;
    } else if (fullYear >= 0 && fullYear <= 69) {
        fullYear += 2000;
    }
    if (*day < 1 || *day > 31 || fullYear < 1601) {
        return std::nullopt;
    }
    // A day up to 31 can still be wrong for its month; QDate refuses 31 February.
    const QDate date(fullYear, *month, *day);
    if (!date.isValid()) {
        return std::nullopt;
    }
    return Instant::fromDateTime(QDateTime(date, *time, Qt::UTC));
}

bool holdsControlCharacter(QByteArrayView bytes)
{
    for (const char c : bytes) {
        // Unsigned, so that bytes from 0x80 up do not turn negative and pass for control
        // characters.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != 0x09) || u == 0x7f) {
            return true;
        }
    }
    return false;
}

std::optional<SetCookie> SetCookie::parse(QByteArrayView line)
{
    // A cookie with a control character is ignored whole: sent back, a CR could start a header.
    if (holdsControlCharacter(line)) {
        return std::nullopt;
    }
    const qsizetype semicolon = line.indexOf(';');
    // The first semicolon ends the pair and the first equals sign splits it, so a=b=c has the
    // value b=c.
    const QByteArrayView pair = semicolon < 0 ? line : line.first(semicolon);
    const qsizetype equals = pair.indexOf('=');
    if (equals < 0) {
        return std::nullopt;
    }
    SetCookie cookie;
    cookie.name = text(pair.first(equals));
    cookie.value = text(pair.sliced(equals + 1));
    if (cookie.name.isEmpty()) {
        return std::nullopt;
    }
    qsizetype pos = semicolon < 0 ? line.size() : semicolon + 1;
    while (pos < line.size()) {
        qsizetype end = line.indexOf(';', pos);
        if (end < 0) {
            end = line.size();
        }
        const QByteArrayView attribute = line.sliced(pos, end - pos);
        pos = end + 1;
        const qsizetype eq = attribute.indexOf('=');
        const QString key = text(eq < 0 ? attribute : attribute.first(eq)).toLower();
        const QByteArrayView rawValue = eq < 0 ? QByteArrayView() : attribute.sliced(eq + 1);
        const QString value = text(rawValue);
        if (key == QLatin1String("expires")) {
            if (auto date = parseCookieDate(rawValue)) {
                cookie.expires = date;
            }
        } else if (key == QLatin1String("max-age")) {
            bool ok = false;
            // toLongLong would also take a leading plus sign, so the first character is checked
            // separately.
            const bool wellFormed = !value.isEmpty() && (value[0].isDigit() || value[0] == QLatin1Char('-'));
            const qlonglong seconds = value.toLongLong(&ok);
            if (wellFormed && ok) {
                cookie.maxAgeSeconds = seconds;
            } else if (wellFormed && value.size() > 1) {
                // All digits but out of range: the far future or the far past.
                bool digitsOnly = true;
                for (qsizetype i = 1; i < value.size(); ++i) {
                    digitsOnly = digitsOnly && value[i].isDigit();
                }
                // fromCookie clamps these halved limits further before it adds them to a time.
                if (digitsOnly) {
                    cookie.maxAgeSeconds = value[0] == QLatin1Char('-') ? std::numeric_limits<qint64>::min() / 2
                                                                        : std::numeric_limits<qint64>::max() / 2;
                }
            }
        } else if (key == QLatin1String("domain")) {
            // An empty Domain leaves an earlier one in place, whereas an empty Path below replaces
            // it and later leads to the default path.
            if (!value.isEmpty()) {
                cookie.domain = value;
            }
        } else if (key == QLatin1String("path")) {
            cookie.path = value;
        } else if (key == QLatin1String("secure")) {
            cookie.secure = true;
        } else if (key == QLatin1String("httponly")) {
            cookie.httpOnly = true;
        } else if (key == QLatin1String("samesite")) {
            const QString lower = value.toLower();
            if (lower == QLatin1String("lax") || lower == QLatin1String("strict") || lower == QLatin1String("none")) {
                cookie.sameSite = lower;
            } else {
                // An unknown value also clears what an earlier SameSite set.
                cookie.sameSite.reset();
            }
        }
    }
    return cookie;
}

QList<SetCookie> SetCookie::parseHeaderValues(const QList<QByteArray>& values)
{
    QList<SetCookie> cookies;
    for (const QByteArray& value : values) {
        // The split has to come first, because parse refuses a line that still holds a line feed.
        for (const QByteArray& line : value.split('\n')) {
            if (auto cookie = parse(line.trimmed())) {
                cookies.append(std::move(*cookie));
            }
        }
    }
    return cookies;
}

} // namespace orvu
