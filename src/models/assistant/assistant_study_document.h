#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

namespace orvu {

// The document a study conversation or a study window is about.
struct AssistantStudyDocument {
    QString key; // 64 lower-case hexadecimal digits; 1 to 128 characters, kept untrimmed
    QString title; // trimmed, not empty
    QString sourceUrl; // trimmed, not empty

    [[nodiscard]] Json toJson() const;
    // The strict reader of stored conversations: an object with "key", "title" and "source_url"
    // within their limits, else FormatException "Mirel学业文件格式无效。".
    [[nodiscard]] static AssistantStudyDocument fromJson(const Json& json);
    // The same rules for the study-window argument, where a bad document is simply none.
    [[nodiscard]] static std::optional<AssistantStudyDocument> tryFromJson(const Json& json);

    bool operator==(const AssistantStudyDocument&) const = default;
};

} // namespace orvu
