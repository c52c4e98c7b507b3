/*
 * Runs chat turns through an AiAssistantController over a fake backend and checks what the user
 * sees, what is stored and what the acceptance bridge reports. Closing service.chatGate holds a
 * turn between its request and its answer, so the state in the middle can be read; opening it lets
 * the awaited task finish. The controller's conversations and storedHistory() are compared
 * separately, because signing out empties the first and keeps the second.
 */
#include "assistant/ai_assistant_controller_test_support.h"

#include "state/assistant/mirel_acceptance_runtime.h"

#include <QSignalSpy>

#include <utility>

using namespace orvu;
using namespace orvu::test;

namespace {

class AssistantTurnsTest : public AssistantControllerTest {
protected:
    // Messages of the one stored conversation, or -1 when the store holds another number of them.
    qsizetype storedMessages()
    {
        // -1 equals no message count, so a missing or a second conversation fails the same
        // comparison as a wrong number of messages.
        const QList<AssistantConversation> kept = storedHistory();
        return kept.size() == 1 ? kept.first().messages.size() : -1;
    }
};

AssistantInputAttachment assignmentFile()
{
    // The bytes stay empty; a local path and a size of 10 describe the content instead.
    AssistantInputAttachment file { QStringLiteral("hw.pdf"), QStringLiteral("application/pdf"), {} };
    file.localFilePath = QStringLiteral("/home/s/hw.pdf");
    file.localByteCount = 10;
    return file;
}

TEST_F(AssistantTurnsTest, ATurnIsSavedBeforeItsRequestAndAnsweredInItsConversation)
{
    AiAssistantController& a = ready();
    QSignalSpy changes(&a, &AiAssistantController::changed);
    // Blank text is dropped before any state changes: not even one changed() signal may come out
    // of it.
    await(a.send(QStringLiteral("  \n")));
    EXPECT_EQ(changes.count(), 0);

    service.chatGate.close();
    auto turn = a.send(QStringLiteral("明天有什么课？"));
    ASSERT_TRUE(waitUntil([&] { return service.questions.size() == 1; }));
    // The question is stored and the turn pending before the backend is asked.
    EXPECT_EQ(storedMessages(), 1);
    ASSERT_TRUE(a.pendingTurn());
    EXPECT_EQ(a.pendingTurn()->activities.constLast().label, QStringLiteral("正在向Mirel发送请求"));
    EXPECT_EQ(service.plans, 1);
    // A second question into the busy conversation returns at once.
    auto second = a.send(QStringLiteral("还有呢？"));
    // The first turn is still held by the gate, so a finished task here means the second question
    // was turned away, not queued. The single recorded question at the end confirms it.
    EXPECT_TRUE(second.isReady());

    service.chatGate.open();
    await(std::move(turn));
    const AssistantConversation conversation = *a.currentConversation();
    ASSERT_EQ(conversation.messages.size(), 2);
    EXPECT_EQ(conversation.title, QStringLiteral("明天有什么课？"));
    EXPECT_EQ(conversation.messages[1].content, service.answer);
    EXPECT_FALSE(a.sending());
    EXPECT_EQ(storedMessages(), 2);
    EXPECT_EQ(service.questions.size(), 1);
}

TEST_F(AssistantTurnsTest, RefusalsGoToTheBanner)
{
    // Set before ready(), so that the controller already works with this protocol version when the
    // attachment is sent.
    service.capabilities.agentProtocolVersion = 2;
    AiAssistantController& a = ready();
    AiAssistantController::SendOptions options;
    options.attachments = { assignmentFile() };
    await(a.send(QString(), options));
    EXPECT_EQ(a.errorMessage(), QStringLiteral("当前Mirel服务暂不支持从对话准备作业文件提交。"));
    EXPECT_TRUE(a.currentConversation()->messages.isEmpty());
}

TEST_F(AssistantTurnsTest, AFailedTurnLeavesANoticeThatRetriesInPlace)
{
    AiAssistantController& a = ready();
    service.chatError = std::make_exception_ptr(AiAssistantException(QStringLiteral("Mirel服务暂时不可用。")));
    await(a.send(QStringLiteral("下周有什么DDL？")));
    // This local copy keeps the message list alive that notice refers to, so notice stays valid
    // while the retry below changes the controller's own list.
    std::optional<AssistantConversation> conversation = a.currentConversation();
    ASSERT_EQ(conversation->messages.size(), 2);
    const AssistantStoredMessage& notice = std::as_const(conversation->messages).constLast();
    EXPECT_TRUE(notice.isError);
    EXPECT_FALSE(notice.compactError);
    EXPECT_EQ(notice.content,
        QStringLiteral("**这轮请求没有完成**\n\nMirel服务暂时不可用。\n\n你可以点击下方按钮重新发送这轮请求。"));
    EXPECT_EQ(notice.retryMessage, QStringLiteral("下周有什么DDL？"));
    EXPECT_EQ(a.errorMessage(), std::nullopt);

    // chatError is still set, so the retry fails as well. Two messages afterwards, not three or
    // four, show that the new notice took the old one's place and the question was not repeated.
    await(a.retryFailedMessage(notice));
    const AssistantConversation retried = *a.currentConversation();
    ASSERT_EQ(retried.messages.size(), 2);
    EXPECT_TRUE(retried.messages[1].isError);
    EXPECT_EQ(storedMessages(), 2);
}

TEST_F(AssistantTurnsTest, SigningOutDuringATurnLeavesNoAnswerAndNoNotice)
{
    AiAssistantController& a = ready();
    service.chatGate.close();
    auto turn = a.send(QStringLiteral("明天有什么课？"));
    ASSERT_TRUE(waitUntil([&] { return service.questions.size() == 1; }));
    await(controller->logout());
    EXPECT_FALSE(a.sending());
    EXPECT_TRUE(a.conversations().isEmpty());
    service.chatGate.open();
    await(std::move(turn));
    // Gives a late continuation of the finished turn time to write an answer or a notice, which
    // the checks below would then find.
    spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(a.conversations().isEmpty());
    const QList<AssistantConversation> kept = storedHistory();
    ASSERT_EQ(kept.size(), 1);
    // Only the question is left, since it was stored before the request went out.
    ASSERT_EQ(kept.first().messages.size(), 1);
    EXPECT_TRUE(kept.first().messages.first().isUser());
}

// The acceptance bridge's turns over this controller.
class AcceptanceTurnsTest : public AssistantControllerTest {
protected:
    AssistantAcceptanceRuntime runtimeFor(AiAssistantController& a)
    {
        // The runtime works on the raw pointer to the controller, so the controller has to outlive
        // it. Both callbacks are inert: one finishes at once, the other answers false.
        return AssistantAcceptanceRuntime(
            std::make_shared<ControllerAcceptanceAssistant>(&a), controller.get(), []() -> QCoro::Task<> { co_return; },
            [] { return false; });
    }
    static MirelAcceptanceTurnRequest request(const char* prompt)
    {
        MirelAcceptanceTurnRequest r;
        r.prompt = QString::fromUtf8(prompt);
        r.newConversation = true;
        r.openUi = false;
        return r;
    }
};

TEST_F(AcceptanceTurnsTest, SignedOutTurnsAreRefused)
{
    // makeAssistant() over a plain make() instead of ready(): nobody signs in, which is the state
    // under test.
    AiAssistantController& a = makeAssistant(&make());
    AssistantAcceptanceRuntime runtime = runtimeFor(a);
    const std::optional<MirelAcceptanceException> refused
        = errorOf<MirelAcceptanceException>(runtime.runTurn(request("你好")));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), QStringLiteral("not_logged_in"));
}

TEST_F(AcceptanceTurnsTest, AnErrorNoticeIsATurnResultMarkedAsAnError)
{
    AiAssistantController& a = ready();
    service.chatError = std::make_exception_ptr(AiAssistantException(QStringLiteral("Mirel服务暂时不可用。")));
    AssistantAcceptanceRuntime runtime = runtimeFor(a);
    MirelAcceptanceTurnRequest turn = request("下周有什么DDL？");
    turn.thinkingMode = QStringLiteral("high");
    const Json result = await(runtime.runTurn(turn));
    EXPECT_EQ(result["is_error"], true);
    EXPECT_EQ(result["compact_error"], false);
    EXPECT_EQ(result["thinking_mode"], "high");
    EXPECT_EQ(result["conversation_id"], a.currentConversationId()->toStdString());
    EXPECT_TRUE(
        QString::fromStdString(result["answer"].get<std::string>()).startsWith(QStringLiteral("**这轮请求没有完成**")));
    EXPECT_FALSE(result["activities"].empty());
}

} // namespace
