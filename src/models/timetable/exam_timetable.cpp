/*
 * Reads, writes, labels and deduplicates cached exam entries. A stored entry passes through
 * fromJson, which relies on parseDate to try a fixed list of date layouts and on minutesOf for the
 * times, and throws FormatException when one of these is missing or unreadable. deduplicateEntries
 * then merges entries that share an identityKey and sorts the rest by start.
 */
#include "models/timetable/exam_timetable.h"

#include "core/exceptions.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace orvu {

namespace {

const QString entryError = QStringLiteral("Invalid exam timetable cache entry.");

// A run of ASCII digits starting at `at`; its value, or nothing when there is none or it is too long.
std::optional<int> readNumber(QStringView text, qsizetype& at)
{
    const qsizetype start = at;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9')
        ++at;
    // Nine digits at most keep the value below the int limit of 2147483647. The position has
    // already moved when this fails, which does no harm because tryPattern gives up and the next
    // pattern starts again at 0.
    if (at == start || at - start > 9)
        return std::nullopt;
    return text.mid(start, at - start).toInt();
}

bool readLiteral(QStringView text, qsizetype& at, QStringView literal)
{
    // An empty literal matches without moving, which is how the last piece of a pattern ends.
    if (!text.mid(at).startsWith(literal))
        return false;
    at += literal.size();
    return true;
}

// Matches case-sensitively and takes three letters: "March" is read as Mar, and the pattern then
// fails because "c" stands where a space is due.
std::optional<int> readMonthName(QStringView text, qsizetype& at)
{
    static const char16_t* const names[]
        = { u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec" };
    for (int i = 0; i < 12; ++i)
        if (readLiteral(text, at, QStringView(names[i])))
            return i + 1;
    return std::nullopt;
}

enum class Field { year, month, day, monthName };
struct Piece {
    Field field;
    const char16_t* literalAfter;
};

std::optional<QDate> tryPattern(QStringView text, std::initializer_list<Piece> pattern)
{
    qsizetype at = 0;
    int year = 0, month = 0, day = 0;
    for (const Piece& piece : pattern) {
        const std::optional<int> value
            = piece.field == Field::monthName ? readMonthName(text, at) : readNumber(text, at);
        if (!value)
            return std::nullopt;
        (piece.field == Field::year ? year : piece.field == Field::day ? day : month) = *value;
        if (!readLiteral(text, at, QStringView(piece.literalAfter)))
            return std::nullopt;
    }
    // The whole text must be used up, so a date followed by a time is refused. The calendar check
    // also turns down days such as 30 February.
    if (at != text.size() || month < 1 || month > 12 || !QDate::isValid(year, month, day))
        return std::nullopt;
    return QDate(year, month, day);
}

std::optional<int> minutesOf(const Json& map, const char* key)
{
    const auto it = map.find(key);
    const std::optional<qint64> value = it == map.end() ? std::nullopt : jsonWholeNumber(*it);
    if (!value)
        return std::nullopt;
    // Clamped because a bare cast could wrap into a plausible time: 4294967836 would become 540,
    // or 09:00.
    return int(std::clamp<qint64>(*value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString keyPart(const QString& text) { return text.trimmed().toLower(); }

} // namespace

QString examTimetableAvailabilityName(ExamTimetableAvailability availability)
{
    switch (availability) {
    case ExamTimetableAvailability::available:
        return QStringLiteral("available");
    case ExamTimetableAvailability::empty:
        return QStringLiteral("empty");
    case ExamTimetableAvailability::unavailable:
        break;
    }
    return QStringLiteral("unavailable");
}

ExamTimetableAvailability examTimetableAvailabilityFromName(const QString& name)
{
    // The match is exact, and an unknown or empty name reads as unavailable.
    if (name == u"available")
        return ExamTimetableAvailability::available;
    if (name == u"empty")
        return ExamTimetableAvailability::empty;
    return ExamTimetableAvailability::unavailable;
}

std::optional<QDate> ExamTimetableEntry::parseDate(const QString& raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    using F = Field;
    // Order matters, as the first pattern giving a valid date wins. "05/03/2024" is first tried as
    // year 5, month 3, day 2024, fails on the day, and then reads as 5 March 2024 by the day-first
    // pattern.
    const std::initializer_list<Piece> patterns[] = {
        { { F::year, u"-" }, { F::month, u"-" }, { F::day, u"" } },
        { { F::year, u"/" }, { F::month, u"/" }, { F::day, u"" } },
        { { F::day, u"/" }, { F::month, u"/" }, { F::year, u"" } },
        { { F::day, u"-" }, { F::month, u"-" }, { F::year, u"" } },
        { { F::day, u" " }, { F::monthName, u" " }, { F::year, u"" } },
        { { F::monthName, u" " }, { F::day, u", " }, { F::year, u"" } },
    };
    for (const auto& pattern : patterns)
        if (auto date = tryPattern(text, pattern))
            return date;
    return std::nullopt;
}

QString ExamTimetableEntry::timeLabel() const
{
    const auto clock = [](int minutes) {
        return QStringLiteral("%1:%2")
            .arg(minutes / 60, 2, 10, QLatin1Char('0'))
            .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    };
    return clock(startMinutes) + u'-' + clock(endMinutes);
}

// Two entries are the same exam when these seven fields agree, ignoring case and outer spaces in
// the texts. The remark is left out on purpose of the merge in deduplicateEntries, which chooses
// between entries by it. The separator keeps "AB" + "C" apart from "A" + "BC".
QString ExamTimetableEntry::identityKey() const
{
    const QChar separator(0x1F);
    return QStringList { keyPart(courseCode), keyPart(courseName), date.toString(QStringLiteral("yyyy-MM-dd")),
        QString::number(startMinutes), QString::number(endMinutes), keyPart(room), keyPart(seat) }
        .join(separator);
}

Json ExamTimetableEntry::toJson() const
{
    Json json = Json::object();
    json["courseCode"] = courseCode.toStdString();
    json["courseName"] = courseName.toStdString();
    json["date"] = date.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    json["startMinutes"] = startMinutes;
    json["endMinutes"] = endMinutes;
    json["room"] = room.toStdString();
    json["seat"] = seat.toStdString();
    json["remark"] = remark.toStdString();
    return json;
}

ExamTimetableEntry ExamTimetableEntry::fromJson(const Json& map)
{
    // Must come first: value() on something other than an object would throw the JSON library's
    // own error instead of a FormatException.
    if (!map.is_object())
        throw FormatException(entryError);
    const std::optional<QString> dateText = jsonString(map.value("date", Json()));
    const std::optional<QDate> date = dateText ? parseDate(*dateText) : std::nullopt;
    const std::optional<int> start = minutesOf(map, "startMinutes");
    const std::optional<int> end = minutesOf(map, "endMinutes");
    if (!date || !start || !end)
        throw FormatException(entryError);
    return ExamTimetableEntry {
        .courseCode = jsonStringOr(map, "courseCode"),
        .courseName = jsonStringOr(map, "courseName"),
        .date = *date,
        .startMinutes = *start,
        .endMinutes = *end,
        .room = jsonStringOr(map, "room"),
        .seat = jsonStringOr(map, "seat"),
        .remark = jsonStringOr(map, "remark"),
    };
}

QList<ExamTimetableEntry> ExamTimetableData::deduplicateEntries(const QList<ExamTimetableEntry>& entries)
{
    QList<ExamTimetableEntry> kept;
    // Holds positions in kept, which remain valid while it grows; sorting has to wait until the
    // loop is done, or they would point at other entries.
    QHash<QString, qsizetype> indexByKey;
    for (const ExamTimetableEntry& entry : entries) {
        const QString key = entry.identityKey();
        const auto found = indexByKey.constFind(key);
        if (found == indexByKey.constEnd()) {
            indexByKey.insert(key, kept.size());
            kept.append(entry);
        } else if (kept[*found].remark.isEmpty() && !entry.remark.isEmpty()) {
            // A later duplicate replaces the whole entry, in the same place, if it brings the
            // first remark. Otherwise the earlier one stays, even when both have remarks.
            kept[*found] = entry;
        }
    }
    // Stable, so exams starting at the same moment keep their order from the input.
    std::stable_sort(kept.begin(), kept.end(),
        [](const ExamTimetableEntry& a, const ExamTimetableEntry& b) { return a.startsAt() < b.startsAt(); });
    return kept;
}

} // namespace orvu
