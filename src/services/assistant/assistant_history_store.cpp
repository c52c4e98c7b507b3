/*
 * Keeps each owner's conversations as one JSON array in the shared preferences. Saving shortens
 * every conversation, sorts them newest first, cuts the list and replaces the whole array; loading
 * parses it, sorts and cuts again. The two directions treat failure differently: text that cannot
 * be read gives an empty list and a log line, while a refused write throws. The coroutine pair
 * only wraps loadNow and saveNow and does its work without suspending.
 */
#include "services/assistant/assistant_history_store.h"

#include "core/failure_text.h"
#include "core/json.h"
#include "core/owner_digest.h"
#include "models/assistant/assistant_json.h"
#include "models/assistant/assistant_logging.h"
#include "platform/shared_preferences.h"

#include <algorithm>

namespace orvu {

namespace {

// The limits for title, content and retry message count UTF-16 units, not bytes; the others count
// list entries.
constexpr qsizetype kStoredMessages = 40;
constexpr qsizetype kStoredTitle = 60;
constexpr qsizetype kStoredContent = 12000;
constexpr qsizetype kStoredActions = 8;
constexpr qsizetype kStoredMemorySuggestions = 3;
constexpr qsizetype kStoredRetryMessage = 4000;
constexpr qsizetype kStoredActivities = 32;

bool isStorableSuggestionSet(const QList<AssistantSuggestion>& suggestions)
{
    // A set outside 2 to 5 is dropped whole, not shortened: six suggestions are stored as none.
    if (suggestions.size() < 2 || suggestions.size() > 5) {
        return false;
    }
    // The validator reports by throwing. Turning that into false costs the message its suggestions
    // but not the whole save.
    try {
        assistant_json::requireValidSuggestions(suggestions);
        return true;
    } catch (const FormatException&) {
        return false;
    }
}

AssistantStoredMessage boundedMessage(const AssistantStoredMessage& message)
{
    // Starts from a full copy, so a field not touched below is stored as it is. A new field that
    // can grow needs its own limit here.
    AssistantStoredMessage bounded = message;
    const bool assistant = message.role == QLatin1String("assistant");
    bounded.content = message.content.left(kStoredContent);
    bounded.actions = message.actions.mid(0, kStoredActions);
    if (!assistant || !isStorableSuggestionSet(message.suggestions)) {
        bounded.suggestions.clear();
    }
    bounded.memorySuggestions
        = assistant ? message.memorySuggestions.mid(0, kStoredMemorySuggestions) : QList<AssistantMemorySuggestion>();
    bounded.compactError = false;
    if (message.retryMessage) {
        bounded.retryMessage = message.retryMessage->left(kStoredRetryMessage);
    }
    // Attachments are never written, so a retry message read back from storage has only its text.
    bounded.retryAttachments.clear();
    bounded.activities.clear();
    for (const AssistantActivity& activity : message.activities.mid(0, kStoredActivities)) {
        bounded.activities.append(activity.copyWith());
    }
    return bounded;
}

// Newest updated first; conversations updated at the same instant keep their order.
void sortNewestFirst(QList<AssistantConversation>& conversations)
{
    std::stable_sort(conversations.begin(), conversations.end(),
        [](const AssistantConversation& a, const AssistantConversation& b) { return a.updatedAt > b.updatedAt; });
}

} // namespace

QString assistantHistoryKey(const QString& owner)
{
    // Loading and saving must both use this key. Changing the prefix would leave existing
    // histories unread.
    return QStringLiteral("orvu.ai_assistant.history.v1.") + ownerDigest(owner);
}

AssistantConversation boundedForStorage(const AssistantConversation& conversation)
{
    AssistantConversation bounded = conversation;
    bounded.title = conversation.title.left(kStoredTitle);
    bounded.messages.clear();
    // The newest messages are kept, from the end of the list. With 45 messages first is 5 and the
    // items 5 to 44 remain; with 12 the subtraction is negative and max makes it 0.
    const qsizetype first = std::max<qsizetype>(0, conversation.messages.size() - kStoredMessages);
    bounded.messages.reserve(conversation.messages.size() - first);
    for (qsizetype i = first; i < conversation.messages.size(); ++i) {
        bounded.messages.append(boundedMessage(conversation.messages.at(i)));
    }
    return bounded;
}

SharedPreferencesAssistantHistoryStore::SharedPreferencesAssistantHistoryStore(Factory factory)
    : _factory(factory ? std::move(factory) : Factory(&sharedPreferences))
{
}

QCoro::Task<QList<AssistantConversation>> SharedPreferencesAssistantHistoryStore::load(QString owner)
{
    co_return loadNow(owner);
}

QCoro::Task<> SharedPreferencesAssistantHistoryStore::save(QString owner, QList<AssistantConversation> conversations)
{
    saveNow(owner, conversations);
    co_return;
}

QList<AssistantConversation> SharedPreferencesAssistantHistoryStore::loadNow(const QString& owner) const
{
    const std::optional<QString> text = _factory()->getString(assistantHistoryKey(owner));
    if (!text || text->isEmpty()) {
        return {};
    }
    try {
        const std::optional<Json> decoded = tryParseJson(text->toUtf8());
        if (!decoded) {
            qCWarning(lcAssistant) << "the stored assistant history is not JSON; it reads as empty";
            return {};
        }
        if (!decoded->is_array()) {
            return {};
        }
        QList<AssistantConversation> conversations;
        for (const Json& element : *decoded) {
            if (!element.is_object()) {
                continue;
            }
            // The inner try limits a malformed conversation to itself: it is logged and skipped,
            // and the others still load. Exceptions other than FormatException reach the outer
            // catch, which discards the whole list.
            try {
                conversations.append(AssistantConversation::fromJson(element));
            } catch (const FormatException& error) {
                qCInfo(lcAssistant) << "a stored conversation was skipped:" << failureText(error);
            }
        }
        // The stored order is not relied on. Sorting before the cut makes sure the oldest
        // conversations are the ones left out.
        sortNewestFirst(conversations);
        return conversations.mid(0, kAssistantStoredConversations);
    } catch (const std::exception& error) {
        qCWarning(lcAssistant) << "the stored assistant history cannot be read; it reads as empty:"
                               << failureText(error);
        return {};
    }
}

void SharedPreferencesAssistantHistoryStore::saveNow(
    const QString& owner, const QList<AssistantConversation>& conversations) const
{
    QList<AssistantConversation> bounded;
    bounded.reserve(conversations.size());
    for (const AssistantConversation& conversation : conversations) {
        bounded.append(boundedForStorage(conversation));
    }
    // Must come before the cut below, or recent conversations at the end of the caller's list
    // would be lost. It sorts the shortened copies, so the caller's own order stays.
    sortNewestFirst(bounded);
    Json array = Json::array();
    for (qsizetype i = 0; i < std::min(bounded.size(), kAssistantStoredConversations); ++i) {
        array.push_back(bounded.at(i).toJson());
    }
    // Unlike a failed read, this is passed on, so the caller learns that the history was not
    // stored.
    if (!_factory()->setString(assistantHistoryKey(owner), dumpJsonText(array))) {
        throw AssistantHistoryException(QStringLiteral("无法保存Mirel本地历史。"));
    }
}

} // namespace orvu
