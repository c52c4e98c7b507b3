#pragma once

#include "core/json.h"

namespace orvu {

// One analysed inbox message of the mail radar. Kept as the object it was read from until the
// radar gives it fields of its own.
struct MailRadarItem {
    Json object = Json::object();

    [[nodiscard]] Json toJson() const { return object; }
    // FormatException "邮件雷达条目格式无效。" for anything but an object.
    [[nodiscard]] static MailRadarItem fromJson(const Json& value);

    bool operator==(const MailRadarItem&) const = default;
};

} // namespace orvu
