/*
 * Answers one question in a fixed sequence: choose context sources, load what they need, build a
 * payload, send one chat request. The backend's plan is combined with the local plan, or replaced
 * by it when planning fails in a way that permits this. Each stage narrows or fills the list of
 * sources the next one reads, so the order of the stages matters. After every wait the turn asks
 * hooks.isActive() and ends without an answer if it has been given up. Failures that leave no
 * usable turn are thrown to whoever awaits it.
 */
#include "state/assistant/assistant_planned_turn.h"

#include "core/failure_text.h"
#include "models/assistant/assistant_logging.h"

#include <QSet>

namespace orvu {

namespace {

using Source = AssistantContextSource;

[[noreturn]] void failTurn(const QString& text) { throw AiAssistantException(text); }

// The result follows the order of the first list and holds each source once, even if that list
// repeats one.
QList<Source> intersected(const QList<Source>& sources, const QList<Source>& allowed)
{
    QList<Source> result;
    for (const Source source : sources) {
        if (allowed.contains(source) && !result.contains(source)) {
            result.append(source);
        }
    }
    return result;
}

bool containsAny(const QList<Source>& sources, std::initializer_list<Source> wanted)
{
    for (const Source source : wanted) {
        if (sources.contains(source)) {
            return true;
        }
    }
    return false;
}

// Services and hooks are taken by value so that the coroutine frame owns them for as long as the
// request is under way.
QCoro::Task<std::optional<AssistantChatResult>> sendChat(AssistantTurnServices services, AssistantTurnHooks hooks,
    QList<AssistantInputAttachment> attachments, AssistantContextPayload payload,
    QList<AssistantConversationMessage> history, QString prompt, QString requestId, QString owner)
{
    // Checked before the call so that an abandoned turn sends nothing, and again afterwards so
    // that a late answer is dropped.
    if (!hooks.isActive()) {
        co_return std::nullopt;
    }
    AssistantChatResult answer
        = co_await services.service->chat(std::move(requestId), std::move(payload), std::move(history), hooks.isActive,
            std::move(prompt), hooks.remoteProgress, std::move(owner), std::move(attachments));
    if (!hooks.isActive()) {
        co_return std::nullopt;
    }
    co_return answer;
}

// The line that closes the loading steps, and the step that goes with it.
struct LoadingStep {
    QString progress; // empty when there is none
    QString lastLine;
};

// The order of the tests is a priority. With both schedule and deadlines present, only the
// schedule texts are returned. The catalogue's last line stays empty because run() can word it
// only after learning whether the catalogue was read completely.
LoadingStep loadingStepFor(const QList<Source>& sources)
{
    if (sources.contains(Source::iveltaCourseCatalog)) {
        return { QStringLiteral("正在读取 iVelta 课程、教师与课件目录"), QString() };
    }
    if (containsAny(sources, { Source::mailSummaries, Source::selectedMail })) {
        return { QStringLiteral("正在整理邮件信息"), QStringLiteral("已整理邮件信息，正在向Mirel发送请求") };
    }
    if (sources.contains(Source::schedule)) {
        return { QStringLiteral("正在整理课表信息"), QStringLiteral("已读取课表，正在向Mirel发送请求") };
    }
    if (sources.contains(Source::taCourses)) {
        return { QStringLiteral("正在整理 TA 课信息"), QStringLiteral("已整理 TA 课，正在向Mirel发送请求") };
    }
    if (containsAny(sources, { Source::deadlines, Source::courses })) {
        return { QStringLiteral("正在整理课程与 DDL"), QStringLiteral("已整理课程与 DDL，正在向Mirel发送请求") };
    }
    return { QString(), QStringLiteral("正在向Mirel发送请求") };
}

} // namespace

AssistantPlannedTurn::AssistantPlannedTurn(
    AssistantTurnServices services, AssistantTurnHooks hooks, std::function<std::optional<QString>()> timetableError)
    : _services(std::move(services))
    , _hooks(std::move(hooks))
    , _timetableError(std::move(timetableError))
{
}

// Rethrowing is the way to look at the type behind an exception_ptr. The pointer must not be null,
// as std::rethrow_exception requires an exception to throw. Anything other than a remote status
// with one of the listed codes gives false.
bool AssistantPlannedTurn::canUseLocalPlanningFallback(const std::exception_ptr& error)
{
    static const QSet<QString> codes {
        QStringLiteral("provider_connection_timeout"),
        QStringLiteral("provider_timeout"),
        QStringLiteral("provider_destination_timeout"),
        QStringLiteral("provider_destination_unresolved"),
        QStringLiteral("provider_transport_error"),
        QStringLiteral("provider_unavailable"),
    };
    try {
        std::rethrow_exception(error);
    } catch (const AiAssistantRemoteStatusException& remote) {
        return codes.contains(remote.code());
    } catch (...) {
        return false;
    }
}

// Not a coroutine itself: it copies the members into sendChat, so the returned task no longer
// depends on this object.
QCoro::Task<std::optional<AssistantChatResult>> AssistantPlannedTurn::chatWithRetry(
    QList<AssistantInputAttachment> attachments, AssistantContextPayload payload,
    QList<AssistantConversationMessage> history, QString prompt, QString requestId, QString owner)
{
    return sendChat(_services, _hooks, std::move(attachments), std::move(payload), std::move(history),
        std::move(prompt), std::move(requestId), std::move(owner));
}

QCoro::Task<std::optional<AssistantTurnAnswer>> AssistantPlannedTurn::run(AssistantPlannedTurnRequest request)
{
    // Only copies are used from here on: the route may outlive the object that started it.
    const AssistantTurnServices services = _services;
    const AssistantTurnHooks hooks = _hooks;
    const auto timetableError = _timetableError;
    AssistantContextBuilder& builder = *services.builder;

    // 1. The backend chooses; a passing failure of the planner leaves the local plan.
    hooks.updateProgress(QStringLiteral("正在让Mirel选择所需信息"));
    QList<Source> chosen;
    bool planned = false;
    // Kept until after the handlers so that network failures and accepted remote statuses share
    // one fallback path.
    std::exception_ptr planningFailure;
    try {
        // Planning runs under a fresh request id; the turn's own id is kept for the chat request.
        const AssistantContextPlan plan
            = co_await services.service->planContext(request.offeredActions, request.planningSources,
                hooks.createRequestId(), request.history, hooks.isActive, request.prompt, request.owner);
        if (!hooks.isActive()) {
            co_return std::nullopt;
        }
        // The planner can only pick from the sources it was offered, and local choices within that
        // offer are added behind its own. If it returns schedule and selectedMail while schedule
        // and deadlines were offered, and the local plan names deadlines, the result is schedule,
        // deadlines.
        chosen = intersected(plan.sources, request.planningSources);
        for (const Source source : intersected(request.localPlan.sources, request.planningSources)) {
            if (!chosen.contains(source)) {
                chosen.append(source);
            }
        }
        hooks.updateQuota(plan.quota);
        planned = true;
    } catch (const AiAssistantNetworkException&) {
        // A network failure always leads to the local plan. A remote status does so only for the
        // codes above, and any other exception ends the turn.
        planningFailure = std::current_exception();
    } catch (const AiAssistantRemoteStatusException&) {
        if (!canUseLocalPlanningFallback(std::current_exception())) {
            throw;
        }
        planningFailure = std::current_exception();
    }
    if (!planned) {
        if (!hooks.isActive()) {
            co_return std::nullopt;
        }
        try {
            std::rethrow_exception(planningFailure);
        } catch (const std::exception& error) {
            qCInfo(lcAssistant) << "context planning unavailable, using the local plan:" << failureText(error);
        }
        // The local sources are used as they stand; the availability filter further down still
        // applies to them.
        chosen = request.localPlan.sources;
        hooks.updateProgress(QStringLiteral("规划服务暂时不可用，正在使用本机安全规划"));
    }

    // 2. TA courses first: the schedule shows them too.
    if (containsAny(chosen, { Source::schedule, Source::taCourses })) {
        hooks.updateProgress(QStringLiteral("正在读取 TA 课程"));
        const TaCourseMutationResult loaded = co_await builder.ensureTaCoursesLoaded();
        if (!hooks.isActive()) {
            co_return std::nullopt;
        }
        // This ends the whole turn, even when the schedule was chosen and TA courses were not.
        if (!loaded.isSuccess()) {
            failTurn(QStringLiteral("本机 TA 课程暂时无法读取，请稍后重试。"));
        }
    }

    // 3. The timetable, and what it must be able to supply.
    if (containsAny(
            chosen, { Source::academicProfile, Source::schedule, Source::termCourses, Source::examTimetable })) {
        hooks.updateProgress(QStringLiteral("正在读取课表"));
        co_await builder.session().ensureTimetableLoaded();
        if (!hooks.isActive()) {
            co_return std::nullopt;
        }
        // Asked only after the load, because what the timetable can supply depends on it.
        const QList<Source> available = builder.availableSources();
        // The callback may be empty, and calling an empty std::function would throw, so that case
        // counts as no session error.
        const std::optional<QString> sessionError = timetableError ? timetableError() : std::nullopt;
        // Only chosen sources are demanded. A non-empty session error is shown in place of the
        // fallback text, as it tells the user why the data is absent. The exam timetable triggers
        // the load but is not demanded, so without data it is simply left out later.
        const auto require = [&](Source source, const char* fallback) {
            if (chosen.contains(source) && !available.contains(source)) {
                failTurn(sessionError && !sessionError->isEmpty() ? *sessionError : QString::fromUtf8(fallback));
            }
        };
        require(Source::academicProfile, "课表中暂时没有可识别的专业信息。");
        require(Source::schedule, "课表中暂时没有可识别的课程时间。");
        require(Source::termCourses, "当前学期暂时没有可识别的课程。");
    }

    // 4. What has data now, and the location only when the question asked for it.
    QList<Source> sources;
    const QList<Source> available = builder.availableSources();
    for (const Source source : chosen) {
        // Location skips the availability test and depends on the local plan alone. A planner that
        // picks currentLocation for a question that did not ask for it therefore causes no
        // position fix.
        const bool wanted
            = source == Source::currentLocation ? request.localPlan.locationRequested : available.contains(source);
        if (wanted && !sources.contains(source)) {
            sources.append(source);
        }
    }

    // 5. The first matching loading step gives the last line.
    AssistantContextLoadedSections loaded;
    // The step stays mutable because the loads below replace its last line. With catalogue,
    // calendar and location all present, the location's line is the one shown before sending.
    LoadingStep step = loadingStepFor(sources);
    if (!step.progress.isEmpty()) {
        hooks.updateProgress(step.progress);
    }
    if (sources.contains(Source::iveltaCourseCatalog)) {
        AssistantIveltaCourseCatalogContext catalog = co_await builder.loadIveltaCourseCatalog(request.prompt);
        if (!hooks.isActive()) {
            co_return std::nullopt;
        }
        // The complete flag is read before the catalogue is moved into the loaded sections.
        step.lastLine = catalog.complete ? QStringLiteral("已读取 iVelta 课程目录，正在向Mirel发送请求")
                                         : QStringLiteral("已读取部分 iVelta 课程目录，正在向Mirel发送请求");
        loaded.iveltaCourseCatalog = std::move(catalog);
    }

    // 6. The official calendar.
    if (sources.contains(Source::academicCalendar)) {
        hooks.updateProgress(QStringLiteral("正在读取官方校历日期"));
        AssistantAcademicCalendarContext calendar = co_await builder.loadAcademicCalendar();
        if (!hooks.isActive()) {
            co_return std::nullopt;
        }
        loaded.academicCalendar = std::move(calendar);
        step.lastLine = QStringLiteral("已读取官方校历日期，正在向Mirel发送请求");
    }

    // 7. One position fix, only where the backend takes it.
    if (sources.contains(Source::currentLocation)) {
        // Tested before the position is requested, so no fix is taken for a backend that does not
        // accept one.
        if (!request.capabilities.contextSources.contains(wireName(Source::currentLocation))) {
            failTurn(QStringLiteral("当前位置工具暂时不可用。"));
        }
        hooks.updateProgress(QStringLiteral("正在读取本次当前位置"));
        AssistantCurrentLocationContext here = co_await services.location->currentLocation();
        if (!hooks.isActive()) {
            co_return std::nullopt;
        }
        loaded.currentLocation = here;
        step.lastLine = QStringLiteral("已读取本次当前位置，正在向Mirel发送请求");
    }

    // 8. One chat request with everything that was read.
    AssistantContextPayload payload = builder.build(sources, loaded);
    hooks.updateProgress(step.lastLine);
    // The payload is passed as a copy because the returned answer also carries it.
    std::optional<AssistantChatResult> answer = co_await sendChat(services, hooks, request.attachments, payload,
        request.history, request.prompt, request.requestId, request.owner);
    if (!answer) {
        co_return std::nullopt;
    }
    co_return AssistantTurnAnswer { std::move(payload), std::move(*answer) };
}

} // namespace orvu
