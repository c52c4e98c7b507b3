#pragma once

#include "core/json.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvu {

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

// The same documents accepted and refused, but only the shape's members built. (A document only
// nlohmann's reader takes comes back whole.)
[[nodiscard]] std::optional<Json> tryParseJson(const QByteArray& bytes, const JsonShape& shape);

} // namespace orvu
