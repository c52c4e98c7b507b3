/*
 * Takes JSON values apart for the record readers, checking kind and range before a value is handed
 * out. Most readers start from field(), which folds absent and null into a null pointer, and then
 * decide whether that is allowed. Two kinds of failure are kept apart: reject raises a
 * FormatException, while castText and castObject raise an AssistantTypeError. The rest checks
 * suggestion lists and writes dates, instants and optional texts.
 */
#include "models/assistant/assistant_json.h"

#include "models/assistant/assistant_models.h"

#include <QRegularExpression>
#include <QSet>

#include <limits>

namespace orvu::assistant_json {

namespace {

[[noreturn]] void reject(const char* message) { throw FormatException(QString::fromUtf8(message)); }

} // namespace

std::optional<qint64> integerValue(const Json& value)
{
    // The unsigned case must come first, because is_number_integer is also true for unsigned
    // numbers. Without the range test, 9223372036854775808, one above the qint64 maximum, would
    // turn negative; here it gives nothing.
    if (value.is_number_unsigned()) {
        const auto number = value.get<Json::number_unsigned_t>();
        if (number > Json::number_unsigned_t(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return qint64(number);
    }
    if (value.is_number_integer()) {
        return qint64(value.get<Json::number_integer_t>());
    }
    return std::nullopt;
}

namespace {

// Nothing comes back only for an absent or null value; a present but unsuitable one throws. With
// minimum 1, a missing key gives nothing, 1 gives 1, and 0 or 1.5 is refused.
std::optional<qint64> optionalIntAtLeast(const Json& map, const char* key, qint64 minimum)
{
    const Json* value = field(map, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    const auto number = integerValue(*value);
    if (!number || *number < minimum) {
        reject("Mirel服务响应数字字段格式无效。");
    }
    return number;
}

} // namespace

const Json& object(const Json& value)
{
    if (!value.is_object()) {
        reject("Mirel服务响应格式无效。");
    }
    return value;
}

// One element that is not an object refuses the whole list. The result holds copies, so it does
// not depend on the source value staying alive.
QList<Json> objectList(const Json& value)
{
    if (!value.is_array()) {
        reject("Mirel服务响应列表格式无效。");
    }
    QList<Json> items;
    items.reserve(qsizetype(value.size()));
    for (const Json& element : value) {
        items.append(object(element));
    }
    return items;
}

// The pointer leads into the map itself, so it must not be used after the map is changed or
// destroyed. A map that is not an object reads as having no fields.
const Json* field(const Json& map, const char* key)
{
    if (!map.is_object()) {
        return nullptr;
    }
    const auto found = map.find(key);
    if (found == map.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

QString requiredString(const Json& map, const char* key)
{
    const Json* value = field(map, key);
    if (value == nullptr || !value->is_string()) {
        reject("Mirel服务响应缺少必要文本字段。");
    }
    QString text = toQString(value->get_ref<const std::string&>());
    if (text.trimmed().isEmpty()) {
        reject("Mirel服务响应缺少必要文本字段。");
    }
    return text;
}

// Missing and empty text cannot be told apart in the result; use optionalText where that matters.
// Another kind still throws.
QString optionalString(const Json& map, const char* key) { return optionalText(map, key).value_or(QString()); }

std::optional<QString> optionalText(const Json& map, const char* key)
{
    const Json* value = field(map, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        reject("Mirel服务响应文本字段格式无效。");
    }
    return toQString(value->get_ref<const std::string&>());
}

qint64 requiredInt(const Json& map, const char* key)
{
    const auto number = optionalIntAtLeast(map, key, 0);
    if (!number) {
        reject("Mirel服务响应数字字段格式无效。");
    }
    return *number;
}

std::optional<qint64> optionalNonNegativeInt(const Json& map, const char* key)
{
    return optionalIntAtLeast(map, key, 0);
}

std::optional<qint64> optionalPositiveInt(const Json& map, const char* key) { return optionalIntAtLeast(map, key, 1); }

bool requiredBool(const Json& map, const char* key)
{
    const Json* value = field(map, key);
    if (value == nullptr || !value->is_boolean()) {
        reject("Mirel服务响应布尔字段格式无效。");
    }
    return value->get<bool>();
}

Instant requiredDateTime(const Json& map, const char* key)
{
    // Empty text is refused here as well, since optionalDateTime reports it as no time.
    const auto time = optionalDateTime(map, key);
    if (!time) {
        reject("Mirel服务响应时间字段格式无效。");
    }
    return *time;
}

std::optional<Instant> optionalDateTime(const Json& map, const char* key)
{
    const Json* value = field(map, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        reject("Mirel服务响应时间字段格式无效。");
    }
    const QString text = toQString(value->get_ref<const std::string&>());
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const auto time = Instant::parseIso8601(text);
    if (!time) {
        reject("Mirel服务响应时间字段格式无效。");
    }
    return time;
}

std::optional<Instant> optionalTimezoneAwareDateTime(const Json& map, const char* key)
{
    // Tests only the ending, and leaves the rest to the parser: "Z" and "+08:00" pass, "+0800" and
    // a lower-case "z" do not. \z matches only at the very end, so a trailing newline is refused.
    static const QRegularExpression zoneSuffix(QStringLiteral("(?:Z|[+-][0-9]{2}:[0-9]{2})\\z"));
    const Json* value = field(map, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        reject("Mirel服务响应时间字段缺少时区。");
    }
    const QString text = toQString(value->get_ref<const std::string&>());
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (!zoneSuffix.match(text).hasMatch()) {
        reject("Mirel服务响应时间字段缺少时区。");
    }
    const auto time = Instant::parseIso8601(text);
    if (!time) {
        reject("Mirel服务响应时间字段格式无效。");
    }
    return time;
}

std::optional<QString> castText(const Json& map, const char* key)
{
    const Json* value = field(map, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw AssistantTypeError(QStringLiteral("Mirel记录字段 %1 的类型无效。").arg(QString::fromLatin1(key)));
    }
    return toQString(value->get_ref<const std::string&>());
}

const Json& castObject(const Json& value)
{
    if (!value.is_object()) {
        throw AssistantTypeError(QStringLiteral("Mirel记录不是对象。"));
    }
    return value;
}

// Checks the shape first and repeats second, each with its own message. The closing choice is left
// out of the repeat check: a list of five needs four distinct labels and four distinct messages,
// compared without regard to case. Labels and messages are kept in separate sets, so a label may
// equal a message.
void requireValidSuggestions(const QList<AssistantSuggestion>& suggestions)
{
    if (suggestions.isEmpty()) {
        return;
    }
    const qsizetype count = suggestions.size();
    bool shaped = count >= 2 && count <= 5 && suggestions.last().isOther;
    for (qsizetype i = 0; shaped && i + 1 < count; ++i) {
        shaped = !suggestions[i].isOther;
    }
    if (!shaped) {
        reject("Mirel建议选项格式无效。");
    }
    QSet<QString> labels;
    QSet<QString> messages;
    for (qsizetype i = 0; i + 1 < count; ++i) {
        labels.insert(suggestions[i].label.toLower());
        messages.insert(suggestions[i].message.toLower());
    }
    if (labels.size() != count - 1 || messages.size() != count - 1) {
        reject("Mirel建议选项包含重复内容。");
    }
}

QString dateOnlyString(const QDate& date)
{
    // Each number is padded with zeros to its width: year 987, month 3, day 5 gives "0987-03-05".
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString dateOnlyString(const QDateTime& time) { return dateOnlyString(time.date()); }

Json instantJson(const Instant& time) { return orvu::toJson(time.toIso8601()); }

// An absent text is written as an explicit null, which field() reads back as absent.
Json optionalTextJson(const std::optional<QString>& text) { return text ? orvu::toJson(*text) : Json(nullptr); }

} // namespace orvu::assistant_json
