/*
 * Converts between Instant's microsecond count, Qt date-times and ISO 8601 text. Qt's types carry
 * whole milliseconds only, so they do the calendar and zone arithmetic while the formatter and the
 * parser handle the fraction as an integer. The parser moves a single position through the text
 * from left to right, and returns nothing as soon as a part does not fit.
 */
#include "core/instant.h"

#include <QTimeZone>

namespace orvu {

namespace {

// Reads exactly count ASCII digits. pos and out change only on success, so a failed read leaves
// the caller's position where it was.
bool readDigits(QStringView text, qsizetype& pos, int count, int& out)
{
    if (pos + count > text.size()) {
        return false;
    }
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[pos + i];
        if (c < u'0' || c > u'9') {
            return false;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    pos += count;
    out = value;
    return true;
}

} // namespace

Instant Instant::fromDateTime(const QDateTime& dateTime) { return fromMilliseconds(dateTime.toMSecsSinceEpoch()); }

Instant Instant::now()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return fromMicroseconds(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

QDateTime Instant::toUtcDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), QTimeZone::utc());
}

QDateTime Instant::toLocalDateTime() const { return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch()); }

QString Instant::toIso8601() const
{
    const QDateTime utc = toUtcDateTime();
    // Floor division keeps the fraction within 0 to 999999 before 1970 too: _us = -1 gives -1 +
    // 1000000 = 999999, which belongs to the second 23:59:59 that toUtcDateTime also rounds down
    // to.
    const qint64 micros = _us - floorDiv(_us, 1000000) * 1000000;
    QString text = utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // 5000 microseconds print as .005Z, 5001 as .005001Z, so no precision is lost.
    if (micros % 1000 == 0) {
        text += QStringLiteral(".%1Z").arg(micros / 1000, 3, 10, QLatin1Char('0'));
    } else {
        text += QStringLiteral(".%1Z").arg(micros, 6, 10, QLatin1Char('0'));
    }
    return text;
}

std::optional<Instant> Instant::parseIso8601(QStringView raw, bool assumeUtc)
{
    const QStringView text = raw.trimmed();
    qsizetype pos = 0;
    int year = 0, month = 0, day = 0;
    if (!readDigits(text, pos, 4, year) || pos >= text.size() || text[pos] != u'-') {
        return std::nullopt;
    }
    ++pos;
    if (!readDigits(text, pos, 2, month) || pos >= text.size() || text[pos] != u'-') {
        return std::nullopt;
    }
    ++pos;
    if (!readDigits(text, pos, 2, day)) {
        return std::nullopt;
    }
    // The digits alone would allow 30 February; QDate knows the month lengths and leap years.
    const QDate date(year, month, day);
    if (!date.isValid()) {
        return std::nullopt;
    }
    int hour = 0, minute = 0, second = 0;
    qint64 micros = 0;
    bool hasOffset = false;
    int offsetSeconds = 0;
    // A date alone skips this block and keeps midnight without an offset. Once a separator
    // follows, hour and minute are required.
    if (pos < text.size()) {
        if (text[pos] != u'T' && text[pos] != u't' && text[pos] != u' ') {
            return std::nullopt;
        }
        ++pos;
        if (!readDigits(text, pos, 2, hour) || pos >= text.size() || text[pos] != u':') {
            return std::nullopt;
        }
        ++pos;
        if (!readDigits(text, pos, 2, minute)) {
            return std::nullopt;
        }
        if (pos < text.size() && text[pos] == u':') {
            ++pos;
            if (!readDigits(text, pos, 2, second)) {
                return std::nullopt;
            }
            if (pos < text.size() && (text[pos] == u'.' || text[pos] == u',')) {
                ++pos;
                int digits = 0;
                while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
                    // Digits past the sixth are consumed but dropped, which truncates the fraction
                    // and keeps micros from overflowing however long it is.
                    if (digits < 6) {
                        micros = micros * 10 + (text[pos].unicode() - u'0');
                    }
                    ++digits;
                    ++pos;
                }
                if (digits == 0) {
                    return std::nullopt;
                }
                // Scales a short fraction to microseconds: .25 gives 25, then four steps make it
                // 250000.
                for (int i = digits; i < 6; ++i) {
                    micros *= 10;
                }
            }
        }
        // Hour 24 and the leap second 60 are refused as well.
        if (hour > 23 || minute > 59 || second > 59) {
            return std::nullopt;
        }
        if (pos < text.size()) {
            const QChar c = text[pos];
            if (c == u'Z' || c == u'z') {
                hasOffset = true;
                ++pos;
            } else if (c == u'+' || c == u'-') {
                ++pos;
                int oh = 0, om = 0;
                if (!readDigits(text, pos, 2, oh)) {
                    return std::nullopt;
                }
                // Offset minutes may follow with a colon, without one, or not at all: +08:00,
                // +0800 and +08 each give 28800 seconds.
                if (pos < text.size() && text[pos] == u':') {
                    ++pos;
                    if (!readDigits(text, pos, 2, om)) {
                        return std::nullopt;
                    }
                } else if (pos < text.size()) {
                    if (!readDigits(text, pos, 2, om)) {
                        return std::nullopt;
                    }
                }
                if (oh > 23 || om > 59) {
                    return std::nullopt;
                }
                offsetSeconds = (oh * 3600 + om * 60) * (c == u'-' ? -1 : 1);
                hasOffset = true;
            }
        }
        // Leftover text makes the whole value invalid instead of being ignored.
        if (pos != text.size()) {
            return std::nullopt;
        }
    }
    const QTime time(hour, minute, second);
    qint64 baseMs = 0;
    if (hasOffset || assumeUtc) {
        // Local time minus its offset is UTC: 08:00 at +08:00 becomes 00:00. With assumeUtc and no
        // offset in the text, offsetSeconds is still 0; an offset in the text takes precedence
        // over assumeUtc.
        baseMs = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch() - qint64(offsetSeconds) * 1000;
    } else {
        // The system's time zone decides here, so the same text can mean different instants on
        // different machines.
        baseMs = QDateTime(date, time, QTimeZone::systemTimeZone()).toMSecsSinceEpoch();
    }
    // The fraction is added last because time holds whole seconds only.
    return fromMicroseconds(baseMs * 1000 + micros);
}

} // namespace orvu
