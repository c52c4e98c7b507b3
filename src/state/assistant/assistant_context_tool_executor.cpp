/*
 * Runs one assistant tool call from its name to a payload. execute() finds the tool in a fixed
 * table, refuses arguments the tool does not take, reports progress, waits for the session data
 * the source needs, loads the section if it has its own loader, and lets the builder assemble the
 * result. A refusal is an AiAssistantToolExecutionException with a fixed text, and a caught cause
 * goes only to the log. merge() works apart from this and folds the payloads of several calls into
 * one.
 */
#include "state/assistant/assistant_context_tool_executor.h"

#include "core/failure_text.h"
#include "models/assistant/assistant_logging.h"

namespace orvu {

namespace {

using Source = AssistantContextSource;

// Never returns, so the code after a guard can rely on the checked condition, as execute() does
// when it dereferences tool.
[[noreturn]] void refuse(const char* message) { throw AiAssistantToolExecutionException(QString::fromUtf8(message)); }

// An "item_id" of 1 to 120 characters and nothing else.
QString itemIdArgument(const Json& arguments, const char* failure)
{
    // The object and key checks must come before the indexing, because operator[] on a const Json
    // requires the key to exist. An extra key is refused too: {"item_id": "a", "x": 1} has size 2.
    if (!arguments.is_object() || arguments.size() != 1 || !arguments.contains("item_id")
        || !arguments["item_id"].is_string()) {
        refuse(failure);
    }
    // Trimming comes before the length check, so "  a12  " counts as 3 characters and a string of
    // blanks is refused as empty.
    const QString id = toQString(arguments["item_id"].get<std::string>()).trimmed();
    if (id.isEmpty() || id.size() > 120) {
        refuse(failure);
    }
    return id;
}

} // namespace

AssistantContextToolExecutor::AssistantContextToolExecutor(
    std::shared_ptr<AssistantContextBuilder> builder, std::shared_ptr<AssistantLocationService> location)
    : _builder(std::move(builder))
    , _location(std::move(location))
{
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const QList<AssistantAgentTool>& AssistantContextToolExecutor::tools()
{
    static const QList<AssistantAgentTool> table {
        { QStringLiteral("get_academic_profile"), Source::academicProfile, QStringLiteral("专业信息") },
        { QStringLiteral("get_courses"), Source::courses, QStringLiteral("课程概览") },
        { QStringLiteral("get_term_courses"), Source::termCourses, QStringLiteral("学期课程") },
        { QStringLiteral("search_ivelta_course_catalog"), Source::iveltaCourseCatalog,
            QStringLiteral("iVelta 课程活动索引") },
        { QStringLiteral("get_ivelta_activity"), Source::iveltaActivity, QStringLiteral("iVelta 活动详情") },
        { QStringLiteral("get_ivelta_quiz_attempt"), Source::iveltaQuizAttempt, QStringLiteral("iVelta Quiz 作答") },
        { QStringLiteral("get_deadlines"), Source::deadlines, QStringLiteral("课程 DDL") },
        { QStringLiteral("get_schedule"), Source::schedule, QStringLiteral("课表查询") },
        { QStringLiteral("get_academic_calendar"), Source::academicCalendar, QStringLiteral("校历日期") },
        { QStringLiteral("get_exam_timetable"), Source::examTimetable, QStringLiteral("考试安排") },
        { QStringLiteral("get_mail_summaries"), Source::mailSummaries, QStringLiteral("邮件摘要") },
        { QStringLiteral("get_selected_mail"), Source::selectedMail, QStringLiteral("当前邮件") },
        { QStringLiteral("get_school_activities"), Source::schoolActivities, QStringLiteral("校园活动") },
        { QStringLiteral("get_ta_courses"), Source::taCourses, QStringLiteral("TA 课程") },
        { QStringLiteral("get_current_page"), Source::currentPage, QStringLiteral("当前页面") },
        { QStringLiteral("get_current_location"), Source::currentLocation, QStringLiteral("当前位置") },
    };
    return table;
}

// The match is exact and case-sensitive, and the caller gets its own copy of the entry.
std::optional<AssistantAgentTool> AssistantContextToolExecutor::toolNamed(const QString& name)
{
    for (const AssistantAgentTool& tool : tools()) {
        if (tool.name == name) {
            return tool;
        }
    }
    return std::nullopt;
}

QCoro::Task<AssistantAgentToolResult> AssistantContextToolExecutor::execute(
    AssistantAgentToolCall call, bool locationRequested, std::function<void(const QString&)> onProgress)
{
    // These copies keep both services alive across the suspensions below, and no member is read
    // after them.
    const std::shared_ptr<AssistantContextBuilder> builder = _builder;
    const std::shared_ptr<AssistantLocationService> location = _location;
    const std::optional<AssistantAgentTool> tool = toolNamed(call.name);
    if (!tool) {
        refuse("Mirel请求了客户端不支持的工具。");
    }
    const Source source = tool->source;
    // Three tools read arguments and check them in their own case below. For the others just an
    // empty object passes; null, an array or any key is refused.
    const bool takesArguments = source == Source::iveltaCourseCatalog || source == Source::iveltaActivity
        || source == Source::iveltaQuizAttempt;
    if (!takesArguments && !(call.arguments.is_object() && call.arguments.empty())) {
        refuse("Mirel工具参数无效。");
    }
    // Progress is reported before the remaining checks, so the line can appear for a call that is
    // then refused, for example for a bad item_id or an unrequested location.
    if (onProgress) {
        onProgress(QStringLiteral("Mirel正在调用「") + tool->label + QStringLiteral("」技能"));
    }

    // The wait has to finish before build() runs at the end. A schedule call passes through both
    // this step and the next one.
    if (source == Source::academicProfile || source == Source::schedule || source == Source::termCourses
        || source == Source::examTimetable) {
        co_await builder->session().ensureTimetableLoaded();
    }
    // A schedule call is refused as a whole when the TA courses cannot be read, rather than
    // answered without them.
    if (source == Source::schedule || source == Source::taCourses) {
        const TaCourseMutationResult loaded = co_await builder->ensureTaCoursesLoaded();
        if (!loaded.isSuccess()) {
            qCInfo(lcAssistant) << "the TA courses could not be read for a tool:" << loaded.errorText();
            refuse("本机 TA 课程暂时无法读取，请稍后重试。");
        }
    }
    // Asked after the timetable wait, so a profile is not refused merely because loading had not
    // finished.
    if (source == Source::academicProfile && !builder->availableSources().contains(Source::academicProfile)) {
        refuse("课表中暂时没有可识别的专业信息。");
    }

    // Filled with at most the one section of the requested source; the others stay at their
    // defaults when build() receives it.
    AssistantContextLoadedSections loaded;
    switch (source) {
    case Source::currentLocation: {
        // The check stands before the service call, so a refused request never starts a location
        // lookup.
        if (!locationRequested) {
            refuse("这次问题没有明确请求当前位置，已拒绝定位工具。");
        }
        AssistantCurrentLocationContext fix = co_await location->currentLocation();
        loaded.currentLocation = fix;
        break;
    }
    case Source::academicCalendar: {
        AssistantAcademicCalendarContext calendar = co_await builder->loadAcademicCalendar();
        loaded.academicCalendar = std::move(calendar);
        break;
    }
    case Source::iveltaCourseCatalog: {
        // If the arguments are not an object, both lookups give end(), the text stays empty and
        // the call is refused. Unlike itemIdArgument(), this case ignores unknown keys.
        const Json& arguments = call.arguments;
        const auto query = arguments.find("query");
        const auto details = arguments.find("include_details");
        QString text;
        if (query != arguments.end() && query->is_string()) {
            text = toQString(query->get<std::string>()).trimmed();
        }
        // A missing or null include_details passes and means false, while 1 or "true" is refused
        // because neither is a boolean.
        const bool detailsValid = details == arguments.end() || details->is_null() || details->is_boolean();
        if (text.isEmpty() || text.size() > 300 || !detailsValid) {
            refuse("Mirel课程目录工具参数无效。");
        }
        // Details only when the tool asks for them, whatever the wording of the query.
        const bool includeDetails = details != arguments.end() && details->is_boolean() && details->get<bool>();
        AssistantIveltaCourseCatalogContext catalog = co_await builder->loadIveltaCourseCatalog(text, includeDetails);
        loaded.iveltaCourseCatalog = std::move(catalog);
        break;
    }
    case Source::iveltaActivity: {
        // Parsed outside the try block, so a bad argument keeps its own message and is not
        // reported as a changed activity.
        const QString id = itemIdArgument(call.arguments, "Mirel活动详情工具参数无效。");
        std::optional<AssistantIveltaActivityContext> activity;
        try {
            AssistantIveltaActivityContext found = co_await builder->loadIveltaActivity(id);
            activity = std::move(found);
        } catch (const std::exception& error) {
            qCInfo(lcAssistant) << "an activity tool failed:" << failureText(error);
        }
        if (!activity) {
            refuse("该 iVelta 活动已变化，请重新读取活动索引。");
        }
        loaded.iveltaActivity = std::move(activity);
        break;
    }
    case Source::iveltaQuizAttempt: {
        const QString id = itemIdArgument(call.arguments, "Mirel测验工具参数无效。");
        std::optional<AssistantIveltaQuizAttemptContext> attempt;
        // Same path as for an activity: a failed load leaves attempt empty and ends in one fixed
        // refusal.
        try {
            AssistantIveltaQuizAttemptContext found = co_await builder->loadIveltaQuizAttempt(id);
            attempt = std::move(found);
        } catch (const std::exception& error) {
            qCInfo(lcAssistant) << "a quiz tool failed:" << failureText(error);
        }
        if (!attempt) {
            refuse("该 Quiz 状态已变化，请重新读取活动索引。");
        }
        loaded.iveltaQuizAttempt = std::move(attempt);
        break;
    }
    case Source::mailSummaries: {
        QList<AssistantMailSummaryContext> summaries = co_await builder->loadMailSummaries();
        loaded.mailSummaries = std::move(summaries);
        break;
    }
    // The remaining sources have no loader of their own here; build() gets them with the session
    // data awaited above, where that was needed.
    default:
        break;
    }
    // The one-element list limits the payload to this source, and the call id is passed back so
    // the result can be matched to its call.
    const QList<Source> one { source };
    AssistantAgentToolResult result { call.callId, builder->build(one, loaded) };
    co_return result;
}

// With payloads covering [courses, deadlines] and then [deadlines, schedule], the result lists
// courses, deadlines, schedule and takes the deadlines from the second.
AssistantContextPayload AssistantContextToolExecutor::merge(const QList<AssistantContextPayload>& payloads)
{
    AssistantContextPayload merged;
    for (const AssistantContextPayload& payload : payloads) {
        // Only listed sources are copied, so a section filled without its source being listed is
        // dropped. A later section replaces the earlier one whole, even when it is empty.
        for (const Source source : payload.sources) {
            if (!merged.sources.contains(source)) {
                merged.sources.append(source);
            }
            // There is no default case: a source added to the enum needs a case here, or it would
            // be listed in the result without its data.
            switch (source) {
            case Source::academicProfile:
                merged.academicProfile = payload.academicProfile;
                break;
            case Source::courses:
                merged.courses = payload.courses;
                break;
            case Source::termCourses:
                // The term and its courses move together, so the list cannot end up under the term
                // of another payload.
                merged.term = payload.term;
                merged.termCourses = payload.termCourses;
                break;
            case Source::iveltaCourseCatalog:
                merged.iveltaCourseCatalog = payload.iveltaCourseCatalog;
                break;
            case Source::iveltaActivity:
                merged.iveltaActivity = payload.iveltaActivity;
                break;
            case Source::iveltaQuizAttempt:
                merged.iveltaQuizAttempt = payload.iveltaQuizAttempt;
                break;
            case Source::deadlines:
                merged.deadlines = payload.deadlines;
                break;
            case Source::schedule:
                merged.schedule = payload.schedule;
                break;
            case Source::academicCalendar:
                merged.academicCalendar = payload.academicCalendar;
                break;
            case Source::examTimetable:
                merged.examTimetable = payload.examTimetable;
                break;
            case Source::mailSummaries:
                merged.mailSummaries = payload.mailSummaries;
                break;
            case Source::selectedMail:
                merged.selectedMail = payload.selectedMail;
                break;
            case Source::schoolActivities:
                merged.schoolActivities = payload.schoolActivities;
                break;
            case Source::taCourses:
                merged.taCourses = payload.taCourses;
                // The revision comes from the same payload as the list it belongs to.
                merged.taCourseCollectionRevision = payload.taCourseCollectionRevision;
                break;
            case Source::currentPage:
                merged.currentPage = payload.currentPage;
                break;
            case Source::currentLocation:
                merged.currentLocation = payload.currentLocation;
                break;
            }
        }
    }
    return merged;
}

} // namespace orvu
