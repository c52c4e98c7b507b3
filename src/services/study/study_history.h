#pragma once

#include "models/assistant/assistant_conversation.h"

#include <QList>
#include <QString>

namespace orvu {

// The study conversations of a document that hold at least one question, newest first.
[[nodiscard]] QList<AssistantConversation> studyQuestionConversationsForDocument(
    const QList<AssistantConversation>& conversations, const QString& key);

// The title a study conversation is listed under: its first question (white space folded, cut to
// 34 characters and "…"), else its document's title, else its own title.
[[nodiscard]] QString studyConversationDisplayTitle(const AssistantConversation& conversation);

// Whether the message is about the page in that role: its study context has the type and lists it.
[[nodiscard]] bool studyMessageCovers(
    const AssistantStoredMessage& message, AssistantStudyEntryType type, std::optional<int> page = std::nullopt);

} // namespace orvu
