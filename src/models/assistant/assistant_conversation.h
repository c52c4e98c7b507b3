#pragma once

#include "core/instant.h"
#include "core/json.h"
#include "models/assistant/assistant_action.h"
#include "models/assistant/assistant_enums.h"
#include "models/assistant/assistant_models.h"
#include "models/assistant/assistant_study_document.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvu {

// What AssistantStoredMessage::copyWith changes: the feedback (cleared, or replaced when given)
// and the memory suggestions when given.
struct AssistantStoredMessageChanges {
    bool clearFeedback = false;
    std::optional<AssistantMessageFeedback> feedback {};
    std::optional<QList<AssistantMemorySuggestion>> memorySuggestions {};
};

struct AssistantConversationChanges {
    std::optional<QString> title {};
    std::optional<Instant> updatedAt {};
    std::optional<QString> branchGroupId {};
    std::optional<qint64> branchedFromMessageIndex {};
};

// One message of a stored conversation, as the history store keeps it and the backend syncs it.
struct AssistantStoredMessage {
    QString role; // "user" or "assistant"
    QString content; // not blank, kept untrimmed
    Instant createdAt;
    QList<AssistantAction> actions;
    QList<AssistantSuggestion> suggestions; // at most 5
    QList<AssistantMemorySuggestion> memorySuggestions; // at most 3
    bool isError = false;
    bool compactError = false; // shown in the compact network-failure form
    std::optional<QString> retryMessage {}; // the question to send again
    // Kept in memory with a failed reply for its retry; never written.
    QList<AssistantInputAttachment> retryAttachments {};
    std::optional<AssistantMessageFeedback> feedback {};
    QList<AssistantActivity> activities {}; // at most 32
    std::optional<AssistantStudyMessageContext> studyContext {};

    [[nodiscard]] bool isUser() const { return role == QLatin1String("user"); }
    [[nodiscard]] bool canRetry() const;

    [[nodiscard]] Json toJson() const;
    // FormatException "Mirel本地消息格式无效。" for a bad role, content or time, "Mirel本地建议选项格式无效。"
    // for what the message may not carry; the records inside raise their own messages. A
    // non-text time is an AssistantTypeError.
    [[nodiscard]] static AssistantStoredMessage fromJson(const Json& map);

    [[nodiscard]] AssistantStoredMessage copyWith(const AssistantStoredMessageChanges& changes) const;

    bool operator==(const AssistantStoredMessage&) const = default;
};

// One conversation of the history, oldest message first. A study conversation is about one
// document and each of its messages names the pages it is about; a general one has neither.
struct AssistantConversation {
    QString id; // not empty
    QString title; // may be empty
    Instant createdAt;
    Instant updatedAt;
    QList<AssistantStoredMessage> messages;
    std::optional<QString> branchGroupId {}; // shared by conversations branched from one another
    std::optional<qint64> branchedFromMessageIndex {};
    AssistantConversationKind kind = AssistantConversationKind::general;
    std::optional<AssistantStudyDocument> studyDocument {}; // present exactly for study ones

    [[nodiscard]] Json toJson() const;
    // A message that fails its reader with a FormatException is dropped (and logged); a
    // malformed conversation raises "Mirel本地会话格式无效。", "Mirel本地分支格式无效。" or
    // "Mirel学业会话消息格式无效。"; a type error ends the read.
    [[nodiscard]] static AssistantConversation fromJson(const Json& map);

    // The messages are replaced; each given value replaces its field, so a copy never removes a
    // branch marker. Id, creation time, kind and document are kept.
    [[nodiscard]] AssistantConversation copyWith(
        QList<AssistantStoredMessage> newMessages, const AssistantConversationChanges& changes = {}) const;

    bool operator==(const AssistantConversation&) const = default;
};

} // namespace orvu
