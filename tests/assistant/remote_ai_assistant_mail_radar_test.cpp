/*
 * Checks the analysis of a single mail against a fake HTTP backend: the body that is sent, the
 * checks made beforehand, and what happens when the gateway or the backend fails. The fixture
 * holds one complete mail; tests change a field, call analyse() and compare the result or error
 * with the logged calls and recorded waits. Recovery stays with one request id, which is posted
 * again or asked about. When the backend wants a new id the analysis ends with an error, unlike a
 * chat question, which carries on by itself.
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
const QString analysePath = QStringLiteral("/v1/assistant/mail-radar/analyze");

class RemoteAssistantMailRadarTest : public RemoteAssistantTest {
protected:
    RemoteAssistantMailRadarTest()
    {
        enable();
        backend.server().clearLog();
        mail.analysisRequestId = createAssistantClientRequestId();
        mail.uid = 4021;
        mail.mailboxUidValidity = 1700000001;
        mail.senderName = QStringLiteral("教务处");
        mail.senderEmail = QStringLiteral("registry@orvu.test");
        mail.subject = QStringLiteral("补课通知");
        // The LL suffix makes the multiplication 64-bit; in a 32-bit int it would overflow. The
        // extra 250000 microseconds appear as ".250" in the received_at text checked below.
        mail.receivedAt = Instant::fromMicroseconds(1798790400LL * 1000000 + 250000);
        mail.bodyExcerpt = QStringLiteral("下周一补周五的课。");
        mail.sourceLinks = { QStringLiteral("https://registry.orvu.test/a"), QStringLiteral("https://x.test/b") };
    }

    QCoro::Task<MailRadarRemoteAnalysis> analyse() { return service->analyzeMailRadar({}, mail, user); }

    // "POST" and "GET" per analysis or request-state call, in order.
    QStringList calls()
    {
        QStringList out;
        for (const test::FakeRequest& request : backend.server().requests()) {
            if (request.path == analysePath) {
                out << QStringLiteral("POST");
            } else if (request.path.startsWith(QLatin1String("/v1/assistant/requests/"))) {
                // Compares with the id the mail has now, so calls() must run before a test changes
                // analysisRequestId, or after the log has been cleared.
                EXPECT_EQ(request.path.section(u'/', -1), mail.analysisRequestId);
                out << QStringLiteral("GET");
            }
        }
        return out;
    }

    MailRadarRemoteRequest mail;
};

TEST_F(RemoteAssistantMailRadarTest, AnAnalysisAndTheBodyItCameFrom)
{
    const MailRadarRemoteAnalysis analysis = await(analyse());
    EXPECT_EQ(analysis.result["summary"], backend.summary.toStdString());
    // The failed tool has no query, which comes out as an empty string rather than an error.
    EXPECT_EQ(analysis.toolUses,
        (QList<MailRadarToolUse> {
            { QStringLiteral("web_search"), QStringLiteral("completed"), QStringLiteral("补课") },
            { QStringLiteral("calendar"), QStringLiteral("failed"), QString() } }));
    const Json body = backend.server().lastRequest()->json();
    std::string keys;
    for (const auto& [key, value] : body.items()) {
        keys += key + ",";
    }
    // The order is pinned along with the names. An attachments field is missing because this mail
    // has no files; it shows up in the second request below.
    EXPECT_EQ(keys,
        "client_request_id,uid,mailbox_uid_validity,sender_name,sender_email,subject,received_at,body_excerpt,"
        "recipients,cc,list_id,precedence,reply_headers,attachment_context,source_links,max_output_tokens,");
    EXPECT_EQ(body["uid"], 4021);
    EXPECT_EQ(body["received_at"], "2027-01-01T08:00:00.250Z");
    // source_index counts from one, so the link at position 1 of the array has index 2. Comparing
    // the whole object also rules out further fields.
    EXPECT_EQ(body["source_links"][1], (Json { { "source_index", 2 }, { "display_url", "https://x.test/b" } }));
    EXPECT_EQ(body["max_output_tokens"], 1200);

    // Only real files leave the device.
    AssistantInputAttachment file { QStringLiteral("a.csv"), QStringLiteral("text/csv"), "a,b" };
    AssistantInputAttachment local = file;
    local.localFilePath = QStringLiteral("/home/s/a.csv");
    mail.attachments = { file, local };
    // The second analysis is a request of its own, so it gets a new id instead of repeating one
    // that has already been answered.
    mail.analysisRequestId = createAssistantClientRequestId();
    (void)await(analyse());
    EXPECT_EQ(backend.server().lastRequest()->json()["attachments"].size(), 1u);
}

TEST_F(RemoteAssistantMailRadarTest, RequestsAreCheckedBeforeAnythingIsSent)
{
    mail.analysisRequestId = QStringLiteral("uid-4021");
    EXPECT_EQ(failureOf(analyse()), QStringLiteral("邮件雷达请求标识无效。"));
    // Each step repairs what the previous one broke, so that only one rule is violated at a time.
    mail.analysisRequestId = createAssistantClientRequestId();
    mail.attachments = { { QStringLiteral("a.pdf"), QStringLiteral("application/pdf"), "%PDF" } };
    EXPECT_EQ(failureOf(analyse()), QStringLiteral("Mirel目前只支持图片和常见文本文件。"));
    mail.attachments.clear();
    await(service->setEnabled(user, false));
    EXPECT_EQ(failureOf<AiAssistantConsentRequiredException>(analyse()), QStringLiteral("请先阅读说明并启用Mirel。"));
    // Covers all three refusals, as the log is not cleared between them. calls() looks only at
    // analysis and state requests, so traffic from setEnabled() would not count.
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(RemoteAssistantMailRadarTest, AGatewayFailureIsReconciledAndTheAnalysisReplayed)
{
    // The backend analysed the mail, but the gateway lost the answer.
    backend.server().enqueue("POST", analysePath, FakeResponse::withStatus(502, "Bad Gateway"));
    Json analysis = FakeAssistantBackend::mailAnalysis(QStringLiteral("找回的分析"));
    // A decoy: these suggestions sit inside the analysis text, while the reply around it has its
    // own list. The outer list must win.
    analysis["memory_suggestions"] = Json::array({ Json { { "content", "会被替换" } } });
    // The state request returns the analysis as JSON text in a chat answer, so the client has to
    // parse it a second time to get the result.
    Json replay = FakeAssistantBackend::chatAnswer(dumpJsonText(analysis), mail.analysisRequestId);
    replay["memory_suggestions"] = Json::array({ Json { { "content", "周一有补课" }, { "memory_type", "episodic" } } });
    backend.answered.insert(mail.analysisRequestId, replay);
    const MailRadarRemoteAnalysis found = await(analyse());
    EXPECT_EQ(found.result["summary"], "找回的分析");
    ASSERT_EQ(found.memorySuggestions.size(), 1);
    EXPECT_EQ(found.memorySuggestions[0].content, QStringLiteral("周一有补课"));
    EXPECT_EQ(calls(), (QStringList { QStringLiteral("POST"), QStringLiteral("GET") }));
    // The wait is recorded even though the mail is not posted again. After a gateway failure in
    // chat, the state request goes out without one.
    EXPECT_EQ(delay->waits, QList<std::chrono::milliseconds> { 850ms });
}

TEST_F(RemoteAssistantMailRadarTest, AGatewayThatStaysDownExhaustsTheBudget)
{
    backend.server().route("POST", analysePath, FakeResponse::withStatus(502, "Bad Gateway"));
    EXPECT_EQ(failureOf<AiAssistantChatRecoveryExhaustedException>(analyse()),
        QStringLiteral("邮件雷达服务网关暂时不可用。"));
    // Each failed post is asked about (the backend never saw it) before the same id goes again.
    const QStringList log = calls();
    // One first post and ten repeats. The eleventh failure uses up the budget and is not asked
    // about, which leaves ten state requests and ten waits.
    EXPECT_EQ(log.count(QStringLiteral("POST")), 11);
    EXPECT_EQ(log.count(QStringLiteral("GET")), 10);
    EXPECT_EQ(delay->waits.size(), 10);
    EXPECT_EQ(delay->waits.last(), 4000ms);
}

TEST_F(RemoteAssistantMailRadarTest, AnAttemptTheBackendDroppedIsLeftToTheRadarsQueue)
{
    Json failed = FakeAssistantBackend::requestState("failed_transient");
    failed["code"] = "provider_timeout";
    failed["retry_policy"] = "new_request";
    // Every post breaks (Qt's own repeats too).
    backend.server().route("POST", analysePath, FakeResponse::failure(test::FakeFault::reset));
    // Only the first state request gets this reply. It reports the attempt as lost and asks for a
    // new id, which the client must not create by itself here.
    backend.server().enqueue(
        "GET", QStringLiteral("/v1/assistant/requests/") + mail.analysisRequestId, FakeResponse::json(failed, 502));
    const QString queued = QStringLiteral("Mirel上游暂时不可用，该邮件已保留在分析队列，稍后自动重试。");
    EXPECT_EQ(failureOf<AiAssistantMailRadarNewRequestRequiredException>(analyse()), queued);
    // A state request as the last call shows that nothing was posted after the verdict. Posts are
    // not counted, because Qt may add its own.
    EXPECT_EQ(calls().last(), QStringLiteral("GET"));
    EXPECT_EQ(calls().count(QStringLiteral("GET")), 1);

    // Drops leftover replies and replaces the resetting route, so a post beyond the queued one
    // would get a 500 and show up in the call list.
    backend.server().clearQueue();
    backend.server().route("POST", analysePath, FakeResponse::withStatus(500));

    // A dropped attempt reported on the post itself ends the same way; other errors are mapped.
    struct Case {
        FakeResponse answer;
        QString expected;
    } cases[] = {
        { FakeResponse::json(
              { { "detail", { { "code", "provider_timeout" }, { "stage", "s" }, { "retry_policy", "new_request" } } } },
              502),
            queued },
        { FakeResponse::withStatus(500), QStringLiteral("分析邮件失败（HTTP 500）。") },
        { FakeResponse::json({ { "result", Json::object() }, { "tool_uses", Json::array() } }),
            QStringLiteral("邮件雷达响应格式无效。") },
    };
    for (const Case& c : cases) {
        backend.server().clearLog();
        mail.analysisRequestId = createAssistantClientRequestId();
        backend.server().enqueue("POST", analysePath, c.answer);
        EXPECT_EQ(failureOf(analyse()), c.expected);
        // Exactly one post: none of these replies may lead to a state request or a repeat.
        EXPECT_EQ(calls(), QStringList { QStringLiteral("POST") });
    }
}

} // namespace
} // namespace orvu
