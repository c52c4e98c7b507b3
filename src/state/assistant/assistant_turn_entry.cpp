/*
 * Makes the decisions that come before a turn is sent, as functions that work from their arguments
 * alone. Attachments are split first, since the default prompt, the refusal and the agent's
 * question are computed from the resulting lists. A refusal ends the turn; otherwise the route
 * picks a study call, a planned turn or the agent loop, and the history and the offered sources
 * and actions go into the request.
 */
#include "state/assistant/assistant_turn_entry.h"

namespace orvu {

AssistantTurnAttachments splitAssistantTurnAttachments(const QList<AssistantInputAttachment>& all)
{
    AssistantTurnAttachments split;
    for (const AssistantInputAttachment& attachment : all) {
        (attachment.isLocalFileReference() ? split.assignmentFiles : split.toRead).append(attachment);
    }
    return split;
}

QString assistantTurnPrompt(const QString& text, const AssistantTurnAttachments& attachments)
{
    const QString prompt = text.trimmed();
    // Blank text without attachments gives an empty prompt, which runAssistantTurn takes as
    // nothing to send.
    if (!prompt.isEmpty() || (attachments.assignmentFiles.isEmpty() && attachments.toRead.isEmpty())) {
        return prompt;
    }
    return attachments.assignmentFiles.isEmpty() ? QStringLiteral("请查看我附上的文件。")
                                                 : QStringLiteral("请帮我提交已选择的作业文件。");
}

// The order of the checks decides which text is shown when several apply. A turn without
// assignment files passes right after the availability check, so the protocol version counts only
// for turns that have them.
std::optional<QString> assistantTurnRefusal(
    const AssistantCapabilities& capabilities, const AssistantTurnAttachments& attachments, bool studyTurn)
{
    if (!capabilities.available) {
        return QStringLiteral("Mirel暂未配置完成。");
    }
    if (attachments.assignmentFiles.isEmpty()) {
        return std::nullopt;
    }
    if (!attachments.toRead.isEmpty()) {
        return QStringLiteral("作业提交文件需要单独发送，不能与供Mirel阅读的附件混合。");
    }
    if (studyTurn) {
        return QStringLiteral("请在普通对话中发送待提交的作业文件。");
    }
    // Preparing a submission is a protocol-1 capability only.
    if (capabilities.agentProtocolVersion != 1) {
        return QStringLiteral("当前Mirel服务暂不支持从对话准备作业文件提交。");
    }
    return std::nullopt;
}

QString assistantAgentQuestion(const QString& prompt, const QList<AssistantInputAttachment>& assignmentFiles)
{
    if (assignmentFiles.isEmpty()) {
        return prompt;
    }
    QStringList files;
    for (const AssistantInputAttachment& file : assignmentFiles) {
        // The first size that is known is shown: the local count, then the resource count, then
        // the length of the bytes held in memory.
        const qint64 bytes = file.localByteCount ? *file.localByteCount
            : file.resourceByteCount             ? *file.resourceByteCount
                                                 : qint64(file.bytes.size());
        files.append(file.name + QStringLiteral("（") + QString::number(bytes) + QStringLiteral(" 字节）"));
    }
    return prompt + QStringLiteral("\n\n本机已选择待提交作业文件：") + files.join(QStringLiteral("、"))
        + QStringLiteral("。这些文件仅作为本机提交引用，请定位唯一作业后生成 upload_assignment_file "
                         "动作；不要声称已读取文件内容，也不要声称已完成提交。");
}

QString assistantUserMessageContent(
    const QString& visibleText, const QList<AssistantInputAttachment>& attachments, bool studyTurn)
{
    if (attachments.isEmpty() || studyTurn) {
        return visibleText;
    }
    QStringList names;
    for (const AssistantInputAttachment& attachment : attachments) {
        names.append(attachment.name);
    }
    return visibleText + QStringLiteral("\n\n附件：") + names.join(QStringLiteral("、"));
}

QList<AssistantConversationMessage> assistantTurnHistory(
    const QList<AssistantStoredMessage>& messages, const std::optional<AssistantStudyMessageContext>& studyContext)
{
    QList<AssistantConversationMessage> history;
    for (const AssistantStoredMessage& message : messages) {
        if (message.isError) {
            continue;
        }
        // Outside a study turn this test is skipped, so messages of earlier study turns stay in
        // the history. Inside one, a message without a study context is dropped like one of
        // another type.
        if (studyContext && (!message.studyContext || message.studyContext->type != studyContext->type)) {
            continue;
        }
        history.append({ message.role, message.content });
    }
    return history;
}

AssistantTurnRoute assistantTurnRoute(
    const AssistantCapabilities& capabilities, bool hasAttachmentsToRead, bool studyTurn)
{
    // Must come first: a study turn with attachments to read is still a study turn.
    if (studyTurn) {
        return AssistantTurnRoute::study;
    }
    // Files to read lead to the planned route whatever the protocol version. Without them version
    // 0 is planned and version 1 goes to the agent.
    if (hasAttachmentsToRead || capabilities.agentProtocolVersion < 1) {
        return AssistantTurnRoute::planned;
    }
    return AssistantTurnRoute::agent;
}

QList<AssistantContextSource> assistantOfferedSources(const AssistantCapabilities& capabilities)
{
    QList<AssistantContextSource> sources;
    // Walks the program's own list and not the backend's, so a name that is unknown here is
    // ignored and a name sent twice adds its source once.
    for (const AssistantContextSource source : allAssistantContextSources()) {
        if (capabilities.contextSources.contains(wireName(source))) {
            sources.append(source);
        }
    }
    return sources;
}

QList<AssistantActionType> assistantOfferedActions(const AssistantCapabilities& capabilities)
{
    QList<AssistantActionType> actions;
    for (const AssistantActionType type : allAssistantActionTypes()) {
        if (capabilities.actions.contains(wireName(type))) {
            actions.append(type);
        }
    }
    return actions;
}

QString assistantStudyProgressLine(const AssistantStudyMessageContext& studyContext)
{
    return studyContext.type == AssistantStudyEntryType::organization ? QStringLiteral("Mirel正在调用学业整理技能")
                                                                      : QStringLiteral("Mirel正在调用课件问答技能");
}

} // namespace orvu
