#pragma once

#include "core/exceptions.h"
#include "models/assistant/assistant_conversation.h"
#include "platform/preferences.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace orvu {

// A failure of the assistant's history or thinking-mode store; its message is shown as it is.
class AssistantHistoryException : public OrvuError {
public:
    using OrvuError::OrvuError;
};

// The account's conversations on this device.
class AssistantHistoryStore {
public:
    virtual ~AssistantHistoryStore() = default;
    // Never fails for a bad stored value: what cannot be read is left out or reads as empty.
    [[nodiscard]] virtual QCoro::Task<QList<AssistantConversation>> load(QString owner) = 0;
    // AssistantHistoryException "无法保存Mirel本地历史。" when the write was refused.
    [[nodiscard]] virtual QCoro::Task<> save(QString owner, QList<AssistantConversation> conversations) = 0;
};

// Conversations kept per account: 36 at most.
inline constexpr qsizetype kAssistantStoredConversations = 36;

// "orvu.ai_assistant.history.v1." and the owner digest (the owner trimmed and lower-cased).
[[nodiscard]] QString assistantHistoryKey(const QString& owner);
// A conversation as it is stored: the last 40 messages, the title and texts cut, only the parts of a
// message worth keeping, running progress lines marked completed.
[[nodiscard]] AssistantConversation boundedForStorage(const AssistantConversation& conversation);

// The history as a JSON array in the preferences store, asked of its factory on every call.
class SharedPreferencesAssistantHistoryStore final : public AssistantHistoryStore {
public:
    using Factory = std::function<std::shared_ptr<Preferences>()>;
    explicit SharedPreferencesAssistantHistoryStore(Factory factory = {});

    [[nodiscard]] QCoro::Task<QList<AssistantConversation>> load(QString owner) override;
    [[nodiscard]] QCoro::Task<> save(QString owner, QList<AssistantConversation> conversations) override;

    // The synchronous forms of both, for callers off a coroutine (and the benchmark).
    [[nodiscard]] QList<AssistantConversation> loadNow(const QString& owner) const;
    void saveNow(const QString& owner, const QList<AssistantConversation>& conversations) const;

private:
    Factory _factory;
};

} // namespace orvu
