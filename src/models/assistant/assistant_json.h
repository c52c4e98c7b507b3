#pragma once

#include "core/exceptions.h"
#include "core/instant.h"
#include "core/json.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvu {

// A value of the wrong kind where the reader only takes it as it is (a number where a stored
// time text belongs, a list where a record belongs). Unlike a FormatException, which the
// conversation reader survives by dropping one message, this ends the whole read.
class AssistantTypeError : public OrvuError {
public:
    using OrvuError::OrvuError;
};

// An operation asked of a record in a state that forbids it.
class AssistantStateError : public OrvuError {
public:
    using OrvuError::OrvuError;
};

struct AssistantSuggestion;

// The strict readers every assistant record is read with, from backend answers and stored JSON.
// Absent and null are the same; every rejection is a FormatException with a fixed sentence.
// Integers are JSON integers only (2.0 and "2" are refused), truth values JSON booleans only.
namespace assistant_json {

// The value itself when it is an object.
[[nodiscard]] const Json& object(const Json& value);
// Every element through object().
[[nodiscard]] QList<Json> objectList(const Json& value);

// A JSON integer within qint64 (never a decimal or a text), else nothing.
[[nodiscard]] std::optional<qint64> integerValue(const Json& value);

// The value under key, or nothing when absent or null.
[[nodiscard]] const Json* field(const Json& map, const char* key);

// Text whose trimmed form is not empty; returned untrimmed.
[[nodiscard]] QString requiredString(const Json& map, const char* key);
// Empty text when absent.
[[nodiscard]] QString optionalString(const Json& map, const char* key);
// Nothing when absent; the text (untrimmed) otherwise.
[[nodiscard]] std::optional<QString> optionalText(const Json& map, const char* key);
[[nodiscard]] qint64 requiredInt(const Json& map, const char* key);
[[nodiscard]] std::optional<qint64> optionalNonNegativeInt(const Json& map, const char* key);
[[nodiscard]] std::optional<qint64> optionalPositiveInt(const Json& map, const char* key);
[[nodiscard]] bool requiredBool(const Json& map, const char* key);
[[nodiscard]] Instant requiredDateTime(const Json& map, const char* key);
// Nothing when absent or empty text.
[[nodiscard]] std::optional<Instant> optionalDateTime(const Json& map, const char* key);
// Like optionalDateTime, but the text must end in "Z" or "±hh:mm".
[[nodiscard]] std::optional<Instant> optionalTimezoneAwareDateTime(const Json& map, const char* key);

// Text taken as it stands: nothing when absent, an AssistantTypeError for another kind.
[[nodiscard]] std::optional<QString> castText(const Json& map, const char* key);
// The map itself when it is an object, else an AssistantTypeError.
const Json& castObject(const Json& value);

// The whole list of follow-up choices under one reply: empty, or 2 to 5 with the free-text
// choice last and no repeats among the others.
void requireValidSuggestions(const QList<AssistantSuggestion>& suggestions);

// "YYYY-MM-DD" from the date's own fields, the year padded to four digits.
[[nodiscard]] QString dateOnlyString(const QDate& date);
// The date as the value holds it (no zone conversion).
[[nodiscard]] QString dateOnlyString(const QDateTime& time);

// Writers shared by the records: instants in UTC, integers and texts as JSON values.
[[nodiscard]] Json instantJson(const Instant& time);
[[nodiscard]] Json optionalTextJson(const std::optional<QString>& text);

} // namespace assistant_json

} // namespace orvu
