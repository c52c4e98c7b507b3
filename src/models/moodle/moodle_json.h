#pragma once

#include "core/instant.h"
#include "core/json.h"
#include "core/json_view.h"

#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <optional>
#include <vector>

namespace orvu {

// Lenient reading of learning-site JSON: the site's answers vary between versions and
// plugins, so a missing or odd value falls back to a default instead of failing a parse.
class MoodleJson {
public:
    // The value under key, or null when the object lacks it (or is no object).
    [[nodiscard]] static const Json& member(const Json& object, const char* key);
    // The key exists and holds something other than null.
    [[nodiscard]] static bool present(const Json& object, const char* key);
    // The first present key's value, else null.
    [[nodiscard]] static const Json& firstPresent(const Json& object, std::initializer_list<const char*> keys);

    // The first of the keys whose value is a text that is not blank, trimmed; else the fallback.
    [[nodiscard]] static QString pickText(
        const Json& object, std::initializer_list<const char*> keys, const QString& fallback = {});
    // An integer as it is, another number truncated towards zero, a decimal text; else 0.
    [[nodiscard]] static qint64 toInt(const Json& value);
    [[nodiscard]] static qint64 intOf(const Json& object, const char* key) { return toInt(member(object, key)); }
    // The first key when it is present (0 counts as present), else the second.
    [[nodiscard]] static qint64 intOf(const Json& object, const char* key, const char* whenAbsent);
    // A boolean, a number other than 0, or the texts "1" and "true".
    [[nodiscard]] static bool toBool(const Json& value);
    [[nodiscard]] static bool boolOf(const Json& object, const char* key) { return toBool(member(object, key)); }
    // Unix seconds; anything below 1 means none.
    [[nodiscard]] static std::optional<Instant> timeOf(qint64 unixSeconds);
    [[nodiscard]] static std::optional<Instant> timeOf(const Json& value) { return timeOf(toInt(value)); }
    // Tags and white space (a no-break space too) become blanks, runs of them one blank, trimmed;
    // character references are decoded.
    [[nodiscard]] static QString plainTextOfHtml(QString html);
    // Character references decoded ("&amp;", "&#39;", "&#x4E2D;", ...): the site writes names
    // and addresses HTML-encoded. One we do not know stays as it is written.
    [[nodiscard]] static QString decodeEntities(const QString& text);
    // pickText, then decodeEntities: for names, titles and addresses.
    [[nodiscard]] static QString pickName(
        const Json& object, std::initializer_list<const char*> keys, const QString& fallback = {});
    // The same readings of values read in place (JsonView), for the records of large answers.
    // The text of a string, trimmed; empty for any other value.
    [[nodiscard]] static QString textOf(JsonView value);
    // The first of the values that is a text that is not blank, trimmed; else the fallback.
    [[nodiscard]] static QString pickText(std::initializer_list<JsonView> values, const QString& fallback = {});
    [[nodiscard]] static QString pickName(std::initializer_list<JsonView> values, const QString& fallback = {});
    [[nodiscard]] static qint64 toInt(JsonView value);
    [[nodiscard]] static bool toBool(JsonView value);
    // The first value that is present (not null), else absent.
    [[nodiscard]] static JsonView firstPresent(std::initializer_list<JsonView> values);
    [[nodiscard]] static std::optional<Instant> timeOf(JsonView value) { return timeOf(toInt(value)); }

    // The elements of a list that are objects; nothing for any other value.
    [[nodiscard]] static std::vector<const Json*> objects(const Json& list);
    [[nodiscard]] static std::vector<JsonView> objects(JsonView list);
    [[nodiscard]] static std::vector<const Json*> objectsOf(const Json& object, const char* key)
    {
        return objects(member(object, key));
    }
};

} // namespace orvu
