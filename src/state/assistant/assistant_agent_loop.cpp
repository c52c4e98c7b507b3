#include "state/assistant/assistant_agent_loop.h"

#include "core/failure_text.h"
#include "models/assistant/assistant_logging.h"
#include "state/assistant/assistant_context_tool_executor.h"

namespace orvu {

namespace {

using Source = AssistantContextSource;

inline constexpr qsizetype maxToolCallsPerRound = 4;

[[noreturn]] void failTurn(const char* text) { throw AiAssistantException(QString::fromUtf8(text)); }

} // namespace

std::chrono::seconds assistantAgentTimeBudget(int protocolVersion, qint64 executionBudgetSeconds)
{
    if (protocolVersion < 2) {
        return std::chrono::seconds(480);
    }
    return std::chrono::seconds(executionBudgetSeconds + 60);
}

AssistantAgentLoop::AssistantAgentLoop(AssistantTurnServices services, AssistantTurnHooks hooks)
    : _services(std::move(services))
    , _hooks(std::move(hooks))
{
}

bool AssistantAgentLoop::shouldFinalizeFromLoadedEvidence(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AiAssistantRemoteStatusException& remote) {
        return remote.code() == QLatin1String("agent_step_limit") || remote.code() == QLatin1String("agent_round_limit")
            || remote.code() == QLatin1String("agent_state_too_large");
    } catch (...) {
        return false;
    }
}

QCoro::Task<std::optional<AssistantTurnAnswer>> AssistantAgentLoop::run(AssistantAgentLoopRequest request)
{
    // Only copies are used from here on: the route may outlive the object that started it.
    const AssistantTurnServices services = _services;
    const AssistantTurnHooks hooks = _hooks;
    if (!hooks.isActive()) {
        co_return std::nullopt;
    }
    AssistantContextToolExecutor executor(services.builder, services.location);
    QList<AssistantContextPayload> loaded;
    const Instant started = services.clock->now();
    hooks.updateProgress(QStringLiteral("Mirel正在选择所需技能"));
    const auto onToolProgress = [hooks](const QString& text) { hooks.updateProgress(text); };

    const auto runRound = [&](AssistantAgentTurnInput input) {
        return services.service->runAgentTurn(request.protocolVersion, hooks.createRequestId(), request.requestId,
            hooks.isActive, request.maxOutputTokens, hooks.remoteProgress, request.thinkingMode, request.owner,
            std::move(input));
    };

    bool finalize = false;
    std::optional<AssistantAgentTurnResult> round;
    try {
        AssistantAgentTurnInput first;
        first.availableActions = request.offeredActions;
        first.availableSources = request.allowedSources;
        first.history = request.history;
        first.message = request.question;
        round = co_await runRound(std::move(first));
    } catch (const AiAssistantRemoteStatusException& error) {
        if (!shouldFinalizeFromLoadedEvidence(std::current_exception())) {
            throw;
        }
        qCInfo(lcAssistant) << "agent stopped at a limit, answering from loaded evidence:" << failureText(error);
        finalize = true;
    }

    while (!finalize) {
        if (!hooks.isActive()) {
            co_return std::nullopt;
        }
        hooks.updateQuota(round->quota);
        if (round->chatResult) {
            co_return AssistantTurnAnswer { AssistantContextToolExecutor::merge(loaded), *round->chatResult };
        }
        const QList<AssistantAgentToolCall> calls = round->toolCalls;
        if (calls.isEmpty()) {
            failTurn("Mirel Provider 返回了不完整的 Agent 响应，请重试。");
        }
        if (calls.size() > maxToolCallsPerRound) {
            failTurn("Mirel 单次请求了过多技能，请缩小问题范围后重试。");
        }
        QList<AssistantAgentToolResult> results;
        for (const AssistantAgentToolCall& call : calls) {
            const std::optional<AssistantAgentTool> tool = AssistantContextToolExecutor::toolNamed(call.name);
            if (!tool || !request.allowedSources.contains(tool->source)) {
                failTurn("Mirel请求了当前不可用的客户端工具。");
            }
            AssistantAgentToolResult result
                = co_await executor.execute(call, request.locationRequested, onToolProgress);
            if (!hooks.isActive()) {
                co_return std::nullopt;
            }
            loaded.append(result.context);
            results.append(std::move(result));
        }
        hooks.updateProgress(QStringLiteral("Mirel正在整合技能结果"));
        if (services.clock->now() - started >= request.timeBudget) {
            qCInfo(lcAssistant) << "agent time budget spent, answering from loaded evidence";
            break;
        }
        try {
            AssistantAgentTurnInput next;
            next.continuationToken = round->continuationToken;
            next.toolResults = std::move(results);
            round = co_await runRound(std::move(next));
        } catch (const AiAssistantRemoteStatusException& error) {
            if (!shouldFinalizeFromLoadedEvidence(std::current_exception())) {
                throw;
            }
            qCInfo(lcAssistant) << "agent stopped at a limit, answering from loaded evidence:" << failureText(error);
            finalize = true;
        }
    }

    // Finalisation: one plain chat request over what the rounds loaded.
    if (!hooks.isActive()) {
        co_return std::nullopt;
    }
    AssistantContextPayload payload = AssistantContextToolExecutor::merge(loaded);
    if (request.allowedSources.contains(Source::academicProfile)
        && !payload.sources.contains(Source::academicProfile)) {
        const AssistantAgentToolCall fallback {
            QStringLiteral("fallback-") + hooks.createRequestId(),
            QStringLiteral("get_academic_profile"),
            Json::object(),
        };
        AssistantAgentToolResult result = co_await executor.execute(fallback, false, onToolProgress);
        loaded.append(result.context);
        payload = AssistantContextToolExecutor::merge(loaded);
    }
    if (!hooks.isActive()) {
        co_return std::nullopt;
    }
    hooks.updateProgress(QStringLiteral("Mirel正在整理已有结果"));
    AssistantChatResult answer = co_await services.service->chat(hooks.createRequestId(), payload, request.history,
        hooks.isActive, request.question, hooks.remoteProgress, request.owner, {});
    if (!hooks.isActive()) {
        co_return std::nullopt;
    }
    co_return AssistantTurnAnswer { std::move(payload), std::move(answer) };
}

} // namespace orvu
