/*
 * Feeds hand-built server-sent event streams to the stream parser and checks either the ending it
 * gives or the exact message it fails with. Small builders put a payload into an envelope and the
 * envelope into an SSE record, and read() passes the joined bytes to a new parser piece by piece,
 * folding success and failure into one variant. The fault table starts from those valid builders
 * and breaks one thing per row, so the expected text belongs to that one fault. The last test
 * leaves the stream out and reads an agent turn straight from JSON.
 */
#include "services/assistant/assistant_event_stream_parser.h"

#include "fakes/fake_http_server.h"
#include "services/assistant/ai_assistant_service.h"
#include "support/error_message.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

using test::errorMessageOf;
using test::FakeStream;

// The parser is given clientId and conversationId, while serverId fills request_id. The three must
// differ: the identity and conversation faults are made by putting one of them where another
// belongs.
const QString clientId = QStringLiteral("1b4e28ba-2fa1-41d2-883f-0016d3cca427");
const QString serverId = QStringLiteral("6fa459ea-ee8a-4ca4-894e-db77e160355e");
const QString conversationId = QStringLiteral("9b2d6c1e-2b3f-4c5d-8e6f-7a8b9c0d1e2f");

Json envelope(const char* event, Json extra = Json::object())
{
    Json json { { "version", 1 }, { "event", event }, { "request_id", serverId.toStdString() },
        { "client_request_id", clientId.toStdString() } };
    // Extras are written last, so an extra with the name of an envelope field replaces that field.
    for (const auto& [key, value] : extra.items()) {
        json[key] = value;
    }
    return json;
}

// The name goes in twice, once inside the envelope and once as the SSE event name. The parser
// wants both to agree, which the "name and envelope differ" case breaks on purpose.
QByteArray sse(const char* event, Json extra = Json::object())
{
    return FakeStream::sseEvent(dumpJson(envelope(event, std::move(extra))), event);
}

QByteArray ready() { return sse("ready", { { "heartbeat_interval_ms", 5000 }, { "execution_budget_seconds", 60 } }); }
QByteArray heartbeat(int sequence) { return sse("heartbeat", { { "sequence", sequence } }); }

// A completed turn the parser accepts. Tests copy it and change single fields, so it has to stay
// valid as a whole, and its conversation_id has to equal the one read() gives the parser.
Json completedTurn()
{
    return { { "status", "completed" }, { "round", 2 }, { "tool_calls", Json::array() },
        { "answer", "本周有两项作业。" }, { "actions", Json::array() }, { "suggestions", Json::array() },
        { "request_id", serverId.toStdString() }, { "conversation_id", conversationId.toStdString() },
        { "usage", { { "input_tokens", 1 }, { "output_tokens", 1 }, { "total_tokens", 2 } } },
        { "quota",
            { { "period_start", "2026-12-01T00:00:00Z" }, { "period_end", "2027-01-01T00:00:00Z" },
                { "credit_balance_tokens", 0 }, { "used_tokens", 0 }, { "reserved_tokens", 0 } } } };
}

QByteArray result(Json turn = completedTurn()) { return sse("result", { { "response", std::move(turn) } }); }

// Feeds the stream in pieces of the given size; the ending, or the message the stream fails with.
std::variant<AssistantStreamEnding, QString> read(const QByteArray& stream, qsizetype piece = 1 << 20)
{
    // A new parser for each call, so heartbeat numbers and event counts do not carry over from one
    // stream to the next.
    AssistantEventStreamParser parser(clientId, conversationId);
    try {
        // mid() shortens the last piece by itself. The default of 1048576 bytes takes the small
        // streams in one go.
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            // The first ending stops the loop; bytes behind it are not fed.
            if (auto ending = parser.feed(stream.mid(at, piece))) {
                return *ending;
            }
        }
        // Reached when the bytes ran out without an ending. This path has no value to return, so
        // it relies on finish() throwing, which is where the "closed" cases get their messages.
        parser.finish();
    } catch (const AiAssistantException& error) {
        return error.message();
    } catch (const FormatException& error) {
        // The records' own format errors.
        return error.message();
    }
}

// A stream that ends normally gives a marker text, so a missing fault shows up as an ordinary
// string mismatch and not as an exception from std::get.
QString failure(const QByteArray& stream)
{
    const auto outcome = read(stream);
    return std::holds_alternative<QString>(outcome) ? std::get<QString>(outcome) : QStringLiteral("<ended>");
}

} // namespace

// Pieces of one, two, three and seven bytes cut through CRLF pairs, field names and the three-byte
// Chinese characters of the answer. The outcome must not depend on where the cuts fall.
TEST(AssistantEventStream, AResultAfterReadyAndHeartbeatsInAnyChunking)
{
    // The comment block and the id/retry block carry neither a name nor data and must be passed
    // over, unlike "event: ready" without data, which is a fault.
    const QByteArray stream
        = ": comment\r\n\r\n" + ready() + heartbeat(1) + "id: 4\nretry: 10\n\n" + heartbeat(2) + result();
    for (const qsizetype piece : { qsizetype(1 << 20), qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7) }) {
        const auto outcome = read(stream, piece);
        // The streamed message is evaluated only when the check fails, and then the variant does
        // hold a QString.
        ASSERT_TRUE(std::holds_alternative<AssistantStreamEnding>(outcome))
            << piece << " " << std::get<QString>(outcome).toStdString();
        const AssistantStreamEnding& ending = std::get<AssistantStreamEnding>(outcome);
        ASSERT_TRUE(ending.result && ending.result->chatResult) << piece;
        EXPECT_EQ(ending.result->chatResult->answer, QStringLiteral("本周有两项作业。")) << piece;
    }
}

TEST(AssistantEventStream, FaultsAndTheirMessages)
{
    // clientId serves here as a well-formed id that is not the parser's conversation.
    Json otherConversation = completedTurn();
    otherConversation["conversation_id"] = clientId.toStdString();
    Json requiresFive = completedTurn();
    requiresFive["status"] = "requires_tools";
    requiresFive["continuation_token"] = "c";
    requiresFive["tool_calls"] = Json::array();
    // The calls get the distinct ids c0 to c4 and a valid name, which leaves their number as the
    // fault.
    for (int i = 0; i < 5; ++i) {
        requiresFive["tool_calls"].push_back(
            { { "call_id", "c" + std::to_string(i) }, { "name", "get_courses" }, { "arguments", Json::object() } });
    }
    // One call replaces the five, so the count cannot be what fails; the capital letter in the
    // name is. longCallId does the same with an id of 201 characters.
    Json badTool = requiresFive;
    badTool["tool_calls"]
        = Json::array({ Json { { "call_id", "c" }, { "name", "Get_x" }, { "arguments", Json::object() } } });
    Json longCallId = requiresFive;
    longCallId["tool_calls"] = Json::array(
        { Json { { "call_id", std::string(201, 'c') }, { "name", "get_x" }, { "arguments", Json::object() } } });
    Json wrongClient = envelope("heartbeat", { { "sequence", 1 } });
    wrongClient["client_request_id"] = serverId.toStdString();
    // Several streams stop without a blank line on purpose: the long name and the name after data
    // must fail although their event was not completed. The cut character holds two bytes of a
    // three-byte sequence, which is known to be incomplete only once the stream closes.
    struct Case {
        const char* what;
        QByteArray stream;
        QString expected;
    } cases[] = {
        { "repeated heartbeat", ready() + heartbeat(2) + heartbeat(2), QStringLiteral("Mirel流式心跳事件格式无效。") },
        { "heartbeat zero", ready() + heartbeat(0), QStringLiteral("Mirel流式心跳事件格式无效。") },
        { "result before ready", result(), QStringLiteral("Mirel流式响应顺序无效。") },
        { "two readies", ready() + ready(), QStringLiteral("Mirel流式响应包含重复就绪事件。") },
        { "slow heartbeat", sse("ready", { { "heartbeat_interval_ms", 30001 }, { "execution_budget_seconds", 60 } }),
            QStringLiteral("Mirel流式就绪事件格式无效。") },
        { "another client", ready() + FakeStream::sseEvent(dumpJson(wrongClient), "heartbeat"),
            QStringLiteral("Mirel流式事件身份无效。") },
        { "name and envelope differ", FakeStream::sseEvent(dumpJson(envelope("ready")), "heartbeat"),
            QStringLiteral("Mirel流式事件身份无效。") },
        { "unknown event", ready() + sse("progress"), QStringLiteral("Mirel流式事件类型无效。") },
        { "unknown field", "colour: red\n\n", QStringLiteral("Mirel流式事件字段无效。") },
        { "long name", "event: " + QByteArray(33, 'x') + "\n", QStringLiteral("Mirel流式事件类型过长。") },
        { "name after data", "data: {}\nevent: ready\n", QStringLiteral("Mirel流式事件格式无效。") },
        { "no data", "event: ready\n\n", QStringLiteral("Mirel流式事件缺少数据。") },
        { "not an object", "data: [1]\n\n", QStringLiteral("Mirel服务响应格式无效。") },
        { "bad UTF-8", "data: \xff\n\n", QStringLiteral("Mirel流式响应编码无效。") },
        { "cut character", "data: \xe4\xb8", QStringLiteral("Mirel流式响应编码无效。") },
        { "another conversation", ready() + result(otherConversation), QStringLiteral("Mirel流式结果会话无效。") },
        { "five tools", ready() + result(requiresFive), QStringLiteral("Mirel Agent 工具请求格式无效。") },
        { "tool name", ready() + result(badTool), QStringLiteral("Mirel工具调用格式无效。") },
        { "call id", ready() + result(longCallId), QStringLiteral("Mirel工具调用格式无效。") },
        { "result not an object", ready() + sse("result", { { "response", "done" } }),
            QStringLiteral("Mirel流式结果格式无效。") },
        { "error status", ready() + sse("error", { { "status_code", 200 } }),
            QStringLiteral("Mirel流式错误状态无效。") },
        { "error without detail", ready() + sse("error", { { "status_code", 503 } }),
            QStringLiteral("Mirel流式错误格式无效。") },
        { "closed after ready", ready(), QStringLiteral("Mirel流式响应未返回结果。") },
        { "closed inside an event", ready() + "event: heartbeat\ndata: {", QStringLiteral("Mirel流式响应意外结束。") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure(c.stream), c.expected) << c.what;
    }

    // Ready and 128 heartbeats make 129 events. Their sequence numbers rise from 1, so the order
    // check stays quiet and the count is what fails.
    QByteArray many = ready();
    for (int i = 1; i <= 128; ++i) {
        many += heartbeat(i);
    }
    EXPECT_EQ(failure(many), QStringLiteral("Mirel流式事件数量超出安全上限。"));
    // With the six bytes of "data: " the stream has 2097158 bytes and no line end, so the size
    // limit has to act on an unfinished line.
    EXPECT_EQ(failure("data: " + QByteArray(2097152, 'x')), QStringLiteral("Mirel流式响应过大，已停止读取。"));
}

// A well-formed error event is an ending and not an exception: the result stays empty, and status
// and body are handed on. The table above covers the malformed ones, with status 200 or without a
// detail.
TEST(AssistantEventStream, AnErrorEventBecomesTheRoundsResponse)
{
    const auto outcome = read(ready()
        + sse("error",
            { { "status_code", 503 },
                { "detail",
                    { { "code", "provider_timeout" }, { "stage", "provider" },
                        { "retry_policy", "new_request" } } } }));
    ASSERT_TRUE(std::holds_alternative<AssistantStreamEnding>(outcome));
    const AssistantStreamEnding& ending = std::get<AssistantStreamEnding>(outcome);
    EXPECT_FALSE(ending.result);
    EXPECT_EQ(ending.errorStatus, 503);
    EXPECT_TRUE(ending.errorBody.contains(QStringLiteral("provider_timeout")));
}

TEST(AssistantAgentRecords, ARoundThatAsksForTools)
{
    Json turn = completedTurn();
    turn["status"] = "requires_tools";
    turn["continuation_token"] = "next";
    turn["tool_calls"] = Json::array(
        { Json { { "call_id", "call_1" }, { "name", "get_deadlines" }, { "arguments", { { "days", 7 } } } } });
    const AssistantAgentTurnResult read = AssistantAgentTurnResult::fromJson(turn);
    ASSERT_EQ(read.toolCalls.size(), 1);
    EXPECT_EQ(read.toolCalls[0].arguments["days"], 7);
    EXPECT_EQ(read.continuationToken, QStringLiteral("next"));
    EXPECT_FALSE(read.chatResult);
    // Each row overrides one key of the valid turn. The "completed" row leaves the token and the
    // tool call in place, so the status contradicts the rest.
    struct Case {
        const char* what;
        Json change;
        QString expected;
    } cases[] = {
        { "round zero", { { "round", 0 } }, QStringLiteral("Mirel Agent 轮次无效。") },
        { "no token", { { "continuation_token", "" } }, QStringLiteral("Mirel Agent 工具请求格式无效。") },
        { "odd status", { { "status", "thinking" } }, QStringLiteral("Mirel Agent 状态无效。") },
        { "completed with tools", { { "status", "completed" } }, QStringLiteral("Mirel Agent 完成结果格式无效。") },
    };
    for (const Case& c : cases) {
        // A fresh copy per row, so that changes do not add up.
        Json changed = turn;
        for (const auto& [key, value] : c.change.items()) {
            changed[key] = value;
        }
        EXPECT_EQ(
            errorMessageOf<FormatException>([&] { (void)AssistantAgentTurnResult::fromJson(changed); }), c.expected)
            << c.what;
    }
}

} // namespace orvu
