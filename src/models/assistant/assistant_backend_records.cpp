/*
 * Turns the backend's quota, usage and capability answers into typed records and refuses malformed
 * ones with a FormatException. Each entry point takes one JSON object, pulls its keys through the
 * assistant_json readers and returns a filled value, so a throw leaves no half-read record behind.
 * Reads whose result is cast to void are there for their check alone. The helpers in the unnamed
 * namespace add what the capabilities need on top: distinct lists, bounded integers and the
 * thinking-mode fallback.
 */
#include "models/assistant/assistant_backend_records.h"

#include "models/assistant/assistant_json.h"

#include <algorithm>

namespace orvu {

using namespace assistant_json;

namespace {

// Being noreturn, it can end a branch of a value-returning helper without a return after it.
[[noreturn]] void reject(const char* message) { throw FormatException(QString::fromUtf8(message)); }

// Reads a mandatory list of strings; a missing key, a non-list or a single non-string item rejects
// the whole answer. Repeats are dropped at their first position, so ["a","b","a"] gives a, b.
QStringList textList(const Json& map, const char* key)
{
    const Json* list = field(map, key);
    if (list == nullptr || !list->is_array()) {
        reject("Mirel服务能力列表格式无效。");
    }
    QStringList texts;
    for (const Json& item : *list) {
        if (!item.is_string()) {
            reject("Mirel服务能力列表格式无效。");
        }
        const QString text = toQString(item.get_ref<const std::string&>());
        if (!texts.contains(text)) {
            texts.append(text);
        }
    }
    return texts;
}

// A value outside the inclusive range is rejected, not clamped. The fallback is returned as given,
// so callers must pass one that lies inside their own bounds.
qint64 boundedInt(const Json& map, const char* key, qint64 fallback, qint64 minimum, qint64 maximum)
{
    const Json* value = field(map, key);
    if (value == nullptr) {
        return fallback;
    }
    const auto number = integerValue(*value);
    if (!number || *number < minimum || *number > maximum) {
        reject("Mirel服务能力数字字段格式无效。");
    }
    return *number;
}

// An absent, non-list or empty value means all three modes instead of an error, unlike textList.
QList<AssistantThinkingMode> readThinkingModes(const Json& map)
{
    const QList<AssistantThinkingMode> all
        = { AssistantThinkingMode::low, AssistantThinkingMode::medium, AssistantThinkingMode::high };
    const Json* list = field(map, "thinking_modes");
    if (list == nullptr || !list->is_array()) {
        return all;
    }
    // The whole list is scanned before any item is parsed, so ["low","deep"] gives all three modes
    // and the older names never reach the parser.
    for (const Json& item : *list) {
        // A backend that still names the older modes offers all three.
        if (item == "simple" || item == "deep") {
            return all;
        }
    }
    QList<AssistantThinkingMode> modes;
    for (const Json& item : *list) {
        // A non-string item is passed on as its JSON text, 5 as "5", so the parser decides about
        // it as about any other word.
        const QString name
            = item.is_string() ? toQString(item.get_ref<const std::string&>()) : QString::fromStdString(item.dump());
        const AssistantThinkingMode mode = parseAssistantThinkingMode(name);
        if (!modes.contains(mode)) {
            modes.append(mode);
        }
    }
    if (modes.isEmpty()) {
        return all;
    }
    // Sorting by enum value makes the result independent of the order sent, so equal sets of modes
    // compare equal.
    std::sort(modes.begin(), modes.end());
    return modes;
}

} // namespace

AssistantQuota AssistantQuota::fromJson(const Json& map)
{
    (void)object(map);
    (void)requiredDateTime(map, "period_start");
    (void)requiredDateTime(map, "period_end");
    (void)optionalNonNegativeInt(map, "monthly_quota_tokens");
    (void)requiredInt(map, "credit_balance_tokens");
    (void)requiredInt(map, "used_tokens");
    (void)requiredInt(map, "reserved_tokens");
    AssistantQuota quota;
    quota.remainingTokens = optionalNonNegativeInt(map, "remaining_tokens");
    const Json* unlimited = field(map, "unlimited");
    // The type test must come before get, which throws on a non-boolean; a missing or non-boolean
    // "unlimited" therefore counts as false.
    quota.unlimited = unlimited != nullptr && unlimited->is_boolean() && unlimited->get<bool>();
    return quota;
}

void AssistantTokenUsage::check(const Json& map)
{
    (void)object(map);
    (void)requiredInt(map, "input_tokens");
    (void)requiredInt(map, "output_tokens");
    (void)requiredInt(map, "total_tokens");
}

AssistantCapabilities AssistantCapabilities::fromJson(const Json& map)
{
    (void)object(map);
    AssistantCapabilities capabilities;
    capabilities.available = requiredBool(map, "available");
    capabilities.contextSources = textList(map, "context_sources");
    capabilities.actions = textList(map, "actions");
    // Without the key the version stays at the struct's 0; a present one must pass requiredInt.
    if (field(map, "agent_protocol_version") != nullptr) {
        capabilities.agentProtocolVersion = requiredInt(map, "agent_protocol_version");
    }
    // With these bounds 4096 is accepted and 4097 rejects the whole answer.
    capabilities.agentMaxOutputTokens = boundedInt(map, "agent_max_output_tokens", 2000, 256, 4096);
    capabilities.agentExecutionBudgetSeconds = boundedInt(map, "agent_execution_budget_seconds", 480, 60, 540);
    capabilities.thinkingModes = readThinkingModes(map);
    (void)optionalString(map, "context_version");
    (void)optionalString(map, "model");
    // The key may be missing, but once present it must be a proper list of strings.
    if (field(map, "supported_context_versions") != nullptr) {
        (void)textList(map, "supported_context_versions");
    }
    (void)requiredBool(map, "stores_conversation_content");
    (void)requiredBool(map, "purchase_api_available");
    (void)boundedInt(map, "agent_total_token_budget", 120000, 10000, 500000);
    return capabilities;
}

} // namespace orvu
