#pragma once

#include "models/assistant/assistant_context_payload.h"
#include "platform/location_provider.h"
#include "services/assistant/ai_assistant_exceptions.h"

#include <QCoroTask>

#include <memory>

namespace orvu {

// A position could not be taken; the message says why, for the user.
class AssistantLocationException : public AiAssistantException {
public:
    using AiAssistantException::AiAssistantException;
};

// The one position fix a question may ask for. Nothing of it is kept or logged.
class AssistantLocationService {
public:
    virtual ~AssistantLocationService() = default;
    [[nodiscard]] virtual QCoro::Task<AssistantCurrentLocationContext> currentLocation() = 0;
};

class DeviceAssistantLocationService final : public AssistantLocationService {
public:
    static constexpr std::chrono::seconds fixTimeLimit { 12 };

    // Default: the desktop's position source.
    explicit DeviceAssistantLocationService(std::shared_ptr<LocationProvider> provider = {});

    [[nodiscard]] QCoro::Task<AssistantCurrentLocationContext> currentLocation() override;

private:
    std::shared_ptr<LocationProvider> _provider;
};

} // namespace orvu
