#pragma once

#include <QString>

namespace orvu {

// Helpers the assistant's actions share with the stores they act on.
class AssistantActionRuntime {
public:
    // The account name as every per-account store keys it: trimmed and lower-cased.
    [[nodiscard]] static QString normalizeOwner(const QString& username);
};

} // namespace orvu
