#pragma once

#include "models/assistant/assistant_memory_entry.h"
#include "platform/preferences.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace orvu {

// The account's memories on this device, tombstones included. The owner is hashed as given: the
// caller passes the owner key already normalised.
class AssistantMemoryStore {
public:
    virtual ~AssistantMemoryStore() = default;
    // FormatException "这台设备上的Mirel记忆无法读取。" when the stored list cannot be read.
    [[nodiscard]] virtual QCoro::Task<QList<AssistantMemoryEntry>> load(QString owner) = 0;
    // FormatException "无法保存Mirel记忆。" when the write was refused.
    [[nodiscard]] virtual QCoro::Task<> save(QString owner, QList<AssistantMemoryEntry> entries) = 0;
};

// "orvu.ai_assistant.memories." and the digest of the owner text as given.
[[nodiscard]] QString assistantMemoryKey(const QString& owner);

class SharedPreferencesAssistantMemoryStore final : public AssistantMemoryStore {
public:
    using Factory = std::function<std::shared_ptr<Preferences>()>;
    explicit SharedPreferencesAssistantMemoryStore(Factory factory = {});

    [[nodiscard]] QCoro::Task<QList<AssistantMemoryEntry>> load(QString owner) override;
    [[nodiscard]] QCoro::Task<> save(QString owner, QList<AssistantMemoryEntry> entries) override;

private:
    Factory _factory;
};

} // namespace orvu
