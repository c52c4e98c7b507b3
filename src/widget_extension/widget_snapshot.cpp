/*
 * Decodes the widget's JSON snapshot into typed courses and deadlines, and supplies the two
 * built-in snapshots, empty and preview. Decoding goes through small helpers that throw on a bad
 * field; decode catches that and returns nothing, so callers never get a half-filled snapshot.
 * Dates pass through parseRfc3339, which normalises them to UTC. The empty snapshot is marked by
 * the date distantPast returns, and isNeverSynced tests for that same date.
 */
#include "widget_snapshot.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <charconv>
#include <mutex>

namespace orvu::widget {

namespace {

using Json = nlohmann::json;

// Carries no detail because decode answers every bad field with the same empty result.
struct DecodeError { };

// Treats a missing key and a null alike. The returned reference points into object, so the parsed
// document must stay alive while it is used.
const Json& required(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        throw DecodeError {};
    }
    return *it;
}

QString text(const Json& object, const char* key)
{
    const Json& value = required(object, key);
    if (!value.is_string()) {
        throw DecodeError {};
    }
    return QString::fromStdString(value.get<std::string>());
}

// A string that is not a valid date-time fails the decode just as a wrong type does.
QDateTime instant(const Json& object, const char* key)
{
    const QDateTime parsed = parseRfc3339(text(object, key));
    if (!parsed.isValid()) {
        throw DecodeError {};
    }
    return parsed;
}

const Json& list(const Json& object, const char* key)
{
    const Json& value = required(object, key);
    if (!value.is_array()) {
        throw DecodeError {};
    }
    return value;
}

} // namespace

QDateTime distantPast() { return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()); }

QDateTime parseRfc3339(const QString& raw)
{
    // Groups 1 to 6 are date and time, 7 the fraction, 8 the Z, and 9 to 11 the sign, hours and
    // minutes of an offset. The code below relies on this numbering. The pattern is static so that
    // it is compiled once.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$)"));
    const auto match = pattern.match(raw);
    if (!match.hasMatch()) {
        return {};
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // The pattern checks only digit counts, so 2024-02-30 is rejected here. QTime takes seconds up
    // to 59, so a leap second written as :60 is invalid as well.
    if (!date.isValid() || !time.isValid()) {
        return {};
    }
    QDateTime result(date, time, QTimeZone::utc());
    const QString fraction = match.captured(7);
    if (!fraction.isEmpty()) {
        // Keeps milliseconds and cuts the rest without rounding: ".5" is padded to 500, and
        // ".123987" becomes 123.
        result = result.addMSecs(fraction.left(3).leftJustified(3, QLatin1Char('0')).toInt());
    }
    if (match.captured(8).isEmpty()) {
        const int offset = (match.captured(10).toInt() * 3600 + match.captured(11).toInt() * 60)
            * (match.captured(9) == QLatin1String("-") ? -1 : 1);
        // The offset is subtracted to reach UTC: 08:00:00+08:00 has an offset of 28800 seconds and
        // becomes 00:00:00Z.
        result = result.addSecs(-offset);
    }
    return result;
}

QString secondsText(const QDateTime& instant)
{
    const double seconds = double(instant.toMSecsSinceEpoch()) / 1000.0;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    // to_chars writes no terminating zero, so the length comes from the end pointer.
    QString out = QString::fromLatin1(buffer, result.ptr - buffer);
    // 2000 ms prints as "2" and becomes "2.0". The shortest form can also be an exponent, as
    // 1.7e+09 for 1700000000 seconds, and adding ".0" to that would spoil the number.
    if (!out.contains(QLatin1Char('.')) && !out.contains(QLatin1Char('e'))) {
        out += QStringLiteral(".0");
    }
    return out;
}

// The start goes in as seconds since 1970, so the same instant written with another offset gives
// the same identity. Code, teacher and end time play no part.
QString WidgetCourse::identity() const
{
    return title + QLatin1Char('|') + room + QLatin1Char('|') + secondsText(startsAt);
}

QString WidgetDeadline::identity() const { return title + QLatin1Char('|') + secondsText(dueAt); }

bool WidgetSnapshot::isNeverSynced() const { return generatedAt == distantPast(); }

const WidgetSnapshot& WidgetSnapshot::empty()
{
    // Built on the first call and shared afterwards. Both lists stay empty.
    static const WidgetSnapshot snapshot = [] {
        WidgetSnapshot s;
        s.schemaVersion = 1;
        s.generatedAt = distantPast();
        s.campusTimeZone = QStringLiteral("Asia/Shanghai");
        return s;
    }();
    return snapshot;
}

const WidgetSnapshot& WidgetSnapshot::preview()
{
    // The sample times are taken relative to the first call and then stay fixed for the life of
    // the process. They do not follow the date of the entry that shows them.
    static const WidgetSnapshot snapshot = [] {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        WidgetSnapshot s;
        s.schemaVersion = 1;
        s.generatedAt = now;
        s.campusTimeZone = QStringLiteral("Asia/Shanghai");
        s.courses = {
            WidgetCourse { QStringLiteral("Academic English"), QStringLiteral("ENG1001"), QStringLiteral("T2-201"),
                QStringLiteral("Dr. Chen"), now.addSecs(2700), now.addSecs(5700), false },
            WidgetCourse { QStringLiteral("Programming"), QStringLiteral("COMP1001"), QStringLiteral("T3-105"),
                QStringLiteral("Prof. Li"), now.addSecs(10800), now.addSecs(14400), false },
        };
        s.deadlines = { WidgetDeadline {
            QStringLiteral("Individual assignment"), QStringLiteral("Programming"), now.addSecs(93600) } };
        return s;
    }();
    return snapshot;
}

std::optional<WidgetSnapshot> WidgetSnapshot::decode(const QByteArray& bytes)
{
    // With exceptions switched off, broken JSON comes back as a discarded value, which the next
    // test catches.
    const Json root = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        return std::nullopt;
    }
    try {
        WidgetSnapshot snapshot;
        const Json& version = required(root, "schemaVersion");
        // 1 is accepted and 1.0 is not, because JSON numbers with a fraction are stored as
        // floating point. The value is kept but not compared with a supported version.
        if (!version.is_number_integer()) {
            throw DecodeError {};
        }
        snapshot.schemaVersion = version.get<qint64>();
        snapshot.generatedAt = instant(root, "generatedAt");
        snapshot.campusTimeZone = text(root, "campusTimeZone");
        for (const Json& item : list(root, "courses")) {
            if (!item.is_object()) {
                throw DecodeError {};
            }
            WidgetCourse course;
            course.title = text(item, "title");
            course.code = text(item, "code");
            course.room = text(item, "room");
            const auto teacher = item.find("teacher");
            // The teacher is the one field that may be missing or null. A value of another type
            // still fails the whole decode.
            if (teacher != item.end() && !teacher->is_null()) {
                if (!teacher->is_string()) {
                    throw DecodeError {};
                }
                course.teacher = QString::fromStdString(teacher->get<std::string>());
            }
            course.startsAt = instant(item, "startsAt");
            course.endsAt = instant(item, "endsAt");
            const Json& ta = required(item, "isTaCourse");
            if (!ta.is_boolean()) {
                throw DecodeError {};
            }
            course.isTaCourse = ta.get<bool>();
            // Rows keep the order of the file. The overview shows the first row that has not
            // ended, so that order decides which course appears.
            snapshot.courses.push_back(course);
        }
        for (const Json& item : list(root, "deadlines")) {
            if (!item.is_object()) {
                throw DecodeError {};
            }
            snapshot.deadlines.push_back(
                WidgetDeadline { text(item, "title"), text(item, "courseName"), instant(item, "dueAt") });
        }
        return snapshot;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

} // namespace orvu::widget
