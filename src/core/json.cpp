/*
 * Turns JSON bytes into a Json tree, or into views that read the parser's document in place. The
 * bytes go first to simdjson through a padded per-thread buffer; when it refuses them, nlohmann's
 * parser has the last word. Trees from simdjson are built recursively, with a JsonShape choosing
 * the members to build in each object. Views borrow instead: JsonDocument holds either the parser
 * lease or the fallback tree, so it must outlive the views taken from its root. The lease keeps a
 * living document from being overwritten by the next parse on its thread.
 */
#include "core/json.h"
#include "core/json_shape.h"
#include "core/json_view.h"

#include "core/exceptions.h"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace orvu {

namespace {

const JsonShape& wholeShape()
{
    // With no listed members, find on this shape hands back this same object, so one instance
    // serves every depth of a tree. Being static, it outlives the pointers given out to it.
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
        // Position i here must match position i in members, so the caller has to append a member
        // after each -1. Equal hashes are confirmed by text, because different keys can share a
        // hash.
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
        // Repeated keys are counted each time, so the finished object can hold fewer members than
        // this.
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
            // Skipped before seen.find runs, so keys left out do not shift the hash positions, and
            // their values are not converted.
            if (!inner) {
                continue;
            }
            // A repeated key keeps its first place and its last value, as nlohmann's parser does.
            const std::ptrdiff_t earlier = seen.find(field.key, members);
            // For {"a":1,"b":2,"a":3} the third field finds index 0 and replaces the value there,
            // giving {"a":3,"b":2}.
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
            // The shape passes through unchanged: one that keeps just "id" turns [{"id":1,"x":2}]
            // into [{"id":1}].
            items.push_back(fromSimdjson(item, shape));
        }
        return result;
    }
    case Kind::STRING:
        // Copied out of the parser's buffers, so the tree stays valid after the next parse.
        return Json(std::string(element.get_string().value_unsafe()));
    case Kind::INT64: {
        // nlohmann keeps non-negative integers unsigned; callers compare kinds.
        const int64_t value = element.get_int64().value_unsafe();
        // So 5 is stored as unsigned and -5 as signed.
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

// One parser per thread, kept between documents: its buffers are what makes a parse fast. A
// document still alive when another is parsed on the same thread leaves that one its own parser.
class ParserLease {
public:
    ParserLease()
    {
        // The first lease on a thread takes the shared parser; one taken while that is still held
        // gets a fresh parser, freed with the lease.
        Slot& slot = threadSlot();
        if (!slot.busy) {
            slot.busy = true;
            _parser = &slot.parser;
        } else {
            _own = std::make_unique<simdjson::dom::parser>();
            _parser = _own.get();
        }
    }
    ~ParserLease()
    {
        // No parser of its own means this lease holds the thread's slot. The slot is looked up on
        // the running thread, so a lease must end on the thread that took it.
        if (!_own) {
            threadSlot().busy = false;
        }
    }
    // A copy would clear busy a second time, perhaps while a later lease is using the slot.
    ParserLease(const ParserLease&) = delete;
    ParserLease& operator=(const ParserLease&) = delete;

    [[nodiscard]] simdjson::dom::parser& parser() const { return *_parser; }

private:
    struct Slot {
        simdjson::dom::parser parser;
        bool busy = false;
    };
    static Slot& threadSlot()
    {
        thread_local Slot slot;
        return slot;
    }
    // Points into the thread's slot or at _own; it is set for the whole life of the lease.
    simdjson::dom::parser* _parser = nullptr;
    std::unique_ptr<simdjson::dom::parser> _own;
};

// False when simdjson refuses the text. The document lives in the parser, not in the bytes.
bool domParse(simdjson::dom::parser& parser, const QByteArray& bytes, simdjson::dom::element& root)
{
    // simdjson reads past the end: a padded copy in a buffer kept per thread, so a large answer
    // costs no fresh allocation (a new multi-megabyte block makes glibc consolidate its heap).
    thread_local std::vector<char> padded;
    const size_t size = size_t(bytes.size());
    // Grows when needed and otherwise keeps its size, so later documents that fit reuse the same
    // block.
    if (padded.size() < size + simdjson::SIMDJSON_PADDING) {
        padded.resize(size + simdjson::SIMDJSON_PADDING);
    }
    std::memcpy(padded.data(), bytes.constData(), size);
    // The buffer may still hold the tail of an earlier, longer document, so the padding is cleared
    // for each parse.
    std::memset(padded.data() + size, 0, simdjson::SIMDJSON_PADDING);
    // The false tells simdjson that the padding is already there, so it need not make a padded
    // copy itself.
    const simdjson::error_code error = parser.parse(padded.data(), size, false).get(root);
    constexpr size_t keptBytes = size_t(16) << 20;
    // Above 16 MiB (16777216 bytes) the block is released instead of staying with the thread.
    // Swapping with an empty vector does this, while clear() would keep the capacity.
    if (padded.size() > keptBytes) {
        std::vector<char>().swap(padded);
    }
    return error == simdjson::SUCCESS;
}

// Nothing when simdjson refuses the text; nlohmann then decides, so both paths accept and refuse
// exactly the same documents and report nlohmann's messages.
std::optional<Json> fastParse(const QByteArray& bytes, const JsonShape& shape = wholeShape())
{
    const ParserLease lease;
    simdjson::dom::element root;
    if (!domParse(lease.parser(), bytes, root)) {
        return std::nullopt;
    }
    // The tree owns all its data, so the lease can end when this returns.
    return fromSimdjson(root, shape);
}

// simdjson's limit, so both readers refuse the same documents; deeper trees would also overflow
// the stack in the recursive copies and dumps of the tree.
constexpr int kMaxJsonDepth = 1024;

// Whether arrays and objects nest deeper than the limit, strings skipped; a linear scan.
bool nestsTooDeep(const QByteArray& bytes)
{
    // 1024 open brackets still pass; the 1025th makes this true. Unmatched closing brackets can
    // take the count below zero, but the parser that runs next refuses such text anyway.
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

// Tries the fast reader, then checks the depth, then lets nlohmann decide. The depth check has to
// come before Json::parse, which sets no such limit itself.
Json parseJson(const QByteArray& bytes, const QString& errorMessage)
{
    if (std::optional<Json> value = fastParse(bytes)) {
        // Moved out, since returning *value would copy the whole tree.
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

namespace {

// What tryParseJson accepts of a text simdjson refused.
std::optional<Json> slowParse(const QByteArray& bytes)
{
    if (nestsTooDeep(bytes)) {
        return std::nullopt;
    }
    // The last argument turns exceptions off: a syntax error comes back as a discarded value,
    // which must not be mistaken for a JSON null.
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<Json> tryParseJson(const QByteArray& bytes)
{
    if (std::optional<Json> value = fastParse(bytes)) {
        return value;
    }
    return slowParse(bytes);
}

// The shape is applied on the fast path. The fallback builds every member, so callers must cope
// with members they did not list.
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
    // Six bits of length and six of the first byte give a slot from 0 to 4095. For "id" the length
    // is 2 and 'i' is 105, so the slot is 2 * 64 + 41 = 169. Different keys may share a slot, so a
    // match means "perhaps listed".
    const size_t first = key.empty() ? 0 : static_cast<unsigned char>(key.front());
    return ((key.size() & 63) << 6) | (first & 63);
}

} // namespace

// The high six bits of the slot pick one of the 64 words and the low six the bit in it: slot 169
// is bit 41 of word 2. Each entry put in members needs this call, or find can pass over it.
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
        // A default shape keeps everything, so each listed member is built whole until with()
        // narrows it.
        shape.members.emplace_back(key, JsonShape());
        shape._index(key);
    }
    return shape;
}

JsonShape JsonShape::with(std::string key, JsonShape shape) &&
{
    for (auto& [name, inner] : members) {
        if (name == key) {
            // The key was indexed when it was first listed, so just its shape changes.
            inner = std::move(shape);
            return std::move(*this);
        }
    }
    // Indexed before the next line moves the key away.
    _index(key);
    members.emplace_back(std::move(key), std::move(shape));
    return std::move(*this);
}

// The pointer leads into this shape's members or to the shared whole shape, so it must not be kept
// across a change to members.
const JsonShape* JsonShape::find(std::string_view key) const
{
    const size_t slot = shapeSlot(key);
    // A clear bit proves the key is not listed; a set bit still needs the text comparison.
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
    // Starting from an array makes an empty list come out as [] and not null.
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
    // Tested first, because is_number_integer is also true for unsigned values. Values too large
    // are held at the top: 18446744073709551615 gives 9223372036854775807.
    if (value.is_number_unsigned())
        return qint64(std::min<quint64>(value.get<quint64>(), quint64(most)));
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        // 2^63 is the first double past qint64; the lower bound is exact.
        const double whole = std::trunc(value.get<double>());
        // The bounds come before the cast, because converting a double outside the range of qint64
        // is undefined. Truncation goes towards zero, so -2.7 gives -2.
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
    // A member that is null or a number gives the fallback too, while an empty string is returned
    // as it is.
    return jsonString(*it).value_or(fallback);
}

// ---- values read in place ----

// The parser's element kept inside a view as its bytes.
struct JsonViewAccess {
    // Copying the element by memcpy is valid just for a trivially copyable type, and its bytes
    // must fit the space the view sets aside.
    static_assert(std::is_trivially_copyable_v<simdjson::dom::element>);
    static_assert(sizeof(simdjson::dom::element) <= sizeof(JsonView::Payload::element));

    // Into view, whatever it held.
    static void read(simdjson::dom::element element, JsonView& view)
    {
        using Kind = simdjson::dom::element_type;
        // A reused view may have pointed into a tree; a stale flag would make its readers follow
        // the wrong payload member.
        view._inTree = false;
        switch (element.type()) {
        case Kind::OBJECT:
        case Kind::ARRAY:
            view._kind = element.type() == Kind::OBJECT ? JsonView::Kind::object : JsonView::Kind::array;
            std::memcpy(view._payload.element, &element, sizeof(element));
            break;
        case Kind::STRING: {
            const std::string_view text = element.get_string().value_unsafe();
            view._kind = JsonView::Kind::string;
            // Borrowed from the parser's string storage, so the text lasts as long as the parsed
            // document does.
            view._payload.text = { text.data(), text.size() };
            break;
        }
        case Kind::INT64: {
            // As the tree has it: non-negative integers are unsigned.
            const int64_t value = element.get_int64().value_unsafe();
            view._kind = value >= 0 ? JsonView::Kind::unsignedInteger : JsonView::Kind::integer;
            view._payload.integer = value;
            break;
        }
        case Kind::UINT64:
            view._kind = JsonView::Kind::unsignedInteger;
            view._payload.unsignedInteger = element.get_uint64().value_unsafe();
            break;
        case Kind::DOUBLE:
            view._kind = JsonView::Kind::decimal;
            view._payload.decimal = element.get_double().value_unsafe();
            break;
        case Kind::BOOL:
            view._kind = JsonView::Kind::boolean;
            view._payload.boolean = element.get_bool().value_unsafe();
            break;
        case Kind::NULL_VALUE:
            view._kind = JsonView::Kind::null;
            break;
        }
    }

    static JsonView of(simdjson::dom::element element)
    {
        JsonView view;
        read(element, view);
        return view;
    }

    // Just for an object or array view with _inTree false; for others the payload holds something
    // else.
    static simdjson::dom::element element(const JsonView& view)
    {
        simdjson::dom::element element;
        std::memcpy(&element, view._payload.element, sizeof(element));
        return element;
    }
};

// What readMembers starts from, kept in memory: copying it is cheaper than building a fresh view.
const JsonView kAbsentView;

// Containers and strings are borrowed from value, which must stay in place and unchanged while the
// view is used; numbers and booleans are copied.
JsonView::JsonView(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::object:
    case Json::value_t::array:
        _kind = value.is_object() ? Kind::object : Kind::array;
        _inTree = true;
        _payload.tree = &value;
        break;
    case Json::value_t::string: {
        const std::string& text = value.get_ref<const std::string&>();
        _kind = Kind::string;
        _payload.text = { text.data(), text.size() };
        break;
    }
    case Json::value_t::number_integer:
        _kind = Kind::integer;
        _payload.integer = value.get<int64_t>();
        break;
    case Json::value_t::number_unsigned:
        _kind = Kind::unsignedInteger;
        _payload.unsignedInteger = value.get<uint64_t>();
        break;
    case Json::value_t::number_float:
        _kind = Kind::decimal;
        _payload.decimal = value.get<double>();
        break;
    case Json::value_t::boolean:
        _kind = Kind::boolean;
        _payload.boolean = value.get<bool>();
        break;
    case Json::value_t::null:
    case Json::value_t::binary:
    case Json::value_t::discarded:
        // Binary and discarded values have no kind of their own here and read as null.
        _kind = Kind::null;
        break;
    }
}

void JsonView::readMembers(const JsonKeys& keys, JsonView* out) const
{
    // out needs room for keys.size() views. All are reset first, so a reused array keeps nothing
    // from the record before.
    for (size_t i = 0; i < keys.size(); ++i) {
        out[i] = kAbsentView;
    }
    if (_kind != Kind::object) {
        return;
    }
    if (_inTree) {
        for (const auto& [key, value] : _payload.tree->get_ref<const Json::object_t&>()) {
            const int index = keys.indexOf(key);
            if (index >= 0) {
                out[index] = JsonView(value);
            }
        }
        return;
    }
    const simdjson::dom::element element = JsonViewAccess::element(*this);
    const simdjson::dom::object object = element.get_object().value_unsafe();
    for (const simdjson::dom::key_value_pair field : object) {
        const int index = keys.indexOf(field.key);
        if (index >= 0) {
            // For {"a":1,"a":3} and the keys "a" and "c", out[0] is written twice and ends as 3,
            // and out[1] stays absent.
            JsonViewAccess::read(field.value, out[index]);
        }
    }
}

std::vector<JsonView> JsonView::elements() const
{
    std::vector<JsonView> out;
    if (_kind != Kind::array) {
        return out;
    }
    if (_inTree) {
        out.reserve(_payload.tree->size());
        for (const Json& element : *_payload.tree) {
            // Stores the address of the tree's own element, not a copy of it.
            out.emplace_back(element);
        }
        return out;
    }
    const simdjson::dom::element element = JsonViewAccess::element(*this);
    const simdjson::dom::array array = element.get_array().value_unsafe();
    out.reserve(array.size());
    for (const simdjson::dom::element item : array) {
        JsonViewAccess::read(item, out.emplace_back());
    }
    return out;
}

Json JsonView::toJson() const
{
    switch (_kind) {
    case Kind::absent:
    case Kind::null:
        // An absent member becomes null here, so the difference is lost in the tree.
        return Json(nullptr);
    case Kind::string:
        return Json(std::string(text()));
    case Kind::integer:
        return Json(_payload.integer);
    case Kind::unsignedInteger:
        return Json(_payload.unsignedInteger);
    case Kind::decimal:
        return Json(_payload.decimal);
    case Kind::boolean:
        return Json(_payload.boolean);
    case Kind::object:
    case Kind::array:
        break;
    }
    // Either branch gives an independent tree: a deep copy of the node, or a new one built with
    // every member.
    return _inTree ? *_payload.tree : fromSimdjson(JsonViewAccess::element(*this), wholeShape());
}

// Just the views are stored, so the key texts must outlive this object; string literals do.
JsonKeys::JsonKeys(std::initializer_list<std::string_view> keys)
    : _keys(keys)
{
    Q_ASSERT(_keys.size() <= 64);
    for (size_t i = 0; i < _keys.size() && i < 64; ++i) {
        // Bit i stands for position i: for "id", "name" and "kind", slot 2 holds 1 and slot 4
        // holds 6. Lengths of 63 and more share the last slot, which is why indexOf compares sizes
        // as well.
        _byLength[std::min<size_t>(_keys[i].size(), 63)] |= uint64_t(1) << i;
    }
}

struct JsonDocument::State {
    // Held as long as the document, so that another parse on this thread cannot reuse the parser
    // that root points into.
    std::optional<ParserLease> lease;
    simdjson::dom::element root;
    // Held instead when simdjson refused the text and nlohmann took it.
    std::optional<Json> tree;
};

JsonDocument::JsonDocument(std::unique_ptr<State> state)
    : _state(std::move(state))
{
}

// Defined here because destroying State needs its full type. A move hands over the pointer and
// leaves State where it is, so views already taken stay valid.
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

std::optional<JsonDocument> JsonDocument::parse(const QByteArray& bytes)
{
    auto state = std::make_unique<State>();
    state->lease.emplace();
    if (domParse(state->lease->parser(), bytes, state->root)) {
        return JsonDocument(std::move(state));
    }
    // The fallback tree needs no parser, so the thread's slot is freed before the slow parse.
    state->lease.reset();
    state->tree = slowParse(bytes);
    if (!state->tree) {
        return std::nullopt;
    }
    return JsonDocument(std::move(state));
}

JsonView JsonDocument::root() const
{
    // A filled tree marks the fallback case, in which root was not set by a successful parse. A
    // moved-from document has no state and must not be asked.
    return _state->tree ? JsonView(*_state->tree) : JsonViewAccess::of(_state->root);
}

} // namespace orvu
