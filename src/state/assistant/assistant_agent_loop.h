#pragma once

#include "models/assistant/assistant_action.h"
#include "models/assistant/assistant_enums.h"
#include "models/assistant/assistant_models.h"
#include "state/assistant/assistant_turn_steps.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

namespace orvu {

// What an agent turn starts from; all of it is fixed when the turn begins.
struct AssistantAgentLoopRequest {
    int protocolVersion = 1;
    bool locationRequested = false;
    QList<AssistantActionType> offeredActions;
    // The local plan's sources: the only tools the backend may ask for.
    QList<AssistantContextSource> allowedSources;
    std::chrono::seconds timeBudget { 480 };
    QList<AssistantConversationMessage> history;
    int maxOutputTokens = 2000;
    QString question;
    // The turn's request id, which the backend keeps as the agent conversation of every round.
    QString requestId;
    QString owner;
    AssistantThinkingMode thinkingMode = AssistantThinkingMode::medium;
};

// The budget of an agent turn: a fixed 480 s before protocol 2, the backend's own budget and a
// minute of slack from it.
[[nodiscard]] std::chrono::seconds assistantAgentTimeBudget(int protocolVersion, qint64 executionBudgetSeconds);

// The route for backends that speak the agent protocol: the backend asks for up to four tools a
// round, they run here one after another on the user's own data, and their results go back until
// it answers. At a limit it answers from what was loaded with one plain chat request.
class AssistantAgentLoop {
public:
    AssistantAgentLoop(AssistantTurnServices services, AssistantTurnHooks hooks);

    // None when the turn stopped being active; a failure is the turn's failure.
    [[nodiscard]] QCoro::Task<std::optional<AssistantTurnAnswer>> run(AssistantAgentLoopRequest request);

    // The backend's limits that end the loop with an answer from the evidence so far.
    [[nodiscard]] static bool shouldFinalizeFromLoadedEvidence(const std::exception_ptr& error);

private:
    AssistantTurnServices _services;
    AssistantTurnHooks _hooks;
};

} // namespace orvu
