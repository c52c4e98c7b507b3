/*
 * Exercises the assistant controller's conversation handling against a scripted service, clock and
 * store, from the list and its size bound through branching, feedback, titles and study
 * conversations to switching off and saving. Most tests seed a history or start from none, get a
 * controller from `ready()`, await its coroutines, then compare the in-memory list with what
 * reached the store. Tests about overlapping work close a gate first, start a call without
 * awaiting it, check the state in between, then open the gate and await the task. That last await
 * matters, because the task still refers to the controller and must finish inside the test.
 */
#include "assistant/ai_assistant_controller_test_support.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <vector>

using namespace orvu;
using namespace orvu::test;

namespace {

// The key identifies a document: the upload test finds exactly this string in the service's
// record. Both sample keys are 64 characters long and differ, so the two documents never count as
// one.
const AssistantStudyDocument kHandout { QString(64, QLatin1Char('a')), QStringLiteral("讲义一"),
    QStringLiteral("https://lms.campus.test/a.pdf") };
const AssistantStudyDocument kSlides { QString(64, QLatin1Char('b')), QStringLiteral("课件二"),
    QStringLiteral("https://lms.campus.test/b.pptx") };

// Adds one helper to the shared fixture for tests that need a turn stuck halfway. The caller owns
// the returned task and has to open `service.chatGate` before awaiting it, or the await would not
// end.
class AssistantConversationsTest : public AssistantControllerTest {
protected:
    // Asks in a conversation and leaves the answer waiting.
    QCoro::Task<> askAndHold(AiAssistantController& a, const QString& conversationId)
    {
        // The gate must be closed before `send` runs. A QCoro task starts at once, not when
        // awaited, so the turn is already pending when this function returns.
        service.chatGate.close();
        AiAssistantController::SendOptions options;
        options.conversationId = conversationId;
        return a.send(QStringLiteral("还在等"), std::move(options));
    }
};

TEST_F(AssistantConversationsTest, StartingTwiceLeavesOneEmptyConversation)
{
    seedHistory({ stored(QStringLiteral("c-1"), 1) });
    AiAssistantController& a = ready();
    await(a.startNewConversation());
    await(a.startNewConversation());
    // Two means c-1 plus a single new conversation: the second start reuses the empty one instead
    // of adding another.
    ASSERT_EQ(a.conversations().size(), 2);
    EXPECT_TRUE(a.currentConversation()->messages.isEmpty());
    EXPECT_EQ(a.conversations().first().id, a.currentConversationId());
    // Empty conversations never reach the store.
    EXPECT_EQ(idsOf(storedHistory()), QStringList { QStringLiteral("c-1") });
}

TEST_F(AssistantConversationsTest, TrimmingSparesTheNewOneAndEveryConversationAwaitingAnAnswer)
{
    QList<AssistantConversation> full;
    // A larger second argument means an older conversation, so c-0 is the newest and c-35 the
    // oldest. With 36 entries the list sits exactly at its bound, and one more forces a trim.
    for (int i = 0; i < 36; ++i) {
        full.append(stored(QStringLiteral("c-%1").arg(i), 10 + i));
    }
    seedHistory(full);
    AiAssistantController& a = ready();
    // A question asked with the clock far back keeps the oldest conversation last.
    clock->set(minutesAgo(1000));
    auto waiting = askAndHold(a, QStringLiteral("c-35"));
    ASSERT_TRUE(a.isConversationSending(QStringLiteral("c-35")));
    // Moving the clock ahead gives the new conversation the latest time, so it sorts to the front.
    clock->set(minutesAgo(-1000));
    await(a.startNewConversation());
    const QStringList ids = idsOf(a.conversations());
    // 36 stored plus one new makes 37, so one has to go. The last in order is c-35, but it awaits
    // an answer, so the next one up, c-34, is dropped instead.
    ASSERT_EQ(ids.size(), 36);
    EXPECT_EQ(ids.first(), a.currentConversationId());
    EXPECT_EQ(ids.last(), QStringLiteral("c-35"));
    EXPECT_FALSE(ids.contains(QStringLiteral("c-34")));
    service.chatGate.open();
    await(std::move(waiting));
    // The two seeded messages plus the held question and its answer: the spared conversation still
    // receives its late reply.
    EXPECT_EQ(a.conversationById(QStringLiteral("c-35"))->messages.size(), 4);
}

TEST_F(AssistantConversationsTest, PendingTurnsCanKeepTheListAboveItsBound)
{
    QList<AssistantConversation> full;
    for (int i = 0; i < 36; ++i) {
        full.append(stored(QStringLiteral("c-%1").arg(i), 10 + i));
    }
    seedHistory(full);
    AiAssistantController& a = ready();
    // Every stored conversation but the newest waits for an answer, with the clock far back so
    // they keep their places.
    clock->set(minutesAgo(1000));
    service.chatGate.close();
    std::vector<QCoro::Task<>> waiting;
    // Starts at 1 so that c-0 stays idle. It is the newest stored conversation, yet the only one
    // that trimming may remove.
    for (int i = 1; i < 36; ++i) {
        AiAssistantController::SendOptions options;
        options.conversationId = QStringLiteral("c-%1").arg(i);
        waiting.push_back(a.send(QStringLiteral("还在等"), options));
    }
    clock->set(minutesAgo(-1000));
    await(a.startNewConversation());
    QStringList ids = idsOf(a.conversations());
    // 35 waiting conversations plus the new one make 36, which is possible only because c-0 was
    // given up.
    EXPECT_EQ(ids.size(), 36);
    EXPECT_FALSE(ids.contains(QStringLiteral("c-0")));
    // Once the new one waits too, nothing may go: the list grows past 36.
    waiting.push_back(a.send(QStringLiteral("新问题")));
    await(a.startNewConversation());
    ids = idsOf(a.conversations());
    // 36 conversations now wait and the newest is empty and current, so none of the 37 can be
    // trimmed.
    EXPECT_EQ(ids.size(), 37);
    EXPECT_EQ(ids.first(), a.currentConversationId());
    service.chatGate.open();
    for (QCoro::Task<>& turn : waiting) {
        await(std::move(turn));
    }
}

TEST_F(AssistantConversationsTest, SuggestionsComeFromTheLastAnswer)
{
    AssistantConversation withChoices = stored(QStringLiteral("c-1"), 5, 2);
    withChoices.messages.last().suggestions
        = { AssistantSuggestion { QStringLiteral("看作业"), QStringLiteral("我的作业"), false },
              AssistantSuggestion { QStringLiteral("其他"), QString(), true } };
    seedHistory({ withChoices });
    AiAssistantController& a = ready();
    EXPECT_EQ(a.currentSuggestions(), withChoices.messages.last().suggestions);
    // The new turn ends in an answer without suggestions, and those of the earlier answer must not
    // show through.
    await(a.send(QStringLiteral("再问一个")));
    EXPECT_TRUE(a.currentSuggestions().isEmpty());
    await(a.startNewConversation());
    EXPECT_TRUE(a.currentSuggestions().isEmpty());
}

TEST_F(AssistantConversationsTest, DeletingAndClearing)
{
    seedHistory(
        { stored(QStringLiteral("c-1"), 1), stored(QStringLiteral("c-2"), 2), stored(QStringLiteral("c-3"), 3) });
    AiAssistantController& a = ready();
    const std::optional<QString> study = a.ensureStudyConversation(kHandout);
    ASSERT_TRUE(study);
    // Selecting c-2 first makes the deletion hit the current conversation, which forces the
    // controller to choose a successor.
    a.selectConversation(QStringLiteral("c-2"));
    await(a.deleteConversation(QStringLiteral("c-2")));
    // The first remaining general conversation becomes current; the study one never does.
    EXPECT_EQ(a.currentConversationId(), QStringLiteral("c-1"));
    EXPECT_EQ(idsOf(storedHistory()), (QStringList { QStringLiteral("c-1"), QStringLiteral("c-3") }));

    // Waiting for an answer protects a conversation and the history.
    auto waiting = askAndHold(a, QStringLiteral("c-3"));
    await(a.deleteConversation(QStringLiteral("c-3")));
    EXPECT_EQ(a.errorMessage(), QStringLiteral("Mirel仍在回复这段对话，请等待完成后再删除。"));
    await(a.clearHistory());
    EXPECT_EQ(a.errorMessage(), QStringLiteral("Mirel仍在回复，请等待完成后再清空历史。"));
    // Both refusals left the list alone: c-1, c-3 and the study conversation.
    EXPECT_EQ(a.conversations().size(), 3);
    service.chatGate.open();
    await(std::move(waiting));

    await(a.clearHistory());
    // Clearing removes the general conversations and puts one empty one in their place, while the
    // study conversation survives. Neither remaining entry has messages, so the store ends up
    // empty.
    ASSERT_EQ(a.conversations().size(), 2);
    EXPECT_TRUE(a.currentConversation()->messages.isEmpty());
    EXPECT_EQ(a.conversations().at(1).id, *study);
    EXPECT_TRUE(storedHistory().isEmpty());

    // With the study conversation and then the current one deleted, a fresh general conversation
    // has to appear, so there is still something to be current.
    await(a.deleteConversation(*study));
    await(a.deleteConversation(*a.currentConversationId()));
    ASSERT_EQ(a.conversations().size(), 1);
    EXPECT_EQ(a.conversations().first().kind, AssistantConversationKind::general);
    EXPECT_EQ(a.conversations().first().id, a.currentConversationId());
}

TEST_F(AssistantConversationsTest, EditingAQuestionBranchesBeforeIt)
{
    seedHistory({ stored(QStringLiteral("c-src"), 5, 6) });
    AiAssistantController& a = ready();
    // Copying the conversation shares its message list's storage, so `source.messages.at(2)` is
    // still the controller's own record. The separate copy below has equal content but another
    // address, and that alone makes the first edit a no-op.
    const AssistantConversation source = *a.currentConversation();
    // An equal copy is not the record the controller handed out.
    const AssistantStoredMessage copy = source.messages.at(2);
    await(a.editUserMessage(copy, QStringLiteral("另一个问题")));
    EXPECT_EQ(a.conversations().size(), 1);

    // The blanks around the new text are trimmed before it is sent, as the question recorded by
    // the service shows.
    await(a.editUserMessage(source.messages.at(2), QStringLiteral("  另一个问题 ")));
    const AssistantConversation branch = *a.currentConversation();
    // A branch gets an id of its own, a lower-case random (version 4) UUID without braces.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
            .match(branch.id)
            .hasMatch())
        << branch.id.toStdString();
    EXPECT_EQ(branch.branchGroupId, QStringLiteral("c-src"));
    EXPECT_EQ(branch.branchedFromMessageIndex, 2);
    // Two messages copied from before the edited one, then the new question and its answer. The
    // four later messages of the six-message source, counting the edited one, are not carried
    // over.
    ASSERT_EQ(branch.messages.size(), 4);
    EXPECT_EQ(branch.messages.mid(0, 2), source.messages.mid(0, 2));
    EXPECT_EQ(branch.messages.at(2).content, QStringLiteral("另一个问题"));
    EXPECT_EQ(service.questions, QStringList { QStringLiteral("另一个问题") });
    EXPECT_EQ(a.conversationById(QStringLiteral("c-src")), source);

    // Both are branches of one group, oldest first; an index past the end does nothing.
    EXPECT_EQ(idsOf(a.currentConversationBranches()), (QStringList { QStringLiteral("c-src"), branch.id }));
    EXPECT_EQ(a.currentBranchIndex(), 1);
    a.selectBranch(0);
    EXPECT_EQ(a.currentConversationId(), QStringLiteral("c-src"));
    // Two branches exist, so the valid indexes are 0 and 1.
    a.selectBranch(2);
    EXPECT_EQ(a.currentConversationId(), QStringLiteral("c-src"));
    // An answer is not a question to edit.
    await(a.editUserMessage(a.currentConversation()->messages.at(1), QStringLiteral("x")));
    EXPECT_EQ(a.conversations().size(), 2);
}

TEST_F(AssistantConversationsTest, RegeneratingAsksTheQuestionBeforeTheAnswerAgain)
{
    seedHistory({ stored(QStringLiteral("c-src"), 5, 4) });
    AiAssistantController& a = ready();
    const AssistantConversation source = *a.currentConversation();
    // Message 0 is a question, and only an answer can be regenerated, so no branch appears.
    await(a.regenerateAssistantMessage(source.messages.at(0)));
    EXPECT_EQ(a.conversations().size(), 1);

    await(a.regenerateAssistantMessage(source.messages.at(1)));
    const AssistantConversation fromFirst = *a.currentConversation();
    // The answer is message 1, but the branch point is the question before it, message 0. Nothing
    // precedes that, so the branch starts with the question itself.
    EXPECT_EQ(fromFirst.branchedFromMessageIndex, 0);
    EXPECT_EQ(fromFirst.messages.first().content, QStringLiteral("c-src-1"));

    // The branch just made is current and holds only two messages, so the source must be selected
    // again before its message 3 can be read.
    a.selectConversation(QStringLiteral("c-src"));
    await(a.regenerateAssistantMessage(a.currentConversation()->messages.at(3)));
    const AssistantConversation fromThird = *a.currentConversation();
    EXPECT_EQ(fromThird.branchedFromMessageIndex, 2);
    EXPECT_EQ(fromThird.branchGroupId, QStringLiteral("c-src"));
    EXPECT_EQ(service.questions, (QStringList { QStringLiteral("c-src-1"), QStringLiteral("c-src-3") }));
}

TEST_F(AssistantConversationsTest, FeedbackOnAnswersIsSetClearedAndStored)
{
    seedHistory({ stored(QStringLiteral("c-1"), 5, 2) });
    AiAssistantController& a = ready();
    // Each call reads the message from the controller again, because setting feedback changes the
    // record and an earlier copy would no longer stand for it.
    await(a.setMessageFeedback(a.currentConversation()->messages.at(1), AssistantMessageFeedback::up));
    EXPECT_EQ(a.currentConversation()->messages.at(1).feedback, AssistantMessageFeedback::up);
    EXPECT_EQ(a.currentConversation()->updatedAt, clock->now());
    EXPECT_EQ(storedHistory().first().messages.at(1).feedback, AssistantMessageFeedback::up);
    await(a.setMessageFeedback(a.currentConversation()->messages.at(1), std::nullopt));
    EXPECT_EQ(storedHistory().first().messages.at(1).feedback, std::nullopt);
    // A question takes no feedback.
    await(a.setMessageFeedback(a.currentConversation()->messages.at(0), AssistantMessageFeedback::down));
    EXPECT_EQ(a.currentConversation()->messages.at(0).feedback, std::nullopt);
}

TEST_F(AssistantConversationsTest, TitlesComeFromTheFirstQuestion)
{
    AiAssistantController& a = ready();
    struct Case {
        QString question;
        QString title;
    } cases[] = {
        { QStringLiteral("  明天  有\t什么\n课 "), QStringLiteral("明天 有 什么 课") },
        { QString(24, QChar(0x8BFE)), QString(24, QChar(0x8BFE)) },
        { QString(30, QLatin1Char('a')), QString(24, QLatin1Char('a')) + QStringLiteral("…") },
    };
    for (const Case& c : cases) {
        // A title is taken from the first question, so every case needs a new conversation.
        await(a.startNewConversation());
        await(a.send(c.question));
        EXPECT_EQ(a.currentConversation()->title, c.title);
    }
}

TEST_F(AssistantConversationsTest, StudyConversationsStayOutOfTheGeneralList)
{
    AiAssistantController& a = ready();
    const QString current = *a.currentConversationId();
    const std::optional<QString> handout = a.ensureStudyConversation(kHandout);
    // Ensuring finds the document's existing conversation, while creating makes another one every
    // time, even for the same document.
    EXPECT_EQ(a.ensureStudyConversation(kHandout), handout);
    const std::optional<QString> again = a.createStudyConversation(kHandout);
    ASSERT_TRUE(again);
    EXPECT_NE(again, handout);
    EXPECT_NE(a.createStudyConversation(kSlides), a.createStudyConversation(kSlides));
    EXPECT_EQ(a.conversationById(*handout)->title, QStringLiteral("讲义一"));
    // Selecting ignores a study id, so the general conversation stays current.
    a.selectConversation(*handout);
    EXPECT_EQ(a.currentConversationId(), current);
    // Only a study conversation with a message is history.
    EXPECT_TRUE(a.studyConversationHistory().isEmpty());
    AiAssistantController::SendOptions options;
    options.conversationId = *handout;
    options.studyContext
        = AssistantStudyMessageContext { AssistantStudyEntryType::question, { 2 }, QStringLiteral("第2页") };
    await(a.send(QStringLiteral("这一页讲什么"), options));
    // Three more study conversations exist by now, but they have no messages and stay out.
    EXPECT_EQ(idsOf(a.studyConversationHistory()), QStringList { *handout });
    EXPECT_TRUE(a.conversationHistory().isEmpty());

    await(a.uploadStudyDocument(kHandout, QByteArray("%PDF"), QStringLiteral("application/pdf")));
    EXPECT_EQ(service.uploads, QStringList { kHandout.key });
}

TEST_F(AssistantConversationsTest, SignedOutChangesNothing)
{
    AiAssistantController& a = makeAssistant(&make());
    await(a.startNewConversation());
    EXPECT_TRUE(a.conversations().isEmpty());
    EXPECT_EQ(a.ensureStudyConversation(kHandout), std::nullopt);
    EXPECT_EQ(a.createStudyConversation(kHandout), std::nullopt);
    EXPECT_EQ(errorMessageOf([&] { await(a.uploadStudyDocument(kHandout, {}, {})); }),
        QStringLiteral("学业文件同步服务暂时不可用。"));
    EXPECT_EQ(errorMessageOf([&] { (void)await(a.downloadStudyDocument(kHandout)); }),
        QStringLiteral("学业文件同步服务暂时不可用。"));
}

TEST_F(AssistantConversationsTest, ThinkingModeChangesOnlyToAnOfferedModeAndUndoesARefusedWrite)
{
    service.capabilities.thinkingModes = { AssistantThinkingMode::low, AssistantThinkingMode::medium };
    AiAssistantController& a = ready();
    await(a.setThinkingMode(AssistantThinkingMode::high));
    // The refused mode leaves medium, the mode already in effect, in place.
    EXPECT_EQ(a.thinkingMode(), AssistantThinkingMode::medium);
    await(a.setThinkingMode(AssistantThinkingMode::low));
    EXPECT_EQ(a.thinkingMode(), AssistantThinkingMode::low);
    EXPECT_EQ(store->values().value(assistantThinkingModeKey(kUser)), QStringLiteral("low"));
    store->setFailWrites(true);
    await(a.setThinkingMode(AssistantThinkingMode::medium));
    // The new mode is rolled back when it cannot be saved, so memory and store agree on low.
    EXPECT_EQ(a.thinkingMode(), AssistantThinkingMode::low);
    EXPECT_EQ(a.errorMessage(), QStringLiteral("无法保存Mirel思考强度。"));
}

TEST_F(AssistantConversationsTest, SwitchingOffAndOnAgain)
{
    AiAssistantController& a = ready();
    service.setEnabledError = std::make_exception_ptr(AiAssistantNetworkException(QStringLiteral("网络连接失败")));
    await(a.disableAssistant());
    // The service refused the change, so the assistant stays on rather than being off only
    // locally.
    EXPECT_TRUE(a.enabled());
    EXPECT_EQ(a.errorMessage(), QStringLiteral("网络连接失败"));

    service.setEnabledError = nullptr;
    await(a.disableAssistant());
    EXPECT_FALSE(a.enabled());
    EXPECT_EQ(a.errorMessage(), QStringLiteral("Mirel已停用。重新打开Mirel可再次启用。"));
    // The service records the failed attempt as well, hence two entries.
    EXPECT_EQ(service.consentChanges, (QList<bool> { false, false }));
    // Opening it again runs the whole initialisation and switches consent back on.
    const int checks = service.consentChecks;
    await(a.initialize());
    EXPECT_EQ(service.consentChecks, checks + 1);
    EXPECT_EQ(service.consentChanges.last(), true);
    EXPECT_TRUE(a.enabled());
    EXPECT_EQ(a.errorMessage(), std::nullopt);
}

TEST_F(AssistantConversationsTest, SwitchingOffDropsTheTurnInFlight)
{
    AiAssistantController& a = ready();
    auto waiting = askAndHold(a, *a.currentConversationId());
    ASSERT_TRUE(a.sending());
    await(a.disableAssistant());
    // Sending ends as soon as the assistant is off, although the gate still holds the reply.
    EXPECT_FALSE(a.sending());
    service.chatGate.open();
    await(std::move(waiting));
    // The question stays; the late answer is dropped.
    ASSERT_EQ(a.currentConversation()->messages.size(), 1);
}

TEST_F(AssistantConversationsTest, HistoryWritesLandInRequestOrderAndARefusedOneIsShown)
{
    AiAssistantController& a = ready();
    store->setFailWrites(true);
    await(a.send(QStringLiteral("第一个问题")));
    EXPECT_EQ(a.errorMessage(), QStringLiteral("无法保存Mirel本地历史。"));
    // A refused save costs only persistence: question and answer both remain in memory.
    EXPECT_EQ(a.currentConversation()->messages.size(), 2);
    store->setFailWrites(false);

    // A later change waits for the write before it, so a slow first write cannot overwrite it.
    history->nextSave.close();
    // Opening this copy later releases the held save, as the two share one state.
    Gate slow = history->nextSave;
    auto first = a.setMessageFeedback(a.currentConversation()->messages.at(1), AssistantMessageFeedback::up);
    auto second = a.setMessageFeedback(a.currentConversation()->messages.at(1), AssistantMessageFeedback::down);
    // Gives the second save time to run. If it did not queue behind the first, the store would
    // already hold an entry here.
    spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(storedHistory().isEmpty());
    slow.open();
    await(std::move(first));
    await(std::move(second));
    const QList<AssistantConversation> saved = storedHistory();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().messages.at(1).feedback, AssistantMessageFeedback::down);
}

} // namespace
