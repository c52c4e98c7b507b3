#pragma once

#include "core/clock.h"
#include "core/exceptions.h"
#include "core/periodic_timer.h"
#include "core/write_chain.h"
#include "services/mail/imap_client.h"
#include "services/mail/mail_service.h"

#include <QMetaObject>

#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace orvu {

// The mail service over our own IMAP and SMTP clients. (Named without the leading underscore of
// its design name: such names are reserved in C++.)
class IoMailService final : public MailService {
    Q_OBJECT

public:
    // Production code leaves every field empty: hosts come from the configuration and the ports
    // are the standard implicit-TLS ones. Tests route the clients to their own servers.
    struct Options {
        std::optional<QString> imapHost;
        std::optional<quint16> imapPort;
        std::optional<QString> smtpHost;
        std::optional<quint16> smtpPort;
        std::optional<std::chrono::milliseconds> connectTimeLimit;
        std::optional<std::chrono::milliseconds> responseTimeLimit;
        std::optional<std::chrono::milliseconds> pollInterval;
        std::optional<std::chrono::milliseconds> idleRenewal;
        std::optional<std::chrono::milliseconds> reconnectFirstWait;
        std::shared_ptr<Delay> delay; // the client's reconnect waits
        PeriodicTimerFactory timers; // IDLE renewal and polling
        // Each IMAP command line as sent (AUTHENTICATE redacted); for tests.
        std::function<void(const QByteArray&)> imapTrace;
    };

    explicit IoMailService(Options options = {}, QObject* parent = nullptr);
    ~IoMailService() override;

    [[nodiscard]] QCoro::Task<MailFolderSnapshot> fetchFolder(MailAccessCredentials credentials, MailFolder folder,
        int page, std::optional<qint64> expectedMailboxUidValidity, int pageSize = 25) override;
    [[nodiscard]] QCoro::Task<QList<MailMessageSummary>> searchFolder(
        MailAccessCredentials credentials, MailFolder folder, QString query, MailSearchScope scope) override;
    [[nodiscard]] QCoro::Task<MailMessageDetail> readMessage(MailAccessCredentials credentials,
        std::optional<qint64> expectedUidValidity, MailFolder folder, qint64 uid, bool markAsSeen = true) override;
    [[nodiscard]] QCoro::Task<QByteArray> downloadAttachment(MailAccessCredentials credentials,
        std::optional<qint64> mailboxUidValidity, MailFolder folder, QString partId, qint64 uid) override;
    [[nodiscard]] QCoro::Task<> markMessagesSeen(MailAccessCredentials credentials,
        std::optional<qint64> mailboxUidValidity, MailFolder folder, QList<qint64> uids) override;
    [[nodiscard]] QCoro::Task<> deleteMessages(MailAccessCredentials credentials,
        std::optional<qint64> mailboxUidValidity, MailFolder folder, QList<qint64> uids) override;
    [[nodiscard]] QCoro::Task<> restoreMessages(MailAccessCredentials credentials,
        std::optional<qint64> mailboxUidValidity, QList<qint64> uids, QString ownEmail) override;
    [[nodiscard]] QCoro::Task<std::optional<MailDraftIdentity>> saveDraft(MailComposeData composeData,
        MailAccessCredentials credentials, std::optional<qint64> draftUid,
        std::optional<qint64> draftUidValidity) override;
    [[nodiscard]] QCoro::Task<> sendEmail(MailComposeData composeData, MailAccessCredentials credentials) override;
    [[nodiscard]] QCoro::Task<> startInboxMonitoring(MailAccessCredentials credentials) override;
    [[nodiscard]] QCoro::Task<> stopInboxMonitoring() override;
    [[nodiscard]] QCoro::Task<> close() override;

    // The mapping of every failure to what the user sees (public for its table test). Socket and
    // connection failures also discard the connection, so the next operation opens a new one.
    [[nodiscard]] MailServiceException _mapError(std::exception_ptr error);
    [[nodiscard]] static bool _looksLikeConnectionFailure(const QString& lowerCaseMessage);
    static void _verifyMailboxIdentity(
        std::optional<qint64> actual, std::optional<qint64> expected, MailFolder folder, bool requireExpected);

    // For tests: whether monitoring is on, and whether the current client is monitoring now.
    [[nodiscard]] bool isMonitoringRequested() const { return _monitoring; }
    [[nodiscard]] bool isClientMonitoring() const;
    [[nodiscard]] int connectionGeneration() const { return _generation; }

protected:
    using ClientPtr = std::shared_ptr<imap::ImapClient>;
    using CacheKey = std::tuple<MailFolder, std::optional<qint64>, qint64>;

    // Runs an operation after the previous one ended; monitoring pauses around it and every
    // failure comes out mapped.
    template <typename T, typename F> QCoro::Task<T> _serialize(F operation);
    QCoro::Task<ClientPtr> _ensureConnected(MailAccessCredentials credentials);
    QCoro::Task<> _closeConnection();
    void _discardBrokenConnection();
    void _discardStaleMailboxCache(MailFolder folder, std::optional<qint64> uidValidity);
    void _cacheEnvelope(const CacheKey& key, const imap::FetchedMessage& message);
    // The message's cache entry with its envelope and body structure, fetched where missing.
    QCoro::Task<imap::FetchedMessage> _loadStructure(ClientPtr client, CacheKey key);
    // The mailbox path with a special-use flag ("\\Trash"), the mailbox list loaded when needed.
    QCoro::Task<QByteArray> _specialMailbox(ClientPtr client, QByteArray flag, QByteArray fallback);
    // Removes messages flagged \\Deleted: only ours by UID EXPUNGE where the server offers it.
    QCoro::Task<> _expungeUids(ClientPtr client, QByteArray uidSet);
    [[nodiscard]] QString _incomingHost() const;
    [[nodiscard]] QString _outgoingHost() const;

    Options _options;
    ClientPtr _client;
    ClientPtr _connectingClient;
    std::optional<MailAccessCredentials> _credentials;
    int _generation = 0;
    WriteChain _queue;
    QList<QMetaObject::Connection> _subscription;
    bool _monitoring = false;
    std::map<CacheKey, imap::FetchedMessage> _cache;
};

} // namespace orvu
