/*
 * Reads an agent round from the backend's JSON and writes tool results back. A round is accepted
 * only if its status agrees with its contents: it either asks for tools and carries a token, or is
 * complete and carries neither. Any fault throws, so a caller never receives a half-filled record.
 */
#include "models/assistant/assistant_agent_records.h"

#include "models/assistant/assistant_json.h"

#include <QRegularExpression>

namespace orvu {

using namespace assistant_json;

namespace {

[[noreturn]] void reject(const char* message) { throw FormatException(QString::fromUtf8(message)); }

const Json& requiredObject(const Json& map, const char* key)
{
    const Json* value = field(map, key);
    if (value == nullptr) {
        reject("Mirel服务响应格式无效。");
    }
    return object(*value);
}

} // namespace

AssistantAgentToolCall AssistantAgentToolCall::fromJson(const Json& map)
{
    // Ends in \z because $ would also match before a final newline and let "open_page\n" through.
    // Being static, the pattern is built once.
    static const QRegularExpression toolName(QStringLiteral("^[a-z][a-z0-9_]*\\z"));
    (void)object(map);
    AssistantAgentToolCall call;
    call.callId = requiredString(map, "call_id");
    call.name = requiredString(map, "name");
    call.arguments = requiredObject(map, "arguments");
    if (call.callId.size() > 200 || call.name.size() > 80 || !toolName.match(call.name).hasMatch()) {
        reject("Mirel工具调用格式无效。");
    }
    return call;
}

Json AssistantAgentToolResult::toJson() const
{
    return Json { { "call_id", orvu::toJson(callId) }, { "context", context.toJson() } };
}

AssistantAgentTurnResult AssistantAgentTurnResult::fromJson(const Json& map)
{
    (void)object(map);
    AssistantAgentTurnResult result;
    const QString status = requiredString(map, "status");
    // The round number is checked but not kept in the result.
    if (requiredInt(map, "round") < 1) {
        reject("Mirel Agent 轮次无效。");
    }
    const Json* calls = field(map, "tool_calls");
    if (calls == nullptr) {
        reject("Mirel服务响应列表格式无效。");
    }
    for (const Json& call : objectList(*calls)) {
        result.toolCalls.append(AssistantAgentToolCall::fromJson(call));
    }
    result.continuationToken = optionalString(map, "continuation_token");
    // Usage must be present and pass its check, though the result does not store it.
    AssistantTokenUsage::check(requiredObject(map, "usage"));
    result.quota = AssistantQuota::fromJson(requiredObject(map, "quota"));
    if (status == u"requires_tools") {
        // One to four calls are allowed; without the token the turn could not be continued.
        if (result.toolCalls.isEmpty() || result.toolCalls.size() > 4 || result.continuationToken.isEmpty()) {
            reject("Mirel Agent 工具请求格式无效。");
        }
    } else if (status == u"completed") {
        if (!result.toolCalls.isEmpty() || !result.continuationToken.isEmpty()) {
            reject("Mirel Agent 完成结果格式无效。");
        }
        // The answer's fields lie beside the status in the same object, so the whole map is passed
        // on.
        result.chatResult = AssistantChatResult::fromJson(map);
    } else {
        reject("Mirel Agent 状态无效。");
    }
    result.requestId = requiredString(map, "request_id");
    result.conversationId = requiredString(map, "conversation_id");
    return result;
}

} // namespace orvu
