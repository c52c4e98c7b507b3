#pragma once

#include "models/assistant/assistant_agent_records.h"
#include "services/assistant/ai_assistant_exceptions.h"
#include "services/assistant/assistant_location_service.h"
#include "state/assistant/assistant_context_builder.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace orvu {

// One of the sixteen tools an agent round may ask for: one per context source.
struct AssistantAgentTool {
    QString name;
    AssistantContextSource source;
    QString label; // shown in the progress line
};

// Runs one tool call of an agent round on the device: checks its name and arguments, prepares
// what it needs, and answers with a payload that covers exactly its one source.
class AssistantContextToolExecutor {
public:
    AssistantContextToolExecutor(
        std::shared_ptr<AssistantContextBuilder> builder, std::shared_ptr<AssistantLocationService> location);

    [[nodiscard]] static const QList<AssistantAgentTool>& tools();
    [[nodiscard]] static std::optional<AssistantAgentTool> toolNamed(const QString& name);

    // locationRequested: the question asked where the user is; only then is a fix taken.
    [[nodiscard]] QCoro::Task<AssistantAgentToolResult> execute(
        AssistantAgentToolCall call, bool locationRequested, std::function<void(const QString&)> onProgress);

    // The sources of all payloads in first-seen order, each section from the last payload that
    // covers its source.
    [[nodiscard]] static AssistantContextPayload merge(const QList<AssistantContextPayload>& payloads);

private:
    std::shared_ptr<AssistantContextBuilder> _builder;
    std::shared_ptr<AssistantLocationService> _location;
};

} // namespace orvu
