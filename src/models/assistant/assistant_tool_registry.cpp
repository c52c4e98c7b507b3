/*
 * Holds the fixed table of actions the assistant may propose, with the risk, target binding,
 * context sources, preview fields, confirmation need and execution mode of each. The table is
 * built on the first lookup and then shared by later ones. definitionFor finds an action's row by
 * type, and confirmationRefusal compares that row with what a returned action declares about
 * itself, so the table and not the reply decides whether confirmation is needed.
 */
#include "models/assistant/assistant_tool_registry.h"

#include "core/exceptions.h"

namespace orvu {

namespace {

using Source = AssistantContextSource;
using Binding = AssistantActionTargetBinding;
using Risk = AssistantActionRisk;
using Mode = AssistantToolExecutionMode;
using Type = AssistantActionType;

// The name is an ASCII key, while the label is Chinese display text and so must be decoded as
// UTF-8. maxLength stays 0 for fields that state no length, such as the weekday and the times.
AssistantToolPreviewFieldSchema field(const char* name, const char* label, bool required, int maxLength = 0)
{
    return { QString::fromLatin1(name), QString::fromUtf8(label), required, maxLength };
}

// Shared by the add and update rows so that both preview the same seven fields. The delete row has
// its own shorter list, where nothing is required.
QList<AssistantToolPreviewFieldSchema> taCourseDraftFields()
{
    return { field("ta_title", "名称", true, 160), field("ta_location", "地点", true, 160),
        field("ta_weekday", "星期", true), field("ta_start_minutes", "开始时间", true),
        field("ta_end_minutes", "结束时间", true), field("ta_repeat_type", "重复方式", true),
        field("ta_week_start", "适用周", true) };
}

QList<AssistantToolDefinition> buildDefinitions()
{
    // Takes the arguments in an order that reads well in the table, with the two lists last so
    // that a row without preview fields can omit them. The struct's order is different: sources
    // come before the binding, and the preview before the confirmation flag. The values are
    // matched by position, so a change to the struct's members must be followed here.
    const auto define = [](Type type, Risk risk, Binding binding, bool confirm, Mode mode, QList<Source> sources,
                            QList<AssistantToolPreviewFieldSchema> preview = {}) {
        return AssistantToolDefinition { type, risk, std::move(sources), binding, std::move(preview), confirm, mode,
            {} };
    };
    // One row for each action type; with two rows for a type, the lookup would use the first. All
    // high-risk rows require confirmation and no low-risk row does, while medium ones differ:
    // opening a mail does not ask, downloading its attachment does. Only the three quiz actions
    // and the notification run in the app, the rest are handed off. Keep a new row in line with
    // this, because confirmationRefusal looks at the flag and not at the risk.
    const QList<AssistantToolDefinition> all {
        define(Type::composeEmail, Risk::high, Binding::none, true, Mode::handoff,
            { Source::courses, Source::termCourses, Source::mailSummaries, Source::selectedMail },
            { field("recipient", "收件人", true, 254), field("subject", "主题", true, 300),
                field("body", "正文", true, 8000) }),
        define(Type::submitAssignment, Risk::high, Binding::timelineItem, true, Mode::handoff, { Source::deadlines },
            { field("body", "在线文本草稿", true, 8000) }),
        define(Type::openPage, Risk::low, Binding::orvuHttpsUrl, false, Mode::handoff, {}),
        define(Type::openAssignment, Risk::low, Binding::timelineItem, false, Mode::handoff, { Source::deadlines }),
        define(Type::openCourse, Risk::low, Binding::course, false, Mode::handoff, { Source::courses }),
        define(Type::openMail, Risk::medium, Binding::mail, false, Mode::handoff,
            { Source::mailSummaries, Source::selectedMail }),
        define(Type::showCampusPlace, Risk::low, Binding::campusPlace, false, Mode::handoff,
            { Source::currentLocation, Source::currentPage }),
        define(Type::prepareCoursePack, Risk::medium, Binding::course, true, Mode::handoff, { Source::courses }),
        define(Type::downloadAttachment, Risk::medium, Binding::mailAttachment, true, Mode::handoff,
            { Source::selectedMail }, { field("attachment_name", "附件", false, 255) }),
        define(Type::batchDownloadCourseFiles, Risk::medium, Binding::course, true, Mode::handoff, { Source::courses }),
        define(
            Type::uploadAssignmentFile, Risk::high, Binding::timelineItem, true, Mode::handoff, { Source::deadlines }),
        define(Type::startQuizAttempt, Risk::high, Binding::timelineItem, true, Mode::executeInApp,
            { Source::iveltaQuizAttempt }),
        define(Type::saveQuizAnswers, Risk::high, Binding::timelineItem, true, Mode::executeInApp,
            { Source::iveltaQuizAttempt }),
        define(Type::submitQuizAttempt, Risk::high, Binding::timelineItem, true, Mode::executeInApp,
            { Source::iveltaQuizAttempt }),
        define(Type::deleteMail, Risk::high, Binding::mail, true, Mode::handoff,
            { Source::mailSummaries, Source::selectedMail }),
        define(Type::restoreMail, Risk::high, Binding::mail, true, Mode::handoff, { Source::mailSummaries }),
        define(Type::openAppTab, Risk::low, Binding::appTab, false, Mode::handoff, {}),
        define(Type::openOfficialSystem, Risk::medium, Binding::officialSystem, false, Mode::handoff, {}),
        define(Type::openTaCourseManager, Risk::low, Binding::none, false, Mode::handoff, {}),
        define(Type::addTaCourse, Risk::high, Binding::taCourseCollection, true, Mode::handoff, { Source::taCourses },
            taCourseDraftFields()),
        define(Type::updateTaCourse, Risk::high, Binding::taCourseEntry, true, Mode::handoff, { Source::taCourses },
            taCourseDraftFields()),
        define(Type::deleteTaCourse, Risk::high, Binding::taCourseEntry, true, Mode::handoff, { Source::taCourses },
            { field("ta_title", "将删除", false, 160), field("ta_location", "地点", false, 160) }),
        define(Type::scheduleNotification, Risk::high, Binding::none, true, Mode::executeInApp, {},
            { field("notification_title", "提醒标题", false, 160), field("notification_body", "提醒内容", false, 1000),
                field("notification_at", "提醒时间", false) }),
    };
    return all;
}

} // namespace

const AssistantToolDefinition& AssistantToolRegistry::definitionFor(AssistantActionType type)
{
    // Built once, on the first call, and kept until the program ends, so the returned references
    // stay valid and callers may hold them.
    static const QList<AssistantToolDefinition> definitions = buildDefinitions();
    for (const AssistantToolDefinition& definition : definitions) {
        if (definition.type == type) {
            return definition;
        }
    }
    // Reached when an enumerator has no row, so a new action type stays unusable until it is added
    // to the table.
    throw FormatException(QStringLiteral("不支持的Mirel动作：") + wireName(type));
}

std::optional<QString> AssistantToolRegistry::confirmationRefusal(const AssistantAction& action)
{
    // The check works in one direction. A deleteMail action that declares no confirmation is
    // refused, because its row demands one; an openPage action that asks for confirmation
    // unprompted passes. For a type without a row, the exception from definitionFor reaches the
    // caller instead of a refusal text.
    if (definitionFor(action.type).requiresConfirmation && !action.requiresConfirmation) {
        return QStringLiteral("Mirel返回了未声明确认要求的操作，已阻止执行。");
    }
    // No value means no objection on this point; the action's target and preview fields are not
    // examined here.
    return std::nullopt;
}

} // namespace orvu
