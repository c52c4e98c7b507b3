#pragma once

#include "models/mail/mail_access_credentials.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace orvu {

// The four folders the application shows, in the order they are listed. A message is always named
// by folder, the mailbox's UIDVALIDITY and its UID, never by its UID alone.
enum class MailFolder { inbox, sent, drafts, trash };

// Every folder, in listing order.
[[nodiscard]] QList<MailFolder> allMailFolders();
// The fixed IMAP mailbox name ("INBOX", "Sent Messages", "Drafts", "Deleted Messages").
[[nodiscard]] QString mailFolderPath(MailFolder folder);
// The user-facing name ("收件箱", "已发送", "草稿箱", "已删除").
[[nodiscard]] QString mailFolderLabel(MailFolder folder);

enum class MailSearchScope { allText, subject, from, to };

// One row of a folder listing or a search result.
struct MailMessageSummary {
    qint64 uid = 0;
    QString subject;
    QString sender; // "Name <address>" or the bare address
    QString preview; // at most 88 characters and "..."; empty in listings
    bool hasHtml = false;
    std::optional<QDateTime> receivedAt; // the Date header
    bool isSeen = false;
    bool hasAttachments = false;
    MailFolder folder = MailFolder::inbox;
    std::optional<qint64> mailboxUidValidity;

    [[nodiscard]] MailMessageSummary copyWithSeen(bool seen) const;
};

// One loaded page of a folder (the mailbox page merges further pages into it).
struct MailFolderSnapshot {
    QString accountEmail;
    QString incomingHost;
    QString outgoingHost;
    QList<MailMessageSummary> messages; // newest first
    QDateTime fetchedAt; // local time of the fetch
    MailFolder folder = MailFolder::inbox;
    qint64 totalMessages = 0; // the folder's message count as the server reports it
    int currentPage = 1;
    int pageSize = 25;
    std::optional<qint64> mailboxUidValidity;

    // Unseen messages among the loaded ones only.
    [[nodiscard]] int unreadCount() const;
    [[nodiscard]] MailFolderSnapshot copyWithMessages(
        QList<MailMessageSummary> messages, std::optional<int> currentPage = std::nullopt) const;
};

struct MailAttachment {
    QString name; // "未命名附件" when the part names no file
    qint64 size = 0; // 0 when unknown
    QString mimeType; // "application/octet-stream" when unknown
    QString partId; // IMAP body-part id ("2", "1.2"), or the index in the flattened part list
};

// One opened message.
struct MailMessageDetail {
    qint64 uid = 0;
    QString subject;
    QString sender;
    QString recipients; // the To addresses joined by "，", or "未解析到收件人"
    std::optional<QString> cc; // none when the message has no Cc
    std::optional<QDateTime> receivedAt;
    QString plainText;
    std::optional<QString> renderableHtml; // the sanitised, self-contained document
    QList<MailAttachment> attachments;
    std::optional<QString> messageId;
    std::optional<QString> inReplyTo;
    std::optional<QString> references;
    std::optional<QString> listId;
    std::optional<QString> precedence;
    std::optional<qint64> mailboxUidValidity;
    MailFolder folder = MailFolder::inbox;
};

struct MailComposeAttachment {
    QString name; // the file name with its extension
    QByteArray bytes;
};

// An outgoing message as the compose page and the assistant hand-offs build it.
struct MailComposeData {
    QString to; // one address
    std::optional<QString> cc; // one address
    std::optional<QString> bcc; // one address
    QString subject;
    QString body; // plain text
    QList<MailComposeAttachment> attachments;
    std::optional<QString> html; // an HTML alternative, sent but never stored in drafts
    std::optional<QString> inReplyTo;
    std::optional<QString> references;
};

// A draft saved in Drafts, handed back when the same draft is saved again.
struct MailDraftIdentity {
    qint64 uid = 0;
    qint64 uidValidity = 0;
    bool operator==(const MailDraftIdentity&) const = default;
};

} // namespace orvu
