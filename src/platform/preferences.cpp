/*
 * Turns booleans and integers into their stored text and back. Missing text and text of another
 * form both give nothing, so a caller cannot tell them apart.
 */
#include "platform/preferences.h"

namespace orvu::preferences_text {

QString fromBool(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString fromInt(qint64 value) { return QString::number(value); }

std::optional<bool> toBool(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    if (*text == QLatin1String("true")) {
        return true;
    }
    // The match is exact: "True" or "1" gives nothing.
    if (*text == QLatin1String("false")) {
        return false;
    }
    return std::nullopt;
}

std::optional<qint64> toInt(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    // With base 10 fixed, "0x10" fails, as does a number beyond 64 bits.
    const qint64 value = text->toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

} // namespace orvu::preferences_text
