#pragma once

#include "models/assistant/assistant_enums.h"
#include "platform/preferences.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace orvu {

// The thinking effort the account chose on this device.
class AssistantThinkingModeStore {
public:
    virtual ~AssistantThinkingModeStore() = default;
    // Medium when nothing or no mode is stored.
    [[nodiscard]] virtual QCoro::Task<AssistantThinkingMode> load(QString owner) = 0;
    // AssistantHistoryException "无法保存Mirel思考强度。" when the write was refused.
    [[nodiscard]] virtual QCoro::Task<> save(QString owner, AssistantThinkingMode mode) = 0;
};

// "orvu.ai_assistant.thinking_mode.v1." and the owner digest (the owner trimmed and lower-cased).
[[nodiscard]] QString assistantThinkingModeKey(const QString& owner);

class SharedPreferencesAssistantThinkingModeStore final : public AssistantThinkingModeStore {
public:
    using Factory = std::function<std::shared_ptr<Preferences>()>;
    explicit SharedPreferencesAssistantThinkingModeStore(Factory factory = {});

    [[nodiscard]] QCoro::Task<AssistantThinkingMode> load(QString owner) override;
    [[nodiscard]] QCoro::Task<> save(QString owner, AssistantThinkingMode mode) override;

private:
    Factory _factory;
};

} // namespace orvu
