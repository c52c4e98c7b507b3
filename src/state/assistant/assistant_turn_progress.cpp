/*
 * Maintains a turn's list of progress lines and words the service's progress reports. A reported
 * text is trimmed, compared with the newest line and appended as the running one once the earlier
 * lines are completed. Lists are taken and returned by value, so the caller must store the result.
 */
#include "state/assistant/assistant_turn_progress.h"

namespace orvu {

QList<AssistantActivity> nextAssistantActivities(QList<AssistantActivity> activities, QString text)
{
    const QString label = text.trimmed();
    // Only the newest line is compared, so A, B, A gives three lines while A, A gives one.
    if (label.isEmpty() || (!activities.isEmpty() && activities.constLast().label == label)) {
        return activities;
    }
    activities = completedAssistantActivities(std::move(activities));
    activities.append(AssistantActivity { label, false, false });
    if (activities.size() > assistantTurnActivityLimit) {
        activities.remove(0, activities.size() - assistantTurnActivityLimit);
    }
    return activities;
}

QList<AssistantActivity> completedAssistantActivities(QList<AssistantActivity> activities)
{
    for (AssistantActivity& activity : activities) {
        activity = activity.copyWith();
    }
    return activities;
}

QString assistantProgressTextForRemoteStatus(const AiAssistantRemoteProgress& progress)
{
    // A retry count outranks status and stage. Attempt 3 without a known maximum reads 3/10.
    if (progress.attempt) {
        return QStringLiteral("重试中…%1/%2").arg(*progress.attempt).arg(progress.maxAttempts.value_or(10));
    }
    // A missing status becomes an empty text that matches no name below, so the stage decides, as
    // it does for an unknown status.
    const QString status = progress.status.value_or(QString());
    if (status == QLatin1String("received")) {
        return QStringLiteral("Mirel已接收请求，正在排队处理");
    }
    if (status == QLatin1String("reserved")) {
        return QStringLiteral("已预留本次额度，正在准备请求");
    }
    if (status == QLatin1String("provider_pending")) {
        return QStringLiteral("Mirel正在生成回复");
    }
    if (status == QLatin1String("completed")) {
        return QStringLiteral("Mirel已完成回复，正在读取结果");
    }
    if (status == QLatin1String("failed_transient") || status == QLatin1String("failed_permanent")
        || status == QLatin1String("ambiguous")) {
        return QStringLiteral("Mirel请求已结束，正在整理结果");
    }
    const QString& stage = progress.stage;
    if (stage == QLatin1String("received")) {
        return QStringLiteral("Mirel已接收请求，正在排队处理");
    }
    if (stage == QLatin1String("reservation")) {
        return QStringLiteral("已预留本次额度，正在准备请求");
    }
    if (stage == QLatin1String("provider_request")) {
        return QStringLiteral("Mirel正在生成回复");
    }
    if (stage == QLatin1String("completed")) {
        return QStringLiteral("Mirel已完成回复，正在读取结果");
    }
    return QStringLiteral("正在核对Mirel请求状态");
}

} // namespace orvu
