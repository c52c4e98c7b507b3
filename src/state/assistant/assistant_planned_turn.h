#pragma once

#include "models/assistant/assistant_action.h"
#include "models/assistant/assistant_backend_records.h"
#include "models/assistant/assistant_models.h"
#include "services/assistant/assistant_tool_planner.h"
#include "state/assistant/assistant_turn_steps.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace orvu {

// What a planned turn starts from; all of it is fixed when the turn begins.
struct AssistantPlannedTurnRequest {
    QString requestId;
    QString owner;
    QString prompt;
    QList<AssistantConversationMessage> history;
    QList<AssistantInputAttachment> attachments; // the files for Mirel to read
    QList<AssistantActionType> offeredActions;
    QList<AssistantContextSource> planningSources;
    AssistantToolPlan localPlan;
    AssistantCapabilities capabilities;
};

// The route for backends without the agent protocol and for questions with files to read: the
// backend picks the sources, they are loaded here, and one chat request carries them.
class AssistantPlannedTurn {
public:
    // timetableError: the session's last timetable failure, or none.
    AssistantPlannedTurn(AssistantTurnServices services, AssistantTurnHooks hooks,
        std::function<std::optional<QString>()> timetableError);

    // None when the turn stopped being active; a failure is the turn's failure.
    [[nodiscard]] QCoro::Task<std::optional<AssistantTurnAnswer>> run(AssistantPlannedTurnRequest request);

    // Sends the question with its context under the turn's own request id. The service keeps the
    // request idempotent and reconciles it after transport failures, so nothing is repeated here.
    [[nodiscard]] QCoro::Task<std::optional<AssistantChatResult>> chatWithRetry(
        QList<AssistantInputAttachment> attachments, AssistantContextPayload payload,
        QList<AssistantConversationMessage> history, QString prompt, QString requestId, QString owner);

    // A planning failure after which the local plan may stand in.
    [[nodiscard]] static bool canUseLocalPlanningFallback(const std::exception_ptr& error);

private:
    AssistantTurnServices _services;
    AssistantTurnHooks _hooks;
    std::function<std::optional<QString>()> _timetableError;
};

} // namespace orvu
