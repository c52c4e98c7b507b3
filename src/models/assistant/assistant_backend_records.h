#pragma once

#include "core/json.h"
#include "models/assistant/assistant_conversation.h"
#include "models/assistant/assistant_enums.h"
#include "models/assistant/assistant_memory_entry.h"
#include "models/mail_radar/mail_radar_item.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace orvu {

// This month's token allowance. The other fields of the answer are checked, not kept.
struct AssistantQuota {
    std::optional<qint64> remainingTokens;
    bool unlimited = false;

    [[nodiscard]] static AssistantQuota fromJson(const Json& map);
    bool operator==(const AssistantQuota&) const = default;
};

// What one answer cost; checked, nothing kept.
struct AssistantTokenUsage {
    static void check(const Json& map);
};

// What the backend offers this account, which steers the controller and the agent protocol.
struct AssistantCapabilities {
    bool available = false;
    QStringList contextSources; // distinct, in the order sent
    QStringList actions; // distinct, in the order sent
    qint64 agentProtocolVersion = 0;
    qint64 agentMaxOutputTokens = 2000; // 256..4096
    qint64 agentExecutionBudgetSeconds = 480; // 60..540
    QList<AssistantThinkingMode> thinkingModes; // distinct, canonical order

    // Lists: "Mirel服务能力列表格式无效。"; bounded integers: "Mirel服务能力数字字段格式无效。".
    [[nodiscard]] static AssistantCapabilities fromJson(const Json& map);
    bool operator==(const AssistantCapabilities&) const = default;
};

struct AssistantMemorySnapshot {
    qint64 version = 0;
    QList<AssistantMemoryEntry> entries;
    bool operator==(const AssistantMemorySnapshot&) const = default;
};

struct AssistantHistorySnapshot {
    qint64 version = 0;
    QList<AssistantConversation> conversations;
    bool operator==(const AssistantHistorySnapshot&) const = default;
};

struct MailRadarSnapshot {
    qint64 version = 0;
    QList<MailRadarItem> items;
    bool operator==(const MailRadarSnapshot&) const = default;
};

// A study document as the backend keeps it for study windows.
struct AssistantStudyDocumentCopy {
    QByteArray bytes;
    QString contentType;
    bool operator==(const AssistantStudyDocumentCopy&) const = default;
};

// What a long operation reports while it runs.
struct AiAssistantRemoteProgress {
    std::optional<QString> status;
    QString stage;
    std::optional<qint64> attempt;
    std::optional<qint64> maxAttempts;
    bool operator==(const AiAssistantRemoteProgress&) const = default;
};

} // namespace orvu
