/*
 * Reads two backend answers, a finished chat reply and a plan of context sources, into records.
 * Both walk the JSON object key by key, hand nested objects to the fromJson of their own types and
 * throw a FormatException on the shape errors they test for themselves. Quota and usage go through
 * the shared readers in both, and a missing one is passed on as JSON null so that those readers
 * judge it.
 */
#include "models/assistant/assistant_chat_records.h"

#include "models/assistant/assistant_json.h"

namespace orvu {

using namespace assistant_json;

// "actions" must be present, even if empty, while "suggestions" and "memory_suggestions" may be
// left out and then give empty lists.
AssistantChatResult AssistantChatResult::fromJson(const Json& map)
{
    (void)object(map);
    AssistantChatResult result;
    result.answer = requiredString(map, "answer");
    const Json* actions = field(map, "actions");
    if (actions == nullptr) {
        throw FormatException(QStringLiteral("Mirel服务响应列表格式无效。"));
    }
    for (const Json& action : objectList(*actions)) {
        result.actions.append(AssistantAction::fromJson(action));
    }
    if (const Json* suggestions = field(map, "suggestions")) {
        for (const Json& suggestion : objectList(*suggestions)) {
            result.suggestions.append(AssistantSuggestion::fromJson(suggestion));
        }
    }
    // Runs on the complete list, and also on an empty one when the key was missing.
    requireValidSuggestions(result.suggestions);
    if (const Json* memories = field(map, "memory_suggestions")) {
        for (const Json& memory : objectList(*memories)) {
            result.memorySuggestions.append(AssistantMemorySuggestion::fromJson(memory));
        }
        // The cut comes after parsing, so a fourth memory still passes through fromJson before it
        // is dropped; five sent leave the first three.
        if (result.memorySuggestions.size() > 3) {
            result.memorySuggestions.resize(3);
        }
    }
    const Json* quota = field(map, "quota");
    // A default Json is null, so a missing quota takes the same path as one sent as null.
    result.quota = AssistantQuota::fromJson(quota == nullptr ? Json() : *quota);
    (void)requiredString(map, "request_id");
    const Json* usage = field(map, "usage");
    AssistantTokenUsage::check(usage == nullptr ? Json() : *usage);
    return result;
}

AssistantContextPlan AssistantContextPlan::fromJson(const Json& map)
{
    (void)object(map);
    const Json* sources = field(map, "sources");
    if (sources == nullptr || !sources->is_array()) {
        throw FormatException(QStringLiteral("Mirel上下文规划结果格式无效。"));
    }
    AssistantContextPlan plan;
    for (const Json& item : *sources) {
        // Non-string items go to the parser as their JSON text.
        const QString word
            = item.is_string() ? toQString(item.get_ref<const std::string&>()) : QString::fromStdString(item.dump());
        const AssistantContextSource source = parseAssistantContextSource(word);
        if (!plan.sources.contains(source)) {
            plan.sources.append(source);
        }
    }
    // Repeats were skipped above, so a shorter list reveals them: three items with two distinct
    // sources give 2 against 3 and throw. The comparison is on parsed values, so two words read as
    // the same source would count as a repeat too.
    if (plan.sources.size() != qsizetype(sources->size())) {
        throw FormatException(QStringLiteral("Mirel上下文规划结果包含重复来源。"));
    }
    (void)requiredString(map, "request_id");
    const Json* usage = field(map, "usage");
    AssistantTokenUsage::check(usage == nullptr ? Json() : *usage);
    const Json* quota = field(map, "quota");
    plan.quota = AssistantQuota::fromJson(quota == nullptr ? Json() : *quota);
    return plan;
}

} // namespace orvu
