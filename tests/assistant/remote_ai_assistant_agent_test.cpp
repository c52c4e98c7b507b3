/*
 * Sends agent rounds through the remote assistant service to a fake HTTP backend and checks the
 * bodies sent, the retries and the handling of streams. A test queues or routes responses, starts
 * a round with turn(), and then reads the request log, the recorded waits and the progress
 * reports. Up to protocol 2 a round here is a plain JSON exchange; protocol 3 uses an event stream
 * that can be resumed by request id. The request and conversation ids are fixture members shared
 * by turn() and the event builders, so they must be set before either is used.
 */
#include "remote_assistant_fixture.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::failureOf;
using test::FakeAssistantBackend;
using test::FakeResponse;
using test::RemoteAssistantTest;

const QString user = test::assistantUser;
const QString jsonPath = QStringLiteral("/v1/assistant/agent/turn");
const QString streamPath = QStringLiteral("/v1/assistant/agent/turn/stream");
const QString serverId = FakeAssistantBackend::turnRequestId;

class RemoteAssistantAgentTest : public RemoteAssistantTest {
protected:
    RemoteAssistantAgentTest()
    {
        enable();
        // Drops whatever enabling sent, so the log starts with the test's own requests.
        backend.server().clearLog();
    }

    // The blanks around the question and the unsorted sources and actions are deliberate: the body
    // test expects the text trimmed and both lists in alphabetical order.
    static AssistantAgentTurnInput firstRound(QString message = QStringLiteral("  这周有什么作业？ "))
    {
        AssistantAgentTurnInput input;
        input.message = std::move(message);
        input.availableSources = { AssistantContextSource::schedule, AssistantContextSource::deadlines };
        input.availableActions = { AssistantActionType::openCourse, AssistantActionType::composeEmail };
        return input;
    }

    // Carries a token and tool results but no message, sources or actions, which is the form a
    // continuation must have to be accepted.
    static AssistantAgentTurnInput continuation()
    {
        AssistantAgentTurnInput input;
        input.continuationToken = QStringLiteral("cont-1");
        AssistantContextPayload context;
        context.sources = { AssistantContextSource::deadlines };
        input.toolResults = { AssistantAgentToolResult { QStringLiteral("call-1"), context } };
        return input;
    }

    // Hands back the service's task without awaiting it. The ids are read at the call, so a test
    // that wants another id assigns the member first.
    QCoro::Task<AssistantAgentTurnResult> turn(int protocol, AssistantAgentTurnInput input = firstRound(),
        AssistantThinkingMode mode = AssistantThinkingMode::medium, int maxTokens = 2000)
    {
        return service->runAgentTurn(
            protocol, requestId, conversationId, {}, maxTokens,
            [this](const AiAssistantRemoteProgress& p) { progress.append(p); }, mode, user, std::move(input));
    }

    // The method and path of every agent call, in order, with the stream resumption by id.
    QStringList calls()
    {
        QStringList out;
        for (const test::FakeRequest& request : backend.server().requests()) {
            // The stream path and the path with an id both begin with the JSON path, so this one
            // prefix finds all agent calls and leaves out the others, such as enrolment.
            if (request.path.startsWith(jsonPath)) {
                out << QString::fromLatin1(request.method) + u' ' + request.path;
            }
        }
        return out;
    }

    // A stream that sends what it is given, then ends properly, or not at all.
    FakeResponse scripted(const QList<QByteArray>& events, const char* ending = "finish")
    {
        FakeResponse response = FakeResponse::streaming();
        for (const QByteArray& event : events) {
            response.stream->write(event);
        }
        // The view compares the text; comparing the raw pointers would not. An ending that matches
        // neither word leaves the stream open and silent.
        if (QByteArrayView(ending) == "finish") {
            response.stream->finish();
        } else if (QByteArrayView(ending) == "abort") {
            response.stream->abort();
        }
        return response;
    }

    // Stamps the current request id into the event, so build events after giving requestId a new
    // value, or they will belong to another turn.
    QByteArray event(const char* name, Json fields = Json::object())
    {
        return FakeAssistantBackend::streamEvent(name, requestId, serverId, std::move(fields));
    }
    QByteArray ready()
    {
        return event("ready", { { "heartbeat_interval_ms", 5000 }, { "execution_budget_seconds", 60 } });
    }
    QByteArray heartbeat(int sequence) { return event("heartbeat", { { "sequence", sequence } }); }
    // The streamed result wraps the same completed turn that the JSON route returns, one level
    // down under response.
    QByteArray result()
    {
        return event("result",
            { { "response",
                FakeAssistantBackend::completedTurn(QStringLiteral("流式回答"), serverId, conversationId) } });
    }

    QString requestId = createAssistantClientRequestId();
    QString conversationId = createAssistantClientRequestId();
    QList<AiAssistantRemoteProgress> progress;
};

// Joins the keys in the order the body holds them. The expected strings are not alphabetical, so
// the tests pin the order as well as the set of fields.
std::string keysOf(const Json& body)
{
    std::string keys;
    for (const auto& [key, value] : body.items()) {
        keys += key + ",";
    }
    return keys;
}

TEST_F(RemoteAssistantAgentTest, TheRoundsBodyPerProtocol)
{
    AssistantAgentTurnInput first = firstRound();
    // Eleven entries, 0 to 10. The body keeps the latest ten, so the first one sent is 1.
    for (int i = 0; i < 11; ++i) {
        first.history.append({ QStringLiteral("user"), QString::number(i) });
    }
    const AssistantAgentTurnResult result = await(turn(1, first, AssistantThinkingMode::high, 100));
    EXPECT_EQ(result.chatResult->answer, backend.answerText);
    EXPECT_EQ(result.requestId, serverId);
    EXPECT_EQ(result.conversationId, conversationId);
    const Json body = backend.server().lastRequest()->json();
    EXPECT_EQ(keysOf(body),
        "client_request_id,conversation_id,message,history,available_context_sources,available_actions,"
        "thinking_mode,max_output_tokens,");
    EXPECT_EQ(body["message"], "这周有什么作业？");
    ASSERT_EQ(body["history"].size(), 10u);
    EXPECT_EQ(body["history"][0]["content"], "1");
    EXPECT_EQ(body["available_context_sources"], Json::array({ "deadlines", "schedule" }));
    EXPECT_EQ(body["available_actions"], Json::array({ "compose_email", "open_course" }));

    // Limits are held between 256 and 4096: 100 becomes 256, 9000 becomes 4096 and 1000 stays.
    // Protocols 0 and 1 get the words simple and deep, while 2 and 3 get the mode's own name.
    struct Case {
        int protocol;
        AssistantThinkingMode mode;
        int tokens;
        const char* thinking;
        int sent;
    } cases[] = {
        { 1, AssistantThinkingMode::high, 100, "deep", 256 },
        { 0, AssistantThinkingMode::medium, 9000, "simple", 4096 },
        { 1, AssistantThinkingMode::low, 1000, "simple", 1000 },
        { 2, AssistantThinkingMode::medium, 1000, "medium", 1000 },
        { 3, AssistantThinkingMode::high, 4096, "high", 4096 },
    };
    for (const Case& c : cases) {
        // A new id per pass makes this a separate turn for the backend and not a repeat of the
        // last one.
        requestId = createAssistantClientRequestId();
        (void)await(turn(c.protocol, firstRound(), c.mode, c.tokens));
        const test::FakeRequest sent = *backend.server().lastRequest();
        EXPECT_EQ(sent.path, c.protocol < 3 ? jsonPath : streamPath) << c.protocol;
        EXPECT_EQ(sent.json()["thinking_mode"], c.thinking) << c.protocol;
        EXPECT_EQ(sent.json()["max_output_tokens"], c.sent) << c.protocol;
    }

    requestId = createAssistantClientRequestId();
    (void)await(turn(3, continuation()));
    const Json next = backend.server().lastRequest()->json();
    // The message, history, sources and actions of a first round are absent here; the token and
    // the tool results take their place.
    EXPECT_EQ(keysOf(next),
        "client_request_id,conversation_id,continuation_token,tool_results,thinking_mode,"
        "max_output_tokens,");
    EXPECT_EQ(next["tool_results"][0]["call_id"], "call-1");
    EXPECT_EQ(next["tool_results"][0]["context"]["sources"], Json::array({ "deadlines" }));
    EXPECT_EQ(backend.server().lastRequest()->header("Accept"), "text/event-stream");
}

// Every input fails before a request is made, which the empty call log confirms.
TEST_F(RemoteAssistantAgentTest, RoundsAreCheckedBeforeAnythingIsSent)
{
    // Each variant starts from a valid round and breaks one rule, so the expected message can be
    // traced to that rule.
    AssistantAgentTurnInput withMessage = continuation();
    withMessage.message = QStringLiteral("再看看");
    AssistantAgentTurnInput withSources = continuation();
    withSources.availableSources = { AssistantContextSource::courses };
    AssistantAgentTurnInput noResults = continuation();
    noResults.toolResults.clear();
    AssistantAgentTurnInput firstWithResults = firstRound();
    firstWithResults.toolResults = continuation().toolResults;
    struct Case {
        const char* what;
        AssistantAgentTurnInput input;
        QString expected;
    } cases[] = {
        { "continuation with a message", withMessage, QStringLiteral("Mirel Agent 续接参数无效。") },
        { "continuation with sources", withSources, QStringLiteral("Mirel Agent 续接参数无效。") },
        { "continuation without results", noResults, QStringLiteral("Mirel Agent 续接参数无效。") },
        { "first round with results", firstWithResults, QStringLiteral("Mirel Agent 初始参数无效。") },
        { "blank question", firstRound(QStringLiteral("  ")), QStringLiteral("Mirel Agent 初始参数无效。") },
        { "long question", firstRound(QString(4001, u'课')), QStringLiteral("Mirel Agent 初始参数无效。") },
        { "a cookie", firstRound(QStringLiteral("我的 cookie=abc")),
            QStringLiteral("问题中疑似包含密码、Cookie 或令牌，请移除后重试。") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf(turn(3, c.input)), c.expected) << c.what;
    }
    // The question is valid this time, so the malformed conversation id is what gets refused.
    conversationId = QStringLiteral("conversation");
    EXPECT_EQ(failureOf(turn(3)), QStringLiteral("Mirel Agent 请求标识无效。"));
    EXPECT_TRUE(calls().isEmpty());

    // Restores a valid id first; otherwise the id check could hide the missing consent.
    conversationId = createAssistantClientRequestId();
    await(service->setEnabled(user, false));
    EXPECT_EQ(failureOf<AiAssistantConsentRequiredException>(turn(3)), QStringLiteral("请先阅读说明并启用Mirel。"));
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(RemoteAssistantAgentTest, AnUnavailableBackendIsTriedFiveTimesWithGrowingWaits)
{
    // Five queued failures for five attempts. If the service tried a sixth time, the call count
    // below would show it.
    backend.server().enqueue("POST", jsonPath, QList<FakeResponse>(5, FakeResponse::withStatus(503)));
    EXPECT_EQ(failureOf<AiAssistantAgentRecoveryExhaustedException>(turn(2)),
        QStringLiteral("Mirel网络恢复尝试已达到安全上限。"));
    // Four waits lie between five attempts, each twice the one before: 700, 1400, 2800, 5600 ms.
    EXPECT_EQ(delay->waits, (QList<std::chrono::milliseconds> { 700ms, 1400ms, 2800ms, 5600ms }));
    EXPECT_EQ(calls().size(), 5);
    ASSERT_EQ(progress.size(), 4);
    // The last report reads retry 4 of 4: it counts the repeats, not the first attempt, and a bare
    // 503 gives no request id to show.
    EXPECT_EQ(progress[3], (AiAssistantRemoteProgress { std::nullopt, QStringLiteral("network"), 4, 4 }));
}

TEST_F(RemoteAssistantAgentTest, WhichAnswersAreTriedAgain)
{
    // Builds an error body with a code and a retry policy, adding the suggested wait just where
    // the case names one.
    const auto typed = [](int status, const char* code, const char* policy, std::optional<int> retryAfter = {}) {
        Json detail { { "code", code }, { "stage", "agent_loop" }, { "retry_policy", policy } };
        if (retryAfter) {
            detail["retry_after_ms"] = *retryAfter;
        }
        return FakeResponse::json({ { "detail", detail } }, status);
    };
    // The longer of back-off and suggested wait is used: 3000 ms beats 700 ms. A suggested 130 s
    // is refused without waiting, because it would leave 50 s of the 180 s budget, under the 58 s
    // an attempt needs.
    struct Case {
        const char* what;
        FakeResponse answer;
        QList<std::chrono::milliseconds> waits;
        QString failure; // after the answer, or the round's own answer when empty
    } cases[] = {
        { "gateway time-out", FakeResponse::withStatus(504, "<html></html>", "text/html"), { 700ms }, {} },
        { "typed, retry-after longer than the back-off", typed(503, "provider_rate_limited", "retry_after", 3000),
            { 3000ms }, {} },
        { "typed, a new request", typed(502, "provider_timeout", "new_request"), { 700ms }, {} },
        { "typed, not a retryable code", typed(503, "provider_auth_error", "retry_after"), {},
            QStringLiteral("Mirel服务配置暂时不可用，请联系管理员处理。") },
        { "typed, never", typed(503, "provider_timeout", "never"), {},
            QStringLiteral("运行Mirel Agent暂时不可用，请稍后再试。") },
        { "quota", FakeResponse::withStatus(429), {}, QStringLiteral("本月Mirel额度已用完。") },
        { "plain failure", FakeResponse::withStatus(500), {}, QStringLiteral("运行Mirel Agent失败（HTTP 500）。") },
        { "a retry-after beyond the time budget", typed(503, "provider_timeout", "retry_after", 130000), {},
            QStringLiteral("Mirel网络恢复已达到安全时限。") },
    };
    for (const Case& c : cases) {
        delay->waits.clear();
        progress.clear();
        requestId = createAssistantClientRequestId();
        // Queues a single answer, so a second attempt reaches the backend's normal reply and the
        // round succeeds.
        backend.server().enqueue("POST", jsonPath, c.answer);
        if (c.failure.isEmpty()) {
            EXPECT_EQ(await(turn(2)).chatResult->answer, backend.answerText) << c.what;
            ASSERT_EQ(progress.size(), 1) << c.what;
            // A typed JSON error passes its own stage on to the progress report; the HTML page
            // from a gateway has none and is reported as network.
            EXPECT_EQ(progress[0].stage,
                c.answer.body.startsWith("{") ? QStringLiteral("agent_loop") : QStringLiteral("network"))
                << c.what;
        } else {
            EXPECT_EQ(failureOf(turn(2)), c.failure) << c.what;
        }
        // An empty list means the answer was final and no second attempt was prepared.
        EXPECT_EQ(delay->waits, c.waits) << c.what;
    }
}

// Waits that advance the turn's clock as a real wait would.
class ClockedDelay final : public Delay {
public:
    // Takes the same clock the service reads, so that waiting uses up the time budget.
    explicit ClockedDelay(std::shared_ptr<FixedClock> clock)
        : _clock(std::move(clock))
    {
    }
    QCoro::Task<> wait(std::chrono::milliseconds duration) override
    {
        waits.append(duration);
        // Moves the clock instead of sleeping; the coroutine finishes at once, and the service
        // finds the time already gone.
        _clock->advance(duration);
        co_return;
    }
    QList<std::chrono::milliseconds> waits;

private:
    std::shared_ptr<FixedClock> _clock;
};

TEST_F(RemoteAssistantAgentTest, TheTimeBudgetEndsTheRound)
{
    // The service is rebuilt around this delay, so waits are recorded here and no longer in the
    // fixture's own.
    auto clocked = std::make_shared<ClockedDelay>(clock);
    RemoteAiAssistantService::Options options;
    options.store = store;
    options.preferences = preferences;
    options.packageInfo = [this] { return package; };
    options.delay = clocked;
    options.clock = clock;
    service = std::make_unique<RemoteAiAssistantService>(std::move(options));
    // Every answer takes 50 s: after the third, a wait would leave less than 58 s of the 180.
    backend.server().route("POST", jsonPath, [this](const test::FakeRequest&) {
        // Moves the clock while the request is being answered, which makes the attempt itself
        // appear to take 50 s.
        clock->advance(50s);
        return FakeResponse::withStatus(503);
    });
    EXPECT_EQ(failureOf<AiAssistantAgentRecoveryExhaustedException>(turn(2)),
        QStringLiteral("Mirel网络恢复已达到安全时限。"));
    // After two attempts and both waits 102.1 s are gone and 77.9 s remain, enough for a third.
    // That one ends at 152.1 s with 27.9 s left, so no further wait is begun.
    EXPECT_EQ(clocked->waits, (QList<std::chrono::milliseconds> { 700ms, 1400ms }));
    EXPECT_EQ(calls().size(), 3);

    // From protocol 3 the budget is ten minutes: the attempts run out first.
    clocked->waits.clear();
    // Starts the count again, so the five calls expected below are those of the protocol 3 round.
    backend.server().clearLog();
    backend.server().route("POST", streamPath, [this](const test::FakeRequest&) {
        clock->advance(50s);
        return FakeResponse::withStatus(503);
    });
    // Five attempts of 50 s make 250 s, and the waits add little to that, so the 600 s budget is
    // not what ends this round.
    EXPECT_EQ(failureOf<AiAssistantAgentRecoveryExhaustedException>(turn(3)),
        QStringLiteral("Mirel网络恢复尝试已达到安全上限。"));
    EXPECT_EQ(calls().size(), 5);
}

TEST_F(RemoteAssistantAgentTest, AStreamedRoundWithHeartbeats)
{
    // A well-formed stream: ready comes first, the heartbeat numbers rise, and the result closes
    // the round.
    backend.server().enqueue("POST", streamPath, scripted({ ready(), heartbeat(1), heartbeat(2), result() }));
    const AssistantAgentTurnResult round = await(turn(3));
    EXPECT_EQ(round.chatResult->answer, QStringLiteral("流式回答"));
    EXPECT_EQ(round.conversationId, conversationId);
    const test::FakeRequest sent = *backend.server().lastRequest();
    EXPECT_EQ(sent.header("Accept"), "text/event-stream");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_TRUE(sent.header("Authorization").startsWith("Bearer dev_"));
    // No wait was recorded, so the answer came from the first attempt.
    EXPECT_TRUE(delay->waits.isEmpty());
}

TEST_F(RemoteAssistantAgentTest, StreamsThatEndTheRound)
{
    // The HTTP status of a stream is sent before the turn fails, so the event carries the
    // failure's status code next to its detail.
    const Json providerTimeout { { "status_code", 503 },
        { "detail", { { "code", "provider_timeout" }, { "stage", "provider" }, { "retry_policy", "new_request" } } } };
    // A provider timeout with the new_request policy is tried again when it arrives as a plain
    // HTTP error, but as a stream event it ends the round. The repeated heartbeat 2 fails because
    // the sequence must rise, and the bytes ff fe are not valid UTF-8.
    struct Case {
        const char* what;
        FakeResponse answer;
        QString expected;
    } cases[] = {
        { "heartbeats 2, 2", scripted({ ready(), heartbeat(2), heartbeat(2), result() }),
            QStringLiteral("Mirel流式心跳事件格式无效。") },
        { "result before ready", scripted({ result() }), QStringLiteral("Mirel流式响应顺序无效。") },
        { "an error event", scripted({ ready(), event("error", providerTimeout) }),
            QStringLiteral("运行Mirel Agent暂时不可用，请稍后再试。") },
        { "a web page", FakeResponse::html("<html>login</html>"), QStringLiteral("Mirel流式响应类型无效。") },
        { "broken text", scripted({ ready(), QByteArray("data: \xff\xfe\n\n") }),
            QStringLiteral("Mirel流式响应编码无效。") },
    };
    // The events were built above with the current request id, so the loop must not renew it.
    for (const Case& c : cases) {
        backend.server().clearLog();
        backend.server().enqueue("POST", streamPath, c.answer);
        EXPECT_EQ(failureOf(turn(3)), c.expected) << c.what;
        // None of these is tried again or resumed.
        EXPECT_EQ(calls(), QStringList { QStringLiteral("POST ") + streamPath }) << c.what;
        EXPECT_TRUE(delay->waits.isEmpty()) << c.what;
    }
}

// Covers a clean end, a dropped connection and silence, all after ready. In each case the service
// must ask for the running turn by id and not post it again.
TEST_F(RemoteAssistantAgentTest, ABrokenOrSilentStreamIsResumedByItsId)
{
    // Shortens the silence the service puts up with, so the case that never ends its stream is
    // noticed after 300 ms.
    service->impl()->agentStreamGap = 300ms;
    struct Case {
        const char* what;
        const char* ending;
    } cases[] = { { "ends after ready", "finish" }, { "drops after ready", "abort" }, { "falls silent", "none" } };
    for (const Case& c : cases) {
        // Has to come before the stream is scripted and the turn is stored, as both use this id.
        requestId = createAssistantClientRequestId();
        delay->waits.clear();
        progress.clear();
        backend.server().clearLog();
        // The backend got the turn and runs it; the stream of the first attempt goes wrong.
        backend.turns.insert(
            requestId, FakeAssistantBackend::completedTurn(QStringLiteral("续上了"), serverId, conversationId));
        // Just the POST gets the broken stream. The GET that follows is answered by the backend
        // itself from the turn stored above.
        backend.server().enqueue("POST", streamPath, scripted({ ready(), heartbeat(1) }, c.ending));
        EXPECT_EQ(await(turn(3)).chatResult->answer, QStringLiteral("续上了")) << c.what;
        EXPECT_EQ(calls(),
            (QStringList {
                QStringLiteral("POST ") + streamPath, QStringLiteral("GET ") + streamPath + u'/' + requestId }))
            << c.what;
        // Resuming counts as a retry: it waits the first back-off step and reports 1 of 4.
        EXPECT_EQ(delay->waits, QList<std::chrono::milliseconds> { 700ms }) << c.what;
        EXPECT_EQ(progress, (QList<AiAssistantRemoteProgress> { { std::nullopt, QStringLiteral("network"), 1, 4 } }))
            << c.what;
    }
}

// The first POST is turned away for its token, one enrolment gets a new one, and the same stream
// request then goes out a second time.
TEST_F(RemoteAssistantAgentTest, ARefusedTokenIsRepairedAndTheStreamSentOnceMore)
{
    backend.revokeTokens();
    EXPECT_EQ(await(turn(3)).chatResult->answer, backend.answerText);
    EXPECT_EQ(calls(), (QStringList { QStringLiteral("POST ") + streamPath, QStringLiteral("POST ") + streamPath }));
    EXPECT_EQ(enrolments(), 1);
}

TEST_F(RemoteAssistantAgentTest, ARoundThatAsksForTools)
{
    // Starts from a completed turn and overwrites the status, so the ids still match the request
    // and the tool fields are what the test is about.
    Json tools = FakeAssistantBackend::completedTurn(QStringLiteral("x"), serverId, conversationId);
    tools["status"] = "requires_tools";
    tools["continuation_token"] = "cont-7";
    tools["tool_calls"] = Json::array(
        { Json { { "call_id", "c1" }, { "name", "get_deadlines" }, { "arguments", { { "days", 7 } } } } });
    backend.server().enqueue("POST", jsonPath, FakeResponse::json(tools));
    const AssistantAgentTurnResult round = await(turn(2));
    // A round that asks for tools has no chat result; the caller goes on with the token and the
    // calls instead.
    EXPECT_FALSE(round.chatResult);
    EXPECT_EQ(round.continuationToken, QStringLiteral("cont-7"));
    ASSERT_EQ(round.toolCalls.size(), 1);
    EXPECT_EQ(round.toolCalls[0].name, QStringLiteral("get_deadlines"));
    EXPECT_EQ(round.toolCalls[0].arguments, (Json { { "days", 7 } }));

    // Changes the name alone, so the capital letter is what makes the whole round fail.
    tools["tool_calls"][0]["name"] = "Get_x";
    backend.server().enqueue("POST", jsonPath, FakeResponse::json(tools));
    EXPECT_EQ(failureOf(turn(2)), QStringLiteral("Mirel工具调用格式无效。"));
}

} // namespace
} // namespace orvu
