#pragma once

#include "core/write_chain.h"
#include "services/mail/mail_service.h"

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace orvu::test {

// A MailService for page and controller tests: every operation is logged, runs on one serial queue
// like the real service's, and answers from a handler the test sets (defaults: empty results).
// Queued failures and delays apply to the next calls of an operation, in order.
class ScriptedMailService final : public MailService {
    Q_OBJECT

public:
    struct Call {
        QString operation; // "fetchFolder", "readMessage", "sendEmail", ...
        MailAccessCredentials credentials;
        MailFolder folder = MailFolder::inbox;
        int page = 0;
        std::optional<qint64> uidValidity;
        QList<qint64> uids; // the one UID of readMessage and downloadAttachment too
        QString text; // query, part id or own address
        MailSearchScope scope = MailSearchScope::allText;
        bool markAsSeen = false;
        std::optional<MailComposeData> compose;
        std::optional<qint64> draftUid;
    };

    std::function<MailFolderSnapshot(const Call&)> onFetchFolder;
    std::function<QList<MailMessageSummary>(const Call&)> onSearchFolder;
    std::function<MailMessageDetail(const Call&)> onReadMessage;
    std::function<QByteArray(const Call&)> onDownloadAttachment;
    std::function<std::optional<MailDraftIdentity>(const Call&)> onSaveDraft;
    // Runs for the operations without a result (seen, delete, restore, send, monitoring, close).
    std::function<void(const Call&)> onOther;

    // The next call of the operation fails with this error (after its delay, if any).
    void failNext(const QString& operation, MailServiceException error);
    // The next call of the operation waits this long (a real event-loop wait) before answering.
    void delayNext(const QString& operation, std::chrono::milliseconds delay);
    // Broadcasts one inbox change, as a new message would.
    void emitInboxChange() { Q_EMIT inboxChanges(); }

    [[nodiscard]] const QList<Call>& calls() const { return _calls; }
    [[nodiscard]] QStringList operations() const;
    [[nodiscard]] bool isMonitoring() const { return _monitoring; }
    [[nodiscard]] int closeCount() const { return _closes; }
    // Calls started but not finished.
    [[nodiscard]] int running() const { return _running; }

    QCoro::Task<MailFolderSnapshot> fetchFolder(MailAccessCredentials credentials, MailFolder folder, int page,
        std::optional<qint64> expectedMailboxUidValidity, int pageSize = 25) override;
    QCoro::Task<QList<MailMessageSummary>> searchFolder(
        MailAccessCredentials credentials, MailFolder folder, QString query, MailSearchScope scope) override;
    QCoro::Task<MailMessageDetail> readMessage(MailAccessCredentials credentials,
        std::optional<qint64> expectedUidValidity, MailFolder folder, qint64 uid, bool markAsSeen = true) override;
    QCoro::Task<QByteArray> downloadAttachment(MailAccessCredentials credentials,
        std::optional<qint64> mailboxUidValidity, MailFolder folder, QString partId, qint64 uid) override;
    QCoro::Task<> markMessagesSeen(MailAccessCredentials credentials, std::optional<qint64> mailboxUidValidity,
        MailFolder folder, QList<qint64> uids) override;
    QCoro::Task<> deleteMessages(MailAccessCredentials credentials, std::optional<qint64> mailboxUidValidity,
        MailFolder folder, QList<qint64> uids) override;
    QCoro::Task<> restoreMessages(MailAccessCredentials credentials, std::optional<qint64> mailboxUidValidity,
        QList<qint64> uids, QString ownEmail) override;
    QCoro::Task<std::optional<MailDraftIdentity>> saveDraft(MailComposeData composeData,
        MailAccessCredentials credentials, std::optional<qint64> draftUid,
        std::optional<qint64> draftUidValidity) override;
    QCoro::Task<> sendEmail(MailComposeData composeData, MailAccessCredentials credentials) override;
    QCoro::Task<> startInboxMonitoring(MailAccessCredentials credentials) override;
    QCoro::Task<> stopInboxMonitoring() override;
    QCoro::Task<> close() override;

private:
    template <typename T> QCoro::Task<T> _run(Call call, std::function<T(const Call&)> handler);
    QCoro::Task<> _runVoid(Call call);

    QList<Call> _calls;
    QHash<QString, QList<MailServiceException>> _failures;
    QHash<QString, QList<std::chrono::milliseconds>> _delays;
    WriteChain _queue;
    bool _monitoring = false;
    int _closes = 0;
    int _running = 0;
};

} // namespace orvu::test
