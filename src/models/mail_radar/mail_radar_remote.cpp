#include "models/mail_radar/mail_radar_remote.h"

#include "core/exceptions.h"
#include "models/assistant/assistant_json.h"

namespace orvu {

MailRadarToolUse MailRadarToolUse::fromJson(const Json& map)
{
    const Json& object = assistant_json::castObject(map);
    return { assistant_json::castText(object, "name").value_or(QString()),
        assistant_json::castText(object, "status").value_or(QString()),
        assistant_json::castText(object, "query").value_or(QString()) };
}

MailRadarRemoteAnalysis MailRadarRemoteAnalysis::fromJson(const Json& map)
{
    const auto invalid = [] { return FormatException(QStringLiteral("邮件雷达响应格式无效。")); };
    if (!map.is_object()) {
        throw invalid();
    }
    const auto result = map.find("result");
    const auto tools = map.find("tool_uses");
    const auto memories = map.find("memory_suggestions");
    if (result == map.end() || !result->is_object() || tools == map.end() || !tools->is_array() || memories == map.end()
        || !memories->is_array()) {
        throw invalid();
    }
    MailRadarRemoteAnalysis analysis;
    analysis.result = *result;
    for (const Json& item : *tools) {
        if (analysis.toolUses.size() == 2) {
            break;
        }
        if (!item.is_object()) {
            continue;
        }
        MailRadarToolUse use = MailRadarToolUse::fromJson(item);
        if (!use.name.isEmpty() && !use.status.isEmpty()) {
            analysis.toolUses.append(std::move(use));
        }
    }
    for (const Json& item : *memories) {
        if (analysis.memorySuggestions.size() == 3) {
            break;
        }
        if (item.is_object()) {
            analysis.memorySuggestions.append(AssistantMemorySuggestion::fromJson(item));
        }
    }
    return analysis;
}

} // namespace orvu
