#include "core/json.h"

#include "core/exceptions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvu {

Json parseJson(const QByteArray& bytes, const QString& errorMessage)
{
    try {
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::exception& error) {
        throw FormatException(errorMessage.isEmpty() ? QString::fromUtf8(error.what()) : errorMessage);
    }
}

std::optional<Json> tryParseJson(const QByteArray& bytes)
{
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

QByteArray dumpJson(const Json& value)
{
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString dumpJsonText(const Json& value)
{
    return QString::fromUtf8(dumpJson(value));
}

Json toJson(const QStringList& list)
{
    Json array = Json::array();
    for (const QString& item : list) {
        array.push_back(item.toStdString());
    }
    return array;
}

std::optional<QString> jsonString(const Json& value)
{
    if (!value.is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(value.get_ref<const std::string&>());
}

std::optional<qint64> jsonWholeNumber(const Json& value)
{
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    if (value.is_number_unsigned())
        return qint64(std::min<quint64>(value.get<quint64>(), quint64(most)));
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        // 2^63 is the first double past qint64; the lower bound is exact.
        const double whole = std::trunc(value.get<double>());
        if (whole >= 9223372036854775808.0)
            return most;
        if (whole <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        return qint64(whole);
    }
    return std::nullopt;
}

QString jsonStringOr(const Json& object, const char* key, const QString& fallback)
{
    if (!object.is_object()) {
        return fallback;
    }
    const auto it = object.find(key);
    if (it == object.end()) {
        return fallback;
    }
    return jsonString(*it).value_or(fallback);
}

} // namespace orvu
