#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace orvu {

// Key order matters on the wire and in stored files, and 12.0 must stay a decimal.
using Json = nlohmann::ordered_json;

// Parses UTF-8 JSON; raises FormatException with the given message (or the parser's) on failure.
[[nodiscard]] Json parseJson(const QByteArray& bytes, const QString& errorMessage = {});
[[nodiscard]] std::optional<Json> tryParseJson(const QByteArray& bytes);
// Compact UTF-8 text; invalid UTF-8 inside strings is replaced rather than thrown.
[[nodiscard]] QByteArray dumpJson(const Json& value);
[[nodiscard]] QString dumpJsonText(const Json& value);

[[nodiscard]] inline Json toJson(const QString& text) { return Json(text.toStdString()); }
[[nodiscard]] Json toJson(const QStringList& list);
// The text of a JSON string, or nothing for any other kind.
[[nodiscard]] std::optional<QString> jsonString(const Json& value);
[[nodiscard]] QString jsonStringOr(const Json& object, const char* key, const QString& fallback = {});
// An integer as it is, any other number cut to its whole part (held within qint64); nothing for
// every other kind.
[[nodiscard]] std::optional<qint64> jsonWholeNumber(const Json& value);
[[nodiscard]] inline QString toQString(const std::string& text) { return QString::fromStdString(text); }

} // namespace orvu
