#pragma once

#include "core/clock.h"
#include "core/completer.h"
#include "core/periodic_timer.h"
#include "core/write_chain.h"
#include "services/mail/imap_message.h"
#include "services/mail/imap_response_parser.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

class QSslSocket;
class QTimer;

namespace orvu::imap {

struct MailboxStatus {
    qint64 exists = 0;
    std::optional<qint64> uidValidity;
    std::optional<qint64> uidNext;
};

struct MailboxInfo {
    QByteArray path; // as the server wrote it (sent back unchanged)
    QList<QByteArray> flags; // "\Trash", "\Drafts", "\Sent", ...
    [[nodiscard]] bool hasFlag(const QByteArray& flag) const;
};

struct AppendUid {
    qint64 uidValidity = 0;
    qint64 uid = 0;
};

// An asynchronous IMAP client over implicit TLS. One command runs at a time (the owner keeps its
// calls in order); the server's answers are read as they arrive. While it monitors a mailbox
// (IDLE, else NOOP polling) it reports new messages, and when that connection drops it connects
// again by itself and reports that too.
//
// Errors: TransportError for connect, TLS and time-out failures; MailProtocolError for NO and BAD
// answers (with the server's text), unreadable answers and a connection closed during a command.
class ImapClient : public QObject {
    Q_OBJECT

public:
    struct Options {
        QString host;
        quint16 port = 993;
        std::chrono::milliseconds connectTimeLimit { std::chrono::seconds(20) };
        // Longest silence of the server while a command waits for its answer.
        std::chrono::milliseconds responseTimeLimit { std::chrono::seconds(60) };
        std::chrono::milliseconds idleRenewal { std::chrono::seconds(300) };
        std::chrono::milliseconds pollInterval { std::chrono::seconds(120) };
        std::chrono::milliseconds reconnectFirstWait { std::chrono::seconds(1) };
        std::chrono::milliseconds reconnectLongestWait { std::chrono::seconds(60) };
        std::shared_ptr<Delay> delay; // reconnect waits; real waits when empty
        PeriodicTimerFactory timers; // IDLE renewal and polling; event-loop timers when empty
        FramerLimits limits;
    };

    explicit ImapClient(Options options, QObject* parent = nullptr);
    ~ImapClient() override;

    [[nodiscard]] QCoro::Task<> connectToServer();
    // AUTHENTICATE PLAIN (with the initial response when the server takes one).
    [[nodiscard]] QCoro::Task<> authenticate(QString user, QString password);
    [[nodiscard]] QCoro::Task<MailboxStatus> select(QByteArray mailbox);
    // FETCH by sequence set, or UID FETCH; items as sent ("(UID FLAGS ENVELOPE)").
    [[nodiscard]] QCoro::Task<QList<FetchedMessage>> fetch(QByteArray sequenceSet, QByteArray items);
    [[nodiscard]] QCoro::Task<QList<FetchedMessage>> uidFetch(QByteArray uidSet, QByteArray items);
    // UID STORE uidSet action (flags), e.g. action "+FLAGS.SILENT", flags "(\Seen)".
    [[nodiscard]] QCoro::Task<> uidStore(QByteArray uidSet, QByteArray action, QByteArray flags);
    [[nodiscard]] QCoro::Task<> uidCopy(QByteArray uidSet, QByteArray mailbox);
    [[nodiscard]] QCoro::Task<> uidMove(QByteArray uidSet, QByteArray mailbox);
    [[nodiscard]] QCoro::Task<> expunge();
    [[nodiscard]] QCoro::Task<> uidExpunge(QByteArray uidSet);
    // APPEND with flags ("(\Draft \Seen)"); the APPENDUID answer when the server gives one.
    [[nodiscard]] QCoro::Task<std::optional<AppendUid>> append(
        QByteArray mailbox, QByteArray flags, QByteArray message);
    [[nodiscard]] QCoro::Task<QList<MailboxInfo>> list();
    [[nodiscard]] QCoro::Task<> noop();

    // Monitors the mailbox (selecting it first when another one is selected).
    [[nodiscard]] QCoro::Task<> startMonitoring(QByteArray mailbox = "INBOX");
    // Ends IDLE or polling and any reconnect attempts; errors are swallowed.
    [[nodiscard]] QCoro::Task<> stopMonitoring();
    // Drops the connection at once: a connect or command in flight fails with "connection closed"
    // and monitoring ends without reconnecting.
    void abortConnection();
    // LOGOUT when connected, then closes the socket; never fails.
    [[nodiscard]] QCoro::Task<> disconnectFromServer();

    [[nodiscard]] bool isConnected() const;
    // True while IDLE or polling runs, and while it tries to reconnect for them.
    [[nodiscard]] bool isMonitoring() const { return _monitor != Monitor::off; }
    [[nodiscard]] bool hasCapability(const QByteArray& capability) const;
    [[nodiscard]] const std::optional<QByteArray>& selectedMailbox() const { return _selected; }
    [[nodiscard]] const std::optional<QList<MailboxInfo>>& mailboxes() const { return _mailboxes; }

Q_SIGNALS:
    // The monitored mailbox has more messages than before.
    void newMessages();
    // Monitoring reconnected after the connection dropped; what arrived meanwhile is unknown.
    void connectionReestablished();
    // Each command line as sent, AUTHENTICATE data and APPEND contents left out.
    void commandSent(const QByteArray& line);

private:
    enum class Monitor { off, idle, polling, reconnecting };

    // Wrapped: a task's result may not itself be an exception_ptr.
    struct ConnectOutcome {
        std::exception_ptr error;
    };
    struct CommandResult {
        std::exception_ptr error;
        Response tagged;
        QList<Response> untagged;
    };
    struct Pending {
        QByteArray tag;
        QList<Response> untagged;
        Completer<CommandResult> done;
        std::optional<Completer<bool>> continuation; // set while the command waits for "+"
        bool watchdog = true; // IDLE waits for pushes without a time limit
        bool logout = false;
    };

    // Sends one command and waits for its tagged answer; a NO or BAD raises MailProtocolError.
    // A literal follows the command (announced, or after the server's "+" when continuationLine);
    // traced is what the protocol trace shows instead of the command.
    QCoro::Task<CommandResult> _command(
        QByteArray command, QByteArray literal = {}, QByteArray traced = {}, bool continuationLine = false);
    QCoro::Task<> _openSocket();
    QCoro::Task<> _startMonitoringNow(QByteArray mailbox);
    QCoro::Task<> _beginIdle();
    QCoro::Task<> _endIdle();
    QCoro::Task<> _renewIdle();
    QCoro::Task<> _poll();
    QCoro::Task<> _reconnectLoop(int generation);
    void _onMonitorConnectionLost();

    void _onReadyRead();
    void _onDisconnected();
    void _onSocketError();
    void _dispatch(const Response& response);
    void _failPending(std::exception_ptr error);
    void _breakConnection(std::exception_ptr error);
    void _armWatchdog();
    void _stopMonitorTimers();
    QByteArray _nextTag();
    void _sendLine(const QByteArray& line, const QByteArray& traced);

    Options _options;
    QPointer<QSslSocket> _socket;
    QTimer* _watchdog = nullptr;
    ResponseFramer _framer;
    std::shared_ptr<Pending> _pending;
    std::optional<Completer<ConnectOutcome>> _connecting;
    bool _greeted = false;
    bool _closing = false;
    int _tagCounter = 0;
    QSet<QByteArray> _capabilities;
    std::optional<QByteArray> _selected;
    std::optional<QList<MailboxInfo>> _mailboxes;
    qint64 _exists = 0;
    qint64 _baselineExists = 0;
    QByteArray _monitoredMailbox;
    std::shared_ptr<Pending> _idle; // the running IDLE command
    Monitor _monitor = Monitor::off;
    std::unique_ptr<PeriodicTimer> _monitorTimer;
    WriteChain _monitorChain; // start, stop, renew and poll never overlap
    int _reconnectGeneration = 0;
    bool _authenticated = false;
    QString _user;
    QString _password;
};

} // namespace orvu::imap
