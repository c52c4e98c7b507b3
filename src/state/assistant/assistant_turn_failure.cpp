/*
 * Turns the exception that ended a turn into the notice stored in its conversation. The
 * exception's type, and for a remote status its retry policy and code, settle two separate
 * questions: whether the short network form is used, and whether the prompt may be sent again.
 * assistantTurnFailureNotice asks both and puts content, progress lines and retry text together
 * from the answers.
 */
#include "state/assistant/assistant_turn_failure.h"

#include "services/assistant/ai_assistant_exceptions.h"
#include "state/assistant/assistant_turn_progress.h"

#include <QSet>

namespace orvu {

namespace {

// The exception held by error as T, or none. The pointer lives as long as error does.
template <typename T> const T* errorAs(const std::exception_ptr& error)
{
    // Rethrowing a null pointer is undefined, so it is turned away here and matches no type.
    if (!error) {
        return nullptr;
    }
    try {
        // An exception_ptr can be inspected only by rethrowing it. The handler for T also accepts
        // types derived from T, so the order of errorAs calls matters where types are related.
        std::rethrow_exception(error);
    } catch (const T& typed) {
        return &typed;
    } catch (...) {
        return nullptr;
    }
}

bool retryPolicyAllowsNewRequest(const QString& policy)
{
    return policy == QLatin1String("new_request") || policy == QLatin1String("retry_after");
}

const QSet<QString>& compactProviderCodes()
{
    // Codes are compared whole and with case. A code that is not listed gets the full notice even
    // when its policy allows a new request.
    static const QSet<QString> codes {
        QStringLiteral("idempotency_capacity_exhausted"),
        QStringLiteral("provider_agent_error"),
        QStringLiteral("provider_connection_timeout"),
        QStringLiteral("provider_destination_timeout"),
        QStringLiteral("provider_destination_unresolved"),
        QStringLiteral("provider_http_error"),
        QStringLiteral("provider_rate_limited"),
        QStringLiteral("provider_server_error"),
        QStringLiteral("provider_timeout"),
        QStringLiteral("provider_transport_error"),
        QStringLiteral("provider_unavailable"),
    };
    return codes;
}

QString adviceForRetryPolicy(const QString& policy)
{
    if (policy == QLatin1String("new_request")) {
        return QStringLiteral("可以安全重试，将创建新的请求");
    }
    if (policy == QLatin1String("retry_after")) {
        return QStringLiteral("服务繁忙，稍后可以重试");
    }
    if (policy == QLatin1String("contact_admin")) {
        return QStringLiteral("需要管理员检查服务配置");
    }
    if (policy == QLatin1String("do_not_retry")) {
        return QStringLiteral("请不要直接重复提交");
    }
    return QStringLiteral("可以点击下方按钮再次尝试");
}

} // namespace

QString assistantCompactFailureText() { return QStringLiteral("网络暂时没有恢复，这轮问题已经保留。"); }

bool assistantUsesCompactNetworkFailure(const std::exception_ptr& error)
{
    if (errorAs<AiAssistantNetworkException>(error) != nullptr) {
        return true;
    }
    // Policy and code must both pass: provider_timeout with new_request is compact, the same code
    // with do_not_retry is not. A network exception needed neither.
    const auto* remote = errorAs<AiAssistantRemoteStatusException>(error);
    return remote != nullptr && retryPolicyAllowsNewRequest(remote->retryPolicy())
        && compactProviderCodes().contains(remote->code());
}

bool assistantCanRetryFailedTurn(const std::exception_ptr& error)
{
    const auto* remote = errorAs<AiAssistantRemoteStatusException>(error);
    // The policy is read from a remote status alone; any other error, a null one included, counts
    // as retryable.
    return remote == nullptr || retryPolicyAllowsNewRequest(remote->retryPolicy());
}

QList<AssistantActivity> assistantNetworkFailureActivities(
    QList<AssistantActivity> activities, const std::exception_ptr& error)
{
    // Stands when none of the types below matches. A remote status is tested first, as it can name
    // its own code and stage.
    QString reason = QStringLiteral("network_request_failed · network");
    if (const auto* remote = errorAs<AiAssistantRemoteStatusException>(error)) {
        reason = remote->code() + QStringLiteral(" · ") + remote->stage();
    } else if (errorAs<AiAssistantAgentRecoveryExhaustedException>(error) != nullptr) {
        reason = QStringLiteral("agent_network_recovery_exhausted · network");
    } else if (errorAs<AiAssistantChatRecoveryExhaustedException>(error) != nullptr) {
        reason = QStringLiteral("network_recovery_exhausted · network");
    }
    activities = completedAssistantActivities(std::move(activities));
    activities.append(AssistantActivity { QStringLiteral("网络恢复结束 · ") + reason, true, false });
    activities.append(AssistantActivity { AssistantActivity::networkLostLabel(), true, true });
    // Trimmed only after both closing lines are in: 32 lines and 2 more make 34, so the two oldest
    // go and the closing pair stays.
    if (activities.size() > assistantTurnActivityLimit) {
        activities.remove(0, activities.size() - assistantTurnActivityLimit);
    }
    return activities;
}

QString assistantRequestErrorMessage(const std::exception_ptr& error, const QString& displayText)
{
    const QString head = QStringLiteral("**这轮请求没有完成**\n\n") + displayText;
    const auto* remote = errorAs<AiAssistantRemoteStatusException>(error);
    // Other errors carry no status, code or stage to list, so the notice ends with the hint to
    // send again.
    if (remote == nullptr) {
        return head + QStringLiteral("\n\n你可以点击下方按钮重新发送这轮请求。");
    }
    return head + QStringLiteral("\n\n详细信息：") + QStringLiteral("\n- HTTP 状态：`")
        + QString::number(remote->statusCode()) + QStringLiteral("`") + QStringLiteral("\n- 错误代码：`")
        + remote->code() + QStringLiteral("`\n- 发生阶段：`") + remote->stage() + QStringLiteral("`\n- 处理建议：")
        + adviceForRetryPolicy(remote->retryPolicy());
}

AssistantTurnFailureNotice assistantTurnFailureNotice(const std::exception_ptr& error, const QString& displayText,
    QList<AssistantActivity> activities, const QString& prompt)
{
    AssistantTurnFailureNotice notice;
    notice.compact = assistantUsesCompactNetworkFailure(error);
    // A compact notice for a remote status also gets a retry text, since both tests ask the same
    // policy. A full notice may come with or without one.
    if (notice.compact) {
        notice.content = assistantCompactFailureText();
        notice.activities = assistantNetworkFailureActivities(std::move(activities), error);
    } else {
        notice.content = assistantRequestErrorMessage(error, displayText);
        // The full form adds no closing lines and trims nothing.
        notice.activities = completedAssistantActivities(std::move(activities));
    }
    if (assistantCanRetryFailedTurn(error)) {
        notice.retryMessage = prompt;
    }
    return notice;
}

} // namespace orvu
