#pragma once

#include "core/json.h"
#include "models/assistant/assistant_backend_records.h"
#include "models/assistant/assistant_chat_records.h"
#include "models/assistant/assistant_context_payload.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvu {

// A tool the backend asks the client to run in an agent round.
struct AssistantAgentToolCall {
    QString callId; // not blank, at most 200 characters
    QString name; // "^[a-z][a-z0-9_]*$", at most 80 characters
    Json arguments = Json::object();

    // "Mirel工具调用格式无效。" for a bad id or name; the field readers' own messages otherwise.
    [[nodiscard]] static AssistantAgentToolCall fromJson(const Json& map);
    bool operator==(const AssistantAgentToolCall&) const = default;
};

struct AssistantAgentToolResult {
    QString callId;
    AssistantContextPayload context;

    [[nodiscard]] Json toJson() const;
};

// One agent round: either tools to run (with the token that continues the turn) or the answer.
struct AssistantAgentTurnResult {
    QString requestId;
    QString conversationId;
    QList<AssistantAgentToolCall> toolCalls;
    QString continuationToken; // empty when none
    std::optional<AssistantChatResult> chatResult;
    AssistantQuota quota;

    [[nodiscard]] static AssistantAgentTurnResult fromJson(const Json& map);
    bool operator==(const AssistantAgentTurnResult&) const = default;
};

} // namespace orvu
