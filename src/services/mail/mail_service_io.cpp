/*
 * Keeps at most one logged-in IMAP connection per service and runs folder listing, inbox
 * monitoring and shutdown over it. Public calls hand their work to _serialize, which queues it and
 * maps its errors; the queued work gets its client from _ensureConnected. _generation moves on
 * whenever a connection is started, closed or discarded, so a login that finishes late can tell
 * that it was overtaken. The service may be destroyed while a coroutine is suspended, so a
 * QPointer is checked after a co_await before members are touched again.
 */
#include "services/mail/mail_service_io.h"
#include "services/mail/mail_service_io_private.h"

#include "config/app_config.h"
#include "core/detach.h"
#include "services/mail/mail_logging.h"
#include "services/mail/mail_message_text.h"
#include "services/mail/mail_protocol_error.h"

#include <QMutex>
#include <QPointer>

#include <algorithm>

namespace orvu {

using namespace mail_messages;

namespace {

// Hosts are normalised once per configured value (once per process in production).
QString cachedHost(const QString& raw, const QString& key)
{
    // Both statics are shared by all service instances, hence the mutex.
    static QMutex mutex;
    static QHash<QString, QString> normalised;
    // The setting's name is part of the key because normalisation receives it too; the same host
    // text under the IMAP and SMTP settings gives two entries.
    const QString cacheKey = key + u'\n' + raw;
    {
        QMutexLocker lock(&mutex);
        const auto found = normalised.constFind(cacheKey);
        if (found != normalised.constEnd()) {
            return *found;
        }
    }
    // Normalising runs outside the lock. Two threads may both do it for a new value, and the
    // second insert just overwrites the first. A failure is not stored, so an unusable setting is
    // parsed and logged again on the next call.
    try {
        const QString host = AppConfig::normalizedMailHost(raw, key);
        QMutexLocker lock(&mutex);
        normalised.insert(cacheKey, host);
        return host;
    } catch (const FormatException& error) {
        qCWarning(lcMail) << "mail host setting unusable:" << error.message();
        throw MailServiceException(kLoadFailed);
    }
}

// The pointer is taken by value so that the coroutine frame keeps the client alive until the
// disconnect ends, even when the caller detaches the task and drops its own reference.
QCoro::Task<> disconnectQuietly(std::shared_ptr<imap::ImapClient> client)
{
    if (client) {
        co_await client->disconnectFromServer();
    }
}

} // namespace

IoMailService::IoMailService(Options options, QObject* parent)
    : MailService(parent)
    , _options(std::move(options))
{
}

// A destructor cannot co_await an orderly logout, so both the client still logging in and the
// established one are aborted. The signal connections go first, so that nothing the clients emit
// while aborting is relayed as inboxChanges.
IoMailService::~IoMailService()
{
    for (const QMetaObject::Connection& connection : std::as_const(_subscription)) {
        QObject::disconnect(connection);
    }
    if (_connectingClient) {
        _connectingClient->abortConnection();
    }
    if (_client) {
        _client->abortConnection();
    }
}

bool IoMailService::isClientMonitoring() const { return _client && _client->isMonitoring(); }

// A host given in the options wins and is used exactly as written; only the configured one passes
// through normalisation.
QString IoMailService::_incomingHost() const
{
    if (_options.imapHost) {
        return *_options.imapHost;
    }
    return cachedHost(AppConfig::values().mailImapHost, QStringLiteral("ORVU_MAIL_IMAP_HOST"));
}

QString IoMailService::_outgoingHost() const
{
    if (_options.smtpHost) {
        return *_options.smtpHost;
    }
    return cachedHost(AppConfig::values().mailSmtpHost, QStringLiteral("ORVU_MAIL_SMTP_HOST"));
}

// Returns the current client when it is still connected under the same email and password;
// otherwise closes it and logs in anew. A new client becomes _client only after login succeeded
// and no close() came in between. It must run inside a queued operation, since two overlapping
// calls would close each other's connection.
QCoro::Task<IoMailService::ClientPtr> IoMailService::_ensureConnected(MailAccessCredentials credentials)
{
    QPointer<IoMailService> self(this);
    if (_client && _client->isConnected() && _credentials && _credentials->email == credentials.email
        && _credentials->password == credentials.password) {
        co_return ClientPtr(_client); // a copy: the task promise moves from what it is given
    }
    co_await _closeConnection();
    if (!self) {
        throw MailServiceException(kClosed);
    }
    const int generation = ++_generation;
    imap::ImapClient::Options clientOptions;
    clientOptions.host = _incomingHost();
    clientOptions.port = _options.imapPort.value_or(993);
    if (_options.connectTimeLimit) {
        clientOptions.connectTimeLimit = *_options.connectTimeLimit;
    }
    if (_options.responseTimeLimit) {
        clientOptions.responseTimeLimit = *_options.responseTimeLimit;
    }
    if (_options.pollInterval) {
        clientOptions.pollInterval = *_options.pollInterval;
    }
    if (_options.idleRenewal) {
        clientOptions.idleRenewal = *_options.idleRenewal;
    }
    if (_options.reconnectFirstWait) {
        clientOptions.reconnectFirstWait = *_options.reconnectFirstWait;
    }
    clientOptions.delay = _options.delay;
    clientOptions.timers = _options.timers;
    // Deletion goes through the event loop because the last reference may be dropped while one of
    // the client's own signals or calls is still on the stack.
    ClientPtr client(new imap::ImapClient(std::move(clientOptions)), [](imap::ImapClient* c) { c->deleteLater(); });
    if (_options.imapTrace) {
        connect(client.get(), &imap::ImapClient::commandSent, this, _options.imapTrace);
    }
    // Published before the first wait so that close() and the destructor can abort a login in
    // progress.
    _connectingClient = client;
    std::exception_ptr failure;
    try {
        co_await client->connectToServer();
        co_await client->authenticate(credentials.email, credentials.password);
    } catch (...) {
        // The error is only stored here, because the checks that follow take precedence: an
        // attempt aborted by close() has to be reported as closed, not as a failed connection.
        failure = std::current_exception();
    }
    if (!self) {
        client->abortConnection();
        throw MailServiceException(kClosed);
    }
    // close() may already have moved this pointer out, so it is cleared only if it still names
    // this attempt's client.
    if (_connectingClient == client) {
        _connectingClient.reset();
    }
    if (generation != _generation) {
        // The disconnect is detached so the caller gets its error without waiting for the server.
        detach(disconnectQuietly(client));
        throw MailServiceException(kClosed);
    }
    if (failure) {
        detach(disconnectQuietly(client));
        _credentials.reset();
        std::rethrow_exception(failure);
    }
    _client = client;
    _credentials = credentials;
    for (const QMetaObject::Connection& connection : std::as_const(_subscription)) {
        QObject::disconnect(connection);
    }
    _subscription.clear();
    // Both signals are forwarded as inboxChanges, since after a reconnect it is unknown what
    // arrived meanwhile. The handles are kept so that _closeConnection can stop the forwarding
    // before it disconnects.
    _subscription.append(connect(client.get(), &imap::ImapClient::newMessages, this, &MailService::inboxChanges));
    _subscription.append(
        connect(client.get(), &imap::ImapClient::connectionReestablished, this, &MailService::inboxChanges));
    co_return client;
}

// All members are reset before the single co_await, so code that runs during the disconnect
// already sees a service without a connection. Nothing is touched afterwards, which is why no
// QPointer is needed here.
QCoro::Task<> IoMailService::_closeConnection()
{
    ++_generation;
    _cache.clear();
    _credentials.reset();
    ClientPtr old = std::move(_client);
    _client.reset();
    for (const QMetaObject::Connection& connection : std::as_const(_subscription)) {
        QObject::disconnect(connection);
    }
    _subscription.clear();
    if (old) {
        co_await old->disconnectFromServer();
    }
}

// The counterpart of _closeConnection for callers that cannot wait, such as _mapError: state is
// cleared at once and the disconnect finishes on its own.
void IoMailService::_discardBrokenConnection()
{
    ++_generation;
    _cache.clear();
    _credentials.reset();
    ClientPtr old = std::move(_client);
    _client.reset();
    if (old) {
        detach(disconnectQuietly(old));
    }
}

// Plain substring search over text that must already be lower case; "disconnected" matches through
// "connect".
bool IoMailService::_looksLikeConnectionFailure(const QString& lower)
{
    static const char* const words[]
        = { "socket", "connection", "connect", "closed", "timeout", "timed out", "network" };
    return std::any_of(
        std::begin(words), std::end(words), [&](const char* word) { return lower.contains(QLatin1String(word)); });
}

// Rethrows the stored exception to select by type. An error that is already a MailServiceException
// passes unchanged, so the specific texts thrown inside operations survive. Only the two
// connection failures set the exception's second argument and drop the client; a server refusal
// leaves the connection in use.
MailServiceException IoMailService::_mapError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MailServiceException& mapped) {
        return mapped;
    } catch (const TransportError& transport) {
        qCInfo(lcMail) << "mail connection failed:" << transport.message();
        _discardBrokenConnection();
        return MailServiceException(kConnectFailed, true);
    } catch (const MailProtocolError& protocol) {
        const QString lower = protocol.message().toLower();
        // Login words are tested before connection words, so a text such as "authentication timed
        // out" counts as a failed login and not as a broken connection.
        if (lower.contains(QLatin1String("auth")) || lower.contains(QLatin1String("login"))
            || lower.contains(QLatin1String("password"))) {
            return MailServiceException(kLoginFailed);
        }
        if (_looksLikeConnectionFailure(lower)) {
            qCInfo(lcMail) << "mail connection broke:" << protocol.message();
            _discardBrokenConnection();
            return MailServiceException(kReconnecting, true);
        }
        const QString trimmed = protocol.message().trimmed();
        if (trimmed.isEmpty()) {
            return MailServiceException(kLoadFailed);
        }
        return MailServiceException(kServerSaid + trimmed);
    } catch (const std::exception& other) {
        qCWarning(lcMail) << "mail operation failed:" << other.what();
        return MailServiceException(kLoadFailed);
    } catch (...) {
        qCWarning(lcMail) << "mail operation failed with an unknown error";
        return MailServiceException(kLoadFailed);
    }
}

// Checks that the folder still has the UIDVALIDITY the caller's UIDs belong to, because once it
// changes, the same UID may name another message. With an expected value, a server that reports
// none is also a mismatch. Without one, the call passes unless requireExpected is set.
void IoMailService::_verifyMailboxIdentity(
    std::optional<qint64> actual, std::optional<qint64> expected, MailFolder folder, bool requireExpected)
{
    if (!expected) {
        if (requireExpected) {
            throw MailServiceException(mailFolderLabel(folder) + QStringLiteral("身份不可用，请刷新后重试。"));
        }
        return;
    }
    if (!actual || *actual != *expected) {
        throw MailServiceException(mailFolderLabel(folder) + QStringLiteral("已更新，请刷新后重试。"));
    }
}

// Drops the folder's entries stored under another UIDVALIDITY, including those stored while none
// was known. When the server reports none now, there is nothing to compare and everything stays.
void IoMailService::_discardStaleMailboxCache(MailFolder folder, std::optional<qint64> uidValidity)
{
    if (!uidValidity) {
        return;
    }
    for (auto it = _cache.begin(); it != _cache.end();) {
        if (std::get<0>(it->first) == folder && std::get<1>(it->first) != uidValidity) {
            it = _cache.erase(it);
        } else {
            ++it;
        }
    }
}

void IoMailService::_cacheEnvelope(const CacheKey& key, const imap::FetchedMessage& message)
{
    // try_emplace leaves an existing entry alone. It may already hold the body structure and
    // sections of a message that was read, which a bare envelope would wipe out.
    _cache.try_emplace(key, message);
}

QCoro::Task<MailFolderSnapshot> IoMailService::fetchFolder(MailAccessCredentials credentials, MailFolder folder,
    int page, std::optional<qint64> expectedMailboxUidValidity, int pageSize)
{
    QPointer<IoMailService> self(this);
    // Arguments are captured by value because the operation may start long after this call has
    // returned.
    return _serialize<MailFolderSnapshot>([self, credentials, folder, page, expectedMailboxUidValidity,
                                              pageSize]() -> QCoro::Task<MailFolderSnapshot> {
        if (page < 1 || pageSize < 1) {
            throw MailServiceException(kLoadFailed);
        }
        ClientPtr client = co_await self->_ensureConnected(credentials);
        const imap::MailboxStatus status = co_await client->select(mailFolderPath(folder).toUtf8());
        if (!self) {
            throw MailServiceException(kClosed);
        }
        // Page 1 may come without an expected UIDVALIDITY, as it is how a caller learns it. Later
        // pages need it, so that pages of two different mailbox states are not mixed.
        _verifyMailboxIdentity(status.uidValidity, expectedMailboxUidValidity, folder, page > 1);
        self->_discardStaleMailboxCache(folder, status.uidValidity);
        MailFolderSnapshot snapshot;
        snapshot.accountEmail = credentials.email;
        snapshot.incomingHost = self->_incomingHost();
        snapshot.outgoingHost = self->_outgoingHost();
        snapshot.folder = folder;
        snapshot.totalMessages = status.exists;
        snapshot.currentPage = page;
        snapshot.pageSize = pageSize;
        snapshot.mailboxUidValidity = status.uidValidity;
        const qint64 count = status.exists;
        // IMAP numbers messages from 1 up to the total, the latest added being highest, so pages
        // are cut from the top. With 60 messages and 25 per page, page 1 is 36:60 and page 3 is
        // 1:10, its start raised from -14 to 1. Page 4 gets last = -15, skips the fetch and
        // returns an empty page with the total still filled in.
        const qint64 last = count - qint64(page - 1) * pageSize;
        if (count > 0 && last >= 1) {
            const qint64 first = std::max<qint64>(1, count - qint64(page) * pageSize + 1);
            const QByteArray range = QByteArray::number(first) + ':' + QByteArray::number(last);
            QList<imap::FetchedMessage> fetched = co_await client->fetch(range, "(UID FLAGS RFC822.SIZE ENVELOPE)");
            if (!self) {
                throw MailServiceException(kClosed);
            }
            // Entries without a UID cannot be cached or opened later; removing them also makes the
            // dereferences of message.uid below valid.
            fetched.removeIf([](const imap::FetchedMessage& m) { return !m.uid; });
            std::stable_sort(fetched.begin(), fetched.end(), [](const auto& a, const auto& b) {
                // The conditional yields a temporary optional, whose lifetime the reference
                // extends; a message without an envelope counts as undated.
                const auto& da = a.envelope ? a.envelope->date : std::nullopt;
                const auto& db = b.envelope ? b.envelope->date : std::nullopt;
                if (da && db) {
                    return *da > *db;
                }
                return a.uid.value_or(0) > b.uid.value_or(0);
            });
            for (const imap::FetchedMessage& message : std::as_const(fetched)) {
                self->_cacheEnvelope(CacheKey { folder, status.uidValidity, *message.uid }, message);
                MailMessageSummary summary;
                summary.uid = *message.uid;
                summary.subject = mail_text::resolvedSubject(message.envelope ? message.envelope->subject : QString());
                summary.sender
                    = mail_text::resolvedSender(message.envelope ? message.envelope->from : QList<imap::Address>());
                summary.receivedAt = message.envelope ? message.envelope->date : std::nullopt;
                summary.isSeen = message.hasFlag("\\Seen");
                summary.folder = folder;
                summary.mailboxUidValidity = status.uidValidity;
                snapshot.messages.append(summary);
            }
        }
        snapshot.fetchedAt = QDateTime::currentDateTime();
        co_return snapshot;
    });
}

QCoro::Task<> IoMailService::startInboxMonitoring(MailAccessCredentials credentials)
{
    QPointer<IoMailService> self(this);
    // Set at once, not when the queue gets here, so the wish is visible immediately; a failed
    // start takes it back.
    _monitoring = true;
    return _serialize<void>([self, credentials]() -> QCoro::Task<> {
        try {
            ClientPtr client = co_await self->_ensureConnected(credentials);
            const imap::MailboxStatus status = co_await client->select("INBOX");
            Q_UNUSED(status);
            // If the client was already monitoring, _serialize paused it before this ran, so it is
            // started again here and _serialize then finds nothing left to resume.
            if (self && !client->isMonitoring()) {
                co_await client->startMonitoring("INBOX");
            }
        } catch (...) {
            if (self) {
                self->_monitoring = false;
            }
            throw;
        }
    });
}

QCoro::Task<> IoMailService::stopInboxMonitoring()
{
    QPointer<IoMailService> self(this);
    // Clearing the flag before queueing keeps an operation that is now running from resuming
    // monitoring when it ends. It also means _serialize does not pause for this operation, which
    // stops the client itself.
    _monitoring = false;
    return _serialize<void>([self]() -> QCoro::Task<> {
        if (self && self->_client && self->_client->isMonitoring()) {
            ClientPtr client = self->_client;
            co_await client->stopMonitoring();
        }
    });
}

QCoro::Task<> IoMailService::close()
{
    QPointer<IoMailService> self(this);
    _monitoring = false;
    // A connect in flight is dropped now rather than after the queue.
    ++_generation;
    if (_connectingClient) {
        ClientPtr connecting = std::move(_connectingClient);
        connecting->abortConnection();
    }
    // The established connection is closed in turn, so operations queued earlier can still finish
    // on it.
    return _serialize<void>([self]() -> QCoro::Task<> {
        if (self) {
            co_await self->_closeConnection();
        }
    });
}

} // namespace orvu
