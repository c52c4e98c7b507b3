#include "models/moodle/moodle_json.h"

#include "core/whitespace.h"

#include <cmath>
#include <limits>

namespace orvu {

namespace {
const Json kNull = nullptr;
} // namespace

const Json& MoodleJson::member(const Json& object, const char* key)
{
    if (!object.is_object()) {
        return kNull;
    }
    const auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

bool MoodleJson::present(const Json& object, const char* key) { return !member(object, key).is_null(); }

const Json& MoodleJson::firstPresent(const Json& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const Json& value = member(object, key);
        if (!value.is_null()) {
            return value;
        }
    }
    return kNull;
}

QString MoodleJson::pickText(const Json& object, std::initializer_list<const char*> keys, const QString& fallback)
{
    for (const char* key : keys) {
        const Json& value = member(object, key);
        if (!value.is_string()) {
            continue;
        }
        const QString text = QString::fromStdString(value.get_ref<const std::string&>()).trimmed();
        if (!text.isEmpty()) {
            return text;
        }
    }
    return fallback;
}

qint64 MoodleJson::toInt(const Json& value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            return u > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                         : qint64(u);
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        if (!std::isfinite(d)) {
            return 0;
        }
        // Out-of-range decimals saturate instead of overflowing.
        if (d >= 9.2233720368547758e18) {
            return std::numeric_limits<qint64>::max();
        }
        if (d <= -9.2233720368547758e18) {
            return std::numeric_limits<qint64>::min();
        }
        return qint64(d);
    }
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get_ref<const std::string&>()).trimmed();
        bool ok = false;
        const qint64 parsed = text.toLongLong(&ok, 10);
        return ok ? parsed : 0;
    }
    return 0;
}

qint64 MoodleJson::intOf(const Json& object, const char* key, const char* whenAbsent)
{
    const Json& first = member(object, key);
    return toInt(first.is_null() ? member(object, whenAbsent) : first);
}

bool MoodleJson::toBool(const Json& value)
{
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number_integer()) {
        return toInt(value) != 0;
    }
    if (value.is_number_float()) {
        return value.get<double>() != 0.0;
    }
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get_ref<const std::string&>()).trimmed().toLower();
        return text == u"1" || text == u"true";
    }
    return false;
}

std::optional<Instant> MoodleJson::timeOf(qint64 unixSeconds)
{
    if (unixSeconds < 1) {
        return std::nullopt;
    }
    return Instant::fromUnixSecondsInRange(unixSeconds);
}

QString MoodleJson::plainTextOfHtml(const QString& html)
{
    QString out;
    out.reserve(html.size());
    bool pendingBlank = false;
    auto emitBlank = [&] { pendingBlank = !out.isEmpty(); };
    const qsizetype n = html.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = html.at(i);
        if (c == u'<') {
            const qsizetype close = html.indexOf(u'>', i + 1);
            if (close >= 0) {
                emitBlank();
                i = close;
                continue;
            }
        } else if (c == u'&' && QStringView(html).sliced(i).startsWith(u"&nbsp;")) {
            emitBlank();
            i += 5;
            continue;
        } else if (isWebWhitespace(c)) {
            emitBlank();
            continue;
        }
        if (pendingBlank) {
            out.append(u' ');
            pendingBlank = false;
        }
        out.append(c);
    }
    return out;
}

std::vector<const Json*> MoodleJson::objects(const Json& list)
{
    std::vector<const Json*> out;
    if (!list.is_array()) {
        return out;
    }
    out.reserve(list.size());
    for (const Json& element : list) {
        if (element.is_object()) {
            out.push_back(&element);
        }
    }
    return out;
}

} // namespace orvu
