/*
 * Reads and writes the JSON forms of the small records around a conversation, from follow-up
 * choices to study page ranges. The readers check the shape, normalise by trimming, sorting or
 * filling in defaults, and throw through reject when a rule is broken, so a caller gets a complete
 * record or an exception. Attachments and history items are only written here, since they travel
 * towards the backend.
 */
#include "models/assistant/assistant_models.h"

#include <algorithm>

namespace orvu {

using namespace assistant_json;

namespace {

[[noreturn]] void reject(const char* message) { throw FormatException(QString::fromUtf8(message)); }

// Reserved label: the reader demands it for the free-text choice and refuses it for a "submit"
// choice.
const QString kOtherLabel = QStringLiteral("其他");

} // namespace

Json AssistantSuggestion::toJson() const
{
    return Json { { "label", orvu::toJson(label) }, { "message", orvu::toJson(message) },
        { "kind", isOther ? "other" : "submit" } };
}

AssistantSuggestion AssistantSuggestion::fromJson(const Json& map)
{
    castObject(map);
    const QString label = requiredString(map, "label").trimmed();
    const QString message = optionalString(map, "message").trimmed();
    const QString kind = requiredString(map, "kind");
    const bool isOther = kind == QLatin1String("other");
    // Lengths are taken after trimming and count UTF-16 units, so an emoji outside the basic plane
    // counts as two. The two kinds exclude each other: "other" needs the reserved label and no
    // message, "submit" needs a different label and a message. Any third kind fails the "submit"
    // comparison and is refused.
    const bool valid = label.size() <= 40 && message.size() <= 300
        && (isOther ? label == kOtherLabel && message.isEmpty()
                    : kind == QLatin1String("submit") && label != kOtherLabel && !message.isEmpty());
    if (!valid) {
        reject("Mirel建议选项格式无效。");
    }
    return { label, message, isOther };
}

Json AssistantMemorySuggestion::toJson() const
{
    return Json { { "content", orvu::toJson(content) }, { "status", orvu::toJson(memberName(status)) },
        { "memory_type", orvu::toJson(memoryType) }, { "source_id", orvu::toJson(sourceId) } };
}

AssistantMemorySuggestion AssistantMemorySuggestion::fromJson(const Json& map)
{
    castObject(map);
    AssistantMemorySuggestion suggestion;
    suggestion.content = requiredString(map, "content").trimmed();
    const QString status = optionalString(map, "status");
    // An empty status counts as pending; unknown text is refused further down rather than
    // defaulted.
    if (status.isEmpty() || status == QLatin1String("pending")) {
        suggestion.status = AssistantMemorySuggestionStatus::pending;
    } else if (status == QLatin1String("saved")) {
        suggestion.status = AssistantMemorySuggestionStatus::saved;
    } else if (status == QLatin1String("dismissed")) {
        suggestion.status = AssistantMemorySuggestionStatus::dismissed;
    } else {
        reject("Mirel记忆建议格式无效。");
    }
    if (suggestion.content.isEmpty() || suggestion.content.size() > 1000) {
        reject("Mirel记忆建议格式无效。");
    }
    // Unlike the status, an unknown type is tolerated and becomes "persona".
    const QString type = optionalString(map, "memory_type");
    suggestion.memoryType
        = type == QLatin1String("episodic") || type == QLatin1String("instruction") ? type : QStringLiteral("persona");
    suggestion.sourceId = optionalString(map, "source_id");
    return suggestion;
}

AssistantMemorySuggestion AssistantMemorySuggestion::copyWith(
    const QString& newContent, AssistantMemorySuggestionStatus newStatus) const
{
    // Values are matched to members by position, so reordering the struct's fields would break
    // this line.
    return { newContent, newStatus, memoryType, sourceId };
}

QString AssistantActivity::networkLostLabel() { return QStringLiteral("网络连接暂未恢复，已保留这轮问题"); }

Json AssistantActivity::toJson() const
{
    Json json { { "label", orvu::toJson(label) } };
    // The two flags are written only when they differ from their defaults, so an ordinary finished
    // line is just its label. The reader fills the gaps with the same defaults.
    if (!completed) {
        json["completed"] = false;
    }
    if (failed) {
        json["failed"] = true;
    }
    return json;
}

AssistantActivity AssistantActivity::fromJson(const Json& map)
{
    castObject(map);
    const Json* raw = field(map, "label");
    if (raw == nullptr || !raw->is_string()) {
        reject("Mirel调用过程格式无效。");
    }
    const QString text = toQString(raw->get_ref<const std::string&>());
    const QString label = text.trimmed();
    // The limit applies to the text before trimming: a 155-character label padded with 6 spaces
    // measures 161 and is refused.
    if (label.isEmpty() || text.size() > 160) {
        reject("Mirel调用过程格式无效。");
    }
    const Json* failedValue = field(map, "failed");
    const Json* completedValue = field(map, "completed");
    AssistantActivity activity;
    activity.label = label;
    // The network-lost line counts as failed by its label alone, even when the record has no
    // "failed" flag. Changing that label's wording would stop stored lines from being recognised
    // this way.
    activity.failed = (failedValue != nullptr && failedValue->is_boolean() && failedValue->get<bool>())
        || label == networkLostLabel();
    // A failed line is also a completed one, so failed true with completed false reads as both
    // true. Otherwise only an explicit JSON false keeps the line running; a missing or mistyped
    // value means completed.
    activity.completed = activity.failed
        || !(completedValue != nullptr && completedValue->is_boolean() && !completedValue->get<bool>());
    return activity;
}

// Keeps the failed flag, so completing a line does not clear a failure.
AssistantActivity AssistantActivity::copyWith() const { return { label, true, failed }; }

Json AssistantStudyMessageContext::toJson() const
{
    Json pageList = Json::array();
    for (const qint64 page : pages) {
        pageList.push_back(page);
    }
    return Json { { "type", orvu::toJson(wireName(type)) }, { "pages", std::move(pageList) },
        { "scope", orvu::toJson(scope) } };
}

AssistantStudyMessageContext AssistantStudyMessageContext::fromJson(const Json& map)
{
    castObject(map);
    const Json* pages = field(map, "pages");
    const Json* scope = field(map, "scope");
    // The null tests come first because the later conditions dereference the pointers. Refusing an
    // empty array here also matters to the first() call below.
    if (pages == nullptr || !pages->is_array() || pages->empty() || pages->size() > 120 || scope == nullptr
        || !scope->is_string()) {
        reject("Mirel学业页范围格式无效。");
    }
    const QString scopeText = toQString(scope->get_ref<const std::string&>());
    if (scopeText.isEmpty() || scopeText.size() > 32) {
        reject("Mirel学业页范围格式无效。");
    }
    QList<qint64> numbers;
    for (const Json& element : *pages) {
        // Any number that is not an integer, or a text, is left out and so fails the count below.
        if (const auto number = integerValue(element)) {
            numbers.append(*number);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    // Comparing counts catches dropped elements and duplicates at once: [3, 1, 3] shrinks to [1,
    // 3], and 2 is not 3. Equal counts also mean the list is not empty, so first() is valid, and
    // after sorting it is the smallest page, so [0, 2] fails on 0.
    if (numbers.size() != qsizetype(pages->size()) || numbers.first() < 1) {
        reject("Mirel学业页范围格式无效。");
    }
    const Json* type = field(map, "type");
    if (type != nullptr && !type->is_string()) {
        reject("Mirel学业页范围格式无效。");
    }
    // An absent type is passed on as nullopt, which keeps it distinct from a type given as empty
    // text.
    const auto typeText
        = type == nullptr ? std::nullopt : std::optional(toQString(type->get_ref<const std::string&>()));
    return { parseAssistantStudyEntryType(typeText), numbers, scopeText };
}

bool AssistantInputAttachment::isLocalFileReference() const
{
    // A path of nothing but spaces does not count as a reference, so such an attachment can still
    // be serialised.
    return localFilePath && !localFilePath->trimmed().isEmpty();
}

bool AssistantInputAttachment::isResourceReference() const { return resourceId && !resourceId->trimmed().isEmpty(); }

Json AssistantInputAttachment::toJson() const
{
    // Refuses before any encoding, so neither the path nor the bytes reach the JSON. A resource
    // reference is let through, because its bytes are a description made by toReferenceAttachment.
    if (isLocalFileReference()) {
        throw AssistantStateError(QStringLiteral("本机作业文件引用不能发送到Mirel服务。"));
    }
    return Json { { "name", orvu::toJson(name) }, { "mime_type", orvu::toJson(mimeType) },
        { "data_base64", bytes.toBase64().toStdString() } };
}

Json AssistantConversationMessage::toJson() const
{
    return Json { { "role", orvu::toJson(role) }, { "content", orvu::toJson(content) } };
}

} // namespace orvu
