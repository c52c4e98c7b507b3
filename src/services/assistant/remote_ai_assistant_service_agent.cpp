/*
 * Runs one agent turn against the backend and repeats it after network failures and passing server
 * errors, within a bound on attempts and on time. runAgentTurn checks the input, builds the body
 * once and gives it to attempt on each pass. attempt uses a plain POST for protocols below 3 and
 * an event stream from 3 on, both sent through authorizedRequest, which supplies the token. All
 * passes carry the same client request id. Once a stream pass has failed on the network, later
 * passes read that turn by GET instead of posting it.
 */
#include "services/assistant/remote_ai_assistant_service_durable.h"

#include "core/failure_text.h"
#include "models/assistant/assistant_json.h"
#include "models/assistant/assistant_logging.h"
#include "services/assistant/assistant_event_stream_parser.h"
#include "services/session/usage_sync_service.h"

#include <QStringDecoder>

#include <stdexcept>

namespace orvu {

namespace {

using namespace assistant_durable;
using namespace std::chrono_literals;
using Impl = RemoteAiAssistantService::Impl;

// Five attempts leave at most four waits between them, which is the total of 4 given to the
// progress reports.
constexpr int kMaxAttempts = 5;
const QString kAgentAction = QStringLiteral("运行Mirel Agent");

// What one attempt of a turn gave: the response, and from a stream its result or the backend's
// error event (never retried).
struct TurnResponse {
    // For a turn that ended with a result in the stream only the status is set here and the body
    // stays empty.
    AssistantHttpResponse response;
    std::optional<AssistantAgentTurnResult> result;
    // Set for an error event inside a stream. It keeps a status such as 503 from that event out of
    // the retry path of runAgentTurn.
    bool terminalError = false;
};

[[noreturn]] void throwAttemptsExhausted()
{
    throw AiAssistantAgentRecoveryExhaustedException(QStringLiteral("Mirel网络恢复尝试已达到安全上限。"));
}

[[noreturn]] void throwTimeExhausted()
{
    throw AiAssistantAgentRecoveryExhaustedException(QStringLiteral("Mirel网络恢复已达到安全时限。"));
}

// The status has to be a passing one, and a typed error must also allow it by both policy and
// code. A bare 502 is retried, and so is a 503 with provider_rate_limited and retry_after; a 503
// with provider_not_configured is not, whatever its policy.
bool isRetryable(const AssistantHttpResponse& response, const std::optional<AssistantTypedError>& typed)
{
    static const QStringList codes { QStringLiteral("idempotency_capacity_exhausted"),
        QStringLiteral("provider_agent_error"), QStringLiteral("provider_connection_timeout"),
        QStringLiteral("provider_destination_timeout"), QStringLiteral("provider_destination_unresolved"),
        QStringLiteral("provider_http_error"), QStringLiteral("provider_rate_limited"),
        QStringLiteral("provider_server_error"), QStringLiteral("provider_timeout"),
        QStringLiteral("provider_transport_error"), QStringLiteral("provider_unavailable") };
    const int status = response.statusCode;
    if (status != 408 && status != 425 && status != 502 && status != 503 && status != 504) {
        return false;
    }
    if (!typed) {
        return true;
    }
    return (typed->retryPolicy == u"new_request" || typed->retryPolicy == u"retry_after")
        && codes.contains(typed->code);
}

// Protocols below 2 know two words, so low and medium both become "simple" and high becomes
// "deep".
QString thinkingWord(int protocolVersion, AssistantThinkingMode mode)
{
    if (protocolVersion < 2) {
        return mode == AssistantThinkingMode::high ? QStringLiteral("deep") : QStringLiteral("simple");
    }
    return wireName(mode);
}

// The same set of values gives the same JSON whatever order or repeats the caller's list has.
template <typename T> Json sortedWireNames(const QList<T>& values)
{
    QStringList words;
    for (const T value : values) {
        words.append(wireName(value));
    }
    words.sort();
    words.removeDuplicates();
    return toJson(words);
}

// A continuation token decides the shape. With it the body carries the token and the tool results;
// without it the message, the history and the available sources and actions.
Json turnBody(const QString& clientRequestId, const QString& conversationId, const AssistantAgentTurnInput& input,
    const QString& message, int protocolVersion, AssistantThinkingMode mode, int maxOutputTokens)
{
    Json body = Json::object();
    body["client_request_id"] = clientRequestId.toStdString();
    body["conversation_id"] = conversationId.toStdString();
    if (!input.continuationToken.isEmpty()) {
        body["continuation_token"] = input.continuationToken.toStdString();
        Json results = Json::array();
        for (const AssistantAgentToolResult& result : input.toolResults) {
            results.push_back(result.toJson());
        }
        body["tool_results"] = std::move(results);
    } else {
        body["message"] = message.toStdString();
        body["history"] = historyJson(input.history);
        body["available_context_sources"] = sortedWireNames(input.availableSources);
        body["available_actions"] = sortedWireNames(input.availableActions);
    }
    body["thinking_mode"] = thinkingWord(protocolVersion, mode).toStdString();
    // Out-of-range values are moved to the nearest bound rather than refused: 100 becomes 256,
    // 9000 becomes 4096 and 1024 stays.
    body["max_output_tokens"] = std::clamp(maxOutputTokens, 256, 4096);
    return body;
}

// One stream request: a new turn is posted, a resumed one read again by its client request id.
QCoro::Task<TurnResponse> streamRequest(std::shared_ptr<Impl> self, QString token, std::shared_ptr<const Json> body,
    bool resume, QString clientRequestId, QString conversationId, AssistantOperationActive active)
{
    HttpRequest request;
    const QString base = Impl::baseUrl();
    // The id goes into the path without escaping. That works because runAgentTurn has already
    // checked that it holds just lower-case hex digits and dashes.
    if (resume) {
        request.method = "GET";
        request.url = QUrl(base + QStringLiteral("/v1/assistant/agent/turn/stream/") + clientRequestId);
    } else {
        request.method = "POST";
        request.url = QUrl(base + QStringLiteral("/v1/assistant/agent/turn/stream"));
    }
    request.header("Accept", "text/event-stream");
    request.header("Authorization", "Bearer " + token.toUtf8());
    if (!resume) {
        request.header("Content-Type", "application/json");
        request.body = dumpJson(*body);
    }
    request.timeout = RemoteAiAssistantService::agentRequestTimeout;
    request.followSafeRedirects = false;
    request.readBufferSize = 256 * 1024;
    try {
        HttpStreamedResponse response = co_await self->client->open(request);
        if (response.statusCode == 200) {
            // Compared in lower case and by prefix, so "Text/Event-Stream; charset=utf-8" passes.
            const QByteArray type = response.header("Content-Type").trimmed().toLower();
            if (!type.startsWith("text/event-stream")) {
                response.cancel();
                throw AiAssistantException(QStringLiteral("Mirel流式响应类型无效。"));
            }
            AssistantEventStreamParser parser(clientRequestId, conversationId);
            for (;;) {
                Impl::requireActive(active);
                // Bounds the wait for the next chunk, not the whole stream, so a long turn may go
                // on as long as data keeps arriving.
                const std::chrono::milliseconds gap = self->agentStreamGap;
                std::optional<QByteArray> chunk = co_await response.nextChunk(gap);
                if (!chunk) {
                    // The stream closed before its final event. A cancelled turn is reported as
                    // cancelled first; after that finish() must throw, because the code below
                    // reads the chunk, which is empty here.
                    Impl::requireActive(active);
                    parser.finish();
                }
                // A chunk need not hold a whole event. The parser keeps what it has and gives
                // nothing until the turn's ending has arrived.
                std::optional<AssistantStreamEnding> ending = parser.feed(*chunk);
                if (!ending) {
                    continue;
                }
                response.cancel();
                TurnResponse turn;
                if (ending->result) {
                    turn.response.statusCode = 200;
                    turn.result = std::move(ending->result);
                } else {
                    // The error event is put into the form of an HTTP answer, so runAgentTurn
                    // reads its typed error just as it does for a plain response.
                    turn.response.statusCode = ending->errorStatus;
                    turn.response.body = ending->errorBody;
                    turn.terminalError = true;
                }
                co_return turn;
            }
        }
        // Any other status is an ordinary answer, read with the usual bounds.
        QByteArray bytes;
        for (;;) {
            const std::chrono::milliseconds limit = RemoteAiAssistantService::agentRequestTimeout;
            std::optional<QByteArray> chunk = co_await response.nextChunk(limit);
            if (!chunk) {
                break;
            }
            // Same rule as in Impl::request: tested before appending, so the buffer stays within
            // the cap.
            if (bytes.size() + chunk->size() > Impl::maxResponseBytes) {
                response.cancel();
                throw AiAssistantException(QStringLiteral("Mirel服务响应过大，已停止读取。"));
            }
            bytes += *chunk;
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(bytes);
        if (decoder.hasError()) {
            throw AiAssistantException(QStringLiteral("Mirel流式响应编码无效。"));
        }
        TurnResponse turn;
        turn.response.statusCode = response.statusCode;
        turn.response.body = std::move(text);
        co_return turn;
    } catch (const AiAssistantException&) {
        throw;
    } catch (const TransportError& error) {
        // A silent or broken stream included: the next attempt reads the same turn again.
        qCInfo(lcAssistant) << "an agent stream failed:" << failureText(error);
        // Every transport failure becomes the plain network type, as that is the one exception
        // runAgentTurn answers with another attempt.
        switch (error.kind()) {
        case TransportError::Kind::timeout:
            throw AiAssistantNetworkException(QStringLiteral("连接Mirel服务超时。"));
        case TransportError::Kind::socket:
            throw AiAssistantNetworkException(QStringLiteral("网络连接出现波动。"));
        default:
            throw AiAssistantNetworkException(QStringLiteral("网络传输出现波动。"));
        }
    } catch (const OrvuError&) {
        // The records' format errors reach the caller as they are.
        throw;
    } catch (const std::logic_error&) {
        throw;
    } catch (const std::exception& error) {
        qCInfo(lcAssistant) << "an agent stream failed:" << failureText(error);
        throw AiAssistantException(QStringLiteral("无法连接Mirel服务，请检查网络后重试。"));
    }
}

// Wraps either way of sending in the Send form that authorizedRequest expects. Below protocol 3
// resume has no effect and the body is posted again.
QCoro::Task<TurnResponse> attempt(std::shared_ptr<Impl> self, QString username, int protocolVersion,
    std::shared_ptr<const Json> body, bool resume, QString clientRequestId, QString conversationId,
    AssistantOperationActive active)
{
    // A Send can return nothing but the HTTP response, so the stream's result and error flag
    // travel through this shared object. If a 401 makes authorizedRequest send twice, the second
    // pass overwrites the first.
    auto streamed = std::make_shared<TurnResponse>();
    Impl::Send send;
    if (protocolVersion < 3) {
        send = [self, body](QString token) -> QCoro::Task<AssistantHttpResponse> {
            const QByteArray method = "POST";
            const QString path = QStringLiteral("/v1/assistant/agent/turn");
            const std::optional<QString> bearer = token;
            const std::optional<Json> payload = *body;
            const std::chrono::milliseconds limit = RemoteAiAssistantService::agentRequestTimeout;
            // The false asks for the plain network exception, so a failure here is retried like
            // one of the stream.
            AssistantHttpResponse response = co_await Impl::request(self, method, path, bearer, payload, false, limit);
            co_return response;
        };
    } else {
        send = [self, body, resume, clientRequestId, conversationId, active, streamed](
                   QString token) -> QCoro::Task<AssistantHttpResponse> {
            TurnResponse turn
                = co_await streamRequest(self, token, body, resume, clientRequestId, conversationId, active);
            *streamed = turn;
            co_return turn.response;
        };
    }
    AssistantHttpResponse response = co_await Impl::authorizedRequest(self, username, send, active);
    TurnResponse turn;
    if (protocolVersion >= 3) {
        turn = *streamed;
    }
    turn.response = std::move(response);
    co_return turn;
}

} // namespace

// Each pass ends in one of three ways: it returns a result, throws, or waits and goes round again.
// Both the attempt count and the time budget are tested before a wait, so no wait is started that
// could not be followed by a full request.
QCoro::Task<AssistantAgentTurnResult> RemoteAiAssistantService::runAgentTurn(int agentProtocolVersion,
    QString clientRequestId, QString conversationId, AssistantOperationActive isOperationActive, int maxOutputTokens,
    AssistantProgressCallback onProgress, AssistantThinkingMode thinkingMode, QString username,
    AssistantAgentTurnInput input)
{
    std::shared_ptr<Impl> self = _impl;
    AssistantOperationActive active = isOperationActive ? std::move(isOperationActive) : Impl::alwaysActive();
    Impl::requireActive(active);
    // Both ids must be lower-case version 4 UUIDs as createAssistantClientRequestId makes them.
    if (!isAssistantClientRequestId(clientRequestId) || !isAssistantClientRequestId(conversationId)) {
        throw AiAssistantException(QStringLiteral("Mirel Agent 请求标识无效。"));
    }
    const QString message = input.message.trimmed();
    if (!input.continuationToken.isEmpty()) {
        // A continuation answers the agent's tool calls, so it needs tool results and must not
        // bring a message, history, sources or actions of its own.
        if (!message.isEmpty() || !input.history.isEmpty() || !input.availableSources.isEmpty()
            || !input.availableActions.isEmpty() || input.toolResults.isEmpty()) {
            throw AiAssistantException(QStringLiteral("Mirel Agent 续接参数无效。"));
        }
    } else {
        // The length is that of the trimmed text in UTF-16 units: 4000 passes and 4001 does not.
        // Tool results belong to a continuation and are refused here.
        if (message.isEmpty() || message.size() > 4000 || !input.toolResults.isEmpty()) {
            throw AiAssistantException(QStringLiteral("Mirel Agent 初始参数无效。"));
        }
        (void)preparedQuestion(message, active);
    }
    const QString email = schoolEmailForUsername(username);
    self->requireEnabled(email, active);
    // Built once and shared as const, so a repeated POST has the same content under the same
    // client request id.
    const auto body = std::make_shared<const Json>(
        turnBody(clientRequestId, conversationId, input, message, agentProtocolVersion, thinkingMode, maxOutputTokens));

    const Instant start = self->clock->now();
    const std::chrono::microseconds budget = agentProtocolVersion < 3 ? 180s : 600s;
    // Room kept for one full request after a wait. With protocol 3, 100 s gone and a wait of 1.4
    // s, the loop goes on only if 101.4 s plus this margin is at most 600 s.
    const std::chrono::microseconds margin = agentRequestTimeout;
    bool resume = false;
    for (int i = 1;; ++i) {
        if (self->clock->now() - start >= budget) {
            throwTimeExhausted();
        }
        // Doubles from 700 ms and stops growing at the fourth step: 700, 1400, 2800 and 5600 ms.
        // The fifth attempt has no wait after it.
        const std::chrono::milliseconds backOff = 700ms * (1 << std::min(i - 1, 3));
        // Stays empty after a network failure. The waiting is done below because co_await is not
        // allowed inside a catch handler.
        std::optional<TurnResponse> answer;
        try {
            TurnResponse turn = co_await attempt(
                self, username, agentProtocolVersion, body, resume, clientRequestId, conversationId, active);
            answer = std::move(turn);
        } catch (const AiAssistantNetworkException& error) {
            qCInfo(lcAssistant) << "an agent attempt failed:" << failureText(error);
        }
        const std::chrono::microseconds elapsed = self->clock->now() - start;
        if (!answer) {
            if (i >= kMaxAttempts) {
                throwAttemptsExhausted();
            }
            if (elapsed + backOff + margin > budget) {
                throwTimeExhausted();
            }
            report(onProgress, { std::nullopt, QStringLiteral("network"), i, 4 });
            co_await Impl::delayWithActiveCheck(self, backOff, active);
            // The backend may be running the turn already: read it again rather than send it.
            resume = agentProtocolVersion >= 3;
            continue;
        }
        const TurnResponse& turn = *answer;
        const std::optional<AssistantTypedError> typed = Impl::typedErrorFromResponse(turn.response);
        if (!turn.terminalError && isRetryable(turn.response, typed)) {
            if (i >= kMaxAttempts) {
                throwAttemptsExhausted();
            }
            std::chrono::milliseconds wait = backOff;
            if (typed && typed->retryAfter) {
                // The longer wait wins. After the first attempt a requested 3000 ms replaces the
                // 700 ms, while a requested 500 ms changes nothing.
                wait = std::max(wait, *typed->retryAfter);
            }
            // A requested wait that does not fit into the budget ends the turn now instead of
            // after a useless delay.
            if (elapsed + wait + margin > budget) {
                throwTimeExhausted();
            }
            report(onProgress, { std::nullopt, typed ? typed->stage : QStringLiteral("network"), i, 4 });
            co_await Impl::delayWithActiveCheck(self, wait, active);
            // resume is left as it was: a POST that was answered with a passing error is posted
            // again, and a turn already being read by GET stays with GET.
            continue;
        }
        // Tested before the typed error, so a 429 with an unreadable body is reported as used-up
        // quota too.
        if (turn.response.statusCode == 429) {
            throw AiAssistantQuotaExceededException(QStringLiteral("本月Mirel额度已用完。"));
        }
        if (typed) {
            // Does not return, so the lines below deal only with answers that carry no typed
            // error.
            Impl::throwForTypedError(*typed, kAgentAction);
        }
        Impl::requireSuccess(turn.response, kAgentAction);
        // A result that arrives after the operation was cancelled is dropped here.
        Impl::requireActive(active);
        // A stream has already delivered its parsed result. Protocols below 3 leave it empty, and
        // theirs is read from the response body.
        if (turn.result) {
            AssistantAgentTurnResult result = *turn.result;
            co_return result;
        }
        AssistantAgentTurnResult result = AssistantAgentTurnResult::fromJson(Impl::decodeObject(turn.response.body));
        co_return result;
    }
}

} // namespace orvu
