#pragma once

#include "core/instant.h"
#include "core/json.h"
#include "models/assistant/assistant_models.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orvu {

// A tool the backend used while analysing a mail ("web_search" and how it went).
struct MailRadarToolUse {
    QString name;
    QString status;
    QString query;

    // Each field text or absent (empty); another kind of value is an AssistantTypeError.
    [[nodiscard]] static MailRadarToolUse fromJson(const Json& map);
    bool operator==(const MailRadarToolUse&) const = default;
};

// What the radar's analyser asks the backend about one inbox mail.
struct MailRadarRemoteRequest {
    QString analysisRequestId; // a version-4 UUID, the backend's idempotency key
    qint64 uid = 0;
    qint64 mailboxUidValidity = 0;
    QString senderName;
    QString senderEmail;
    QString subject;
    Instant receivedAt;
    QString bodyExcerpt;
    QString recipients;
    QString cc;
    QString listId;
    QString precedence;
    QString replyHeaders;
    QString attachmentContext;
    QStringList sourceLinks; // in order; the backend cites them by position from 1
    QList<AssistantInputAttachment> attachments;
};

// The backend's analysis of one mail: its result object as sent, the tools it used and the
// memories it suggests.
struct MailRadarRemoteAnalysis {
    Json result = Json::object();
    QList<MailRadarToolUse> toolUses; // at most 2, each with a name and a status
    QList<AssistantMemorySuggestion> memorySuggestions; // at most 3

    // "邮件雷达响应格式无效。" without the result object or either list.
    [[nodiscard]] static MailRadarRemoteAnalysis fromJson(const Json& map);
    bool operator==(const MailRadarRemoteAnalysis&) const = default;
};

} // namespace orvu
