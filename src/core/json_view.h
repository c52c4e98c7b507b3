#pragma once

#include "core/json.h"

#include <QByteArray>

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace orvu {

class JsonKeys;

// A value of a parsed document, read in place: records of large answers are read straight from
// the parser's document instead of a tree built first. It borrows from its document (or tree) and
// is valid as long as that lives.
class JsonView {
public:
    enum class Kind : uint8_t { absent, null, string, integer, unsignedInteger, decimal, boolean, object, array };

    // Absent: what a member lookup gives for a key the object lacks.
    JsonView() = default;
    explicit JsonView(const Json& value);

    [[nodiscard]] Kind kind() const { return _kind; }
    // Absent or null.
    [[nodiscard]] bool isNull() const { return _kind == Kind::absent || _kind == Kind::null; }
    [[nodiscard]] bool isString() const { return _kind == Kind::string; }
    [[nodiscard]] bool isObject() const { return _kind == Kind::object; }
    [[nodiscard]] bool isArray() const { return _kind == Kind::array; }
    // The text of a string (UTF-8), else empty.
    [[nodiscard]] std::string_view text() const
    {
        return _kind == Kind::string ? std::string_view(_payload.text.data, _payload.text.size) : std::string_view();
    }
    // The number or boolean of a value of that kind.
    [[nodiscard]] int64_t integer() const { return _payload.integer; }
    [[nodiscard]] uint64_t unsignedInteger() const { return _payload.unsignedInteger; }
    [[nodiscard]] double decimal() const { return _payload.decimal; }
    [[nodiscard]] bool boolean() const { return _payload.boolean; }

    // The values of an object's members named in keys, into out (one per key; absent for a key the
    // object lacks, all absent when this is no object). A repeated key gives its last value, as the
    // tree does.
    void readMembers(const JsonKeys& keys, JsonView* out) const;
    // The elements of an array; nothing for any other value.
    [[nodiscard]] std::vector<JsonView> elements() const;
    // A copy as our tree.
    [[nodiscard]] Json toJson() const;

private:
    friend struct JsonViewAccess;
    struct Text {
        const char* data;
        size_t size;
    };
    // Small, so that records copy views freely.
    union Payload {
        int64_t integer;
        uint64_t unsignedInteger;
        double decimal;
        bool boolean;
        Text text;
        // An object or array: the tree's node, or the parser's element (kept as its bytes, so this
        // header needs no parser).
        const Json* tree;
        alignas(void*) unsigned char element[2 * sizeof(void*)];
    };
    Kind _kind = Kind::absent;
    bool _inTree = false;
    Payload _payload {};
};

// The member names a record reads, looked up without comparing most keys' text.
class JsonKeys {
public:
    JsonKeys(std::initializer_list<std::string_view> keys);
    [[nodiscard]] size_t size() const { return _keys.size(); }
    // The position of key in the list, or -1. Inline: it runs for every member of every record.
    [[nodiscard]] int indexOf(std::string_view key) const
    {
        const size_t length = key.size();
        for (uint64_t candidates = _byLength[length < 63 ? length : 63]; candidates != 0;
             candidates &= candidates - 1) {
            const int index = std::countr_zero(candidates);
            const std::string_view name = _keys[size_t(index)];
            if (name.size() != length) {
                continue;
            }
            size_t i = 0;
            while (i < length && name[i] == key[i]) {
                ++i;
            }
            if (i == length) {
                return index;
            }
        }
        return -1;
    }

private:
    std::vector<std::string_view> _keys;
    // For each key length (up to 63), which positions have it, as a bit set.
    std::vector<uint64_t> _byLength = std::vector<uint64_t>(64, 0);
};

// The members of one object that a record reads, each read once and then found by name. N is the
// number of keys.
template <size_t N> class JsonMembers {
public:
    JsonMembers(JsonView object, const JsonKeys& keys)
        : _keys(keys)
    {
        if (keys.size() != N) {
            qFatal("JsonMembers: %zu keys for %zu places", keys.size(), N);
        }
        object.readMembers(keys, _values.data());
    }
    // The member's value; key is one of the keys.
    [[nodiscard]] JsonView operator[](std::string_view key) const
    {
        const int index = _keys.indexOf(key);
        return index < 0 ? JsonView() : _values[size_t(index)];
    }

private:
    const JsonKeys& _keys;
    std::array<JsonView, N> _values;
};

// A parsed document that records read in place (through its root view). It accepts and refuses
// exactly the documents tryParseJson does; a document only nlohmann's reader takes is held as our
// tree instead.
class JsonDocument {
public:
    [[nodiscard]] static std::optional<JsonDocument> parse(const QByteArray& bytes);
    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;
    ~JsonDocument();

    [[nodiscard]] JsonView root() const;

private:
    struct State;
    explicit JsonDocument(std::unique_ptr<State> state);
    std::unique_ptr<State> _state;
};

} // namespace orvu
