/*
 * Drives an agent loop against a scripted service, where each test lists the rounds the service
 * will play and then checks what the loop sent, which progress lines it showed and how the turn
 * ended. A turn runs as rounds: the service asks for tools, the loop runs them locally and sends
 * the results with a continuation token, until an answer arrives or a limit is hit. Limits lead to
 * one closing chat request, while other failures reach the caller as exceptions. The service, the
 * progress lines and the recorded calls live in the fixture and pile up over runs, so a test that
 * runs twice clears them in between.
 */
#include "assistant_turn_test_support.h"

#include "state/assistant/assistant_agent_loop.h"
#include "support/error_message.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using S = AssistantContextSource;
using Service = test::ScriptedTurnService;
using test::await;

// Status, message and the other fields are the same for every code, so a test that gets a
// different outcome for two codes proves the loop decides by the code alone.
std::exception_ptr remote(const char* code)
{
    return std::make_exception_ptr(AiAssistantRemoteStatusException(QStringLiteral("Agent 已到上限。"), 409,
        QString::fromLatin1(code), QStringLiteral("agent"), QStringLiteral("do_not_retry")));
}

class AgentLoopTest : public ::testing::Test, public test::TurnFixture {
protected:
    // A complete, valid request that the tests change only where their case needs it. The chat
    // reply set here is the closing answer, so its text in a result shows that the turn ended
    // through the chat and not through a round.
    AgentLoopTest()
    {
        request.protocolVersion = 3;
        request.offeredActions = { AssistantActionType::openCourse };
        request.allowedSources = { S::courses, S::deadlines };
        request.history = { { QStringLiteral("user"), QStringLiteral("你好") } };
        request.maxOutputTokens = 1500;
        request.question = QStringLiteral("这周要交什么？");
        request.requestId = QStringLiteral("turn-1");
        request.owner = QStringLiteral("s2301");
        request.thinkingMode = AssistantThinkingMode::high;
        session->siteCourses = { CourseSummary { 3, QStringLiteral("Physics"), {}, {}, {}, {}, {} } };
        service.onChat = [](const auto&) { return answer(QStringLiteral("根据已有结果整理。")); };
    }

    void script(std::initializer_list<std::function<AssistantAgentTurnResult(const Service::RoundCall&)>> rounds)
    {
        service.rounds = rounds;
    }
    // The calls are copied into the round, but the token is kept as a bare pointer and read only
    // when the round is played, so it has to be a string literal or outlive the run.
    static std::function<AssistantAgentTurnResult(const Service::RoundCall&)> tools(
        QList<AssistantAgentToolCall> calls, const char* token = "next")
    {
        return [calls, token](const auto&) {
            AssistantAgentTurnResult round = Service::toolRound(calls, QString::fromLatin1(token));
            round.quota.remainingTokens = 700;
            return round;
        };
    }
    static std::function<AssistantAgentTurnResult(const Service::RoundCall&)> answers(const char* text)
    {
        return [text](const auto&) { return Service::answerRound(QString::fromUtf8(text)); };
    }
    static std::function<AssistantAgentTurnResult(const Service::RoundCall&)> fails(std::exception_ptr error)
    {
        // The return type is spelled out because the body only throws: deduced, it would be void,
        // which does not fit the function type.
        return [error](const auto&) -> AssistantAgentTurnResult { std::rethrow_exception(error); };
    }

    // Each run gets a new loop, so nothing carries over inside the loop itself. The loop stays in
    // scope until the awaited task has ended.
    std::optional<AssistantTurnAnswer> run()
    {
        AssistantAgentLoop loop(services, hooks);
        return await(loop.run(request));
    }
    QString failure()
    {
        return test::errorMessageOf<AiAssistantException>([this] { (void)run(); });
    }

    AssistantAgentLoopRequest request;
};

TEST_F(AgentLoopTest, ToolsRunInOrderAndEveryRoundIsOneConversation)
{
    script({ tools({ Service::call(QStringLiteral("get_courses"), QStringLiteral("c1")),
                       Service::call(QStringLiteral("get_deadlines"), QStringLiteral("c2")) },
                 "token-1"),
        answers("周五交物理作业。") });
    const std::optional<AssistantTurnAnswer> result = run();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->answer.answer, QStringLiteral("周五交物理作业。"));
    EXPECT_EQ(result->payload.sources, (QList<S> { S::courses, S::deadlines }));
    // One line for choosing, one per tool in call order, one for merging the results.
    EXPECT_EQ(lines,
        (QStringList { QStringLiteral("Mirel正在选择所需技能"), QStringLiteral("Mirel正在调用「课程概览」技能"),
            QStringLiteral("Mirel正在调用「课程 DDL」技能"), QStringLiteral("Mirel正在整合技能结果") }));

    ASSERT_EQ(service.roundCalls.size(), 2);
    const Service::RoundCall& first = service.roundCalls[0];
    EXPECT_EQ(first.input.message, request.question);
    EXPECT_EQ(first.input.history, request.history);
    EXPECT_EQ(first.input.availableSources, request.allowedSources);
    EXPECT_EQ(first.input.availableActions, request.offeredActions);
    EXPECT_EQ(first.protocolVersion, 3);
    EXPECT_EQ(first.maxOutputTokens, 1500);
    EXPECT_EQ(first.thinkingMode, AssistantThinkingMode::high);
    // The question travels only in the first round. Later rounds leave the message empty and rely
    // on the token from the round before plus one result per call, matched by call id.
    const Service::RoundCall& second = service.roundCalls[1];
    EXPECT_TRUE(second.input.message.isEmpty());
    EXPECT_EQ(second.input.continuationToken, QStringLiteral("token-1"));
    ASSERT_EQ(second.input.toolResults.size(), 2);
    EXPECT_EQ(second.input.toolResults[0].callId, QStringLiteral("c1"));
    EXPECT_EQ(second.input.toolResults[1].callId, QStringLiteral("c2"));
    for (const Service::RoundCall& round : service.roundCalls) {
        EXPECT_EQ(round.conversationId, QStringLiteral("turn-1"));
        EXPECT_EQ(round.username, QStringLiteral("s2301"));
    }
    // The turn id names the conversation, while each request needs an id of its own that differs
    // from it.
    EXPECT_NE(first.clientRequestId, second.clientRequestId);
    EXPECT_NE(first.clientRequestId, QStringLiteral("turn-1"));
    EXPECT_EQ(quotas.size(), 2);
    EXPECT_TRUE(service.chats.isEmpty());
}

TEST_F(AgentLoopTest, RoundsTheClientRefuses)
{
    const auto call = [](const char* name) { return Service::call(QString::fromLatin1(name)); };
    struct Case {
        const char* name;
        QList<AssistantAgentToolCall> calls;
        QString expected;
        // How many tools start before the refusal. Five calls are refused as a whole, so none
        // runs; an unavailable tool is refused only when its place comes, so the get_courses
        // before it has already run.
        int toolsRun;
    } cases[] = {
        { "no tool", {}, QStringLiteral("Mirel Provider 返回了不完整的 Agent 响应，请重试。"), 0 },
        { "five tools",
            { call("get_courses"), call("get_courses"), call("get_courses"), call("get_courses"),
                call("get_deadlines") },
            QStringLiteral("Mirel 单次请求了过多技能，请缩小问题范围后重试。"), 0 },
        { "a source the local plan left out", { call("get_courses"), call("get_mail_summaries") },
            QStringLiteral("Mirel请求了当前不可用的客户端工具。"), 1 },
        { "no such tool", { call("get_weather") }, QStringLiteral("Mirel请求了当前不可用的客户端工具。"), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        service.roundCalls.clear();
        script({ tools(c.calls) });
        EXPECT_EQ(failure(), c.expected);
        // The closing bracket before the word occurs only in lines that name a tool, so the lines
        // for choosing and merging are not counted.
        EXPECT_EQ(lines.filter(QStringLiteral("」技能")).size(), c.toolsRun);
        // A refusal ends the turn at once: no further round, and no closing chat as a limit would
        // get.
        EXPECT_EQ(service.roundCalls.size(), 1);
    }
    EXPECT_TRUE(service.chats.isEmpty());
}

TEST_F(AgentLoopTest, ALimitAnswersFromTheRoundsSoFarWithOneChat)
{
    // Two rounds each read one source before the third hits the limit, so the chat context must
    // hold both, in the order they were read.
    script({ tools({ Service::call(QStringLiteral("get_courses")) }),
        tools({ Service::call(QStringLiteral("get_deadlines")) }), fails(remote("agent_round_limit")) });
    const std::optional<AssistantTurnAnswer> result = run();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->answer.answer, QStringLiteral("根据已有结果整理。"));
    EXPECT_EQ(lines.constLast(), QStringLiteral("Mirel正在整理已有结果"));
    ASSERT_EQ(service.chats.size(), 1);
    const Service::ChatCall& chat = service.chats[0];
    EXPECT_EQ(chat.context.sources, (QList<S> { S::courses, S::deadlines }));
    EXPECT_EQ(result->payload, chat.context);
    EXPECT_EQ(chat.message, request.question);
    EXPECT_EQ(chat.history, request.history);
    EXPECT_TRUE(chat.attachments.isEmpty());
    // The chat is a new request as well, so its id may repeat neither a round's nor the turn's.
    for (const Service::RoundCall& round : service.roundCalls) {
        EXPECT_NE(chat.clientRequestId, round.clientRequestId);
    }
    EXPECT_NE(chat.clientRequestId, QStringLiteral("turn-1"));

    // Any other failure of a round fails the turn.
    service.chats.clear();
    service.roundCalls.clear();
    script({ fails(remote("agent_conversation_missing")) });
    EXPECT_EQ(failure(), QStringLiteral("Agent 已到上限。"));
    EXPECT_TRUE(service.chats.isEmpty());
}

TEST_F(AgentLoopTest, TheFinalAnswerReadsTheAcademicProfileWhenNoRoundDid)
{
    session->table = TimetableData {};
    session->table->profile.programme = QStringLiteral("CS");
    request.allowedSources = { S::academicProfile, S::courses };
    script({ tools({ Service::call(QStringLiteral("get_courses")) }), fails(remote("agent_state_too_large")) });
    ASSERT_TRUE(run());
    // The profile is read after the limit was hit and before the closing chat, which is why its
    // line comes second to last.
    EXPECT_EQ(lines.mid(lines.size() - 2),
        (QStringList { QStringLiteral("Mirel正在调用「专业信息」技能"), QStringLiteral("Mirel正在整理已有结果") }));
    ASSERT_EQ(service.chats.size(), 1);
    EXPECT_EQ(service.chats[0].context.sources, (QList<S> { S::courses, S::academicProfile }));
    EXPECT_EQ(service.chats[0].context.academicProfile->programmeCode, QStringLiteral("CS"));

    // Not allowed: nothing more is read.
    lines.clear();
    service.chats.clear();
    service.roundCalls.clear();
    request.allowedSources = { S::courses };
    script({ fails(remote("agent_step_limit")) });
    ASSERT_TRUE(run());
    EXPECT_EQ(
        lines, (QStringList { QStringLiteral("Mirel正在选择所需技能"), QStringLiteral("Mirel正在整理已有结果") }));
    // The first round already failed, so the chat goes out with no sources at all instead of
    // failing the turn.
    EXPECT_TRUE(service.chats[0].context.sources.isEmpty());
}

TEST_F(AgentLoopTest, TheTimeBudgetEndsTheLoopAfterARoundsTools)
{
    struct Case {
        int version;
        qint64 executionBudget;
        int roundsBeforeFinal;
    } cases[] = {
        // 200 s a round: 600 s reach 480 s after the third round.
        { 1, 100, 3 },
        // 300 s + 60 s are reached after the second round.
        { 2, 300, 2 },
        { 3, 540, 3 },
    };
    // Every scripted round takes this long, so the elapsed time after a round is a multiple of 200
    // s: 200, 400, 600.
    service.roundDuration = 200s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        service.roundCalls.clear();
        service.chats.clear();
        request.protocolVersion = c.version;
        request.timeBudget = assistantAgentTimeBudget(c.version, c.executionBudget);
        const auto again = tools({ Service::call(QStringLiteral("get_courses")) });
        // Five rounds are more than any case plays, so the stop comes from the budget and not from
        // the end of the script.
        script({ again, again, again, again, again });
        ASSERT_TRUE(run());
        EXPECT_EQ(service.roundCalls.size(), c.roundsBeforeFinal);
        EXPECT_EQ(service.chats.size(), 1);
    }
    // Version 1 does not follow the execution budget: 300 s still gives 480 s, where version 2
    // adds 60 s and gives 360 s.
    EXPECT_EQ(assistantAgentTimeBudget(1, 300), 480s);
    EXPECT_EQ(assistantAgentTimeBudget(2, 300), 360s);
}

TEST_F(AgentLoopTest, ATurnDroppedDuringAToolStopsWithoutAnotherRequest)
{
    // The turn goes inactive while the first tool is being announced. The hook has to record the
    // lines itself, since the last check reads them.
    hooks.updateProgress = [this](const QString& line) {
        lines.append(line);
        active = !line.contains(QStringLiteral("课程概览"));
    };
    script({ tools({ Service::call(QStringLiteral("get_courses")), Service::call(QStringLiteral("get_deadlines")) }),
        answers("不会到这里。") });
    // A dropped turn ends with an empty result, not with an exception, and the second tool of the
    // same round is never announced.
    EXPECT_FALSE(run());
    EXPECT_EQ(service.roundCalls.size(), 1);
    EXPECT_TRUE(service.chats.isEmpty());
    EXPECT_FALSE(lines.contains(QStringLiteral("Mirel正在调用「课程 DDL」技能")));
}

} // namespace
} // namespace orvu
