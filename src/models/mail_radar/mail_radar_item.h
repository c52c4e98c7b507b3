#pragma once

#include "core/instant.h"
#include "core/json.h"
#include "models/assistant/assistant_models.h"
#include "models/mail/mail_models.h"
#include "models/mail_radar/mail_radar_remote.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace orvu {

// Members in this order: the order of sorting by priority, urgent first.
enum class MailRadarPriority { urgent, high, normal, low };
enum class MailRadarCategory { direct, deadline, action, event, notice, system, lowPriority };
enum class MailRadarSenderRole { teacher, student, personal, department, system, unknown };

[[nodiscard]] const QList<MailRadarPriority>& allMailRadarPriorities();
[[nodiscard]] const QList<MailRadarCategory>& allMailRadarCategories();
[[nodiscard]] const QList<MailRadarSenderRole>& allMailRadarSenderRoles();

// The member's name, which is also its JSON value.
[[nodiscard]] QString memberName(MailRadarPriority priority);
[[nodiscard]] QString memberName(MailRadarCategory category);
[[nodiscard]] QString memberName(MailRadarSenderRole role);

// What the radar shows: "紧急", "直接来信", "教师", ...
[[nodiscard]] QString label(MailRadarPriority priority);
[[nodiscard]] QString label(MailRadarCategory category);
[[nodiscard]] QString label(MailRadarSenderRole role);

// The member whose name is exactly the text (case counts), else nothing.
[[nodiscard]] std::optional<MailRadarPriority> mailRadarPriorityNamed(QStringView name);
[[nodiscard]] std::optional<MailRadarCategory> mailRadarCategoryNamed(QStringView name);
[[nodiscard]] std::optional<MailRadarSenderRole> mailRadarSenderRoleNamed(QStringView name);

// A time as the radar holds it: either a UTC value or a local wall-clock value. It is written
// back the way it was read (UTC with "Z", local without an offset), so a record from another
// device keeps its form.
struct MailRadarTime {
    Instant instant;
    bool isUtc = true;

    [[nodiscard]] static MailRadarTime utc(Instant instant) { return { instant, true }; }
    [[nodiscard]] static MailRadarTime local(Instant instant) { return { instant, false }; }
    [[nodiscard]] static MailRadarTime nowLocal() { return local(Instant::now()); }
    // UTC for a value with a zone or offset, local for one in local time.
    [[nodiscard]] static MailRadarTime fromDateTime(const QDateTime& dateTime);
    // "…Z" for a UTC value, the local wall clock without offset otherwise; three fraction
    // digits, six when the microseconds are not zero.
    [[nodiscard]] QString toIso8601() const;
    // Any ISO-8601 form Instant reads; text with "Z" or an offset is UTC, other text local.
    [[nodiscard]] static std::optional<MailRadarTime> parse(QStringView text);
    [[nodiscard]] QDateTime toDateTime() const;

    bool operator==(const MailRadarTime&) const = default;
};

// One link of a record's next-step block, by position among the message's own links.
struct MailRadarActionLink {
    QString label;
    qint64 sourceIndex = 0; // from 1, into extractMailRadarHttpLinks of the same message

    [[nodiscard]] Json toJson() const;
    bool operator==(const MailRadarActionLink&) const = default;
};

// An image attachment the radar shows next to a record; memory only, never written.
struct MailRadarInlineImage {
    QString name;
    QByteArray bytes;
    bool operator==(const MailRadarInlineImage&) const = default;
};

// What copyWith may change besides the update time; unset members keep their values.
struct MailRadarItemChanges {
    std::optional<MailRadarCategory> category {};
    std::optional<bool> completed {};
    std::optional<bool> isUnread {};
    std::optional<bool> userCorrectedCategory {};
    std::optional<QString> analysisRequestId {};
    std::optional<QList<AssistantMemorySuggestion>> memorySuggestions {};
};

// One analysed inbox message of the mail radar. An immutable value: copyWith is the only way to
// change one.
struct MailRadarItem {
    QString key; // "<UIDVALIDITY>_<uid>"
    qint64 uid = 0;
    qint64 mailboxUidValidity = 0;
    QString subject;
    QString sender;
    MailRadarTime receivedAt;
    QString summaryZh;
    QString translationZh;
    MailRadarPriority priority = MailRadarPriority::normal;
    MailRadarCategory category = MailRadarCategory::notice;
    MailRadarSenderRole senderRole = MailRadarSenderRole::unknown;
    QString actionZh;
    QList<MailRadarActionLink> actionLinks; // at most 4
    QString deadlineText; // always with a time-zone note when not empty
    QString relatedThreadKey;
    QStringList attachmentNotes; // "<name>：<note>"
    MailRadarTime analyzedAt;
    std::optional<MailRadarTime> updatedAt;
    bool completed = false;
    bool userCorrectedCategory = false;
    bool isRecallNotice = false;
    bool hasInlineImages = false;
    bool isUnread = false;
    bool analysisPending = false;
    QString analysisRequestId;
    QList<MailRadarToolUse> toolUses;
    QList<AssistantMemorySuggestion> memorySuggestions; // at most 3

    [[nodiscard]] static QString keyFor(qint64 mailboxUidValidity, qint64 uid);

    // The 27 keys in field order; "updated_at" falls back to "analyzed_at".
    [[nodiscard]] Json toJson() const;
    // Reads and normalises a stored or synchronised record (recall notices, promotions, deadline
    // zones, inline-image notes). A missing identity or time, or any value of the wrong kind,
    // raises FormatException (or AssistantTypeError inside a tool use).
    [[nodiscard]] static MailRadarItem fromJson(const Json& value);

    [[nodiscard]] MailRadarItem copyWith(MailRadarTime newUpdatedAt, const MailRadarItemChanges& changes = {}) const;
    // The row for opening the message itself.
    [[nodiscard]] MailMessageSummary toSummary() const;

    bool operator==(const MailRadarItem&) const = default;
};

// The deadline trimmed, with "（北京时间 UTC+8）" appended unless it already names a zone.
[[nodiscard]] QString normalizeMailRadarDeadlineTimezone(const QString& text);
[[nodiscard]] bool looksLikeMailRecallSubject(const QString& subject);
// Recruiting, newsletters and sales sent to everyone, which the radar files as notices.
[[nodiscard]] bool looksLikeOptionalBroadcastPromotion(
    const QString& summary, const QString& sender, const QString& subject);
[[nodiscard]] bool looksLikeInlineImageAttachment(const QString& name, const QString& mimeType);
// A note "<name>：…" whose name is an image file.
[[nodiscard]] bool looksLikeInlineImageAttachmentNote(const QString& note);

} // namespace orvu
