/*
 * Plays the assistant backend in memory on top of the makers' service. The constructor registers
 * the routes, each behind the device-token check, and the handlers read the public fields when a
 * request comes in, so a test can change quota, texts or snapshots between requests. Chat, agent
 * rounds and mail analysis store their result under client_request_id in answered or turns; the
 * request-state and stream-resume routes later read those maps. The static builders shape the JSON
 * for the handlers and can be used by tests for scripted answers.
 */
#include "fakes/fake_assistant_backend.h"

namespace orvu::test {

namespace {

// Stage and retry policy are the same for every caller; only the HTTP status and the code tell the
// errors apart.
FakeResponse typedError(int status, const char* code)
{
    return FakeResponse::json(
        { { "detail", { { "code", code }, { "stage", "auth" }, { "retry_policy", "never" } } } }, status);
}

// The numbers agree with each other: 200000 monthly minus 1200 used leaves 198800. Nothing
// recalculates them, so a test that changes one field has to adjust the others itself.
Json defaultQuota()
{
    return { { "period_start", "2026-12-01T00:00:00Z" }, { "period_end", "2027-01-01T00:00:00Z" },
        { "monthly_quota_tokens", 200000 }, { "credit_balance_tokens", 0 }, { "used_tokens", 1200 },
        { "reserved_tokens", 0 }, { "remaining_tokens", 198800 }, { "unlimited", false } };
}

// Braced lists of plain strings become JSON arrays, even with a single entry such as the context
// versions.
Json defaultCapabilities()
{
    return { { "available", true }, { "context_version", "3" }, { "model", "mirel-1" },
        { "supported_context_versions", { "3" } }, { "stores_conversation_content", true },
        { "purchase_api_available", false }, { "context_sources", { "courses", "deadlines", "current_page" } },
        { "actions", { "open_course", "open_app_tab" } }, { "agent_protocol_version", 3 },
        { "agent_max_output_tokens", 2000 }, { "agent_execution_budget_seconds", 480 },
        { "agent_total_token_budget", 120000 }, { "thinking_modes", { "low", "medium", "high" } } };
}

} // namespace

FakeAssistantBackend::FakeAssistantBackend()
    : quota(defaultQuota())
    , capabilities(defaultCapabilities())
{
    FakeHttpServer& http = server();
    // Wraps a handler in the token check. The handler is captured by value because the returned
    // lambda outlives the constructor. The check comes first, so a rejected request leaves no
    // trace in answered, turns or the snapshots.
    const auto authorised = [this](FakeHandler handler) {
        return [this, handler](const FakeRequest& request) {
            if (!_authorised(request)) {
                return typedError(401, "invalid_device_token");
            }
            return handler(request);
        };
    };
    // Reads quota through this on each request rather than copying it now, so later changes by a
    // test are served.
    http.route(
        "GET", "/v1/assistant/quota", authorised([this](const FakeRequest&) { return FakeResponse::json(quota); }));
    http.route("POST", "/v1/assistant/chat", authorised([this](const FakeRequest& r) { return _chat(r); }));
    http.route("GET", "/v1/assistant/requests/*", authorised([this](const FakeRequest& r) {
        // The last path segment is the id: /v1/assistant/requests/abc gives abc.
        const QString id = r.path.section(QLatin1Char('/'), -1);
        if (!answered.contains(id)) {
            return typedError(404, "request_not_found");
        }
        return FakeResponse::json(requestState("completed", answered.value(id)));
    }));
    // The request body is not looked at; planSources alone decides which sources come back.
    http.route("POST", "/v1/assistant/plan", authorised([this](const FakeRequest&) {
        return FakeResponse::json({ { "sources", toJson(planSources) }, { "request_id", "plan-1" },
            { "usage", { { "input_tokens", 10 }, { "output_tokens", 2 }, { "total_tokens", 12 } } },
            { "quota", quota } });
    }));
    http.route(
        "POST", "/v1/assistant/agent/turn", authorised([this](const FakeRequest& r) { return _turn(r, false); }));
    http.route(
        "POST", "/v1/assistant/agent/turn/stream", authorised([this](const FakeRequest& r) { return _turn(r, true); }));
    http.route("GET", "/v1/assistant/agent/turn/stream/*",
        authorised([this](const FakeRequest& r) { return _resumeTurn(r); }));
    http.route(
        "POST", "/v1/assistant/mail-radar/analyze", authorised([this](const FakeRequest& r) { return _analyse(r); }));
    http.route("GET", "/v1/assistant/capabilities",
        authorised([this](const FakeRequest&) { return FakeResponse::json(capabilities); }));
    // Accepts all methods so that _snapshot() can tell reading from writing and answer the rest
    // with 405 itself. The three snapshot routes differ only in the stored object and the name of
    // its list.
    http.route("*", "/v1/assistant/memories",
        authorised([this](const FakeRequest& r) { return _snapshot(r, memories, "entries"); }));
    http.route("*", "/v1/assistant/history",
        authorised([this](const FakeRequest& r) { return _snapshot(r, history, "conversations"); }));
    http.route("*", "/v1/assistant/mail-radar/snapshot",
        authorised([this](const FakeRequest& r) { return _snapshot(r, radar, "items"); }));
    http.route(
        "*", "/v1/assistant/study/documents/*", authorised([this](const FakeRequest& r) { return _document(r); }));
}

// Static, so it reports the default quota and not the quota field: a test that changes the field
// sees it on the quota and plan routes but not in chat answers or agent rounds.
Json FakeAssistantBackend::chatAnswer(const QString& answer, const QString& requestId)
{
    return { { "answer", answer.toStdString() }, { "actions", Json::array() },
        { "suggestions",
            { { { "label", "看作业" }, { "message", "帮我看看本周作业" }, { "kind", "submit" } },
                { { "label", "其他" }, { "message", "" }, { "kind", "other" } } } },
        { "memory_suggestions", Json::array() }, { "quota", defaultQuota() }, { "request_id", requestId.toStdString() },
        { "usage", { { "input_tokens", 120 }, { "output_tokens", 30 }, { "total_tokens", 150 } } } };
}

// The result and its replayable flag are added together. Without a result both keys are absent
// rather than null or false.
Json FakeAssistantBackend::requestState(const char* status, std::optional<Json> result)
{
    Json state { { "status", status }, { "code", "ok" }, { "stage", "provider" }, { "retry_policy", "same_request" } };
    if (result) {
        state["result"] = *result;
        state["result_replayable"] = true;
    }
    return state;
}

FakeResponse FakeAssistantBackend::_chat(const FakeRequest& request)
{
    const auto body = tryParseJson(request.body);
    // The object check has to come before the key lookup, because indexing any other JSON type
    // with a string throws.
    if (!body || !body->is_object() || !(*body)["client_request_id"].is_string()) {
        return typedError(422, "invalid_request");
    }
    const QString id = toQString((*body)["client_request_id"].get<std::string>());
    // The id is the idempotency key: the same id gets the same answer.
    if (!answered.contains(id)) {
        // Stored on first use, so changing answerText later affects new ids only; a repeated id
        // keeps its first text.
        answered.insert(id, chatAnswer(answerText, id));
    }
    return FakeResponse::json(answered.value(id));
}

// An agent round is a chat answer with the round's own keys added, so changes to chatAnswer() show
// up here as well.
Json FakeAssistantBackend::completedTurn(const QString& answer, const QString& requestId, const QString& conversationId)
{
    Json turn = chatAnswer(answer, requestId);
    turn["status"] = "completed";
    turn["round"] = 1;
    turn["tool_calls"] = Json::array();
    turn["conversation_id"] = conversationId.toStdString();
    return turn;
}

// The fields are copied in after the envelope, so a field with an envelope key such as request_id
// replaces that value. The event name appears twice, inside the JSON and as the name of the
// server-sent event.
QByteArray FakeAssistantBackend::streamEvent(
    const char* event, const QString& clientRequestId, const QString& requestId, Json fields)
{
    Json envelope { { "version", 1 }, { "event", event }, { "request_id", requestId.toStdString() },
        { "client_request_id", clientRequestId.toStdString() } };
    for (const auto& [key, value] : fields.items()) {
        envelope[key] = value;
    }
    return FakeStream::sseEvent(dumpJson(envelope), event);
}

// The tool list deliberately mixes usable entries with an empty name, a bare string and a failed
// call, so a client that reads it has to cope with each of them.
Json FakeAssistantBackend::mailAnalysis(const QString& text)
{
    return { { "result", { { "summary", text.toStdString() }, { "importance", "high" } } },
        { "tool_uses",
            { { { "name", "web_search" }, { "status", "completed" }, { "query", "补课" } },
                { { "name", "" }, { "status", "completed" } }, "not an object",
                { { "name", "calendar" }, { "status", "failed" } },
                { { "name", "third" }, { "status", "completed" } } } },
        { "memory_suggestions", Json::array() } };
}

FakeResponse FakeAssistantBackend::_turn(const FakeRequest& request, bool streamed)
{
    const auto body = tryParseJson(request.body);
    if (!body || !body->is_object() || !(*body)["client_request_id"].is_string()
        || !(*body)["conversation_id"].is_string()) {
        return typedError(422, "invalid_request");
    }
    const QString id = toQString((*body)["client_request_id"].get<std::string>());
    // A repeated id keeps the round made first, including its conversation id, even when the new
    // request names another conversation.
    if (!turns.contains(id)) {
        turns.insert(
            id, completedTurn(answerText, turnRequestId, toQString((*body)["conversation_id"].get<std::string>())));
    }
    if (!streamed) {
        return FakeResponse::json(turns.value(id));
    }
    // The round is in turns by now, so the lookup in _resumeTurn() finds it and a first stream is
    // the same as a resumed one.
    return _resumeTurn(request);
}

FakeResponse FakeAssistantBackend::_resumeTurn(const FakeRequest& request)
{
    QString id = request.path.section(QLatin1Char('/'), -1);
    // A POST comes from _turn(), where the path ends in "stream" and the id is in the body. That
    // body was checked there, so it is read here without another test.
    if (request.method == "POST") {
        id = toQString(request.json()["client_request_id"].get<std::string>());
    }
    if (!turns.contains(id)) {
        return typedError(404, "request_not_found");
    }
    // All events are written before the response is returned. The stream holds them until the
    // client is attached, and finish() then ends it after the result event.
    FakeResponse response = FakeResponse::streaming("text/event-stream; charset=utf-8");
    response.stream->write(streamEvent(
        "ready", id, turnRequestId, { { "heartbeat_interval_ms", 5000 }, { "execution_budget_seconds", 480 } }));
    response.stream->write(streamEvent("heartbeat", id, turnRequestId, { { "sequence", 1 } }));
    response.stream->write(streamEvent("result", id, turnRequestId, { { "response", turns.value(id) } }));
    response.stream->finish();
    return response;
}

FakeResponse FakeAssistantBackend::_analyse(const FakeRequest& request)
{
    const auto body = tryParseJson(request.body);
    if (!body || !body->is_object() || !(*body)["client_request_id"].is_string()) {
        return typedError(422, "invalid_request");
    }
    const QString id = toQString((*body)["client_request_id"].get<std::string>());
    // Built from the current summary on each call, whereas the copy in answered is made once per
    // id.
    const Json analysis = mailAnalysis(summary);
    // Kept as the chat result a request-state answer replays: the analysis is its text.
    if (!answered.contains(id)) {
        answered.insert(id, chatAnswer(dumpJsonText(analysis), id));
    }
    return FakeResponse::json(analysis);
}

FakeResponse FakeAssistantBackend::_snapshot(const FakeRequest& request, Snapshot& snapshot, const char* listKey)
{
    // Captures the snapshot by reference, so the same lambda gives the stored state for a GET and
    // the new version after a PUT.
    const auto answer = [&] {
        return FakeResponse::json(
            { { "version", snapshot.version }, { listKey, snapshot.list }, { "updated_at", "2026-12-31T08:00:00Z" } });
    };
    if (request.method == "GET") {
        return answer();
    }
    if (request.method != "PUT") {
        return FakeResponse::withStatus(405);
    }
    const auto body = tryParseJson(request.body);
    if (!body || !body->is_object() || !body->contains("expected_version") || !body->contains(listKey)
        || !(*body)[listKey].is_array()) {
        return typedError(422, "invalid_snapshot");
    }
    // Optimistic locking: at version 0 a PUT expecting 0 is stored and makes it 1. A second PUT
    // still expecting 0 gets 409 with current_version 1 and leaves the list as it was.
    if ((*body)["expected_version"] != snapshot.version) {
        return FakeResponse::json({ { "detail", { { "current_version", snapshot.version } } } }, 409);
    }
    snapshot.version += 1;
    snapshot.list = (*body)[listKey];
    return answer();
}

FakeResponse FakeAssistantBackend::_document(const FakeRequest& request)
{
    const QString key = request.path.section(QLatin1Char('/'), -1);
    if (request.method == "PUT") {
        // A second PUT under the same key replaces the whole document, headers included.
        documents.insert(
            key, { request.body, request.header("Content-Type"), request.header("X-Study-Document-Title") });
        return FakeResponse::withStatus(204, {}, {});
    }
    const auto found = documents.constFind(key);
    if (found == documents.constEnd()) {
        return typedError(404, "not_found");
    }
    // The title is not sent back; it stays in documents for the test to inspect.
    return FakeResponse::ok(found->bytes, found->contentType);
}

} // namespace orvu::test
