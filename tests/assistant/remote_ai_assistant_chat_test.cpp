/*
 * Drives the assistant service's chat, study chat and context planning against a fake HTTP
 * backend, and compares the returned value or error text with what went over the wire. A test
 * prepares the backend by queueing one-off replies, replacing a route or storing answers, then
 * awaits a question and reads the request log, the recorded waits and the progress list. The
 * request log, waits and progress keep growing within a test, so a step that counts entries has to
 * clear them first. The client request id ties it together: most recovery tests check whether a
 * question went on under the same id or a new one.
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
using test::FakeFault;
using test::FakeResponse;
using test::RemoteAssistantTest;

const QString user = test::assistantUser;
const QString chatPath = QStringLiteral("/v1/assistant/chat");

// A 502 that carries a structured detail. Its retry_policy of "new_request" makes chat post again
// under a fresh id without asking about the old one, whereas a 502 with a plain HTML body leads to
// a state request for the same id.
FakeResponse providerDropped()
{
    return FakeResponse::json(
        { { "detail", { { "code", "provider_timeout" }, { "stage", "s" }, { "retry_policy", "new_request" } } } }, 502);
}

class RemoteAssistantChatTest : public RemoteAssistantTest {
protected:
    RemoteAssistantChatTest()
    {
        // The log is cleared after enabling, so the exact and the empty request lists checked
        // below start from nothing.
        enable();
        backend.server().clearLog();
    }

    // Not a coroutine itself: it hands back the task from chat(), so requestId is read when ask()
    // is called. A test that wants another id must set it before the call. The progress callback
    // captures the fixture, which therefore has to outlive the task.
    QCoro::Task<AssistantChatResult> ask(QString message = QStringLiteral("这周有什么作业？"),
        QList<AssistantInputAttachment> attachments = {}, QList<AssistantConversationMessage> history = {})
    {
        AssistantContextPayload context;
        context.sources = { AssistantContextSource::currentPage };
        context.currentPage = AssistantCurrentPageContext { QStringLiteral("home"), QStringLiteral("首页"), {}, {} };
        return service->chat(
            requestId, context, std::move(history), {}, std::move(message),
            [this](const AiAssistantRemoteProgress& p) { progress.append(p); }, user, std::move(attachments));
    }

    // The method and request id of every chat or request-state call, in order. Qt sends a request
    // once more by itself when its connection breaks: such a repeat shows as one call.
    QStringList conversation()
    {
        QStringList calls;
        for (const test::FakeRequest& request : backend.server().requests()) {
            if (request.path == chatPath) {
                calls << QStringLiteral("POST ") + toQString(request.json()["client_request_id"].get<std::string>());
            } else if (request.path.startsWith(QLatin1String("/v1/assistant/requests/"))) {
                calls << QStringLiteral("GET ") + request.path.section(QLatin1Char('/'), -1);
            }
            // Only neighbouring posts with the same id are folded, so POST a, POST a, GET a, POST
            // a is listed as POST a, GET a, POST a. State requests are kept one by one because
            // repeated polling is behaviour the tests count. Two deliberate posts of one id with
            // no state request between them would also show as one.
            if (calls.size() >= 2 && calls.last() == calls[calls.size() - 2] && calls.last().startsWith(u'P')) {
                calls.removeLast();
            }
        }
        return calls;
    }

    // Every chat POST breaks (Qt's own repeats too) until the client asks about its request.
    void breakPostsUntilAsked()
    {
        // While posts are being reset the handler returns before it stores an answer, so the state
        // request finds only what the test itself put into backend.answered.
        backend.server().route("POST", chatPath, [this](const test::FakeRequest& request) {
            if (!_asked) {
                return FakeResponse::failure(FakeFault::reset);
            }
            const QString id = toQString(request.json()["client_request_id"].get<std::string>());
            // An answer is stored once per id, so a repeated post gets the same reply and an
            // answer planted by a test is not overwritten.
            if (!backend.answered.contains(id)) {
                backend.answered.insert(id, FakeAssistantBackend::chatAnswer(backend.answerText, id));
            }
            return FakeResponse::json(backend.answered.value(id));
        });
        QObject::connect(&backend.server(), &test::FakeHttpServer::requestReceived, [this](const test::FakeRequest& r) {
            // The flag is never reset: after the first state request, later posts go through for
            // the rest of the test.
            _asked = _asked || r.path.startsWith(QLatin1String("/v1/assistant/requests/"));
        });
    }

    // GoogleTest builds a new fixture for each test, so each one starts with its own id. Tests
    // that ask several separate questions replace it in between.
    QString requestId = createAssistantClientRequestId();
    // Filled by ask() in the order the reports arrive and not emptied between questions, so
    // first() belongs to the first question that reported anything.
    QList<AiAssistantRemoteProgress> progress;
    bool _asked = false;
};

TEST_F(RemoteAssistantChatTest, AnAnswerAndTheBodyItCameFrom)
{
    // The blanks around the question are there to be trimmed: the body checked below holds the
    // text without them.
    const AssistantChatResult result = await(ask(QStringLiteral("  这周有什么作业？ ")));
    EXPECT_EQ(result.answer, backend.answerText);
    EXPECT_EQ(result.suggestions.size(), 2);
    EXPECT_EQ(result.quota.remainingTokens, 198800);
    const Json body = backend.server().lastRequest()->json();
    std::string keys;
    for (const auto& [key, value] : body.items()) {
        keys += key + ",";
    }
    // Pins both the set of fields and their order; the loop leaves the trailing comma. There is no
    // attachments field here because the question has no files.
    EXPECT_EQ(keys, "client_request_id,mode,message,history,context,max_output_tokens,");
    EXPECT_EQ(body["mode"], "assistant");
    EXPECT_EQ(body["message"], "这周有什么作业？");
    EXPECT_EQ(body["context"]["sources"], Json::array({ "current_page" }));
    EXPECT_EQ(body["max_output_tokens"], 800);
    EXPECT_EQ(conversation(), QStringList { QStringLiteral("POST ") + requestId });

    // A study question sends no context of its own and the study mode; only a real file goes.
    backend.server().clearLog();
    // The two attachments differ only in localFilePath. The one with a path on this device is held
    // back, which is why one of the two is expected in the body.
    const AssistantInputAttachment note { QStringLiteral("a.txt"), QStringLiteral("text/plain"), "hi" };
    AssistantInputAttachment upload = note;
    upload.localFilePath = QStringLiteral("/home/s/report.pdf");
    QList<AssistantConversationMessage> history;
    // Each entry's content is its own index, so the body shows which part of the history was kept.
    // Of 25 entries the last ten go out, 25 - 10 = 15 up to 24, oldest first.
    for (int i = 0; i < 25; ++i) {
        history.append({ i % 2 == 0 ? QStringLiteral("user") : QStringLiteral("assistant"), QString::number(i) });
    }
    (void)await(service->studyChat(
        createAssistantClientRequestId(), history, {}, QStringLiteral("第3页讲了什么？"), {}, user, { note, upload }));
    const Json study = backend.server().lastRequest()->json();
    EXPECT_EQ(study["mode"], "study");
    EXPECT_EQ(study["context"], AssistantContextPayload {}.toJson());
    EXPECT_EQ(study["attachments"].size(), 1u);
    // "aGk=" is the Base64 form of the two bytes "hi".
    EXPECT_EQ(study["attachments"][0]["data_base64"], "aGk=");
    // Has to be an ASSERT, since the next lines index into the array.
    ASSERT_EQ(study["history"].size(), 10u);
    EXPECT_EQ(study["history"][0]["content"], "15");
    EXPECT_EQ(study["history"][9]["content"], "24");
}

TEST_F(RemoteAssistantChatTest, QuestionsAreCheckedBeforeAnythingIsSent)
{
    // Builds a file of a given size from filler bytes. The name defaults to a valid one, so a row
    // fails only for the type, size or count it sets.
    const auto file = [](const char* type, qsizetype size, const char* name = "f") {
        return AssistantInputAttachment { QString::fromLatin1(name), QString::fromLatin1(type), QByteArray(size, 'x') };
    };
    // Each row breaks one rule or sits just inside it. The long questions use a character that
    // takes three bytes in UTF-8, so 4000 of them passing shows that the limit counts characters,
    // not bytes. 300 KiB is over the 256 KB limit for text but fine for a picture, whose type is
    // also matched despite blanks and capitals. The last row's three 3 MiB pictures are each under
    // 5 MB, yet their 9 MiB together exceed 8 MB.
    struct Case {
        const char* what;
        QString message;
        QList<AssistantInputAttachment> attachments;
        QString expected;
    } cases[] = {
        { "4000 characters", QString(4000, QChar(0x8bfe)), {}, QStringLiteral("<no error>") },
        { "4001 characters", QString(4001, QChar(0x8bfe)), {}, QStringLiteral("问题需要包含 1 至 4000 个字符。") },
        { "blanks", QStringLiteral("   "), {}, QStringLiteral("问题需要包含 1 至 4000 个字符。") },
        { "password", QStringLiteral("我的 PASSWORD: abc 对吗"), {},
            QStringLiteral("问题中疑似包含密码、Cookie 或令牌，请移除后重试。") },
        { "bearer", QStringLiteral("Authorization: Bearer x"), {},
            QStringLiteral("问题中疑似包含密码、Cookie 或令牌，请移除后重试。") },
        { "four files", QStringLiteral("看看"),
            { file("image/png", 1), file("image/png", 1), file("image/png", 1), file("image/png", 1) },
            QStringLiteral("一次最多添加 3 个附件。") },
        { "300 KiB of text", QStringLiteral("看看"), { file("text/plain", 300 * 1024) },
            QStringLiteral("单个文本附件不能超过 256 KB。") },
        { "300 KiB picture", QStringLiteral("看看"), { file(" IMAGE/PNG ", 300 * 1024) },
            QStringLiteral("<no error>") },
        { "pdf", QStringLiteral("看看"), { file("application/pdf", 10) },
            QStringLiteral("Mirel目前只支持图片和常见文本文件。") },
        { "empty file", QStringLiteral("看看"), { file("image/png", 0) },
            QStringLiteral("单个附件大小需在 5 MB 以内。") },
        { "nameless", QStringLiteral("看看"), { file("image/png", 1, " ") }, QStringLiteral("附件名称无效。") },
        { "too much together", QStringLiteral("看看"),
            { file("image/png", 3 * 1024 * 1024), file("image/png", 3 * 1024 * 1024),
                file("image/png", 3 * 1024 * 1024) },
            QStringLiteral("附件总大小不能超过 8 MB。") },
    };
    for (const Case& c : cases) {
        backend.server().clearLog();
        EXPECT_EQ(failureOf(ask(c.message, c.attachments)), c.expected) << c.what;
        // Checked in both directions: a refused question must leave the log empty, and an accepted
        // one must have reached the server.
        EXPECT_EQ(backend.server().requests().isEmpty(), c.expected != QStringLiteral("<no error>")) << c.what;
    }
    // The last row of the table is refused, so the log is already empty here. An accepted row
    // added at the end would leave its request behind and fail the check below.
    requestId = QStringLiteral("not-a-uuid");
    EXPECT_EQ(failureOf(ask()), QStringLiteral("Mirel请求标识无效。"));
    EXPECT_TRUE(backend.server().requests().isEmpty());
}

TEST_F(RemoteAssistantChatTest, ABrokenPostIsReconciledBeforeTheSameIdIsSentAgain)
{
    // No answer is stored while the posts break, so the state request finds none and the client
    // may post the same id again.
    breakPostsUntilAsked();
    EXPECT_EQ(await(ask()).answer, backend.answerText);
    EXPECT_EQ(conversation(),
        (QStringList { QStringLiteral("POST ") + requestId, QStringLiteral("GET ") + requestId,
            QStringLiteral("POST ") + requestId }));
    // One wait for the whole recovery: the first step of the growing delay that the
    // dropped-attempt test below lists in full.
    EXPECT_EQ(delay->waits, QList<std::chrono::milliseconds> { 850ms });
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(
        progress.first(), (AiAssistantRemoteProgress { std::nullopt, QStringLiteral("status_reconciliation"), 1, 10 }));
}

TEST_F(RemoteAssistantChatTest, AnAnswerFoundByReconciliationEndsTheQuestion)
{
    // The backend answered, but the answer was lost on the way.
    backend.answered.insert(requestId, FakeAssistantBackend::chatAnswer(QStringLiteral("已找回"), requestId));
    breakPostsUntilAsked();
    EXPECT_EQ(await(ask()).answer, QStringLiteral("已找回"));
    EXPECT_EQ(
        conversation(), (QStringList { QStringLiteral("POST ") + requestId, QStringLiteral("GET ") + requestId }));
}

TEST_F(RemoteAssistantChatTest, APendingRequestIsAskedAboutAgainAfterItsWait)
{
    const QString state = QStringLiteral("/v1/assistant/requests/") + requestId;
    Json pending = FakeAssistantBackend::requestState("provider_pending");
    // The server's own hint decides the first wait, 2500 ms. No hint is added to the "received"
    // state that follows, and the wait there is 1000 ms.
    pending["retry_after_ms"] = 2500;
    backend.server().enqueue("POST", chatPath, FakeResponse::withStatus(502, "<html>Bad Gateway</html>", "text/html"));
    // One queued reply for each poll, used in order. The last one carries the chat answer inside
    // the state, so no second post is needed.
    backend.server().enqueue("GET", state,
        QList<FakeResponse> { FakeResponse::json(pending, 202),
            FakeResponse::json(FakeAssistantBackend::requestState("received"), 202),
            FakeResponse::json(FakeAssistantBackend::requestState(
                "completed", FakeAssistantBackend::chatAnswer(QStringLiteral("终于好了"), requestId))) });
    EXPECT_EQ(await(ask()).answer, QStringLiteral("终于好了"));
    // The gateway failure marks one attempt; waiting on a pending request marks none.
    EXPECT_EQ(delay->waits, (QList<std::chrono::milliseconds> { 2500ms, 1000ms }));
    EXPECT_EQ(conversation(),
        (QStringList { QStringLiteral("POST ") + requestId, QStringLiteral("GET ") + requestId,
            QStringLiteral("GET ") + requestId, QStringLiteral("GET ") + requestId }));
    // Entry 0 comes from the gateway failure, so the first pending state is entry 1.
    EXPECT_EQ(progress[1].status, QStringLiteral("provider_pending"));
}

TEST_F(RemoteAssistantChatTest, ADroppedAttemptIsSentAgainUnderANewIdUntilTheBudgetEnds)
{
    // Queued once: the second post falls through to the backend's normal answer.
    backend.server().enqueue("POST", chatPath, providerDropped());
    EXPECT_EQ(await(ask()).answer, backend.answerText);
    const QStringList calls = conversation();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], QStringLiteral("POST ") + requestId);
    EXPECT_NE(calls[1], calls[0]);
    // mid(5) cuts off "POST " and leaves the id, which must be well formed as well as different.
    EXPECT_TRUE(isAssistantClientRequestId(calls[1].mid(5)));
    EXPECT_EQ(delay->waits, QList<std::chrono::milliseconds> { 850ms });
    EXPECT_EQ(progress.first().attempt, 1);
    EXPECT_EQ(progress.first().maxAttempts, 10);

    // Always dropped: ten new ids with growing waits, then the backend's own failure.
    delay->waits.clear();
    backend.server().clearLog();
    // A route stays in place, unlike the single queued reply above, so each new attempt is dropped
    // too.
    backend.server().route("POST", chatPath, providerDropped());
    EXPECT_EQ(failureOf<AiAssistantRemoteStatusException>(ask()), QStringLiteral("请求Mirel失败（HTTP 502）。"));
    // The waits start at 850 ms and grow by 350 ms each time, so the tenth is 850 + 9 * 350 = 4000
    // ms.
    EXPECT_EQ(delay->waits,
        (QList<std::chrono::milliseconds> {
            850ms, 1200ms, 1550ms, 1900ms, 2250ms, 2600ms, 2950ms, 3300ms, 3650ms, 4000ms }));
    // The first post plus ten retries. conversation() folds neighbouring posts with equal ids, so
    // a count of 11 also shows that each retry changed the id.
    EXPECT_EQ(conversation().size(), 11);
}

TEST_F(RemoteAssistantChatTest, AnswersThatEndTheQuestion)
{
    Json noSuggestions = FakeAssistantBackend::chatAnswer(QStringLiteral("x"), QStringLiteral("r"));
    noSuggestions["suggestions"] = Json::array();
    struct Case {
        const char* what;
        FakeResponse answer;
        QString expected;
    } cases[] = {
        { "quota", FakeResponse::withStatus(429), QStringLiteral("本月Mirel额度已用完。") },
        { "refused", FakeResponse::withStatus(422), QStringLiteral("Mirel请求包含不支持或可能敏感的数据。") },
        { "busy provider",
            FakeResponse::json(
                { { "detail",
                    { { "code", "provider_rate_limited" }, { "stage", "s" }, { "retry_policy", "later" } } } },
                503),
            QStringLiteral("Mirel服务暂时繁忙，请稍后再试。") },
        { "plain failure", FakeResponse::withStatus(500), QStringLiteral("请求Mirel失败（HTTP 500）。") },
        { "no suggestions", FakeResponse::json(noSuggestions), QStringLiteral("<no error>") },
    };
    for (const Case& c : cases) {
        // The reply is queued only once. If the client tried again, it would get the normal answer
        // and the case would end in "<no error>", so the expected text also shows that there was
        // no retry.
        backend.server().enqueue("POST", chatPath, c.answer);
        EXPECT_EQ(failureOf(ask()), c.expected) << c.what;
        // Gives the next case, and the check after the loop, an id that has not been used yet.
        requestId = createAssistantClientRequestId();
    }
    Json oneChoice = FakeAssistantBackend::chatAnswer(QStringLiteral("x"), requestId);
    // An empty list of suggestions passes in the table above, but a list with just this one entry
    // is refused as malformed.
    oneChoice["suggestions"] = Json::array({ Json { { "label", "其他" }, { "message", "" }, { "kind", "other" } } });
    backend.server().enqueue("POST", chatPath, FakeResponse::json(oneChoice));
    EXPECT_EQ(failureOf(ask()), QStringLiteral("Mirel建议选项格式无效。"));
}

TEST_F(RemoteAssistantChatTest, ARevokedTokenIsRepairedAndTheSameIdAskedAbout)
{
    // The first post fails on the token. The client enrols once, then asks about the id before
    // posting it again, as it does after a broken connection.
    backend.revokeTokens();
    EXPECT_EQ(await(ask()).answer, backend.answerText);
    EXPECT_EQ(conversation(),
        (QStringList { QStringLiteral("POST ") + requestId, QStringLiteral("GET ") + requestId,
            QStringLiteral("POST ") + requestId }));
    EXPECT_EQ(enrolments(), 1);
}

TEST_F(RemoteAssistantChatTest, ContextPlans)
{
    // Sources and actions are listed here in the opposite order to the one expected in the body,
    // which shows that the service puts them into an order of its own.
    const QList<AssistantContextSource> offered { AssistantContextSource::deadlines, AssistantContextSource::courses };
    const QList<AssistantActionType> actions { AssistantActionType::openCourse, AssistantActionType::composeEmail };
    // Captures by reference, so each call reads the current requestId; the last check relies on
    // this.
    const auto plan
        = [&] { return service->planContext(actions, offered, requestId, {}, {}, QStringLiteral("课程"), user); };
    EXPECT_EQ(await(plan()).sources, QList<AssistantContextSource> { AssistantContextSource::courses });
    const Json body = backend.server().lastRequest()->json();
    EXPECT_EQ(body["available_context_sources"], Json::array({ "courses", "deadlines" }));
    EXPECT_EQ(body["available_actions"], Json::array({ "compose_email", "open_course" }));

    // Three ways a plan can be unusable: a source the service knows but the caller did not offer,
    // an offered source named twice, and a name that is not known at all and is quoted in the
    // message.
    struct Case {
        QStringList sources;
        QString expected;
    } cases[] = {
        { { QStringLiteral("mail_summaries") }, QStringLiteral("Mirel请求了客户端未提供的上下文来源。") },
        { { QStringLiteral("courses"), QStringLiteral("courses") },
            QStringLiteral("Mirel上下文规划结果包含重复来源。") },
        { { QStringLiteral("weather") }, QStringLiteral("不支持的Mirel上下文来源：weather") },
    };
    for (const Case& c : cases) {
        backend.planSources = c.sources;
        EXPECT_EQ(failureOf(plan()), c.expected) << c.sources.join(',').toStdString();
    }
    // planSources still holds the last row's value, but the queued 422 is served first.
    backend.server().enqueue("POST", QStringLiteral("/v1/assistant/plan"), FakeResponse::withStatus(422));
    EXPECT_EQ(failureOf(plan()), QStringLiteral("Mirel无法为这次问题规划安全的上下文。"));
    requestId = QStringLiteral("x");
    EXPECT_EQ(failureOf(plan()), QStringLiteral("Mirel规划请求标识无效。"));
}

} // namespace
} // namespace orvu
