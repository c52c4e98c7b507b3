#pragma once

#include "models/assistant/assistant_conversation.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvu {

// Two copies of one conversation merged: the copy that takes the id, and the older copy kept as a
// branch of it when the two went different ways.
struct AssistantConversationMerge {
    AssistantConversation primary;
    std::optional<AssistantConversation> divergent;
};

// The conversations that hold at least one message: empty ones never leave the device.
[[nodiscard]] QList<AssistantConversation> conversationsWithMessages(const QList<AssistantConversation>& conversations);

// Same role, content and creation time; feedback, suggestions and actions do not count.
[[nodiscard]] bool sameMessageCore(const AssistantStoredMessage& a, const AssistantStoredMessage& b);

// The id under which the older copy of a divergence survives. It depends only on that copy's
// compact JSON, so every device that merges the same divergence names it the same way.
[[nodiscard]] QString divergentConversationId(const AssistantConversation& older);

// One copy continues the other: the longer one wins, with the feedback of the newer copy. They
// diverged: the newer copy wins and the older one becomes a branch of it.
[[nodiscard]] AssistantConversationMerge mergeSameConversation(
    const AssistantConversation& remote, const AssistantConversation& local);

// The union of both lists by id, merged where both hold a conversation, newest first, at most 36.
[[nodiscard]] QList<AssistantConversation> mergeConversationSnapshots(
    const QList<AssistantConversation>& local, const QList<AssistantConversation>& remote);

} // namespace orvu
