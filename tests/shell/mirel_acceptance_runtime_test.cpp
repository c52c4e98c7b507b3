/*
 * Runs AssistantAcceptanceRuntime against a scripted assistant and a fake session, and checks
 * which result or refusal a turn ends with. A Fixture wires the parts together, a test arranges
 * the assistant and session first, and turn() then runs the request through attempt(), which turns
 * a refusal into an Outcome. ScriptedAssistant logs the calls that change it, so the order of the
 * runtime's steps can be checked too. The last test puts a real AiAssistantController behind the
 * same runtime.
 */
#include "state/assistant/mirel_acceptance_runtime.h"

#include "state/assistant/ai_assistant_controller.h"
#include "support/fake_session_owner_source.h"

#include <QCoroTask>
#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>

using namespace orvu;

namespace {

MirelAcceptanceMessage userMessage(const QString& text)
{
    MirelAcceptanceMessage m;
    m.role = QStringLiteral("user");
    m.text = text;
    return m;
}

// An assistant whose send appends the messages the test scripts.
class ScriptedAssistant final : public MirelAcceptanceAssistant {
public:
    bool isEnabled = true;
    bool available = true;
    // When set, this text is expected as the refusal's message in place of the runtime's general
    // one.
    std::optional<QString> error;
    QString mode = QStringLiteral("medium");
    // When false, starting a conversation leaves none at all, which is how the "no conversation"
    // row is produced.
    bool canStart = true;
    // Starts with an old question in it, so a turn in this conversation has to tell its own
    // messages from earlier ones.
    std::optional<MirelAcceptanceConversation> current = MirelAcceptanceConversation { QStringLiteral("local-1"),
        QStringLiteral("旧会话"), { userMessage(QStringLiteral("早先的问题")) } };
    // Left empty, send finishes normally but adds nothing, as if the turn had never begun.
    QList<MirelAcceptanceMessage> reply; // appended by send
    // Holds initialize, mode changes, new conversations and sends, in the order they were made.
    // The plain getters leave no entry, so reading state does not disturb an expected list.
    QStringList calls;

    QCoro::Task<> initialize() override
    {
        calls << QStringLiteral("initialize");
        // A short real wait makes the caller suspend and resume from the event loop, which a
        // coroutine that finishes at once would not test.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    }
    bool enabled() const override { return isEnabled; }
    bool loading() const override { return false; }
    bool sending() const override { return false; }
    bool capabilitiesAvailable() const override { return available; }
    std::optional<QString> errorText() const override { return error; }
    QString thinkingMode() const override { return mode; }
    QCoro::Task<> setThinkingMode(QString wireName) override
    {
        calls << QStringLiteral("mode ") + wireName;
        mode = wireName;
        co_return;
    }
    QCoro::Task<> startNewConversation() override
    {
        calls << QStringLiteral("new");
        if (!canStart) {
            current.reset();
            co_return;
        }
        current = MirelAcceptanceConversation { QStringLiteral("local-2"), QStringLiteral("新对话"), {} };
        co_return;
    }
    std::optional<MirelAcceptanceConversation> currentConversation() const override { return current; }
    std::optional<MirelAcceptanceConversation> conversationById(const QString& id) const override
    {
        // Knows just the current conversation: an id that belonged to an earlier one gives
        // nothing.
        return current && current->id == id ? current : std::nullopt;
    }
    QCoro::Task<> send(QString prompt, QString conversationId) override
    {
        calls << QStringLiteral("send %1 %2").arg(prompt, conversationId);
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        // Checked after the wait, because the conversation may have been replaced or cleared
        // meanwhile. In that case the reply is dropped and not added to the wrong one.
        if (current && current->id == conversationId) {
            current->messages.append(reply);
        }
    }
};

// Either result is set and both texts are empty, or result is empty and the texts come from the
// refusal.
struct Outcome {
    std::optional<Json> result;
    QString code;
    QString message;
};

// Caught inside a coroutine: the test's waitFor does not come back from a task that fails before
// its first wait.
QCoro::Task<Outcome> attempt(AssistantAcceptanceRuntime& runtime, MirelAcceptanceTurnRequest request)
{
    Outcome outcome;
    try {
        auto running = runtime.runTurn(std::move(request));
        Json result = co_await std::move(running);
        outcome.result = std::move(result);
    } catch (const MirelAcceptanceException& error) {
        outcome.code = error.code();
        outcome.message = error.message();
    }
    co_return outcome;
}

// The time and the action are fixed values the tests look for in the result, to see that they are
// carried over from the message.
MirelAcceptanceMessage assistantMessage(const QString& text, bool isError = false)
{
    MirelAcceptanceMessage m;
    m.role = QStringLiteral("assistant");
    m.text = text;
    m.isError = isError;
    m.createdAt = QStringLiteral("2026-12-31T12:00:00.000Z");
    m.actions = Json::parse(R"([{"type":"openAppTab","title":"课表"}])");
    return m;
}

// The runtime gets the session's address and callbacks that capture this, so a Fixture must stay
// where it was built. It is declared last because it uses the other members: they exist before it
// and outlive it.
struct Fixture {
    std::shared_ptr<ScriptedAssistant> assistant = std::make_shared<ScriptedAssistant>();
    test::FakeSessionOwnerSource session;
    int opened = 0;
    // Read through a callback at the time of asking, so a test can still set it after the runtime
    // has been built.
    bool presented = false;
    AssistantAcceptanceRuntime runtime { assistant, &session,
        [this]() -> QCoro::Task<> {
            ++opened;
            co_return;
        },
        [this] { return presented; } };

    // The default request asks for a new conversation and an opened page, and leaves the thinking
    // mode alone.
    Outcome turn(MirelAcceptanceTurnRequest request = { QStringLiteral("下周有什么作业？"), true, true, std::nullopt })
    {
        return QCoro::waitFor(attempt(runtime, std::move(request)));
    }
};

} // namespace

TEST(MirelAcceptanceRuntime, RefusalsBeforeAndAfterTheTurn)
{
    struct Case {
        const char* name;
        std::function<void(Fixture&)> arrange;
        QString code;
        QString message;
    };
    // The rows go from the earliest obstacle to the latest: session, assistant, conversation, then
    // the messages a turn leaves. Each later row signs in first, or it would stop at
    // not_logged_in.
    const QList<Case> cases = {
        { "signed out", [](Fixture&) {}, QStringLiteral("not_logged_in"),
            QStringLiteral("请先在测试版掌上ORVU中完成登录恢复。") },
        { "blank user name", [](Fixture& f) { f.session.signIn(QStringLiteral("  ")); },
            QStringLiteral("not_logged_in"), QStringLiteral("请先在测试版掌上ORVU中完成登录恢复。") },
        { "switched off, with the controller's text",
            [](Fixture& f) {
                f.session.signIn(QStringLiteral("2023001"));
                f.assistant->isEnabled = false;
                f.assistant->error = QStringLiteral("Mirel 已在设置中关闭。");
            },
            QStringLiteral("assistant_unavailable"), QStringLiteral("Mirel 已在设置中关闭。") },
        { "no capabilities",
            [](Fixture& f) {
                f.session.signIn(QStringLiteral("2023001"));
                // No error text is set here, so the runtime's general message is expected, unlike
                // in the row above.
                f.assistant->available = false;
            },
            QStringLiteral("assistant_unavailable"), QStringLiteral("Mirel当前不可用。") },
        { "no conversation",
            [](Fixture& f) {
                f.session.signIn(QStringLiteral("2023001"));
                f.assistant->canStart = false;
            },
            QStringLiteral("conversation_unavailable"), QStringLiteral("Mirel验收会话暂时不可用。") },
        { "nothing added", [](Fixture& f) { f.session.signIn(QStringLiteral("2023001")); },
            QStringLiteral("turn_not_started"), QStringLiteral("Mirel没有开始处理这轮问题。") },
        { "only the question added",
            [](Fixture& f) {
                f.session.signIn(QStringLiteral("2023001"));
                // The question alone proves that the turn began, which separates turn_incomplete
                // from the turn_not_started of the row before.
                f.assistant->reply = { userMessage(QStringLiteral("下周有什么作业？")) };
            },
            QStringLiteral("turn_incomplete"), QStringLiteral("Mirel这轮问题没有产生终态回答。") },
    };
    for (const Case& c : cases) {
        // A new Fixture for each row, so one row's settings cannot reach the next.
        Fixture f;
        c.arrange(f);
        const Outcome outcome = f.turn();
        EXPECT_FALSE(outcome.result.has_value()) << c.name;
        EXPECT_EQ(outcome.code, c.code) << c.name;
        EXPECT_EQ(outcome.message, c.message) << c.name;
    }
}

TEST(MirelAcceptanceRuntime, ATurnAnswersWithTheLastReplyOfTheTurn)
{
    Fixture f;
    f.session.signIn(QStringLiteral("2023001"));
    // Two assistant messages follow the question. The answer must be the second, not the first one
    // found.
    f.assistant->reply = { userMessage(QStringLiteral("下周有什么作业？")),
        assistantMessage(QStringLiteral("中间的回复")), assistantMessage(QStringLiteral("下周有两项作业。")) };
    const Outcome outcome = f.turn({ QStringLiteral("下周有什么作业？"), true, true, QStringLiteral("high") });
    ASSERT_TRUE(outcome.result.has_value()) << outcome.code.toStdString();
    const Json& r = *outcome.result;
    std::vector<std::string> keys;
    for (auto it = r.begin(); it != r.end(); ++it) {
        keys.push_back(it.key());
    }
    // Compared as a list because the order of the keys counts as well as their names.
    EXPECT_EQ(keys,
        (std::vector<std::string> { "schema_version", "conversation_id", "conversation_title", "thinking_mode",
            "answer", "is_error", "compact_error", "activities", "actions", "suggestions", "memory_suggestions",
            "created_at" }));
    EXPECT_EQ(r["conversation_id"], "local-2");
    EXPECT_EQ(r["conversation_title"], "新对话");
    EXPECT_EQ(r["thinking_mode"], "high");
    EXPECT_EQ(r["answer"], "下周有两项作业。");
    EXPECT_EQ(r["actions"][0]["type"], "openAppTab");
    EXPECT_EQ(r["created_at"], "2026-12-31T12:00:00.000Z");
    // The mode is set before the new conversation starts, and the prompt goes to local-2, the id
    // that start produced, not to the earlier local-1.
    EXPECT_EQ(f.assistant->calls,
        (QStringList { QStringLiteral("initialize"), QStringLiteral("mode high"), QStringLiteral("new"),
            QStringLiteral("send 下周有什么作业？ local-2") }));
    EXPECT_EQ(f.opened, 1);

    // The current conversation, the page already shown, and a reply that is an error notice.
    Fixture g;
    // Differs from the first turn in three ways: false keeps the current conversation, presented
    // says the page is showing, and the reply is marked as an error.
    g.session.signIn(QStringLiteral("2023001"));
    g.presented = true;
    g.assistant->reply
        = { userMessage(QStringLiteral("再说一次")), assistantMessage(QStringLiteral("Mirel 暂时无法回答。"), true) };
    const Outcome error = g.turn({ QStringLiteral("再说一次"), false, true, std::nullopt });
    ASSERT_TRUE(error.result.has_value());
    // An error notice from the assistant is still a finished turn: it comes back as a result with
    // is_error set, not as a refusal.
    EXPECT_EQ((*error.result)["is_error"], true);
    EXPECT_EQ((*error.result)["conversation_id"], "local-1");
    // The request asks for the page, but it is already presented, so it is not opened again.
    EXPECT_EQ(g.opened, 0);
}

TEST(MirelAcceptanceRuntime, TheControllerOfThisBuildIsUnavailable)
{
    test::FakeSessionOwnerSource session;
    session.signIn(QStringLiteral("2023001"));
    // Declared before the runtime, whose adapter is given its address, so that it is destroyed
    // after it.
    AiAssistantController controller(nullptr, nullptr, nullptr, nullptr);
    AssistantAcceptanceRuntime runtime(
        std::make_shared<ControllerAcceptanceAssistant>(&controller), &session, {}, [] { return false; });
    Json status = runtime.status();
    EXPECT_EQ(status["logged_in"], true);
    // Enabled is not the same as able to answer: the status says true here, yet the turn below is
    // refused.
    EXPECT_EQ(status["assistant_enabled"], true);
    EXPECT_EQ(status["thinking_mode"], "medium");
    const Outcome outcome = QCoro::waitFor(attempt(runtime, { QStringLiteral("你好"), true, true, std::nullopt }));
    EXPECT_EQ(outcome.code, QStringLiteral("assistant_unavailable"));
    // A controller without a session has no account: the bridge passes on its banner.
    EXPECT_EQ(outcome.message, QStringLiteral("当前登录账号不可用。"));
}
