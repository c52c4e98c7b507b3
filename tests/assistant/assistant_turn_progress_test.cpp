/*
 * Checks what the user reads while a turn runs and after it fails. Progress texts, some made from
 * the service's status reports, become lines in a list of activities; when the turn fails, that
 * list is closed and goes into a notice. A failure treated as a network problem gets a compact
 * notice with extra closing lines, while the others put the error's message into the content. The
 * limit of 32 lines holds both while running and at the close.
 */
#include "services/assistant/ai_assistant_exceptions.h"
#include "state/assistant/assistant_turn_failure.h"
#include "state/assistant/assistant_turn_progress.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

TEST(AssistantTurnProgressTest, LinesCompleteAsTheNextOneStartsAndTheNewest32Stay)
{
    // The label is trimmed. The two flags after it are completed and failed, so a new line starts
    // with both false.
    QList<AssistantActivity> lines = nextAssistantActivities({}, QStringLiteral("  第一步 "));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], (AssistantActivity { QStringLiteral("第一步"), false, false }));

    // A blank text and a repeat of the last line change nothing, not even its running state.
    EXPECT_EQ(nextAssistantActivities(lines, QStringLiteral("  ")), lines);
    EXPECT_EQ(nextAssistantActivities(lines, QStringLiteral("第一步")), lines);

    lines = nextAssistantActivities(lines, QStringLiteral("第二步"));
    EXPECT_EQ(lines,
        (QList<AssistantActivity> {
            { QStringLiteral("第一步"), true, false }, { QStringLiteral("第二步"), false, false } }));

    QList<AssistantActivity> many;
    // One line over the limit: adding 33 pushes out the oldest, so 2 is now first.
    for (int i = 1; i <= 33; ++i) {
        many = nextAssistantActivities(many, QString::number(i));
    }
    ASSERT_EQ(many.size(), 32);
    EXPECT_EQ(many.first().label, QStringLiteral("2"));
    EXPECT_EQ(many.last(), (AssistantActivity { QStringLiteral("33"), false, false }));

    const QList<AssistantActivity> done = completedAssistantActivities(many);
    EXPECT_TRUE(std::all_of(done.begin(), done.end(), [](const AssistantActivity& a) { return a.completed; }));
}

TEST(AssistantTurnProgressTest, RemoteReportsReadAsTheirLine)
{
    struct Case {
        // An attempt number comes first and hides the status: received with 3 and 10 reads 3/10. A
        // missing limit is shown as 10, so 2 alone gives 2/10. Otherwise a known status beats the
        // stage, as in the row with status completed and stage received.
        AiAssistantRemoteProgress report;
        QString expected;
    } cases[] = {
        { { QStringLiteral("received"), QStringLiteral("provider_request"), 3, 10 }, QStringLiteral("重试中…3/10") },
        { { std::nullopt, QStringLiteral("network"), 2, std::nullopt }, QStringLiteral("重试中…2/10") },
        { { std::nullopt, QStringLiteral("network"), 1, 4 }, QStringLiteral("重试中…1/4") },
        { { QStringLiteral("received"), QString(), {}, {} }, QStringLiteral("Mirel已接收请求，正在排队处理") },
        { { QStringLiteral("reserved"), QString(), {}, {} }, QStringLiteral("已预留本次额度，正在准备请求") },
        { { QStringLiteral("provider_pending"), QString(), {}, {} }, QStringLiteral("Mirel正在生成回复") },
        { { QStringLiteral("completed"), QStringLiteral("received"), {}, {} },
            QStringLiteral("Mirel已完成回复，正在读取结果") },
        { { QStringLiteral("ambiguous"), QString(), {}, {} }, QStringLiteral("Mirel请求已结束，正在整理结果") },
        { { QStringLiteral("failed_permanent"), QString(), {}, {} }, QStringLiteral("Mirel请求已结束，正在整理结果") },
        // An unknown status falls through to the stage.
        { { QStringLiteral("odd"), QStringLiteral("reservation"), {}, {} },
            QStringLiteral("已预留本次额度，正在准备请求") },
        { { std::nullopt, QStringLiteral("received"), {}, {} }, QStringLiteral("Mirel已接收请求，正在排队处理") },
        { { std::nullopt, QStringLiteral("provider_request"), {}, {} }, QStringLiteral("Mirel正在生成回复") },
        { { std::nullopt, QStringLiteral("completed"), {}, {} }, QStringLiteral("Mirel已完成回复，正在读取结果") },
        { { std::nullopt, QStringLiteral("status_reconciliation"), {}, {} }, QStringLiteral("正在核对Mirel请求状态") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assistantProgressTextForRemoteStatus(c.report), c.expected) << c.expected.toStdString();
    }
}

// The message and HTTP status are the same for each error made here, so differences between these
// notices come from code, policy and stage alone.
std::exception_ptr remote(const char* code, const char* policy, const char* stage = "provider_request")
{
    return std::make_exception_ptr(AiAssistantRemoteStatusException(QStringLiteral("Mirel上游暂时不可用。"), 503,
        QString::fromLatin1(code), QString::fromLatin1(stage), QString::fromLatin1(policy)));
}

TEST(AssistantTurnFailureTest, NoticesByKindOfFailure)
{
    const QList<AssistantActivity> running { { QStringLiteral("Mirel正在生成回复"), false, false } };
    const QString prompt = QStringLiteral("下周有什么DDL？");
    const QString head = QStringLiteral("**这轮请求没有完成**\n\n");
    // For a service error, code and policy count together. The code provider_timeout is compact
    // with new_request but detailed with contact_admin. The policy new_request with the unknown
    // code bad_question is detailed too, though it still keeps the prompt for a retry.
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString content; // empty: the compact text
        bool retry;
        // Made of a fixed text, the code and the stage. The three network exceptions each have a
        // code of their own and the stage network; the rate-limited row, with reservation, shows
        // that a service error supplies its own stage.
        QString reasonLine; // the compact notice's first closing line
    } cases[] = {
        { "network", std::make_exception_ptr(AiAssistantNetworkException(QStringLiteral("网络不可用。"))), {}, true,
            QStringLiteral("网络恢复结束 · network_request_failed · network") },
        { "chat exhausted",
            std::make_exception_ptr(AiAssistantChatRecoveryExhaustedException(QStringLiteral("网络不可用。"))), {},
            true, QStringLiteral("网络恢复结束 · network_recovery_exhausted · network") },
        { "agent exhausted",
            std::make_exception_ptr(AiAssistantAgentRecoveryExhaustedException(QStringLiteral("网络不可用。"))), {},
            true, QStringLiteral("网络恢复结束 · agent_network_recovery_exhausted · network") },
        { "provider timeout, new request", remote("provider_timeout", "new_request"), {}, true,
            QStringLiteral("网络恢复结束 · provider_timeout · provider_request") },
        { "rate limited, retry after", remote("provider_rate_limited", "retry_after", "reservation"), {}, true,
            QStringLiteral("网络恢复结束 · provider_rate_limited · reservation") },
        { "provider timeout, contact admin", remote("provider_timeout", "contact_admin"),
            head
                + QStringLiteral(
                    "Mirel上游暂时不可用。\n\n详细信息：\n- HTTP 状态：`503`\n- 错误代码：`provider_timeout`\n- "
                    "发生阶段：`provider_request`\n- 处理建议：需要管理员检查服务配置"),
            false, {} },
        { "do not retry", remote("duplicate_request", "do_not_retry"),
            head
                + QStringLiteral(
                    "Mirel上游暂时不可用。\n\n详细信息：\n- HTTP 状态：`503`\n- 错误代码：`duplicate_request`\n- "
                    "发生阶段：`provider_request`\n- 处理建议：请不要直接重复提交"),
            false, {} },
        { "unknown code, new request", remote("bad_question", "new_request"),
            head
                + QStringLiteral(
                    "Mirel上游暂时不可用。\n\n详细信息：\n- HTTP 状态：`503`\n- 错误代码：`bad_question`\n- "
                    "发生阶段：`provider_request`\n- 处理建议：可以安全重试，将创建新的请求"),
            true, {} },
        { "other policy", remote("odd", "later"),
            head
                + QStringLiteral("Mirel上游暂时不可用。\n\n详细信息：\n- HTTP 状态：`503`\n- 错误代码：`odd`\n- "
                                 "发生阶段：`provider_request`\n- 处理建议：可以点击下方按钮再次尝试"),
            false, {} },
        { "local refusal", std::make_exception_ptr(AiAssistantException(QStringLiteral("当前位置工具暂时不可用。"))),
            head + QStringLiteral("当前位置工具暂时不可用。\n\n你可以点击下方按钮重新发送这轮请求。"), true, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString display = QStringLiteral("Mirel上游暂时不可用。");
        // An exception_ptr gives no direct access to its message, so the error is rethrown to read
        // it. The local refusal row depends on this, since its expected content contains that
        // message. An error not derived from OrvuError would escape this catch and fail the test.
        try {
            std::rethrow_exception(c.error);
        } catch (const OrvuError& error) {
            display = error.message();
        }
        const AssistantTurnFailureNotice notice = assistantTurnFailureNotice(c.error, display, running, prompt);
        EXPECT_EQ(notice.retryMessage, c.retry ? std::optional(prompt) : std::nullopt);
        if (c.content.isEmpty()) {
            EXPECT_TRUE(notice.compact);
            EXPECT_EQ(notice.content, QStringLiteral("网络暂时没有恢复，这轮问题已经保留。"));
            // The running line is completed first, then two lines are appended. All three end up
            // completed, but only the last is marked failed.
            EXPECT_EQ(notice.activities,
                (QList<AssistantActivity> { { QStringLiteral("Mirel正在生成回复"), true, false },
                    { c.reasonLine, true, false },
                    { QStringLiteral("网络连接暂未恢复，已保留这轮问题"), true, true } }));
        } else {
            EXPECT_FALSE(notice.compact);
            EXPECT_EQ(notice.content, c.content);
            EXPECT_EQ(notice.activities, completedAssistantActivities(running));
        }
    }
}

TEST(AssistantTurnFailureTest, AFullTurnStillEndsWithItsClosingLines)
{
    QList<AssistantActivity> lines;
    for (int i = 1; i <= 32; ++i) {
        lines = nextAssistantActivities(lines, QString::number(i));
    }
    // Two closing lines on top of 32 make 34, so the oldest two give way and 3 comes first. The
    // limit has to apply after the closing lines are added; applied only before, it would leave 34
    // lines.
    const QList<AssistantActivity> closed = assistantNetworkFailureActivities(
        lines, std::make_exception_ptr(AiAssistantNetworkException(QStringLiteral("网络不可用。"))));
    ASSERT_EQ(closed.size(), 32);
    EXPECT_EQ(closed.first().label, QStringLiteral("3"));
    EXPECT_EQ(closed.last().label, QStringLiteral("网络连接暂未恢复，已保留这轮问题"));
    EXPECT_TRUE(closed.last().failed);
}

} // namespace
} // namespace orvu
