#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvu {

// Key order matters on the wire and in stored files, and 12.0 must stay a decimal.
using Json = nlohmann::ordered_json;

// The members a reader needs of a large answer; the others are never built, which is most of
// what decoding costs. A shape applies to an object's members and to each element of an array.
struct JsonShape {
    // Every member not listed below is kept whole too.
    bool everyMember = true;
    // Members with a shape of their own.
    std::vector<std::pair<std::string, JsonShape>> members;

    // Only these members, each whole.
    [[nodiscard]] static JsonShape only(std::initializer_list<const char*> keys);
    // The member is kept in the given shape (listed or not before).
    [[nodiscard]] JsonShape with(std::string key, JsonShape shape) &&;
    // Null when the member is not kept; the whole shape when it is kept whole.
    [[nodiscard]] const JsonShape* find(std::string_view key) const;

private:
    void _index(std::string_view key);
    // Which (length, first byte) pairs the listed members have, so most other keys are passed
    // over without comparing any text.
    std::vector<uint64_t> _seen = std::vector<uint64_t>(64, 0);
};

// Parses UTF-8 JSON; raises FormatException with the given message (or the parser's) on failure.
[[nodiscard]] Json parseJson(const QByteArray& bytes, const QString& errorMessage = {});
[[nodiscard]] std::optional<Json> tryParseJson(const QByteArray& bytes);
// The same documents accepted and refused, but only the shape's members built. (A document only
// nlohmann's reader takes comes back whole.)
[[nodiscard]] std::optional<Json> tryParseJson(const QByteArray& bytes, const JsonShape& shape);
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
