/*
 * Remembers one thinking mode per account as a short text in the preferences, keyed by the owner
 * digest. Reading is lenient and falls back to medium, while a refused write is reported as an
 * exception.
 */
#include "services/assistant/assistant_thinking_mode_store.h"

#include "core/exceptions.h"
#include "core/owner_digest.h"
#include "platform/shared_preferences.h"
#include "services/assistant/assistant_history_store.h"

namespace orvu {

QString assistantThinkingModeKey(const QString& owner)
{
    return QStringLiteral("orvu.ai_assistant.thinking_mode.v1.") + ownerDigest(owner);
}

SharedPreferencesAssistantThinkingModeStore::SharedPreferencesAssistantThinkingModeStore(Factory factory)
    : _factory(factory ? std::move(factory) : Factory(&sharedPreferences))
{
}

QCoro::Task<AssistantThinkingMode> SharedPreferencesAssistantThinkingModeStore::load(QString owner)
{
    const std::optional<QString> text = _factory()->getString(assistantThinkingModeKey(owner));
    if (!text || text->isEmpty()) {
        co_return AssistantThinkingMode::medium;
    }
    try {
        // The counterpart of wireName() in save(). Text it does not recognise raises
        // FormatException, which gives medium just as a missing value does.
        co_return parseAssistantThinkingMode(*text);
    } catch (const FormatException&) {
        co_return AssistantThinkingMode::medium;
    }
}

QCoro::Task<> SharedPreferencesAssistantThinkingModeStore::save(QString owner, AssistantThinkingMode mode)
{
    if (!_factory()->setString(assistantThinkingModeKey(owner), wireName(mode))) {
        // Shares the history store's exception type, so one handler can serve both stores.
        throw AssistantHistoryException(QStringLiteral("无法保存Mirel思考强度。"));
    }
    co_return;
}

} // namespace orvu
