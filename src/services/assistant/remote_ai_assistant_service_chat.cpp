/*
 * Sends chat questions and context-planning questions to the assistant backend over HTTP and turns
 * the replies into results or exceptions. A chat is checked first, then posted under a client
 * request id; when the outcome is in doubt, the code asks about that id before it posts again. The
 * id and the reconciliation flag live in a shared state, and the count of recovery attempts in a
 * shared budget, so both outlast a single authorized run of the chat. Planning takes a simpler
 * path: one prepared body, no reconciliation, and a check of the returned plan against the sources
 * offered.
 */
#include "services/assistant/remote_ai_assistant_service_durable.h"

#include "core/failure_text.h"
#include "models/assistant/assistant_json.h"
#include "models/assistant/assistant_logging.h"

#include <algorithm>

namespace orvu {

namespace assistant_durable {

using Impl = RemoteAiAssistantService::Impl;
using namespace std::chrono_literals;

// Limits in bytes: 5 MiB for one attachment, 256 KiB for one text attachment, 8 MiB for all
// together. The total is a separate limit, because three files of 3 MiB each pass singly but add
// up to 9 MiB.
constexpr qint64 kMaxAttachmentBytes = 5242880;
constexpr qint64 kMaxTextAttachmentBytes = 262144;
constexpr qint64 kMaxAttachmentsBytes = 8388608;

const QString kGatewayDown = QStringLiteral("Mirel服务网关暂时不可用。");
const QString kChatAction = QStringLiteral("请求Mirel");

// Parsed body of a reply about one request id. The four strings are mandatory; result and
// retryAfter stay empty when the backend does not send them.
struct RequestStatus {
    QString status;
    QString code;
    QString stage;
    QString retryPolicy;
    std::optional<AssistantChatResult> result;
    std::optional<std::chrono::milliseconds> retryAfter;
};

// The callback is optional, so every progress report goes through this test for an empty one.
void report(const AssistantProgressCallback& onProgress, AiAssistantRemoteProgress progress)
{
    if (onProgress) {
        onProgress(progress);
    }
}

// Shows recovery as "used of total". The count is clamped because used may pass kRecoveryBudget,
// and the display must not run beyond its maximum.
void reportRecovery(const AssistantProgressCallback& onProgress, const RecoveryBudget& budget)
{
    report(onProgress,
        { std::nullopt, QStringLiteral("status_reconciliation"), qint64(std::min(budget.used, kRecoveryBudget)),
            qint64(kRecoveryBudget) });
}

// A 502 whose body is not a JSON object is taken as coming from the gateway, so it says nothing
// about whether the question was accepted. A 502 that carries an object is left to the typed error
// handling.
bool isBareGatewayError(const AssistantHttpResponse& response)
{
    return response.statusCode == 502 && !Impl::tryDecodeObject(response.body);
}

// Decides whether the question may go out again under a fresh id. All three signs must agree: 502
// with "new_request" and a code such as "provider_x" passes, while the same policy and code with
// 503 does not.
bool allowsNewRequest(int status, const QString& policy, const QString& code)
{
    return status == 502 && policy == u"new_request" && code.startsWith(QLatin1String("provider_"));
}

// Validates as it reads, so callers can use the fields without further checks. A missing,
// non-string or blank text field throws, as does a present field of the wrong type. Text is tested
// trimmed but returned as received.
RequestStatus readRequestStatus(const Json& body)
{
    const auto invalid = [] { return AiAssistantException(QStringLiteral("Mirel服务响应状态格式无效。")); };
    const auto text = [&](const char* key) {
        const auto value = body.find(key);
        const auto found = value == body.end() ? std::nullopt : jsonString(*value);
        if (!found || found->trimmed().isEmpty()) {
            throw invalid();
        }
        return *found;
    };
    RequestStatus status { text("status"), text("code"), text("stage"), text("retry_policy"), std::nullopt,
        std::nullopt };
    const Json* result = assistant_json::field(body, "result");
    if (result != nullptr) {
        if (!result->is_object()) {
            throw invalid();
        }
        status.result = AssistantChatResult::fromJson(*result);
    }
    const Json* replayable = assistant_json::field(body, "result_replayable");
    if (replayable != nullptr && !replayable->is_boolean()) {
        throw invalid();
    }
    // Zero is accepted and means no pause before the next query; a negative or non-integer value
    // makes the whole reply invalid.
    if (const Json* retryAfter = assistant_json::field(body, "retry_after_ms")) {
        const auto milliseconds = assistant_json::integerValue(*retryAfter);
        if (!milliseconds || *milliseconds < 0) {
            throw invalid();
        }
        status.retryAfter = std::chrono::milliseconds(*milliseconds);
    }
    return status;
}

// Turns a final status without a usable result into an exception. The order matters, since the
// first match wins: with HTTP 409 and code "quota_exceeded", the quota error is thrown, not the
// ambiguous one.
[[noreturn]] void throwForRequestStatus(int httpStatus, const RequestStatus& status)
{
    const auto remote = [&](const QString& message) {
        return AiAssistantRemoteStatusException(message, httpStatus, status.code, status.stage, status.retryPolicy);
    };
    if (httpStatus == 429 || status.code == u"quota_exceeded") {
        throw AiAssistantQuotaExceededException(QStringLiteral("本月Mirel额度已用完。"));
    }
    if (httpStatus == 422 || status.code == u"invalid_client_request_id") {
        throw AiAssistantException(QStringLiteral("Mirel请求包含不支持或可能敏感的数据。"));
    }
    if (httpStatus == 409 || status.status == u"ambiguous") {
        throw remote(QStringLiteral("本次Mirel请求结果暂时无法确认，请不要重复发送同一请求。"));
    }
    // A request that completed but whose reply held no result also ends here, whatever its HTTP
    // status, because reconcile returns earlier when a result is present.
    if (httpStatus == 410 || status.status == u"completed") {
        throw remote(QStringLiteral("本次Mirel回复已完成，但当前结果已无法安全重放。"));
    }
    // HTTP 503 and "provider_not_configured" skip this branch and go to the shared typed error
    // handling, which also receives the retry delay.
    if (httpStatus != 503 && status.code != u"provider_not_configured") {
        throw remote(
            QStringLiteral("本次Mirel请求未能完成（HTTP ") + QString::number(httpStatus) + QStringLiteral("）。"));
    }
    Impl::throwForTypedError(
        { httpStatus, status.code, status.stage, status.retryPolicy, status.retryAfter }, kChatAction);
}

// Runs on the user's full list, before local file references are filtered out, so those count
// towards the number and size limits too. An empty list passes.
void checkAttachments(const QList<AssistantInputAttachment>& attachments)
{
    static const QStringList types { QStringLiteral("image/jpeg"), QStringLiteral("image/png"),
        QStringLiteral("image/webp"), QStringLiteral("image/gif"), QStringLiteral("text/plain"),
        QStringLiteral("text/markdown"), QStringLiteral("text/csv"), QStringLiteral("application/json"),
        QStringLiteral("application/xml"), QStringLiteral("text/xml"), QStringLiteral("application/yaml") };
    if (attachments.size() > 3) {
        throw AiAssistantException(QStringLiteral("一次最多添加 3 个附件。"));
    }
    qint64 total = 0;
    for (const AssistantInputAttachment& attachment : attachments) {
        const QString name = attachment.name.trimmed();
        if (name.isEmpty() || name.size() > 255) {
            throw AiAssistantException(QStringLiteral("附件名称无效。"));
        }
        // The type is compared as a whole after trimming and lowercasing: " Image/PNG " is
        // accepted, but "text/plain; charset=utf-8" is not, because of its parameter.
        const QString type = attachment.mimeType.trimmed().toLower();
        if (!types.contains(type)) {
            throw AiAssistantException(QStringLiteral("Mirel目前只支持图片和常见文本文件。"));
        }
        const qint64 size = attachment.bytes.size();
        if (size < 1 || size > kMaxAttachmentBytes) {
            throw AiAssistantException(QStringLiteral("单个附件大小需在 5 MB 以内。"));
        }
        if (!type.startsWith(QLatin1String("image/")) && size > kMaxTextAttachmentBytes) {
            throw AiAssistantException(QStringLiteral("单个文本附件不能超过 256 KB。"));
        }
        total += size;
    }
    if (total > kMaxAttachmentsBytes) {
        throw AiAssistantException(QStringLiteral("附件总大小不能超过 8 MB。"));
    }
}

// The checks every question passes before it may leave: its length and no credentials in it.
QString preparedQuestion(const QString& message, const AssistantOperationActive& active)
{
    Impl::requireActive(active);
    const QString question = message.trimmed();
    // The length is that of the trimmed text in UTF-16 units, so a character outside the basic
    // plane, such as most emoji, counts as two.
    if (question.isEmpty() || question.size() > 4000) {
        throw AiAssistantException(QStringLiteral("问题需要包含 1 至 4000 个字符。"));
    }
    static const char* const markers[]
        = { "password:", "password=", "cookie:", "cookie=", "authorization: bearer", "moodle_token:", "moodle_token=" };
    // Markers are searched in a lowercased copy so that "Password=" is caught as well; the
    // returned question keeps its original case.
    const QString lowered = question.toLower();
    for (const char* marker : markers) {
        if (lowered.contains(QLatin1String(marker))) {
            throw AiAssistantException(QStringLiteral("问题中疑似包含密码、Cookie 或令牌，请移除后重试。"));
        }
    }
    return question;
}

Json historyJson(const QList<AssistantConversationMessage>& history)
{
    Json list = Json::array();
    // Keeps the last ten messages in their order. With 14 messages the loop starts at index 4;
    // with 3 the difference is -7 and is raised to 0. The signed qsizetype makes that negative
    // step valid.
    for (qsizetype i = std::max<qsizetype>(0, history.size() - 10); i < history.size(); ++i) {
        list.push_back(history[i].toJson());
    }
    return list;
}

QList<AssistantInputAttachment> sendableAttachments(const QList<AssistantInputAttachment>& attachments)
{
    // A local assignment file stands for an upload and never leaves the device.
    QList<AssistantInputAttachment> sendable;
    for (const AssistantInputAttachment& attachment : attachments) {
        if (!attachment.isLocalFileReference()) {
            sendable.append(attachment);
        }
    }
    return sendable;
}

Json attachmentsJson(const QList<AssistantInputAttachment>& attachments)
{
    Json list = Json::array();
    for (const AssistantInputAttachment& attachment : attachments) {
        list.push_back(attachment.toJson());
    }
    return list;
}

// What stays the same over all attempts of one chat. The request id is left out because recovery
// may replace it. The public entry points set mode and context; runChat fills in the rest.
struct ChatRequest {
    QString mode;
    QString message;
    Json history;
    Json context;
    QList<AssistantInputAttachment> attachments;
};

// Built anew for each post so that it carries the current id. The attachments key is omitted when
// there are none, while history is sent even when empty.
Json chatBody(const ChatRequest& chat, const QString& requestId)
{
    Json body = Json::object();
    body["client_request_id"] = requestId.toStdString();
    body["mode"] = chat.mode.toStdString();
    body["message"] = chat.message.toStdString();
    body["history"] = chat.history;
    body["context"] = chat.context;
    if (!chat.attachments.isEmpty()) {
        body["attachments"] = attachmentsJson(chat.attachments);
    }
    body["max_output_tokens"] = 800;
    return body;
}

// Prepares a repeat under a new id, then waits; the caller does the posting. It is meant for
// failures after which the backend allows a new request, so the old id needs no more queries.
QCoro::Task<> safeNewRequest(std::shared_ptr<Impl> self, std::shared_ptr<DurableState> state,
    std::shared_ptr<RecoveryBudget> budget, AssistantOperationActive active, AssistantProgressCallback onProgress)
{
    if (budget->exhausted()) {
        throw AiAssistantChatRecoveryExhaustedException(QStringLiteral("Mirel服务已完成 10 次安全重试，但仍未恢复。"));
    }
    budget->mark();
    reportRecovery(onProgress, *budget);
    // The state is changed before the wait. If the wait throws, the state already names the new,
    // unposted id and asks for no reconciliation of it.
    state->requestId = createAssistantClientRequestId();
    state->needsReconciliation = false;
    const std::chrono::milliseconds wait = budget->wait();
    co_await Impl::delayWithActiveCheck(self, wait, active);
}

// Asks the backend what became of the current id, repeating until there is a definite answer. It
// returns a result, or startNewRequest, or an empty Reconciled when the id is unknown; other
// outcomes are thrown. Parameters are taken by value because references could dangle while the
// coroutine is suspended. lastMessage is the text used if a gateway failure uses up the budget.
QCoro::Task<Reconciled> reconcile(std::shared_ptr<Impl> self, QString token, std::shared_ptr<DurableState> state,
    std::shared_ptr<RecoveryBudget> budget, AssistantOperationActive active, AssistantProgressCallback onProgress,
    QString lastMessage)
{
    for (;;) {
        Impl::requireActive(active);
        const QByteArray method = "GET";
        const QString path = QStringLiteral("/v1/assistant/requests/") + state->requestId;
        const std::optional<QString> bearer = token;
        const std::optional<Json> noBody;
        std::optional<AssistantHttpResponse> answer;
        // The failure is carried out of the catch block because C++ forbids co_await inside a
        // handler, and the recovery below has to wait.
        std::optional<QString> networkFailure;
        try {
            AssistantHttpResponse response = co_await Impl::request(self, method, path, bearer, noBody, true);
            answer = std::move(response);
        } catch (const AiAssistantChatNetworkException& error) {
            networkFailure = error.message();
        }
        if (networkFailure) {
            // The budget is tested on both sides of mark. The first test covers a caller that
            // spent the last attempt before this query; the second throws at once when this
            // failure spends it, instead of waiting for a query that will not follow.
            if (budget->exhausted()) {
                throw AiAssistantChatRecoveryExhaustedException(*networkFailure);
            }
            budget->mark();
            reportRecovery(onProgress, *budget);
            if (budget->exhausted()) {
                throw AiAssistantChatRecoveryExhaustedException(*networkFailure);
            }
            const std::chrono::milliseconds wait = budget->wait();
            co_await Impl::delayWithActiveCheck(self, wait, active);
            continue;
        }
        Impl::requireActive(active);
        const AssistantHttpResponse& response = *answer;
        if (response.statusCode == 401) {
            throw AssistantUnauthorizedException();
        }
        // The backend does not know the id, so the question was not taken up under it. The empty
        // answer lets durableChat post again with the same id.
        if (response.statusCode == 404) {
            co_return Reconciled {};
        }
        if (isBareGatewayError(response)) {
            if (budget->exhausted()) {
                throw AiAssistantChatRecoveryExhaustedException(lastMessage);
            }
            budget->mark();
            reportRecovery(onProgress, *budget);
            if (budget->exhausted()) {
                throw AiAssistantChatRecoveryExhaustedException(lastMessage);
            }
            const std::chrono::milliseconds wait = budget->wait();
            co_await Impl::delayWithActiveCheck(self, wait, active);
            continue;
        }
        const Json body = Impl::decodeObject(response.body);
        if (const auto typed = Impl::typedErrorFromResponse(response)) {
            Impl::throwForTypedError(*typed, QStringLiteral("查询Mirel请求状态"));
        }
        const RequestStatus status = readRequestStatus(body);
        report(onProgress, { status.status, status.stage, std::nullopt, std::nullopt });
        // A result wins over the status word: once it is there, neither status nor code is looked
        // at.
        if (status.result) {
            Reconciled done;
            done.result = status.result;
            co_return done;
        }
        // HTTP 202 alone is enough to keep waiting, even with an unfamiliar status word; the three
        // words do the same for other HTTP codes.
        const bool pending = response.statusCode == 202 || status.status == u"received" || status.status == u"reserved"
            || status.status == u"provider_pending";
        if (!pending) {
            // A new id is allowed only after a stated failure. An "ambiguous" status goes to the
            // throw below even with a matching policy and code, since the first request might
            // still have been answered.
            if (allowsNewRequest(response.statusCode, status.retryPolicy, status.code)
                && (status.status == u"failed_transient" || status.status == u"failed_permanent")) {
                Reconciled fresh;
                fresh.startNewRequest = true;
                co_return fresh;
            }
            throwForRequestStatus(response.statusCode, status);
        }
        // Waiting for a request that is still being answered costs no recovery attempt.
        const std::chrono::milliseconds wait = status.retryAfter.value_or(1000ms);
        // Reached only while the request is pending, as the branch above returns or throws. With
        // retry_after_ms of 2500 the next query comes after 2.5 seconds, without the field after
        // one second.
        co_await Impl::delayWithActiveCheck(self, wait, active);
    }
}

// Posts the question and loops until there is a reply to return or an error to throw. state and
// budget belong to the whole chat, not to this call: a later run with another token continues with
// the same id and the attempts already used.
QCoro::Task<AssistantChatResult> durableChat(std::shared_ptr<Impl> self, QString token, ChatRequest chat,
    std::shared_ptr<DurableState> state, std::shared_ptr<RecoveryBudget> budget, AssistantOperationActive active,
    AssistantProgressCallback onProgress)
{
    for (;;) {
        Impl::requireActive(active);
        // Set when an earlier run ended in doubt about this id, for example by a 401. Posting
        // before asking could have the same question handled twice.
        if (state->needsReconciliation) {
            const Reconciled reconciled
                = co_await reconcile(self, token, state, budget, active, onProgress, kGatewayDown);
            if (reconciled.result) {
                co_return *reconciled.result;
            }
            if (reconciled.startNewRequest) {
                co_await safeNewRequest(self, state, budget, active, onProgress);
                continue;
            }
            // The backend does not know the id, so it is kept and posted below.
            state->needsReconciliation = false;
        }
        const QByteArray method = "POST";
        const QString path = QStringLiteral("/v1/assistant/chat");
        const std::optional<QString> bearer = token;
        const std::optional<Json> body = chatBody(chat, state->requestId);
        std::optional<AssistantHttpResponse> answer;
        std::optional<QString> doubt;
        try {
            AssistantHttpResponse response = co_await Impl::request(self, method, path, bearer, body, true);
            answer = std::move(response);
        } catch (const AiAssistantChatNetworkException& error) {
            doubt = error.message();
        }
        if (answer) {
            Impl::requireActive(active);
            if (answer->statusCode == 401) {
                // After the new enrolment, the same id is asked about first.
                state->needsReconciliation = true;
                throw AssistantUnauthorizedException();
            }
            if (isBareGatewayError(*answer)) {
                doubt = kGatewayDown;
            }
        }
        if (doubt) {
            // The backend may have the question already: ask about this id before anything else.
            if (budget->exhausted()) {
                throw AiAssistantChatRecoveryExhaustedException(*doubt);
            }
            // Set before reconcile is awaited, so that a 401 thrown from there leaves the flag on
            // and the next run starts by asking again.
            state->needsReconciliation = true;
            budget->mark();
            reportRecovery(onProgress, *budget);
            const Reconciled reconciled = co_await reconcile(self, token, state, budget, active, onProgress, *doubt);
            if (reconciled.result) {
                co_return *reconciled.result;
            }
            // The id is replaced here rather than through safeNewRequest, because this failure has
            // already been counted and would otherwise cost two attempts.
            if (reconciled.startNewRequest) {
                state->requestId = createAssistantClientRequestId();
            }
            state->needsReconciliation = false;
            // The strict comparison still permits one more post when used equals kRecoveryBudget;
            // another failure is then subject to the exhausted test above.
            if (budget->used > kRecoveryBudget) {
                throw AiAssistantChatRecoveryExhaustedException(*doubt);
            }
            const std::chrono::milliseconds wait = budget->wait();
            co_await Impl::delayWithActiveCheck(self, wait, active);
            continue;
        }
        const AssistantHttpResponse& response = *answer;
        const std::optional<AssistantTypedError> typed = Impl::typedErrorFromResponse(response);
        // When the budget is spent, the provider's own error is thrown here, so the caller sees
        // the cause instead of the general message from safeNewRequest.
        if (typed && allowsNewRequest(typed->statusCode, typed->retryPolicy, typed->code)) {
            if (budget->exhausted()) {
                Impl::throwForTypedError(*typed, kChatAction);
            }
            co_await safeNewRequest(self, state, budget, active, onProgress);
            continue;
        }
        if (response.statusCode == 200) {
            co_return AssistantChatResult::fromJson(Impl::decodeObject(response.body));
        }
        // 429 and 422 are tested before the typed error, so they give these fixed messages even
        // when the body holds a typed error.
        if (response.statusCode == 429) {
            throw AiAssistantQuotaExceededException(QStringLiteral("本月Mirel额度已用完。"));
        }
        if (response.statusCode == 422) {
            throw AiAssistantException(QStringLiteral("Mirel请求包含不支持或可能敏感的数据。"));
        }
        if (typed) {
            Impl::throwForTypedError(*typed, kChatAction);
        }
        // If requireSuccess accepts the status, it is still not the 200 that carries an answer, so
        // the reply counts as malformed.
        Impl::requireSuccess(response, kChatAction);
        throw AiAssistantException(QStringLiteral("Mirel服务响应格式无效。"));
    }
}

// Common path of both chat modes: checks the input, completes the request and runs durableChat
// under authorization. The local checks come before any chat request, so bad input costs no
// recovery attempt.
QCoro::Task<AssistantChatResult> runChat(std::shared_ptr<Impl> self, QString clientRequestId, ChatRequest chat,
    QList<AssistantConversationMessage> history, AssistantOperationActive active, QString message,
    AssistantProgressCallback onProgress, QString username, QList<AssistantInputAttachment> attachments)
{
    // An empty callback is replaced once here, so the code below can use active without testing
    // it.
    if (!active) {
        active = Impl::alwaysActive();
    }
    const QString email = schoolEmailForUsername(username);
    chat.message = preparedQuestion(message, active);
    checkAttachments(attachments);
    self->requireEnabled(email, active);
    chat.history = historyJson(history);
    if (!isAssistantClientRequestId(clientRequestId)) {
        throw AiAssistantException(QStringLiteral("Mirel请求标识无效。"));
    }
    chat.attachments = sendableAttachments(attachments);
    // Created once per chat and outside the operation. If they were made inside it, a repeat after
    // a 401 would forget the id in doubt and start with a full budget.
    auto state = std::make_shared<DurableState>();
    state->requestId = clientRequestId;
    auto budget = std::make_shared<RecoveryBudget>();
    // A plain lambda, not a coroutine: it copies its captures into durableChat's parameters, so
    // the running task does not depend on the lambda's lifetime.
    std::function<QCoro::Task<AssistantChatResult>(QString)> operation
        = [self, chat, state, budget, active, onProgress](
              QString token) { return durableChat(self, token, chat, state, budget, active, onProgress); };
    AssistantChatResult result
        = co_await Impl::authorizedChatOperation<AssistantChatResult>(self, username, operation, active);
    co_return result;
}

} // namespace assistant_durable

using namespace assistant_durable;

// Not a coroutine itself; it hands everything to runChat by value. Passing the shared _impl keeps
// the implementation alive while the task runs, even if the service object goes first.
QCoro::Task<AssistantChatResult> RemoteAiAssistantService::chat(QString clientRequestId,
    AssistantContextPayload context, QList<AssistantConversationMessage> history,
    AssistantOperationActive isOperationActive, QString message, AssistantProgressCallback onProgress, QString username,
    QList<AssistantInputAttachment> attachments)
{
    ChatRequest chat;
    chat.mode = QStringLiteral("assistant");
    chat.context = context.toJson();
    return runChat(_impl, std::move(clientRequestId), std::move(chat), std::move(history), std::move(isOperationActive),
        std::move(message), std::move(onProgress), std::move(username), std::move(attachments));
}

// Sends a default-constructed context, so the body has the same shape as in assistant mode but
// carries no context from the caller.
QCoro::Task<AssistantChatResult> RemoteAiAssistantService::studyChat(QString clientRequestId,
    QList<AssistantConversationMessage> history, AssistantOperationActive isOperationActive, QString message,
    AssistantProgressCallback onProgress, QString username, QList<AssistantInputAttachment> attachments)
{
    ChatRequest chat;
    chat.mode = QStringLiteral("study");
    chat.context = AssistantContextPayload {}.toJson();
    return runChat(_impl, std::move(clientRequestId), std::move(chat), std::move(history), std::move(isOperationActive),
        std::move(message), std::move(onProgress), std::move(username), std::move(attachments));
}

// Asks the backend which of the offered sources a question needs. The question passes the same
// checks as a chat, but a failed attempt is not reconciled here.
QCoro::Task<AssistantContextPlan> RemoteAiAssistantService::planContext(QList<AssistantActionType> actions,
    QList<AssistantContextSource> sources, QString clientRequestId, QList<AssistantConversationMessage> history,
    AssistantOperationActive isOperationActive, QString message, QString username)
{
    std::shared_ptr<Impl> self = _impl;
    AssistantOperationActive active = isOperationActive ? std::move(isOperationActive) : Impl::alwaysActive();
    const QString email = schoolEmailForUsername(username);
    const QString question = preparedQuestion(message, active);
    self->requireEnabled(email, active);
    if (!isAssistantClientRequestId(clientRequestId)) {
        throw AiAssistantException(QStringLiteral("Mirel规划请求标识无效。"));
    }
    QStringList sourceWords;
    for (const AssistantContextSource source : sources) {
        sourceWords.append(wireName(source));
    }
    // Sorting makes the body independent of the caller's order, and duplicates are dropped: words
    // b, a, b are sent as a, b.
    sourceWords.sort();
    sourceWords.removeDuplicates();
    QStringList actionWords;
    for (const AssistantActionType action : actions) {
        actionWords.append(wireName(action));
    }
    actionWords.sort();
    actionWords.removeDuplicates();
    Json body = Json::object();
    body["client_request_id"] = clientRequestId.toStdString();
    body["message"] = question.toStdString();
    body["history"] = historyJson(history);
    body["available_context_sources"] = toJson(sourceWords);
    body["available_actions"] = toJson(actionWords);
    // Built once and shared by each call of send, so a repeated call carries the same id and body.
    const std::optional<Json> payload = std::move(body);
    // This lambda is itself a coroutine and reads self and payload from the closure while it runs.
    // The closure must therefore outlive the task, which the local variable ensures until the
    // co_await below has finished.
    const Impl::Send send = [self, payload](QString token) -> QCoro::Task<AssistantHttpResponse> {
        const QByteArray method = "POST";
        const QString path = QStringLiteral("/v1/assistant/plan");
        const std::optional<QString> bearer = token;
        AssistantHttpResponse response = co_await Impl::request(self, method, path, bearer, payload);
        co_return response;
    };
    const AssistantHttpResponse response = co_await Impl::authorizedRequest(self, username, send, active);
    if (response.statusCode == 429) {
        throw AiAssistantQuotaExceededException(QStringLiteral("本月Mirel额度已用完。"));
    }
    if (response.statusCode == 422) {
        throw AiAssistantException(QStringLiteral("Mirel无法为这次问题规划安全的上下文。"));
    }
    // Unlike in chat, a status other than 200 that requireSuccess accepts goes on to be decoded as
    // a plan.
    if (response.statusCode != 200) {
        if (const auto typed = Impl::typedErrorFromResponse(response)) {
            Impl::throwForTypedError(*typed, QStringLiteral("规划Mirel上下文"));
        }
        Impl::requireSuccess(response, QStringLiteral("规划Mirel上下文"));
    }
    const AssistantContextPlan plan = AssistantContextPlan::fromJson(Impl::decodeObject(response.body));
    // The plan may name only sources the caller offered; a single other one rejects the whole
    // plan. With an empty offer, only a plan without sources passes.
    for (const AssistantContextSource source : plan.sources) {
        if (!sources.contains(source)) {
            throw AiAssistantException(QStringLiteral("Mirel请求了客户端未提供的上下文来源。"));
        }
    }
    co_return plan;
}

} // namespace orvu
