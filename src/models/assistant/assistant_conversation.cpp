/*
 * Writes conversations and their messages as JSON, reads them back, and makes changed copies of
 * both. The writers validate nothing; the rules are enforced on reading.
 * AssistantConversation::fromJson checks its own fields, then passes each stored object to
 * AssistantStoredMessage::fromJson, and last compares the kept messages with the conversation's
 * kind. A FormatException from one message costs that message alone, while an AssistantTypeError
 * passes the catch and ends the read, so the exception a check raises decides how much is lost.
 */
#include "models/assistant/assistant_conversation.h"

#include "core/failure_text.h"
#include "models/assistant/assistant_json.h"
#include "models/assistant/assistant_logging.h"

#include <QSet>

namespace orvu {

using namespace assistant_json;

namespace {

[[noreturn]] void reject(const char* message) { throw FormatException(QString::fromUtf8(message)); }

constexpr const char* kBadMessage = "Mirel本地消息格式无效。";
constexpr const char* kBadMessageContent = "Mirel本地建议选项格式无效。";

// A stored time is a text: another kind is a type error, an absent one reads as empty text.
std::optional<Instant> storedTime(const Json& map, const char* key)
{
    const QString text = castText(map, key).value_or(QString());
    return Instant::parseIso8601(text);
}

// An absent key, null or a value that is not an array gives an empty list, and elements that are
// not objects are skipped. The limit counts records kept, not elements seen, and is tested before
// parsing: with limit 3, a number followed by four objects gives the first three objects, and a
// malformed fourth one raises nothing.
template <typename Record> QList<Record> readObjects(const Json& map, const char* key, qsizetype limit = -1)
{
    QList<Record> records;
    const Json* list = field(map, key);
    if (list == nullptr || !list->is_array()) {
        return records;
    }
    for (const Json& element : *list) {
        if (limit >= 0 && records.size() >= limit) {
            break;
        }
        if (element.is_object()) {
            records.append(Record::fromJson(element));
        }
    }
    return records;
}

template <typename Record> Json listJson(const QList<Record>& records)
{
    Json list = Json::array();
    for (const Record& record : records) {
        list.push_back(record.toJson());
    }
    return list;
}

// Applies the same shape and repeat rules as requireValidSuggestions, but answers with a bool so
// the caller can raise its own message; the upper bound of five is the caller's check. For "Yes",
// "yes" and the closing choice, the labels fold to one entry while two are needed, so the list
// fails.
bool validStoredSuggestions(const QList<AssistantSuggestion>& suggestions)
{
    if (suggestions.isEmpty()) {
        return true;
    }
    if (suggestions.size() < 2 || !suggestions.last().isOther) {
        return false;
    }
    QSet<QString> labels;
    QSet<QString> messages;
    for (qsizetype i = 0; i + 1 < suggestions.size(); ++i) {
        if (suggestions[i].isOther) {
            return false;
        }
        labels.insert(suggestions[i].label.toLower());
        messages.insert(suggestions[i].message.toLower());
    }
    return labels.size() == suggestions.size() - 1 && messages.size() == suggestions.size() - 1;
}

} // namespace

bool AssistantStoredMessage::canRetry() const { return isError && retryMessage && !retryMessage->trimmed().isEmpty(); }

Json AssistantStoredMessage::toJson() const
{
    Json json { { "role", orvu::toJson(role) }, { "content", orvu::toJson(content) },
        { "created_at", instantJson(createdAt) }, { "actions", listJson(actions) },
        { "suggestions", listJson(suggestions) } };
    // From here on a key is written only when it differs from the default that the reader assumes
    // for a missing key.
    if (!memorySuggestions.isEmpty()) {
        json["memory_suggestions"] = listJson(memorySuggestions);
    }
    if (isError) {
        json["is_error"] = true;
    }
    if (compactError) {
        json["compact_error"] = true;
    }
    if (isError && retryMessage) {
        json["retry_message"] = orvu::toJson(*retryMessage);
    }
    if (feedback) {
        json["feedback"] = orvu::toJson(wireName(*feedback));
    }
    if (!activities.isEmpty()) {
        json["activities"] = listJson(activities);
    }
    if (studyContext) {
        json["study_context"] = studyContext->toJson();
    }
    return json;
}

AssistantStoredMessage AssistantStoredMessage::fromJson(const Json& map)
{
    castObject(map);
    AssistantStoredMessage message;
    const Json* role = field(map, "role");
    const Json* content = field(map, "content");
    // The kinds are tested by hand, not through castText, so a wrong kind here raises a
    // FormatException and drops one message instead of ending the read. The tests must come before
    // get_ref, which needs a string.
    if (role == nullptr || !role->is_string() || content == nullptr || !content->is_string()) {
        reject(kBadMessage);
    }
    message.role = toQString(role->get_ref<const std::string&>());
    message.content = toQString(content->get_ref<const std::string&>());
    const auto created = storedTime(map, "created_at");
    if ((message.role != QLatin1String("user") && message.role != QLatin1String("assistant"))
        || message.content.trimmed().isEmpty() || !created) {
        reject(kBadMessage);
    }
    message.createdAt = *created;

    message.actions = readObjects<AssistantAction>(map, "actions");
    // Read without a limit so that the check below can see a sixth suggestion and refuse the
    // message. Memory suggestions and activities are cut to their limit instead.
    message.suggestions = readObjects<AssistantSuggestion>(map, "suggestions");
    message.memorySuggestions = readObjects<AssistantMemorySuggestion>(map, "memory_suggestions", 3);
    const Json* isError = field(map, "is_error");
    message.isError = isError != nullptr && isError->is_boolean() && isError->get<bool>();
    const Json* retry = field(map, "retry_message");
    message.feedback = parseOptionalAssistantMessageFeedback(castText(map, "feedback"));
    message.activities = readObjects<AssistantActivity>(map, "activities", 32);
    const Json* compact = field(map, "compact_error");
    bool lostLine = false;
    // A failed activity, or one with the network-lost label, makes an error reply compact even
    // when compact_error is missing or false. On a message that is not an error it has no effect.
    for (const AssistantActivity& activity : message.activities) {
        lostLine = lostLine || activity.failed || activity.label == AssistantActivity::networkLostLabel();
    }
    message.compactError
        = (compact != nullptr && compact->is_boolean() && compact->get<bool>()) || (message.isError && lostLine);
    const Json* study = field(map, "study_context");
    if (study != nullptr && study->is_object()) {
        message.studyContext = AssistantStudyMessageContext::fromJson(*study);
    }

    const bool userCarriesReplyParts = message.isUser()
        && (!message.suggestions.isEmpty() || !message.memorySuggestions.isEmpty() || !message.activities.isEmpty()
            || message.feedback || message.isError);
    // An error reply may still keep its activities and its retry text.
    const bool errorCarriesReplyParts = message.isError
        && (message.feedback || !message.actions.isEmpty() || !message.suggestions.isEmpty()
            || !message.memorySuggestions.isEmpty());
    if (message.suggestions.size() > 5 || userCarriesReplyParts || (message.compactError && !message.isError)
        || errorCarriesReplyParts) {
        reject(kBadMessageContent);
    }
    if (retry != nullptr) {
        if (!retry->is_string()) {
            reject(kBadMessageContent);
        }
        const QString text = toQString(retry->get_ref<const std::string&>());
        // The size is taken untrimmed and in UTF-16 units: 4000 passes, 4001 is refused. This
        // holds even when the message is not an error.
        if (text.trimmed().isEmpty() || text.size() > 4000) {
            reject(kBadMessageContent);
        }
        message.retryMessage = text;
    }
    if (!validStoredSuggestions(message.suggestions)) {
        reject(kBadMessageContent);
    }
    return message;
}

AssistantStoredMessage AssistantStoredMessage::copyWith(const AssistantStoredMessageChanges& changes) const
{
    AssistantStoredMessage copy = *this;
    // An absent feedback value means no change, so removal needs its own flag, and the flag wins
    // when both are set. An empty memory suggestion list, by contrast, is a given value and clears
    // the list.
    if (changes.clearFeedback) {
        copy.feedback.reset();
    } else if (changes.feedback) {
        copy.feedback = changes.feedback;
    }
    if (changes.memorySuggestions) {
        copy.memorySuggestions = *changes.memorySuggestions;
    }
    return copy;
}

Json AssistantConversation::toJson() const
{
    Json json { { "id", orvu::toJson(id) }, { "title", orvu::toJson(title) }, { "created_at", instantJson(createdAt) },
        { "updated_at", instantJson(updatedAt) }, { "messages", listJson(messages) } };
    if (branchGroupId) {
        json["branch_group_id"] = orvu::toJson(*branchGroupId);
    }
    if (branchedFromMessageIndex) {
        json["branched_from_message_index"] = *branchedFromMessageIndex;
    }
    // General is left out because a missing kind reads back as general.
    if (kind != AssistantConversationKind::general) {
        json["kind"] = orvu::toJson(wireName(kind));
    }
    if (studyDocument) {
        json["study_document"] = studyDocument->toJson();
    }
    return json;
}

AssistantConversation AssistantConversation::fromJson(const Json& map)
{
    castObject(map);
    const Json* id = field(map, "id");
    const Json* title = field(map, "title");
    const auto created = storedTime(map, "created_at");
    const auto updated = storedTime(map, "updated_at");
    const Json* messages = field(map, "messages");
    const Json* branchGroup = field(map, "branch_group_id");
    const Json* branchedFrom = field(map, "branched_from_message_index");
    const AssistantConversationKind kind = parseAssistantConversationKind(castText(map, "kind"));
    const Json* document = field(map, "study_document");
    std::optional<AssistantStudyDocument> studyDocument;
    if (document != nullptr && document->is_object()) {
        studyDocument = AssistantStudyDocument::fromJson(*document);
    }

    if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>().empty() || title == nullptr
        || !title->is_string() || !created || !updated || messages == nullptr || !messages->is_array()) {
        reject("Mirel本地会话格式无效。");
    }
    const auto branchIndex = branchedFrom == nullptr ? std::nullopt : integerValue(*branchedFrom);
    const bool study = kind == AssistantConversationKind::study;
    // branchIndex is empty both for a missing index and for one that is no integer, so the raw
    // pointer tells them apart: no key passes, 0 passes, 2.5 and -1 are refused. The last test
    // refuses a study conversation without a document and a general one with a document.
    if ((branchGroup != nullptr && (!branchGroup->is_string() || branchGroup->get_ref<const std::string&>().empty()))
        || (branchedFrom != nullptr && (!branchIndex || *branchIndex < 0)) || study != studyDocument.has_value()) {
        reject("Mirel本地分支格式无效。");
    }

    AssistantConversation conversation;
    conversation.id = toQString(id->get_ref<const std::string&>());
    conversation.title = toQString(title->get_ref<const std::string&>());
    conversation.createdAt = *created;
    conversation.updatedAt = *updated;
    if (branchGroup != nullptr) {
        conversation.branchGroupId = toQString(branchGroup->get_ref<const std::string&>());
    }
    conversation.branchedFromMessageIndex = branchIndex;
    conversation.kind = kind;
    conversation.studyDocument = std::move(studyDocument);
    for (const Json& element : *messages) {
        if (!element.is_object()) {
            continue;
        }
        // The try sits inside the loop so that the messages after a bad one are still read.
        try {
            conversation.messages.append(AssistantStoredMessage::fromJson(element));
        } catch (const FormatException& error) {
            qCInfo(lcAssistant) << "a stored message was dropped:" << failureText(error);
        }
    }
    // Runs over the kept messages and outside the try, so a single mismatch refuses the whole
    // conversation.
    for (const AssistantStoredMessage& message : conversation.messages) {
        if (message.studyContext.has_value() != study) {
            reject("Mirel学业会话消息格式无效。");
        }
    }
    return conversation;
}

// The list is taken by value and moved in, so a caller can hand over its own without a copy. The
// new messages must carry a study context exactly when the conversation is a study one, or
// fromJson refuses the conversation once it is stored.
AssistantConversation AssistantConversation::copyWith(
    QList<AssistantStoredMessage> newMessages, const AssistantConversationChanges& changes) const
{
    AssistantConversation copy = *this;
    copy.messages = std::move(newMessages);
    if (changes.title) {
        copy.title = *changes.title;
    }
    if (changes.updatedAt) {
        copy.updatedAt = *changes.updatedAt;
    }
    if (changes.branchGroupId) {
        copy.branchGroupId = changes.branchGroupId;
    }
    if (changes.branchedFromMessageIndex) {
        copy.branchedFromMessageIndex = changes.branchedFromMessageIndex;
    }
    return copy;
}

} // namespace orvu
