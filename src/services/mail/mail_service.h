#pragma once

#include "core/exceptions.h"
#include "models/mail/mail_models.h"

#include <QObject>

#include <QCoroTask>

#include <optional>

namespace orvu {

// The one way the application reads and writes the university mailbox. Each user owns its own
// instance and closes it when done. Every operation runs after the previous one has ended and
// fails only with MailServiceException.
class MailService : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~MailService() override = default;

    // One page of a folder, counted from the newest message; past page 1 the caller must name the
    // folder's UIDVALIDITY it last saw.
    [[nodiscard]] virtual QCoro::Task<MailFolderSnapshot> fetchFolder(MailAccessCredentials credentials,
        MailFolder folder, int page, std::optional<qint64> expectedMailboxUidValidity, int pageSize = 25)
        = 0;

    // Every message of the folder that matches the query (trimmed, case-insensitive) in the scope,
    // newest first; a blank query gives nothing without asking the server.
    [[nodiscard]] virtual QCoro::Task<QList<MailMessageSummary>> searchFolder(
        MailAccessCredentials credentials, MailFolder folder, QString query, MailSearchScope scope)
        = 0;
    [[nodiscard]] virtual QCoro::Task<MailMessageDetail> readMessage(MailAccessCredentials credentials,
        std::optional<qint64> expectedUidValidity, MailFolder folder, qint64 uid, bool markAsSeen = true)
        = 0;
    [[nodiscard]] virtual QCoro::Task<QByteArray> downloadAttachment(MailAccessCredentials credentials,
        std::optional<qint64> mailboxUidValidity, MailFolder folder, QString partId, qint64 uid)
        = 0;
    [[nodiscard]] virtual QCoro::Task<> markMessagesSeen(MailAccessCredentials credentials,
        std::optional<qint64> mailboxUidValidity, MailFolder folder, QList<qint64> uids)
        = 0;
    // Into the trash (from the trash: for good).
    [[nodiscard]] virtual QCoro::Task<> deleteMessages(MailAccessCredentials credentials,
        std::optional<qint64> mailboxUidValidity, MailFolder folder, QList<qint64> uids)
        = 0;
    // From the trash back to Drafts, Sent Messages or the inbox, as each message most likely came.
    [[nodiscard]] virtual QCoro::Task<> restoreMessages(MailAccessCredentials credentials,
        std::optional<qint64> mailboxUidValidity, QList<qint64> uids, QString ownEmail)
        = 0;
    // Stores the draft (replacing the one saved before, when its identity is given); the new
    // draft's identity when the server tells it.
    [[nodiscard]] virtual QCoro::Task<std::optional<MailDraftIdentity>> saveDraft(MailComposeData composeData,
        MailAccessCredentials credentials, std::optional<qint64> draftUid, std::optional<qint64> draftUidValidity)
        = 0;
    // Submits over SMTP and keeps a copy in the sent-mail folder.
    [[nodiscard]] virtual QCoro::Task<> sendEmail(MailComposeData composeData, MailAccessCredentials credentials) = 0;

    // Watches the inbox (IDLE, else polling) between operations; inboxChanges() reports arrivals.
    [[nodiscard]] virtual QCoro::Task<> startInboxMonitoring(MailAccessCredentials credentials) = 0;
    [[nodiscard]] virtual QCoro::Task<> stopInboxMonitoring() = 0;
    // Ends monitoring and the connection; the next operation connects again.
    [[nodiscard]] virtual QCoro::Task<> close() = 0;

Q_SIGNALS:
    // Something new may be in the inbox (a message arrived, or the connection came back and what
    // arrived meanwhile is unknown). Carries nothing; listeners hear only later events.
    void inboxChanges();
};

} // namespace orvu
