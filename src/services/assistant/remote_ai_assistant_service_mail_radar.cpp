/*
 * Sends one mail for analysis and sees the request through network doubt without analysing it
 * twice. analyzeMailRadar validates the input, builds the body once and runs durableAnalysis
 * through authorizedChatOperation. When the outcome of a POST is unknown, durableAnalysis waits
 * and then asks the backend about the request id before it posts again. The request state,
 * recovery budget and last message are shared by pointer, so they carry over when the token is
 * repaired and the operation runs a second time. Both a direct reply and a reconciled chat result
 * end in readAnalysis.
 */
#include "services/assistant/remote_ai_assistant_service_durable.h"

#include "core/failure_text.h"
#include "models/assistant/assistant_json.h"
#include "services/session/usage_sync_service.h"

namespace orvu {

namespace {

using namespace assistant_durable;
using Impl = RemoteAiAssistantService::Impl;

const QString kMailGatewayDown = QStringLiteral("邮件雷达服务网关暂时不可用。");
const QString kAnalyseAction = QStringLiteral("分析邮件");

// Raised when only a new request id can help. The id belongs to the caller's request, so it is not
// replaced here; the distinct exception type lets the caller tell this case from a final failure.
[[noreturn]] void throwNewRequestRequired()
{
    throw AiAssistantMailRadarNewRequestRequiredException(
        QStringLiteral("Mirel上游暂时不可用，该邮件已保留在分析队列，稍后自动重试。"));
}

// Checks the three containers before parsing, so a reply without one of them fails with a clear
// message. Empty arrays pass; a missing or null one does not.
MailRadarRemoteAnalysis readAnalysis(const Json& body)
{
    const auto result = body.find("result");
    const auto tools = body.find("tool_uses");
    const auto memories = body.find("memory_suggestions");
    if (result == body.end() || !result->is_object() || tools == body.end() || !tools->is_array()
        || memories == body.end() || !memories->is_array()) {
        throw AiAssistantException(QStringLiteral("邮件雷达响应格式无效。"));
    }
    return MailRadarRemoteAnalysis::fromJson(body);
}

// A reconciled answer is a chat result carrying the analysis as its text; the memories come
// from the chat result, as the backend read them.
MailRadarRemoteAnalysis analysisFromChatResult(const AssistantChatResult& chat)
{
    Json analysis = Impl::decodeObject(chat.answer);
    Json memories = Json::array();
    for (const AssistantMemorySuggestion& suggestion : chat.memorySuggestions) {
        memories.push_back(suggestion.toJson());
    }
    // Replaces any memory_suggestions inside the answer text. It also guarantees the array
    // readAnalysis insists on: without suggestions it is an empty array, not a missing key.
    analysis["memory_suggestions"] = std::move(memories);
    return readAnalysis(analysis);
}

// The client_request_id is the key to recovery: reconcile asks about the same id through
// DurableState, so the two must be taken from the same field of the request.
Json analysisBody(const MailRadarRemoteRequest& mail, const QList<AssistantInputAttachment>& attachments)
{
    Json body = Json::object();
    body["client_request_id"] = mail.analysisRequestId.toStdString();
    body["uid"] = mail.uid;
    body["mailbox_uid_validity"] = mail.mailboxUidValidity;
    body["sender_name"] = mail.senderName.toStdString();
    body["sender_email"] = mail.senderEmail.toStdString();
    body["subject"] = mail.subject.toStdString();
    body["received_at"] = mail.receivedAt.toIso8601().toStdString();
    body["body_excerpt"] = mail.bodyExcerpt.toStdString();
    body["recipients"] = mail.recipients.toStdString();
    body["cc"] = mail.cc.toStdString();
    body["list_id"] = mail.listId.toStdString();
    body["precedence"] = mail.precedence.toStdString();
    body["reply_headers"] = mail.replyHeaders.toStdString();
    body["attachment_context"] = mail.attachmentContext.toStdString();
    Json links = Json::array();
    for (qsizetype i = 0; i < mail.sourceLinks.size(); ++i) {
        // source_index counts from 1: the link at list position 0 is sent as 1, the one at
        // position 4 as 5. Code that maps an index back to sourceLinks has to subtract one.
        links.push_back(Json { { "source_index", i + 1 }, { "display_url", mail.sourceLinks[i].toStdString() } });
    }
    body["source_links"] = std::move(links);
    // The key is left out altogether when nothing is to be sent, rather than sent as an empty
    // list.
    if (!attachments.isEmpty()) {
        body["attachments"] = attachmentsJson(attachments);
    }
    body["max_output_tokens"] = 1200;
    return body;
}

// Loops until there is an analysis or an exception. Each pass reconciles first if an earlier
// attempt is in doubt, then posts. Doubt means a chat network exception or a bare gateway error;
// any other answer is final, whether good or bad. The parameters are taken by value because the
// coroutine outlives the call that started it.
QCoro::Task<MailRadarRemoteAnalysis> durableAnalysis(std::shared_ptr<Impl> self, QString token,
    std::shared_ptr<const Json> body, std::shared_ptr<DurableState> state, std::shared_ptr<RecoveryBudget> budget,
    std::shared_ptr<QString> lastMessage, AssistantOperationActive active)
{
    // An empty callback: reconcile requires a progress callback, and the radar reports no
    // progress.
    const AssistantProgressCallback silent;
    for (;;) {
        Impl::requireActive(active);
        if (state->needsReconciliation) {
            const Reconciled reconciled = co_await reconcile(self, token, state, budget, active, silent, *lastMessage);
            if (reconciled.result) {
                co_return analysisFromChatResult(*reconciled.result);
            }
            if (reconciled.startNewRequest) {
                // The radar keeps the mail queued and asks again later under a new id.
                throwNewRequestRequired();
            }
            // Reconciliation gave neither a result nor a demand for a new id, so the same body
            // with the same id may be posted again below.
            state->needsReconciliation = false;
        }
        const QByteArray method = "POST";
        const QString path = QStringLiteral("/v1/assistant/mail-radar/analyze");
        const std::optional<QString> bearer = token;
        const std::optional<Json> payload = *body;
        const std::chrono::milliseconds limit = RemoteAiAssistantService::agentRequestTimeout;
        std::optional<AssistantHttpResponse> answer;
        std::optional<QString> doubt;
        try {
            AssistantHttpResponse response = co_await Impl::request(self, method, path, bearer, payload, true, limit);
            answer = std::move(response);
        } catch (const AiAssistantChatNetworkException& error) {
            // The message is only noted here; waiting needs co_await, which a catch block may not
            // contain. It then shares the retry path with the gateway error.
            doubt = error.message();
        }
        if (answer) {
            Impl::requireActive(active);
            if (answer->statusCode == 401) {
                // Must be set before the throw. authorizedChatOperation repairs the token and
                // calls this function again with the same state, and that second run then asks
                // about the id before posting.
                state->needsReconciliation = true;
                throw AssistantUnauthorizedException();
            }
            if (isBareGatewayError(*answer)) {
                doubt = kMailGatewayDown;
            }
        }
        if (doubt) {
            // Tested before marking, so ten marked attempts are allowed and the next doubt throws.
            // The budget is shared with reconcile and survives a token repair, so neither gives
            // the request a fresh allowance.
            if (budget->exhausted()) {
                throw AiAssistantChatRecoveryExhaustedException(*doubt);
            }
            *lastMessage = *doubt;
            state->needsReconciliation = true;
            // Mark first, then read the wait, as it depends on the count: the first mark makes
            // used 1 and the wait 500 + 350 = 850 ms, the tenth gives 500 + 3500 = 4000 ms.
            budget->mark();
            const std::chrono::milliseconds wait = budget->wait();
            co_await Impl::delayWithActiveCheck(self, wait, active);
            continue;
        }
        // The answer is set from here on: a request without one either left a doubt, handled
        // above, or threw out of the function.
        const AssistantHttpResponse& response = *answer;
        const std::optional<AssistantTypedError> typed = Impl::typedErrorFromResponse(response);
        if (typed) {
            // Even when the backend permits a new request, this one is not repeated under its old
            // id; the caller has to come back with another.
            if (allowsNewRequest(typed->statusCode, typed->retryPolicy, typed->code)) {
                throwNewRequestRequired();
            }
            Impl::throwForTypedError(*typed, kAnalyseAction);
        }
        Impl::requireSuccess(response, kAnalyseAction);
        co_return readAnalysis(Impl::decodeObject(response.body));
    }
}

} // namespace

// Validation and the consent check run before the first request, so bad input costs no network
// traffic and spends no recovery budget.
QCoro::Task<MailRadarRemoteAnalysis> RemoteAiAssistantService::analyzeMailRadar(
    AssistantOperationActive isOperationActive, MailRadarRemoteRequest request, QString username)
{
    std::shared_ptr<Impl> self = _impl;
    AssistantOperationActive active = isOperationActive ? std::move(isOperationActive) : Impl::alwaysActive();
    Impl::requireActive(active);
    if (!isAssistantClientRequestId(request.analysisRequestId)) {
        throw AiAssistantException(QStringLiteral("邮件雷达请求标识无效。"));
    }
    checkAttachments(request.attachments);
    const QString email = schoolEmailForUsername(username);
    self->requireEnabled(email, active);
    // Built once and const, so a retry or a run with a repaired token posts the same content under
    // the same id.
    const auto body = std::make_shared<const Json>(analysisBody(request, sendableAttachments(request.attachments)));
    auto state = std::make_shared<DurableState>();
    state->requestId = request.analysisRequestId;
    auto budget = std::make_shared<RecoveryBudget>();
    auto lastMessage = std::make_shared<QString>(kMailGatewayDown);
    // The lambda is not itself a coroutine. It passes its captures on as parameters, which
    // durableAnalysis copies into its own frame. Creating state or budget inside the lambda would
    // lose them on the second run.
    std::function<QCoro::Task<MailRadarRemoteAnalysis>(QString)> operation
        = [self, body, state, budget, lastMessage, active](
              QString token) { return durableAnalysis(self, token, body, state, budget, lastMessage, active); };
    MailRadarRemoteAnalysis analysis
        = co_await Impl::authorizedChatOperation<MailRadarRemoteAnalysis>(self, username, operation, active);
    co_return analysis;
}

} // namespace orvu
