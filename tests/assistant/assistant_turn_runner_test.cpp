/*
 * Runs whole assistant turns through runAssistantTurn and retryAssistantFailedMessage against an
 * in-memory host and a scripted service, then checks what the turn left behind. A test adjusts the
 * host or the service callbacks, calls send, and reads the conversation, banner, pending map and
 * history snapshots afterwards. The callbacks run while the turn is under way, so tests also use
 * them to look at the host, sign out or start a second send in the middle of a turn. The host's
 * user, generation and pending entry together decide whether a late result may still be stored.
 */
#include "assistant_turn_test_support.h"

#include "state/assistant/assistant_turn_progress.h"
#include "state/assistant/assistant_turn_runner.h"
#include "support/qt_printers.h"

#include <QMap>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using test::await;

// The controller's state as a turn sees it, kept plainly: one pending turn per conversation, a
// banner, a notification count and the conversations as each history write saw them.
class FakeTurnHost final : public AssistantTurnHost {
public:
    // The map that holds these is keyed by conversation, so the request id is kept inside the
    // entry for the lookups that start from a request.
    struct Pending {
        QString requestId;
        QString owner;
        QString prompt;
        QList<AssistantActivity> activities;
    };

    // Empty means signed out. A turn remembers the owner it started with and is compared against
    // this value later.
    std::optional<QString> user = QStringLiteral("s2301");
    // Rises on sign-out and is not wound back, so a turn from before stays stale even if the same
    // user returns.
    qint64 gen = 4;
    std::optional<AssistantCapabilities> offered;
    QList<AssistantConversation> conversations;
    QString current = QStringLiteral("c1");
    QMap<QString, Pending> pending;
    // Starts with an old text so that three outcomes can be told apart: left alone (still this
    // text), cleared (empty) and replaced (a new text).
    std::optional<QString> banner = QStringLiteral("旧提示");
    std::optional<AssistantQuota> quota;
    // Counts banner texts, turn starts, progress that found its turn, and plain notify calls.
    // Clearing the banner quietly and replacing a conversation leave it unchanged.
    int notifications = 0;
    // One snapshot of the whole conversation list per write, so a test can tell what had been
    // saved at a given moment and not just at the end.
    QList<QList<AssistantConversation>> persisted;
    AssistantTurnServices turnServices;
    AssistantBindingState binding;
    int ids = 0;

    // Clears the user and the pending turns and moves the generation on, which makes isActiveTurn
    // false for a running turn on all three counts. The conversations stay, so a test can still
    // see whether a late answer was added.
    void signOut()
    {
        user.reset();
        ++gen;
        pending.clear();
    }
    // Needs at least one conversation. Fetch the reference again after another turn: the snapshots
    // share the list's data, so a later write can detach the list and leave an old reference on
    // the earlier copy.
    const AssistantConversation& conversation() const { return conversations.first(); }

    std::optional<QString> owner() const override { return user; }
    qint64 generation() const override { return gen; }
    std::optional<AssistantCapabilities> capabilities() const override { return offered; }
    bool enabled() const override { return true; }
    AssistantThinkingMode thinkingMode() const override { return AssistantThinkingMode::low; }
    std::optional<QString> currentConversationId() const override { return current; }
    std::optional<AssistantConversation> conversationById(const QString& id) const override
    {
        for (const AssistantConversation& c : conversations) {
            if (c.id == id) {
                return c;
            }
        }
        return std::nullopt;
    }
    bool isConversationSending(const QString& id) const override { return pending.contains(id); }
    Instant now() const override { return test::contextNow(); }
    QString createRequestId() override { return QStringLiteral("rid-%1").arg(++ids); }
    // Takes the first 24 UTF-16 units of the visible text and ignores the conversation, so a short
    // question becomes the title unchanged.
    QString titleFor(const AssistantConversation&, const QString& visibleText) const override
    {
        return visibleText.left(24);
    }
    QString displayError(const std::exception_ptr& error) const override
    {
        // Rethrowing is how the stored exception gets its type back: an OrvuError shows its own
        // message, anything else the general text.
        try {
            std::rethrow_exception(error);
        } catch (const OrvuError& e) {
            return e.message();
        } catch (...) {
            return QStringLiteral("Mirel暂时不可用。");
        }
    }
    AssistantBindingState bindingState() const override
    {
        // The owner and the time are filled in at the call, over whatever the stored binding
        // holds, so a sign-out in mid-turn shows up here.
        AssistantBindingState state = binding;
        state.owner = user;
        state.now = now();
        return state;
    }
    AssistantTurnServices services() const override { return turnServices; }
    std::optional<QString> timetableError() const override { return std::nullopt; }

    void showBanner(const QString& text) override
    {
        banner = text;
        ++notifications;
    }
    void clearBannerQuietly() override { banner.reset(); }
    // An id that is not in the list changes nothing, and no notification is counted, so callers
    // have to notify separately.
    void replaceConversation(const AssistantConversation& conversation) override
    {
        for (AssistantConversation& c : conversations) {
            if (c.id == conversation.id) {
                c = conversation;
            }
        }
    }
    void startPendingTurn(const QString& requestId, const QString& owner, const QString& conversationId,
        const QString& prompt, const QList<AssistantActivity>& activities) override
    {
        // Inserting under an existing conversation id would overwrite the running turn's entry, so
        // the busy check has to come before this call.
        pending.insert(conversationId, { requestId, owner, prompt, activities });
        banner.reset();
        ++notifications;
    }
    void setQuota(const AssistantQuota& q) override { quota = q; }
    void notify() override { ++notifications; }
    QCoro::Task<> persistHistory() override
    {
        // The coroutine has no suspension point, so the snapshot is taken at the moment of the
        // call.
        persisted.append(conversations);
        co_return;
    }
    bool isActiveTurn(const QString& requestId, const QString& owner, qint64 generation) const override
    {
        // All three must hold. A turn begun at generation 4 is stale after a sign-out even if
        // s2301 signs in again, because the generation is then 5.
        return user == owner && gen == generation && _find(requestId) != nullptr;
    }
    void updateProgress(const QString& requestId, const QString& text) override
    {
        // Progress for a turn that was removed meanwhile is dropped without a notification.
        if (Pending* turn = _find(requestId)) {
            turn->activities = nextAssistantActivities(turn->activities, text);
            ++notifications;
        }
    }
    void handleRemoteProgress(
        const QString& requestId, const QString&, qint64, const AiAssistantRemoteProgress& progress) override
    {
        // Owner and generation are ignored here; a stale report is stopped by its request id no
        // longer being found.
        updateProgress(requestId, assistantProgressTextForRemoteStatus(progress));
    }
    QList<AssistantActivity> completedActivities(const QString& requestId) const override
    {
        const Pending* turn = _find(requestId);
        // Has to be asked before removePendingTurn, since an unknown request gives an empty list.
        return turn ? completedAssistantActivities(turn->activities) : QList<AssistantActivity>();
    }
    void removePendingTurn(const QString& requestId) override
    {
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (it->requestId == requestId) {
                pending.erase(it);
                // Returning at once matters: erase invalidates the iterator, so the loop must not
                // advance it.
                return;
            }
        }
    }

private:
    Pending* _find(const QString& requestId) const
    {
        // A plain walk, because the map's key is the conversation and not the request. The pointer
        // leads into the map itself, so changes made through it are kept, but it must not be held
        // across an insert or erase.
        for (const Pending& turn : pending) {
            if (turn.requestId == requestId) {
                return const_cast<Pending*>(&turn);
            }
        }
        return nullptr;
    }
};

// An attachment for the assistant to read: it carries its bytes and has no local path.
AssistantInputAttachment toRead(const char* name)
{
    return AssistantInputAttachment { QString::fromUtf8(name), QStringLiteral("text/plain"), QByteArray("abc") };
}

// A file meant for an assignment submission: the bytes are empty, and a local path and a byte
// count describe it instead.
AssistantInputAttachment assignmentFile(const char* name)
{
    AssistantInputAttachment file { QString::fromUtf8(name), QStringLiteral("application/pdf"), {} };
    file.localFilePath = QStringLiteral("/home/s/") + file.name;
    file.localByteCount = 10;
    return file;
}

class TurnRunnerTest : public ::testing::Test, public test::TurnFixture {
protected:
    // The starting point is a signed-in user with one empty conversation at protocol 3, so a plain
    // question takes the agent rounds unless a test changes the protocol or attaches a file.
    TurnRunnerTest()
    {
        AssistantCapabilities capabilities;
        capabilities.available = true;
        capabilities.agentProtocolVersion = 3;
        capabilities.contextSources = { QStringLiteral("courses"), QStringLiteral("deadlines") };
        capabilities.actions = { QStringLiteral("compose_email"), QStringLiteral("open_course") };
        host->offered = capabilities;
        AssistantConversation conversation;
        conversation.id = QStringLiteral("c1");
        conversation.title = QStringLiteral("新对话");
        host->conversations = { conversation };
        // The base fixture has already filled these in its own constructor. The copy points at the
        // same service object, so callbacks set later in a test still take effect.
        host->turnServices = services;
        session->siteCourses = { CourseSummary { 3, QStringLiteral("Physics"), {}, {}, {}, {}, {} } };
        // The binding knows the same single course, id 3, so an action that opens course 3 can be
        // matched and one for course 4 cannot.
        host->binding.courses = session->siteCourses;
        service.onChat = [](const auto&) { return answer(QStringLiteral("好的。")); };
    }

    // Waits for the turn to finish, so the checks after it see the final state.
    void send(const QString& text, AssistantSendOptions options = {})
    {
        await(runAssistantTurn(host, text, std::move(options)));
    }
    void failChatWith(std::exception_ptr error)
    {
        // The return type is spelled out because the body only throws; without it the lambda would
        // be deduced to return void and would not fit the callback.
        service.onChat = [error](const auto&) -> AssistantChatResult { std::rethrow_exception(error); };
    }
    // Requires offered to hold a value, so it cannot follow a test step that resets the
    // capabilities.
    void useProtocol(qint64 version) { host->offered->agentProtocolVersion = version; }

    std::shared_ptr<FakeTurnHost> host = std::make_shared<FakeTurnHost>();
};

// Goes through four reasons to do nothing: blank text without files, no capabilities, an unknown
// conversation and no signed-in user.
TEST_F(TurnRunnerTest, SendsThatDoNothing)
{
    send(QStringLiteral("  \n "));
    host->offered.reset();
    send(QStringLiteral("问题"));
    host->offered = AssistantCapabilities {};
    // Availability is switched on so that the unknown conversation is what stops this send, not an
    // unconfigured service.
    host->offered->available = true;
    send(QStringLiteral("问题"), { .conversationId = QStringLiteral("nope") });
    host->user.reset();
    send(QStringLiteral("问题"));
    // Zero notifications also shows that no pending turn was started and no banner was shown,
    // since both would have counted one.
    EXPECT_EQ(host->notifications, 0);
    EXPECT_TRUE(host->conversation().messages.isEmpty());
    EXPECT_EQ(host->banner, std::optional(QStringLiteral("旧提示")));
    EXPECT_TRUE(service.chats.isEmpty() && service.plans.isEmpty() && service.roundCalls.isEmpty());
}

// The second send is made from inside the first turn's request, while its pending entry still
// marks the conversation as sending.
TEST_F(TurnRunnerTest, ASecondSendIntoABusyConversationReturnsAtOnce)
{
    useProtocol(0);
    service.onPlan = [](const auto&) { return AssistantContextPlan {}; };
    bool secondReady = false;
    service.onRequest = [&] {
        // Waits for the recorded chat, so the planning request before it does not trigger the
        // second send.
        if (service.chats.size() == 1) {
            auto second = runAssistantTurn(host, QStringLiteral("再问一个"), {});
            // Checked without awaiting: the task must already be complete when the call returns,
            // so it cannot have waited for the first turn.
            secondReady = second.isReady();
        }
    };
    send(QStringLiteral("先问一个"));
    EXPECT_TRUE(secondReady);
    // One question and one answer. The second send left neither a message nor a chat.
    ASSERT_EQ(host->conversation().messages.size(), 2);
    EXPECT_EQ(host->conversation().messages[0].content, QStringLiteral("先问一个"));
    EXPECT_EQ(service.chats.size(), 1);
}

TEST_F(TurnRunnerTest, RefusalsGoToTheBannerAndStartNothing)
{
    // The last case mixes both kinds of file at protocol 1 and expects the text about mixing, not
    // the one about an unsupported service.
    struct Case {
        qint64 protocol;
        QList<AssistantInputAttachment> attachments;
        bool available;
        QString expected;
    } cases[] = {
        { 1, {}, false, QStringLiteral("Mirel暂未配置完成。") },
        { 2, { assignmentFile("hw.pdf") }, true, QStringLiteral("当前Mirel服务暂不支持从对话准备作业文件提交。") },
        { 1, { assignmentFile("hw.pdf"), toRead("a.txt") }, true,
            QStringLiteral("作业提交文件需要单独发送，不能与供Mirel阅读的附件混合。") },
    };
    for (const Case& c : cases) {
        host->offered->available = c.available;
        useProtocol(c.protocol);
        // Reset for each case, so the count of one below belongs to this refusal's banner alone.
        host->notifications = 0;
        send(QStringLiteral("问题"), { .attachments = c.attachments });
        EXPECT_EQ(host->banner, std::optional(c.expected));
        EXPECT_EQ(host->notifications, 1);
    }
    EXPECT_TRUE(host->conversation().messages.isEmpty());
    EXPECT_TRUE(host->pending.isEmpty());
}

// Blank text is allowed here because files are attached; a standard question takes its place. Even
// at protocol 3 the turn goes through one plan and one chat, with no agent round.
TEST_F(TurnRunnerTest, AFileToReadTakesThePlannedRouteAndTheQuestionIsSavedBeforeItLeaves)
{
    service.onPlan = [](const auto&) { return AssistantContextPlan {}; };
    bool savedFirst = false;
    service.onRequest = [&] {
        // The emptiness check comes first because constLast needs an element. One message in the
        // newest snapshot means the question was saved while no answer existed yet.
        savedFirst = !host->persisted.isEmpty() && host->persisted.constLast().first().messages.size() == 1
            && host->pending.contains(QStringLiteral("c1"));
    };
    send(QStringLiteral("  "), { .attachments = { toRead("a.txt"), toRead("b.txt") } });
    EXPECT_TRUE(savedFirst);
    EXPECT_EQ(service.plans.size(), 1);
    EXPECT_TRUE(service.roundCalls.isEmpty());
    ASSERT_EQ(service.chats.size(), 1);
    // The service gets the bare question and the files separately; the line with the file names
    // belongs to the stored message alone.
    EXPECT_EQ(service.chats[0].message, QStringLiteral("请查看我附上的文件。"));
    EXPECT_EQ(service.chats[0].attachments.size(), 2);
    EXPECT_EQ(service.chats[0].clientRequestId, QStringLiteral("rid-1"));

    const AssistantConversation& conversation = host->conversation();
    ASSERT_EQ(conversation.messages.size(), 2);
    EXPECT_EQ(conversation.messages[0].content, QStringLiteral("请查看我附上的文件。\n\n附件：a.txt、b.txt"));
    // The title is made from the question without the file names and replaces the starting title.
    EXPECT_EQ(conversation.title, QStringLiteral("请查看我附上的文件。"));
    const AssistantStoredMessage& reply = conversation.messages[1];
    EXPECT_EQ(reply.content, QStringLiteral("好的。"));
    EXPECT_FALSE(reply.isError);
    ASSERT_FALSE(reply.activities.isEmpty());
    EXPECT_EQ(reply.activities.first().label, QStringLiteral("Mirel正在分析需要哪些技能"));
    EXPECT_TRUE(
        std::all_of(reply.activities.begin(), reply.activities.end(), [](const auto& a) { return a.completed; }));
    EXPECT_TRUE(host->pending.isEmpty());
    // 900 is the default that answer() puts into the result, so this shows the quota travelled
    // from the chat reply to the host.
    EXPECT_EQ(host->quota->remainingTokens, std::optional<qint64>(900));
    EXPECT_EQ(host->banner, std::nullopt);
    // Two writes: the first with the question, the second with the answer added.
    EXPECT_EQ(host->persisted.size(), 2);
    EXPECT_EQ(host->persisted.constLast().first().messages.size(), 2);
}

// Round one asks for the courses and hands out a token; round two answers with three actions, of
// which the reply keeps two.
TEST_F(TurnRunnerTest, AnAgentAnswerKeepsOnlyActionsBoundToWhatItRead)
{
    service.rounds = { [](const auto&) {
                          return test::ScriptedTurnService::toolRound(
                              { test::ScriptedTurnService::call(QStringLiteral("get_courses")) }, QStringLiteral("t"));
                      },
        [](const auto&) {
            AssistantAgentTurnResult round = test::ScriptedTurnService::answerRound(QStringLiteral("看这门课。"));
            AssistantAction open;
            open.type = AssistantActionType::openCourse;
            open.targetId = QStringLiteral("3");
            AssistantAction other = open;
            // Differs from the kept action in its target alone, so the missing course 4 is the
            // reason it is dropped.
            other.targetId = QStringLiteral("4");
            AssistantAction mail;
            mail.type = AssistantActionType::composeEmail;
            round.chatResult->actions = { open, other, mail };
            round.chatResult->suggestions
                = { AssistantSuggestion { QStringLiteral("好"), QStringLiteral("好"), false } };
            return round;
        } };
    send(QStringLiteral("给我课程列表"));
    ASSERT_EQ(service.roundCalls.size(), 2);
    EXPECT_EQ(service.roundCalls[0].conversationId, QStringLiteral("rid-1"));
    // The host offers deadlines as well, yet courses is the single source that reaches the round.
    EXPECT_EQ(service.roundCalls[0].input.availableSources,
        QList<AssistantContextSource> { AssistantContextSource::courses });
    EXPECT_EQ(service.roundCalls[0].thinkingMode, AssistantThinkingMode::low);
    const AssistantStoredMessage& reply = host->conversation().messages.constLast();
    EXPECT_EQ(reply.content, QStringLiteral("看这门课。"));
    ASSERT_EQ(reply.actions.size(), 2);
    EXPECT_EQ(reply.actions[0].targetId, std::optional(QStringLiteral("3")));
    // The scripted action had no owner; the signed-in user is attached on the way to the stored
    // reply.
    EXPECT_EQ(reply.actions[0].sessionOwner, std::optional(QStringLiteral("s2301")));
    EXPECT_EQ(reply.actions[1].type, AssistantActionType::composeEmail);
    EXPECT_EQ(reply.suggestions.size(), 1);
}

TEST_F(TurnRunnerTest, FailuresBecomeNoticesInTheConversation)
{
    useProtocol(0);
    service.onPlan = [](const auto&) { return AssistantContextPlan {}; };
    // Builds typed remote failures that differ in code and policy, with the message, status 504
    // and stage held fixed.
    const auto remote = [](const char* code, const char* policy) {
        return std::make_exception_ptr(AiAssistantRemoteStatusException(QStringLiteral("上游失败。"), 504,
            QString::fromLatin1(code), QStringLiteral("provider_request"), QString::fromLatin1(policy)));
    };
    // A timeout code does not earn a retry by itself: under contact_admin the notice offers none,
    // just as under do_not_retry.
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool compact;
        bool retry;
    } cases[] = {
        { "chat recovery exhausted",
            std::make_exception_ptr(AiAssistantChatRecoveryExhaustedException(QStringLiteral("网络不可用。"))), true,
            true },
        { "do_not_retry", remote("duplicate_request", "do_not_retry"), false, false },
        { "provider_timeout under contact_admin", remote("provider_timeout", "contact_admin"), false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->conversations.first().messages.clear();
        // Put back for each case, because the turn before it cleared the banner and the check
        // below would otherwise prove nothing.
        host->banner = QStringLiteral("旧提示");
        failChatWith(c.error);
        send(QStringLiteral("问题"), { .attachments = { toRead("a.txt") } });
        const AssistantConversation& conversation = host->conversation();
        ASSERT_EQ(conversation.messages.size(), 2);
        const AssistantStoredMessage& notice = conversation.messages[1];
        EXPECT_TRUE(notice.isError);
        EXPECT_EQ(notice.compactError, c.compact);
        // The retry text is the question as typed, without the appended file names, so sending it
        // again does not add them twice.
        EXPECT_EQ(notice.retryMessage, c.retry ? std::optional(QStringLiteral("问题")) : std::nullopt);
        // The file stays with the notice even where no retry is offered.
        EXPECT_EQ(notice.retryAttachments.size(), 1);
        if (c.compact) {
            EXPECT_EQ(notice.content, QStringLiteral("网络暂时没有恢复，这轮问题已经保留。"));
            EXPECT_EQ(notice.activities.constLast().label, QStringLiteral("网络连接暂未恢复，已保留这轮问题"));
        } else {
            // Just the start is compared, so further text after the upstream message does not
            // matter.
            EXPECT_TRUE(notice.content.startsWith(QStringLiteral("**这轮请求没有完成**\n\n上游失败。")));
        }
        EXPECT_TRUE(host->pending.isEmpty());
        EXPECT_EQ(host->banner, std::nullopt);
        EXPECT_EQ(host->persisted.constLast().first().messages.size(), 2);
    }
}

TEST_F(TurnRunnerTest, ARetryReplacesTheLastNoticeOnly)
{
    useProtocol(0);
    service.onPlan = [](const auto&) { return AssistantContextPlan {}; };
    failChatWith(std::make_exception_ptr(AiAssistantNetworkException(QStringLiteral("网络不可用。"))));
    send(QStringLiteral("问题"), { .attachments = { toRead("a.txt") } });
    // Kept as a copy, since the retry replaces this message in the list and a reference would no
    // longer show the old notice.
    const AssistantStoredMessage notice = host->conversation().messages.constLast();
    ASSERT_TRUE(notice.canRetry());

    service.onChat = [](const auto&) { return answer(QStringLiteral("恢复了。")); };
    service.chats.clear();
    await(retryAssistantFailedMessage(host, notice));
    const AssistantConversation& conversation = host->conversation();
    // Still two messages: the retry took away the failed pair instead of adding a second question
    // below it.
    ASSERT_EQ(conversation.messages.size(), 2);
    EXPECT_EQ(conversation.messages[0].content, QStringLiteral("问题\n\n附件：a.txt"));
    EXPECT_EQ(conversation.messages[1].content, QStringLiteral("恢复了。"));
    ASSERT_EQ(service.chats.size(), 1);
    EXPECT_EQ(service.chats[0].attachments.size(), 1);
    // The failed question must not come back as its own history.
    EXPECT_TRUE(service.chats[0].history.isEmpty());

    // The old notice is no longer the last message: nothing happens.
    service.chats.clear();
    await(retryAssistantFailedMessage(host, notice));
    EXPECT_TRUE(service.chats.isEmpty());
    EXPECT_EQ(host->conversation().messages.size(), 2);
}

// The service signs the user out in the middle of a round and then either answers or throws; both
// late outcomes must be dropped.
TEST_F(TurnRunnerTest, SigningOutDuringATurnLeavesNoAnswerAndNoNotice)
{
    for (const bool failing : { false, true }) {
        SCOPED_TRACE(failing);
        // Signs the user in again for the second pass. The generation is left where sign-out put
        // it, so the passes run at 4 and 5.
        host->user = QStringLiteral("s2301");
        host->conversations.first().messages.clear();
        service.roundCalls.clear();
        service.rounds = { [this, failing](const auto&) -> AssistantAgentTurnResult {
            host->signOut();
            if (failing) {
                throw AiAssistantNetworkException(QStringLiteral("网络不可用。"));
            }
            return test::ScriptedTurnService::answerRound(QStringLiteral("迟到的回答"));
        } };
        const int persists = host->persisted.size();
        send(QStringLiteral("给我课程列表"));
        // The one message is the question, stored before the round began.
        EXPECT_EQ(host->conversation().messages.size(), 1);
        // Exactly one more write, the question's; the dropped outcome must not cause another.
        EXPECT_EQ(host->persisted.size(), persists + 1);
    }
}

// The conversation holds one earlier question entry and one organization entry, and the new turn
// is a question.
TEST_F(TurnRunnerTest, AStudyTurnAsksTheStudyChatWithItsEntryHistory)
{
    AssistantStoredMessage earlier;
    earlier.role = QStringLiteral("user");
    earlier.content = QStringLiteral("第 2 页讲了什么");
    earlier.studyContext
        = AssistantStudyMessageContext { AssistantStudyEntryType::question, { 2 }, QStringLiteral("p") };
    AssistantStoredMessage other = earlier;
    other.content = QStringLiteral("整理全部");
    // Alters the copy's own context, so the two messages differ in entry type while page and
    // document stay the same.
    other.studyContext->type = AssistantStudyEntryType::organization;
    host->conversations.first().messages = { earlier, other };
    const AssistantStudyMessageContext context { AssistantStudyEntryType::question, { 3 }, QStringLiteral("p") };
    service.onChat = [](const auto&) {
        AssistantChatResult result = answer(QStringLiteral("第 3 页是例题。"));
        AssistantAction mail;
        // The agent test above keeps this same kind of action, so its absence from the reply comes
        // from this being a study turn.
        mail.type = AssistantActionType::composeEmail;
        result.actions = { mail };
        return result;
    };
    send(QStringLiteral("第 3 页呢"),
        { .attachments = { toRead("slides.txt") },
            .studyContext = context,
            .visibleMessage = QStringLiteral("第3页？") });
    ASSERT_EQ(service.chats.size(), 1);
    EXPECT_TRUE(service.chats[0].study);
    EXPECT_EQ(service.chats[0].message, QStringLiteral("第 3 页呢"));
    // The earlier entry is about page 2 and the new one about page 3: history is chosen by entry
    // type, not by page.
    EXPECT_EQ(service.chats[0].history,
        (QList<AssistantConversationMessage> { { QStringLiteral("user"), QStringLiteral("第 2 页讲了什么") } }));
    const AssistantConversation& conversation = host->conversation();
    ASSERT_EQ(conversation.messages.size(), 4);
    // The conversation shows the visible text, while the service was sent the full prompt.
    EXPECT_EQ(conversation.messages[2].content, QStringLiteral("第3页？"));
    EXPECT_EQ(conversation.messages[2].studyContext, std::optional(context));
    EXPECT_TRUE(conversation.messages[3].actions.isEmpty());
    EXPECT_EQ(conversation.messages[3].activities.constLast().label, QStringLiteral("Mirel正在调用课件问答技能"));
}

} // namespace
} // namespace orvu
