#pragma once

#include "models/assistant/assistant_action.h"
#include "models/assistant/assistant_enums.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvu {

// One labelled field an action shows before it is confirmed, by its JSON key.
struct AssistantToolPreviewFieldSchema {
    QString name;
    QString label;
    bool required = false;
    int maxLength = 0; // 0: no limit given

    bool operator==(const AssistantToolPreviewFieldSchema&) const = default;
};

// The fixed rules of one action kind, which the interface, the binding and the executor apply.
struct AssistantToolDefinition {
    AssistantActionType type = AssistantActionType::openAppTab;
    AssistantActionRisk risk = AssistantActionRisk::low;
    QList<AssistantContextSource> requiredSources;
    AssistantActionTargetBinding targetBinding = AssistantActionTargetBinding::none;
    QList<AssistantToolPreviewFieldSchema> previewFields;
    bool requiresConfirmation = false;
    AssistantToolExecutionMode executionMode = AssistantToolExecutionMode::handoff;
    QString description; // empty for every kind

    bool operator==(const AssistantToolDefinition&) const = default;
};

class AssistantToolRegistry {
public:
    // Raises FormatException "不支持的Mirel动作：" + the wire name for a kind without one.
    [[nodiscard]] static const AssistantToolDefinition& definitionFor(AssistantActionType type);

    // The one confirmation rule: a kind that needs confirmation but arrives without declaring it
    // is refused, and never carried out as an unconfirmed one. The refusal's message, or none.
    [[nodiscard]] static std::optional<QString> confirmationRefusal(const AssistantAction& action);
};

} // namespace orvu
