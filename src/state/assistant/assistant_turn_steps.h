#pragma once

#include "core/clock.h"
#include "models/assistant/assistant_backend_records.h"
#include "models/assistant/assistant_chat_records.h"
#include "models/assistant/assistant_context_payload.h"
#include "services/assistant/ai_assistant_service.h"
#include "services/assistant/assistant_location_service.h"
#include "state/assistant/assistant_context_builder.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvu {

// What a route of a turn reaches of the controller that runs it. Every callback is bound to the
// turn's own request id, owner and generation.
struct AssistantTurnHooks {
    // The turn is still the controller's: same owner and generation, and still pending.
    std::function<bool()> isActive;
    // Adds a progress line to the turn's pending record.
    std::function<void(const QString&)> updateProgress;
    // The service's own progress reports.
    AssistantProgressCallback remoteProgress;
    // The quota an answer or a round brought, stored and notified.
    std::function<void(const AssistantQuota&)> updateQuota;
    // A fresh client request id for each call that needs one.
    std::function<QString()> createRequestId;
};

// The collaborators a route works with; the controller keeps them for its life.
struct AssistantTurnServices {
    AiAssistantService* service = nullptr;
    std::shared_ptr<AssistantContextBuilder> builder;
    std::shared_ptr<AssistantLocationService> location;
    // Measures an agent turn's time budget and dates the actions' expiry.
    std::shared_ptr<Clock> clock;
};

// What a planned or agent route hands back: the context it sent and the answer to it.
struct AssistantTurnAnswer {
    AssistantContextPayload payload;
    AssistantChatResult answer;
};

} // namespace orvu
