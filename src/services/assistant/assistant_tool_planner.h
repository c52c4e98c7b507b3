#pragma once

#include "models/assistant/assistant_enums.h"

#include <QList>
#include <QString>

namespace orvu {

// The sources a question needs by its wording, and whether it asks where the user is.
struct AssistantToolPlan {
    QList<AssistantContextSource> sources; // in the order the rules add them
    bool locationRequested = false;

    bool operator==(const AssistantToolPlan&) const = default;
};

// Decides on the device, from fixed Chinese and English keywords and a few patterns, which
// context sources a question needs. In an agent turn these are the only tools the backend gets,
// and the location flag is the only permission for the location tool.
class AssistantToolPlanner {
public:
    // Every source but the current location is added only when allowed offers it.
    [[nodiscard]] static AssistantToolPlan plan(const QString& question, const QList<AssistantContextSource>& allowed);
};

} // namespace orvu
