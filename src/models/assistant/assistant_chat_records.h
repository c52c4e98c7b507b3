#pragma once

#include "core/json.h"
#include "models/assistant/assistant_action.h"
#include "models/assistant/assistant_backend_records.h"
#include "models/assistant/assistant_enums.h"
#include "models/assistant/assistant_models.h"

#include <QList>
#include <QString>

namespace orvu {

// One answer of the assistant: the text, the actions it proposes, the follow-up choices and the
// memories it suggests, with the quota after it. The request id and usage are checked, not kept.
struct AssistantChatResult {
    QString answer;
    QList<AssistantAction> actions;
    QList<AssistantSuggestion> suggestions;
    QList<AssistantMemorySuggestion> memorySuggestions; // the first 3
    AssistantQuota quota;

    [[nodiscard]] static AssistantChatResult fromJson(const Json& map);
    bool operator==(const AssistantChatResult&) const = default;
};

// Which context sources the backend wants for a question.
struct AssistantContextPlan {
    QList<AssistantContextSource> sources; // distinct, in the order sent
    AssistantQuota quota;

    // "Mirel上下文规划结果格式无效。" without a list, "Mirel上下文规划结果包含重复来源。" for a repeat.
    [[nodiscard]] static AssistantContextPlan fromJson(const Json& map);
    bool operator==(const AssistantContextPlan&) const = default;
};

} // namespace orvu
