#include "core/json.h"
#include "core/json_shape.h"

#include "core/exceptions.h"

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace orvu {

namespace {

const JsonShape& wholeShape()
{
    static const JsonShape whole;
    return whole;
}

// Hashes of the keys built so far in one object, so a repeated key is found without comparing
// every earlier key's text.
class KeyHashes {
public:
    explicit KeyHashes(size_t expected) { _hashes.reserve(expected); }
    // The index of an earlier member with this key, or -1; records the key otherwise.
    template <typename Members> std::ptrdiff_t find(std::string_view key, const Members& members)
    {
        const size_t hash = std::hash<std::string_view> {}(key);
        for (size_t i = 0; i < _hashes.size(); ++i) {
            if (_hashes[i] == hash && (members.begin() + std::ptrdiff_t(i))->first == key) {
                return std::ptrdiff_t(i);
            }
        }
        _hashes.push_back(hash);
        return -1;
    }

private:
    std::vector<size_t> _hashes;
};

// simdjson reads about three times faster than nlohmann's own parser; the tree is still ours.
Json fromSimdjson(simdjson::dom::element element, const JsonShape& shape)
{
    using Kind = simdjson::dom::element_type;
    switch (element.type()) {
    case Kind::OBJECT: {
        const simdjson::dom::object object = element.get_object().value_unsafe();
        Json result(Json::value_t::object);
        auto& members = *result.get_ptr<Json::object_t*>();
        size_t kept = object.size();
        if (!shape.everyMember) {
            // The exact count: a block a little too large is a large allocation, which makes
            // glibc sweep its small free chunks every time.
            kept = 0;
            for (const simdjson::dom::key_value_pair field : object) {
                kept += shape.find(field.key) ? 1 : 0;
            }
        }
        members.reserve(kept);
        KeyHashes seen(kept);
        for (const simdjson::dom::key_value_pair field : object) {
            const JsonShape* inner = shape.find(field.key);
            if (!inner) {
                continue;
            }
            // A repeated key keeps its first place and its last value, as nlohmann's parser does.
            const std::ptrdiff_t earlier = seen.find(field.key, members);
            if (earlier < 0) {
                members.emplace_back(std::string(field.key), fromSimdjson(field.value, *inner));
            } else {
                (members.begin() + earlier)->second = fromSimdjson(field.value, *inner);
            }
        }
        return result;
    }
    case Kind::ARRAY: {
        const simdjson::dom::array array = element.get_array().value_unsafe();
        Json result(Json::value_t::array);
        auto& items = *result.get_ptr<Json::array_t*>();
        items.reserve(array.size());
        for (const simdjson::dom::element item : array) {
            items.push_back(fromSimdjson(item, shape));
        }
        return result;
    }
    case Kind::STRING:
        return Json(std::string(element.get_string().value_unsafe()));
    case Kind::INT64: {
        // nlohmann keeps non-negative integers unsigned; callers compare kinds.
        const int64_t value = element.get_int64().value_unsafe();
        return value >= 0 ? Json(uint64_t(value)) : Json(value);
    }
    case Kind::UINT64:
        return Json(element.get_uint64().value_unsafe());
    case Kind::DOUBLE:
        return Json(element.get_double().value_unsafe());
    case Kind::BOOL:
        return Json(element.get_bool().value_unsafe());
    case Kind::NULL_VALUE:
        break;
    }
    return Json(nullptr);
}

// Nothing when simdjson refuses the text; nlohmann then decides, so both paths accept and refuse
// exactly the same documents and report nlohmann's messages.
std::optional<Json> fastParse(const QByteArray& bytes, const JsonShape& shape = wholeShape())
{
    thread_local simdjson::dom::parser parser;
    // simdjson reads past the end: a padded copy in a buffer kept per thread, so a large answer
    // costs no fresh allocation (a new multi-megabyte block makes glibc consolidate its heap).
    thread_local std::vector<char> padded;
    const size_t size = size_t(bytes.size());
    if (padded.size() < size + simdjson::SIMDJSON_PADDING) {
        padded.resize(size + simdjson::SIMDJSON_PADDING);
    }
    std::memcpy(padded.data(), bytes.constData(), size);
    std::memset(padded.data() + size, 0, simdjson::SIMDJSON_PADDING);
    simdjson::dom::element root;
    const simdjson::error_code error = parser.parse(padded.data(), size, false).get(root);
    std::optional<Json> result;
    if (error == simdjson::SUCCESS) {
        result = fromSimdjson(root, shape);
    }
    constexpr size_t keptBytes = size_t(16) << 20;
    if (padded.size() > keptBytes) {
        std::vector<char>().swap(padded);
    }
    return result;
}

// simdjson's limit, so both readers refuse the same documents; deeper trees would also overflow
// the stack in the recursive copies and dumps of the tree.
constexpr int kMaxJsonDepth = 1024;

// Whether arrays and objects nest deeper than the limit, strings skipped; a linear scan.
bool nestsTooDeep(const QByteArray& bytes)
{
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0, n = bytes.size(); i < n; ++i) {
        const char c = bytes[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

Json parseJson(const QByteArray& bytes, const QString& errorMessage)
{
    if (std::optional<Json> value = fastParse(bytes)) {
        return std::move(*value);
    }
    if (nestsTooDeep(bytes)) {
        throw FormatException(
            errorMessage.isEmpty() ? QStringLiteral("The document is nested too deeply.") : errorMessage);
    }
    try {
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::exception& error) {
        throw FormatException(errorMessage.isEmpty() ? QString::fromUtf8(error.what()) : errorMessage);
    }
}

std::optional<Json> tryParseJson(const QByteArray& bytes)
{
    if (std::optional<Json> value = fastParse(bytes)) {
        return value;
    }
    if (nestsTooDeep(bytes)) {
        return std::nullopt;
    }
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

std::optional<Json> tryParseJson(const QByteArray& bytes, const JsonShape& shape)
{
    if (std::optional<Json> value = fastParse(bytes, shape)) {
        return value;
    }
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

namespace {

size_t shapeSlot(std::string_view key)
{
    const size_t first = key.empty() ? 0 : static_cast<unsigned char>(key.front());
    return ((key.size() & 63) << 6) | (first & 63);
}

} // namespace

void JsonShape::_index(std::string_view key)
{
    const size_t slot = shapeSlot(key);
    _seen[slot >> 6] |= uint64_t(1) << (slot & 63);
}

JsonShape JsonShape::only(std::initializer_list<const char*> keys)
{
    JsonShape shape;
    shape.everyMember = false;
    for (const char* key : keys) {
        shape.members.emplace_back(key, JsonShape());
        shape._index(key);
    }
    return shape;
}

JsonShape JsonShape::with(std::string key, JsonShape shape) &&
{
    for (auto& [name, inner] : members) {
        if (name == key) {
            inner = std::move(shape);
            return std::move(*this);
        }
    }
    _index(key);
    members.emplace_back(std::move(key), std::move(shape));
    return std::move(*this);
}

const JsonShape* JsonShape::find(std::string_view key) const
{
    const size_t slot = shapeSlot(key);
    if ((_seen[slot >> 6] >> (slot & 63)) & 1) {
        for (const auto& [name, inner] : members) {
            if (name == key) {
                return &inner;
            }
        }
    }
    return everyMember ? &wholeShape() : nullptr;
}

QByteArray dumpJson(const Json& value)
{
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString dumpJsonText(const Json& value) { return QString::fromUtf8(dumpJson(value)); }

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
