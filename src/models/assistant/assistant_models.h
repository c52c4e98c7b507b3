#pragma once

#include "core/json.h"
#include "models/assistant/assistant_enums.h"
#include "models/assistant/assistant_json.h"
#include "models/assistant/assistant_study_document.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvu {

// A follow-up choice offered under a reply; the free-text choice is the one "other".
struct AssistantSuggestion {
    QString label; // trimmed, 1 to 40 characters; exactly "其他" for the free-text choice
    QString message; // trimmed, at most 300 characters; empty for the free-text choice
    bool isOther = false;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static AssistantSuggestion fromJson(const Json& map);

    bool operator==(const AssistantSuggestion&) const = default;
};

// A proposal to remember something, attached to a reply.
struct AssistantMemorySuggestion {
    QString content; // trimmed, 1 to 1000 characters
    AssistantMemorySuggestionStatus status = AssistantMemorySuggestionStatus::pending;
    QString memoryType = QStringLiteral("persona"); // "episodic", "instruction" or "persona"
    QString sourceId; // empty when none

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static AssistantMemorySuggestion fromJson(const Json& map);
    // The user edited, saved or dismissed it: same type and source.
    [[nodiscard]] AssistantMemorySuggestion copyWith(
        const QString& newContent, AssistantMemorySuggestionStatus newStatus) const;

    bool operator==(const AssistantMemorySuggestion&) const = default;
};

// One progress line of a turn, shown under its reply.
struct AssistantActivity {
    // A turn whose answer never arrived keeps its question under this line.
    [[nodiscard]] static QString networkLostLabel();

    QString label; // trimmed, not empty, at most 160 characters
    bool completed = true;
    bool failed = false;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static AssistantActivity fromJson(const Json& map);
    // The running line, now completed.
    [[nodiscard]] AssistantActivity copyWith() const;

    bool operator==(const AssistantActivity&) const = default;
};

// Which pages of a study document a message is about.
struct AssistantStudyMessageContext {
    AssistantStudyEntryType type = AssistantStudyEntryType::question;
    QList<qint64> pages; // ascending, distinct, each at least 1; 1 to 120 of them
    QString scope; // 1 to 32 characters, untrimmed

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static AssistantStudyMessageContext fromJson(const Json& map);

    bool operator==(const AssistantStudyMessageContext&) const = default;
};

// A file attached to a question. A reference to a local assignment file stands for a file an
// action will upload and never leaves the device.
struct AssistantInputAttachment {
    QString name;
    QString mimeType;
    QByteArray bytes;
    std::optional<QString> resourceId {}; // a file of the resource library
    std::optional<qint64> resourceByteCount {};
    std::optional<QString> localFilePath {};
    std::optional<qint64> localByteCount {};

    [[nodiscard]] bool isLocalFileReference() const;
    [[nodiscard]] bool isResourceReference() const;
    // Sent to the backend only; raises AssistantStateError for a local-file reference.
    [[nodiscard]] Json toJson() const;

    bool operator==(const AssistantInputAttachment&) const = default;
};

// One history item sent with a question.
struct AssistantConversationMessage {
    QString role; // "user" or "assistant"
    QString content;

    [[nodiscard]] Json toJson() const;

    bool operator==(const AssistantConversationMessage&) const = default;
};

} // namespace orvu
