#include "fakes/fake_assistant_backend.h"

namespace orvu::test {

namespace {

FakeResponse typedError(int status, const char* code)
{
    return FakeResponse::json(
        { { "detail", { { "code", code }, { "stage", "auth" }, { "retry_policy", "never" } } } }, status);
}

Json defaultQuota()
{
    return { { "period_start", "2026-12-01T00:00:00Z" }, { "period_end", "2027-01-01T00:00:00Z" },
        { "monthly_quota_tokens", 200000 }, { "credit_balance_tokens", 0 }, { "used_tokens", 1200 },
        { "reserved_tokens", 0 }, { "remaining_tokens", 198800 }, { "unlimited", false } };
}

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
    const auto authorised = [this](FakeHandler handler) {
        return [this, handler](const FakeRequest& request) {
            if (!_authorised(request)) {
                return typedError(401, "invalid_device_token");
            }
            return handler(request);
        };
    };
    http.route(
        "GET", "/v1/assistant/quota", authorised([this](const FakeRequest&) { return FakeResponse::json(quota); }));
    http.route("GET", "/v1/assistant/capabilities",
        authorised([this](const FakeRequest&) { return FakeResponse::json(capabilities); }));
    http.route("*", "/v1/assistant/memories",
        authorised([this](const FakeRequest& r) { return _snapshot(r, memories, "entries"); }));
    http.route("*", "/v1/assistant/history",
        authorised([this](const FakeRequest& r) { return _snapshot(r, history, "conversations"); }));
    http.route("*", "/v1/assistant/mail-radar/snapshot",
        authorised([this](const FakeRequest& r) { return _snapshot(r, radar, "items"); }));
    http.route(
        "*", "/v1/assistant/study/documents/*", authorised([this](const FakeRequest& r) { return _document(r); }));
}

FakeResponse FakeAssistantBackend::_snapshot(const FakeRequest& request, Snapshot& snapshot, const char* listKey)
{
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
        documents.insert(
            key, { request.body, request.header("Content-Type"), request.header("X-Study-Document-Title") });
        return FakeResponse::withStatus(204, {}, {});
    }
    const auto found = documents.constFind(key);
    if (found == documents.constEnd()) {
        return typedError(404, "not_found");
    }
    return FakeResponse::ok(found->bytes, found->contentType);
}

} // namespace orvu::test
