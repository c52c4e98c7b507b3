/*
 * Reads and writes TA course entries as JSON, makes their ids and answers which week they apply
 * to. fromJson takes its fields through textForm and taCourseIntegerForm, fills in defaults and
 * rejects bad ranges. An entry without an id gets one from stableIdFromJson, a hash of a canonical
 * text; any change to that text's field order, defaults or escaping would change these ids. Week
 * starts pass through normalizeWeekStart, so weeks are compared by their Monday.
 */
#include "models/ta_courses/ta_course_entry.h"

#include "core/instant.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <cmath>
#include <limits>

namespace orvu {

namespace {

// A null value counts as absent, so callers use their defaults for both. The pointer leads into
// map and is valid only while map is unchanged.
const Json* member(const Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

// The ordinary text of a value: a string as it is, a number or other value as written in JSON.
std::optional<QString> textForm(const Json& map, const char* key)
{
    const Json* value = member(map, key);
    if (!value) {
        return std::nullopt;
    }
    if (value->is_string()) {
        return QString::fromStdString(value->get_ref<const std::string&>());
    }
    return dumpJsonText(*value);
}

} // namespace

// Gives none for a missing or null value, but throws for one that is not a number, including a
// number written as a string.
std::optional<qint64> taCourseIntegerForm(const Json& map, const char* key)
{
    const Json* value = member(map, key);
    if (!value) {
        return std::nullopt;
    }
    // The JSON library counts unsigned numbers as integers too, so the second test is needed to
    // leave them to the branch below.
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        return value->get<qint64>();
    }
    if (value->is_number_unsigned()) {
        const auto raw = value->get<quint64>();
        return raw > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(raw);
    }
    if (value->is_number_float()) {
        const double truncated = std::trunc(value->get<double>());
        // Clamp rather than overflow: such values fail the range checks anyway.
        if (truncated >= 9.2e18) {
            return std::numeric_limits<qint64>::max();
        }
        if (truncated <= -9.2e18) {
            return std::numeric_limits<qint64>::min();
        }
        // Below 9.2e18 in size the cast fits, as qint64 ends near 9.22e18. The fraction is cut
        // off: 530.9 gives 530.
        return qint64(truncated);
    }
    throw TaCourseValueTypeError(QStringLiteral("TA课字段 %1 不是数字").arg(QString::fromLatin1(key)));
}

namespace {

// Writes a JSON string literal for the text that is hashed. Non-ASCII characters stay as they are;
// quotes, backslashes, control characters and lone surrogates are escaped.
void appendCanonicalString(QString& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    auto escapeUnit = [&](char16_t unit) {
        out += QStringLiteral("\\u");
        for (int shift = 12; shift >= 0; shift -= 4) {
            out += QLatin1Char(hex[(unit >> shift) & 0xF]);
        }
    };
    out += u'"';
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        switch (unit) {
        case u'"':
            out += QStringLiteral("\\\"");
            continue;
        case u'\\':
            out += QStringLiteral("\\\\");
            continue;
        case u'\b':
            out += QStringLiteral("\\b");
            continue;
        case u'\t':
            out += QStringLiteral("\\t");
            continue;
        case u'\n':
            out += QStringLiteral("\\n");
            continue;
        case u'\f':
            out += QStringLiteral("\\f");
            continue;
        case u'\r':
            out += QStringLiteral("\\r");
            continue;
        default:
            break;
        }
        if (unit < 0x20) {
            escapeUnit(unit);
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text[i];
            out += text[i + 1];
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            // A lone surrogate has no UTF-8 form and toUtf8 would replace it; escaped, different
            // ones stay different in the hash.
            escapeUnit(unit);
        } else {
            out += text[i];
        }
    }
    out += u'"';
}

// Expects 16 bytes, which give 32 hex digits in groups of 8, 4, 4, 4 and 12.
QString uuidText(const QByteArray& bytes)
{
    const QString hex = QString::fromLatin1(bytes.toHex());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-'
        + hex.mid(20, 12);
}

// Puts the version in the high half of byte 6 and the UUID variant in the top two bits of byte 8.
// With version 5, 0xA7 in byte 6 becomes 0x57 and 0xFF in byte 8 becomes 0xBF.
QByteArray withVersion(QByteArray bytes, int version)
{
    bytes[6] = char((quint8(bytes[6]) & 0x0F) | (version << 4));
    bytes[8] = char((quint8(bytes[8]) & 0x3F) | 0x80);
    return bytes;
}

// The week start as written: with a zone it is an instant (its UTC date counts), without
// one its written date counts.
QDateTime parseWeekStart(const QString& text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    // The first ten characters are the date, whose own hyphens must not be taken for a zone
    // offset.
    const bool hasZone = trimmed.size() > 10
        && (trimmed.mid(10).contains(u'Z') || trimmed.mid(10).contains(u'z') || trimmed.mid(10).contains(u'+')
            || trimmed.mid(10).contains(u'-'));
    const auto parsed = Instant::parseIso8601(trimmed, /*assumeUtc=*/!hasZone);
    if (!parsed) {
        throw FormatException(QStringLiteral("无效的日期格式：%1").arg(text));
    }
    return parsed->toUtcDateTime();
}

} // namespace

QString taCourseRepeatTypeName(TaCourseRepeatType type)
{
    return type == TaCourseRepeatType::singleWeek ? QStringLiteral("singleWeek") : QStringLiteral("weekly");
}

TaCourseEntry TaCourseEntry::fromJson(const Json& map)
{
    if (!map.is_object()) {
        throw TaCourseValueTypeError(QStringLiteral("TA课不是对象"));
    }
    TaCourseEntry entry;
    // Only the exact text "singleWeek" selects a single week; every other value means weekly.
    entry.repeatType = textForm(map, "repeatType").value_or(QStringLiteral("weekly")) == u"singleWeek"
        ? TaCourseRepeatType::singleWeek
        : TaCourseRepeatType::weekly;
    const qint64 weekday = taCourseIntegerForm(map, "weekday").value_or(1);
    // The defaults are minutes after midnight: 480 is 8:00 and 530 is 8:50.
    entry.startMinutes = taCourseIntegerForm(map, "startMinutes").value_or(480);
    entry.endMinutes = taCourseIntegerForm(map, "endMinutes").value_or(530);
    // Checked before the cast to int, so that a huge number cannot wrap round into the valid
    // range.
    if (weekday < 1 || weekday > 7) {
        throw FormatException(QStringLiteral("TA课 weekday 超出范围"));
    }
    entry.weekday = int(weekday);
    if (entry.startMinutes >= entry.endMinutes) {
        throw FormatException(QStringLiteral("TA课结束时间必须晚于开始时间"));
    }
    const QString weekStart = textForm(map, "weekStart").value_or(QString());
    if (!weekStart.isEmpty()) {
        // The parsed time is in UTC, so its UTC date picks the week: Monday 01:00 at +08:00 is
        // still Sunday in UTC and gives the Monday before.
        entry.weekStart = normalizeWeekStart(parseWeekStart(weekStart));
    }
    entry.revision = std::max<qint64>(0, taCourseIntegerForm(map, "revision").value_or(0));
    const QString id = textForm(map, "id").value_or(QString()).trimmed();
    // The id is made from the map as received, not from the normalized entry.
    entry.id = id.isEmpty() ? stableIdFromJson(map) : id;
    entry.title = textForm(map, "title").value_or(QString());
    entry.location = textForm(map, "location").value_or(QString());
    return entry;
}

Json TaCourseEntry::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["title"] = title.toStdString();
    json["location"] = location.toStdString();
    json["weekday"] = weekday;
    json["startMinutes"] = startMinutes;
    json["endMinutes"] = endMinutes;
    json["repeatType"] = taCourseRepeatTypeName(repeatType).toStdString();
    if (weekStart) {
        // Written as local time without a zone, so parseWeekStart takes the date as written and
        // finds the same Monday again.
        json["weekStart"] = weekStart->toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
    } else {
        json["weekStart"] = nullptr;
    }
    json["revision"] = revision;
    return json;
}

TaCourseEntry TaCourseEntry::copyWith(qint64 newRevision) const
{
    TaCourseEntry copy = *this;
    copy.revision = newRevision;
    return copy;
}

// Leaves out id and revision, and compares week starts by date alone.
bool TaCourseEntry::hasSameCourseFields(const TaCourseEntry& other) const
{
    if (title != other.title || location != other.location || weekday != other.weekday
        || startMinutes != other.startMinutes || endMinutes != other.endMinutes || repeatType != other.repeatType) {
        return false;
    }
    if (weekStart.has_value() != other.weekStart.has_value()) {
        return false;
    }
    return !weekStart || weekStart->date() == other.weekStart->date();
}

// Uses the same defaults as fromJson, so a missing weekday and an explicit 1 give the same id.
// repeatType and weekStart go in as raw text, so two spellings of one day give different ids.
QString TaCourseEntry::stableIdFromJson(const Json& map)
{
    const QString title = textForm(map, "title").value_or(QString());
    const QString location = textForm(map, "location").value_or(QString());
    const qint64 weekday = taCourseIntegerForm(map, "weekday").value_or(1);
    const qint64 start = taCourseIntegerForm(map, "startMinutes").value_or(480);
    const qint64 end = taCourseIntegerForm(map, "endMinutes").value_or(530);
    const QString repeatType = textForm(map, "repeatType").value_or(QStringLiteral("weekly"));
    const QString weekStart = textForm(map, "weekStart").value_or(QString());

    QString canonical;
    canonical += QStringLiteral("{\"title\":");
    appendCanonicalString(canonical, title);
    canonical += QStringLiteral(",\"location\":");
    appendCanonicalString(canonical, location);
    // Only numbers go through arg; the texts are appended on their own, so a "%1" in a title is
    // not replaced.
    canonical += QStringLiteral(",\"weekday\":%1,\"startMinutes\":%2,\"endMinutes\":%3,\"repeatType\":")
                     .arg(weekday)
                     .arg(start)
                     .arg(end);
    appendCanonicalString(canonical, repeatType);
    canonical += QStringLiteral(",\"weekStart\":");
    appendCanonicalString(canonical, weekStart);
    canonical += u'}';

    const QByteArray digest = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256);
    // Keeps the first 16 of the 32 digest bytes, the size of a UUID.
    return uuidText(withVersion(digest.left(16), 5));
}

QString TaCourseEntry::createId()
{
    // Four 32-bit words make the 16 random bytes of a version 4 UUID.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char*>(words), sizeof(words));
    return uuidText(withVersion(bytes, 4));
}

QDateTime TaCourseEntry::normalizeWeekStart(const QDateTime& time)
{
    // The date is read in the time's own zone, without conversion. dayOfWeek runs from 1 for
    // Monday to 7 for Sunday, so a Thursday goes back 3 days and a Monday none.
    const QDate date = time.date();
    // Whole calendar days rather than multiples of 24 hours, so a daylight-saving change inside
    // the week cannot move the result onto the day before the Monday.
    const QDate monday = date.addDays(-(date.dayOfWeek() - 1));
    QDateTime midnight(monday, QTime(0, 0), Qt::LocalTime);
    if (!midnight.isValid()) {
        // Midnight skipped by a daylight-saving change: the first valid time of that day.
        midnight = QDateTime(monday, QTime(1, 0), Qt::LocalTime);
    }
    return midnight;
}

bool TaCourseEntry::appliesToWeek(const QDateTime& time) const
{
    if (repeatType == TaCourseRepeatType::weekly) {
        return true;
    }
    // A single-week course without a week start applies to no week.
    if (!weekStart) {
        return false;
    }
    // Both sides are brought to their Monday, so any day of the week matches.
    return normalizeWeekStart(time).date() == normalizeWeekStart(*weekStart).date();
}

QString TaCourseEntry::displayTitle() const
{
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("TA课") : trimmed;
}

QString TaCourseEntry::timeRangeLabel() const { return formatMinutes(startMinutes) + u'-' + formatMinutes(endMinutes); }

QString TaCourseEntry::formatMinutes(qint64 minutes)
{
    // Negative values show as "0:00". Hours are not padded, minutes are: 485 gives "8:05".
    const qint64 m = std::max<qint64>(0, minutes);
    return QStringLiteral("%1:%2").arg(m / 60).arg(m % 60, 2, 10, QLatin1Char('0'));
}

} // namespace orvu
