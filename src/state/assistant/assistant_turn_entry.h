#pragma once

#include "models/assistant/assistant_action.h"
#include "models/assistant/assistant_backend_records.h"
#include "models/assistant/assistant_conversation.h"
#include "models/assistant/assistant_models.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvu {

// A turn's attachments: local assignment files are never uploaded, only referenced by an action;
// everything else is for Mirel to read.
struct AssistantTurnAttachments {
    QList<AssistantInputAttachment> assignmentFiles;
    QList<AssistantInputAttachment> toRead;
};

[[nodiscard]] AssistantTurnAttachments splitAssistantTurnAttachments(const QList<AssistantInputAttachment>& all);

// The question as sent: the trimmed text, or a default one for attachments sent without text.
[[nodiscard]] QString assistantTurnPrompt(const QString& text, const AssistantTurnAttachments& attachments);

// Why the backend or the attachments refuse the turn before it starts, for the banner, or none.
[[nodiscard]] std::optional<QString> assistantTurnRefusal(
    const AssistantCapabilities& capabilities, const AssistantTurnAttachments& attachments, bool studyTurn);

// The agent's question: with assignment files, a note that names them and says what may be
// claimed about them.
[[nodiscard]] QString assistantAgentQuestion(
    const QString& prompt, const QList<AssistantInputAttachment>& assignmentFiles);

// What the user message shows: the visible text, and the attachment names outside study turns.
[[nodiscard]] QString assistantUserMessageContent(
    const QString& visibleText, const QList<AssistantInputAttachment>& attachments, bool studyTurn);

// The history sent with a question: no failure notices, and in a study turn only messages of the
// same kind of study entry.
[[nodiscard]] QList<AssistantConversationMessage> assistantTurnHistory(
    const QList<AssistantStoredMessage>& messages, const std::optional<AssistantStudyMessageContext>& studyContext);

enum class AssistantTurnRoute { study, planned, agent };

[[nodiscard]] AssistantTurnRoute assistantTurnRoute(
    const AssistantCapabilities& capabilities, bool hasAttachmentsToRead, bool studyTurn);

// The sources and actions the backend offers, in declaration order.
[[nodiscard]] QList<AssistantContextSource> assistantOfferedSources(const AssistantCapabilities& capabilities);
[[nodiscard]] QList<AssistantActionType> assistantOfferedActions(const AssistantCapabilities& capabilities);

// The progress line of a study turn.
[[nodiscard]] QString assistantStudyProgressLine(const AssistantStudyMessageContext& studyContext);

} // namespace orvu
