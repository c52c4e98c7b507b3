/*
 * Talks IMAP over one TLS socket, with at most one command in flight, and can watch a mailbox for
 * new mail. Public operations go through _command, which writes a tagged line and suspends; bytes
 * from the socket are framed, parsed and passed to _dispatch, which completes the waiting
 * coroutine. _breakConnection fails whoever is waiting and, if a mailbox is being watched, starts
 * _reconnectLoop. Connect first, then authenticate, then select. Since the client may be destroyed
 * while a coroutine is suspended, coroutines that touch members afterwards check a QPointer to it
 * first.
 */
#include "services/mail/imap_client.h"

#include "core/detach.h"
#include "services/mail/mail_logging.h"
#include "services/mail/mail_protocol_error.h"

#include <QSslSocket>
#include <QTimer>

#include <algorithm>

namespace orvu::imap {

namespace {

std::exception_ptr closedError()
{
    return std::make_exception_ptr(MailProtocolError(QStringLiteral("connection closed")));
}

// Falls back to the status word, such as "NO", when the server sent no readable text.
QString statusText(const Response& response)
{
    const QString text = response.text.trimmed();
    return text.isEmpty() ? QString::fromLatin1(response.status) : text;
}

// Replaces the whole set rather than adding to it. Names are stored in upper case, which
// hasCapability relies on; repeated spaces produce empty words, which are skipped.
void readCapabilities(const QByteArray& text, QSet<QByteArray>& into)
{
    into.clear();
    for (const QByteArray& word : text.split(' ')) {
        if (!word.isEmpty()) {
            into.insert(word.toUpper());
        }
    }
}

// For a response with code UIDNEXT and arguments "4392" this yields 4392. A different code, or a
// missing or non-numeric argument, yields nullopt.
std::optional<qint64> codeNumber(const Response& response, const QByteArray& code)
{
    if (response.code != code) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = response.codeArguments.trimmed().split(' ').value(0).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

bool MailboxInfo::hasFlag(const QByteArray& flag) const
{
    return std::any_of(
        flags.begin(), flags.end(), [&](const QByteArray& f) { return f.compare(flag, Qt::CaseInsensitive) == 0; });
}

// Fills in the event loop's delay and timers where the options leave them out. The single watchdog
// serves both connecting and commands; when it fires, the whole connection is broken, because a
// late answer could no longer be matched to a caller.
ImapClient::ImapClient(Options options, QObject* parent)
    : QObject(parent)
    , _options(std::move(options))
    , _framer(_options.limits)
{
    if (!_options.delay) {
        _options.delay = Delay::real();
    }
    if (!_options.timers) {
        _options.timers = [] { return makeEventLoopTimer(); };
    }
    _watchdog = new QTimer(this);
    _watchdog->setSingleShot(true);
    connect(_watchdog, &QTimer::timeout, this, [this] {
        _breakConnection(std::make_exception_ptr(
            TransportError(TransportError::Kind::timeout, QStringLiteral("the mail server did not answer in time"))));
    });
}

// Raising the generation and turning monitoring off ends background work, and the socket's signals
// are cut before abort() so that it cannot call back into a half-destroyed object.
ImapClient::~ImapClient()
{
    ++_reconnectGeneration;
    _monitor = Monitor::off;
    _monitorTimer.reset();
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
    }
    // Waiting callers resume with an error instead of never.
    if (_connecting) {
        auto connecting = *_connecting;
        _connecting.reset();
        connecting.complete(ConnectOutcome { closedError() });
    }
    _failPending(closedError());
}

// True only after greeting and login. It stays false throughout a reconnect, even once the new
// socket is logged in, until monitoring has been restored.
bool ImapClient::isConnected() const
{
    return _socket && _socket->state() == QAbstractSocket::ConnectedState && _greeted && _authenticated
        && _monitor != Monitor::reconnecting;
}

bool ImapClient::hasCapability(const QByteArray& capability) const
{
    return _capabilities.contains(capability.toUpper());
}

// The number is padded to three digits but never cut: 7 gives "A007" and 1000 gives "A1000".
QByteArray ImapClient::_nextTag() { return QByteArray("A") + QByteArray::number(++_tagCounter).rightJustified(3, '0'); }

// Writes `line` to the socket but reports only `traced`, so listeners of commandSent do not see
// credentials or message bodies.
void ImapClient::_sendLine(const QByteArray& line, const QByteArray& traced)
{
    if (_socket) {
        _socket->write(line);
    }
    Q_EMIT commandSent(traced);
}

void ImapClient::_armWatchdog() { _watchdog->start(_options.responseTimeLimit); }

// Drops the previous socket with all state tied to it, then waits until _dispatch has accepted the
// greeting or _breakConnection has reported a failure. Login and selection must be repeated
// afterwards.
QCoro::Task<> ImapClient::_openSocket()
{
    QPointer<ImapClient> self(this);
    if (_socket) {
        QSslSocket* old = _socket;
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    _socket = nullptr;
    _framer.clear();
    _greeted = false;
    _closing = false;
    _capabilities.clear();
    _selected.reset();
    _mailboxes.reset();
    _authenticated = false;

    auto* socket = new QSslSocket(this);
    // The local pointer is kept for comparison, since _socket may be cleared or replaced while
    // this coroutine waits.
    _socket = socket;
    connect(socket, &QSslSocket::readyRead, this, &ImapClient::_onReadyRead);
    connect(socket, &QSslSocket::disconnected, this, &ImapClient::_onDisconnected);
    connect(socket, &QSslSocket::errorOccurred, this, &ImapClient::_onSocketError);
    Completer<ConnectOutcome> ready;
    // Must be set before connecting starts: the error and read handlers use it to tell a
    // connection attempt from an established session.
    _connecting = ready;
    _watchdog->start(_options.connectTimeLimit);
    socket->connectToHostEncrypted(_options.host, _options.port);
    const ConnectOutcome outcome = co_await ready.future();
    const std::exception_ptr error = outcome.error;
    if (!self) {
        throw MailProtocolError(QStringLiteral("connection closed"));
    }
    if (error) {
        if (_socket == socket) {
            socket->disconnect(this);
            socket->abort();
        }
        std::rethrow_exception(error);
    }
    // A greeting may already carry the capabilities; they are requested only when it did not.
    if (_capabilities.isEmpty()) {
        const CommandResult result = co_await _command("CAPABILITY");
        Q_UNUSED(result);
    }
}

// The new generation makes a running _reconnectLoop give up, so that it does not compete for the
// socket.
QCoro::Task<> ImapClient::connectToServer()
{
    ++_reconnectGeneration;
    _monitor = Monitor::off;
    _stopMonitorTimers();
    co_await _openSocket();
}

// Logs in with SASL PLAIN: an empty authorisation identity, the user and the password, separated
// by zero bytes and base64 encoded. User "a" with password "b" becomes "AGEAYg==".
QCoro::Task<> ImapClient::authenticate(QString user, QString password)
{
    QPointer<ImapClient> self(this);
    const QByteArray plain = QByteArray(1, '\0') + user.toUtf8() + QByteArray(1, '\0') + password.toUtf8();
    const QByteArray response = plain.toBase64();
    CommandResult result;
    // With SASL-IR the credentials travel on the command line, saving a round trip, so the trace
    // needs its own redacted text. Otherwise they follow as a separate line once the server asks
    // for them, and that line is not traced.
    if (hasCapability("SASL-IR")) {
        result = co_await _command("AUTHENTICATE PLAIN " + response, {}, "AUTHENTICATE PLAIN <redacted>");
    } else {
        result = co_await _command("AUTHENTICATE PLAIN", response, "AUTHENTICATE PLAIN", true);
    }
    if (!self) {
        co_return;
    }
    // Servers may offer different capabilities after login. If the tagged answer listed them,
    // _dispatch has already stored them.
    if (result.tagged.code != "CAPABILITY") {
        const CommandResult capabilities = co_await _command("CAPABILITY");
        Q_UNUSED(capabilities);
        if (!self) {
            co_return;
        }
    }
    // Kept for reconnecting while monitoring.
    _user = user;
    _password = password;
    // Set last, so isConnected() stays false while the capabilities are still being fetched and
    // after a refused login.
    _authenticated = true;
}

// Opens the mailbox and collects its message count, UIDVALIDITY and UIDNEXT from the untagged
// answers. The selection is forgotten beforehand, so a refused SELECT leaves none recorded.
QCoro::Task<MailboxStatus> ImapClient::select(QByteArray mailbox)
{
    QPointer<ImapClient> self(this);
    if (self) {
        _selected.reset();
    }
    const CommandResult result = co_await _command("SELECT " + quoted(mailbox));
    MailboxStatus status;
    for (const Response& response : result.untagged) {
        if (response.number && response.name == "EXISTS") {
            status.exists = *response.number;
        } else if (const auto validity = codeNumber(response, "UIDVALIDITY")) {
            status.uidValidity = validity;
        } else if (const auto next = codeNumber(response, "UIDNEXT")) {
            status.uidNext = next;
        }
    }
    if (self) {
        _selected = mailbox;
        _exists = status.exists;
        // The baseline of the monitored mailbox is left alone, so that _startMonitoringNow can
        // still notice messages that arrived in between.
        if (mailbox != _monitoredMailbox) {
            _baselineExists = status.exists;
        }
    }
    co_return status;
}

// Takes message sequence numbers, which shift when messages are expunged; uidFetch takes UIDs
// instead. Untagged answers of other kinds can be mixed in and are skipped.
QCoro::Task<QList<FetchedMessage>> ImapClient::fetch(QByteArray sequenceSet, QByteArray items)
{
    const CommandResult result = co_await _command("FETCH " + sequenceSet + ' ' + items);
    QList<FetchedMessage> messages;
    messages.reserve(result.untagged.size());
    for (const Response& response : result.untagged) {
        if (response.name == "FETCH") {
            messages.append(readFetch(response));
        }
    }
    co_return messages;
}

QCoro::Task<QList<FetchedMessage>> ImapClient::uidFetch(QByteArray uidSet, QByteArray items)
{
    const CommandResult result = co_await _command("UID FETCH " + uidSet + ' ' + items);
    QList<FetchedMessage> messages;
    messages.reserve(result.untagged.size());
    // Answers to UID FETCH are also named FETCH, so the same filter applies.
    for (const Response& response : result.untagged) {
        if (response.name == "FETCH") {
            messages.append(readFetch(response));
        }
    }
    co_return messages;
}

// `action` is the IMAP data item, for example "+FLAGS", and `flags` the list in its wire form.
// Both are sent unquoted, and any updated flags the server reports back are dropped.
QCoro::Task<> ImapClient::uidStore(QByteArray uidSet, QByteArray action, QByteArray flags)
{
    const CommandResult result = co_await _command("UID STORE " + uidSet + ' ' + action + ' ' + flags);
    Q_UNUSED(result);
}

QCoro::Task<> ImapClient::uidCopy(QByteArray uidSet, QByteArray mailbox)
{
    const CommandResult result = co_await _command("UID COPY " + uidSet + ' ' + quoted(mailbox));
    Q_UNUSED(result);
}

QCoro::Task<> ImapClient::uidMove(QByteArray uidSet, QByteArray mailbox)
{
    const CommandResult result = co_await _command("UID MOVE " + uidSet + ' ' + quoted(mailbox));
    Q_UNUSED(result);
}

// Removes every message marked \Deleted in the selected mailbox; uidExpunge limits this to the
// given UIDs. _dispatch lowers the message count as the server reports each removal.
QCoro::Task<> ImapClient::expunge()
{
    const CommandResult result = co_await _command("EXPUNGE");
    Q_UNUSED(result);
}

QCoro::Task<> ImapClient::uidExpunge(QByteArray uidSet)
{
    const CommandResult result = co_await _command("UID EXPUNGE " + uidSet);
    Q_UNUSED(result);
}

// Uploads a message as a literal and returns its new UID if the server reports one. A nullopt
// result still means the upload succeeded, because a refusal throws.
QCoro::Task<std::optional<AppendUid>> ImapClient::append(QByteArray mailbox, QByteArray flags, QByteArray message)
{
    const QByteArray command = "APPEND " + quoted(mailbox) + (flags.isEmpty() ? QByteArray() : ' ' + flags);
    const CommandResult result = co_await _command(command, message, command);
    if (result.tagged.code == "APPENDUID") {
        const QList<QByteArray> parts = result.tagged.codeArguments.trimmed().split(' ');
        bool validityOk = false;
        bool uidOk = false;
        // Arguments "12 5:7" give validity 12 and UID 5.
        const qint64 validity = parts.value(0).toLongLong(&validityOk);
        // A multi-append answers a set ("5:7"); the first UID is ours.
        const qint64 uid = parts.value(1).split(',').value(0).split(':').value(0).toLongLong(&uidOk);
        if (validityOk && uidOk) {
            co_return AppendUid { validity, uid };
        }
    }
    co_return std::nullopt;
}

// Lists the mailboxes and remembers the result until the next connection is opened.
QCoro::Task<QList<MailboxInfo>> ImapClient::list()
{
    QPointer<ImapClient> self(this);
    const CommandResult result = co_await _command("LIST \"\" \"*\"");
    QList<MailboxInfo> boxes;
    for (const Response& response : result.untagged) {
        // A LIST answer holds the flags, the hierarchy delimiter and the name, in that order;
        // shorter ones are skipped.
        if (response.name != "LIST" || response.values.size() < 3) {
            continue;
        }
        MailboxInfo info;
        for (const Value& flag : response.values[0].items) {
            info.flags.append(flag.bytes());
        }
        info.path = response.values[2].bytes();
        boxes.append(info);
    }
    if (self) {
        _mailboxes = boxes;
    }
    co_return boxes;
}

QCoro::Task<> ImapClient::noop()
{
    const CommandResult result = co_await _command("NOOP");
    Q_UNUSED(result);
}

// Sends one command and waits for its tagged answer, throwing if that is not OK or the connection
// drops. `literal` is either a counted literal or, with continuationLine, a plain line sent after
// the server's go-ahead. `traced` replaces the command in the trace.
QCoro::Task<ImapClient::CommandResult> ImapClient::_command(
    QByteArray command, QByteArray literal, QByteArray traced, bool continuationLine)
{
    QPointer<ImapClient> self(this);
    if (!_socket || _socket->state() != QAbstractSocket::ConnectedState || !_greeted) {
        throw MailProtocolError(QStringLiteral("connection closed"));
    }
    // Untagged answers carry no tag, so they can only be credited to the right command if a single
    // one is running. An active IDLE counts as running too.
    if (_pending) {
        throw MailProtocolError(QStringLiteral("another command is still running"));
    }
    // Shared, because _pending is released before the result is delivered while this coroutine
    // still needs the object.
    auto pending = std::make_shared<Pending>();
    pending->tag = _nextTag();
    pending->logout = command == "LOGOUT";
    _pending = pending;
    const QByteArray head = pending->tag + ' ' + command;
    const QByteArray trace = pending->tag + ' ' + (traced.isEmpty() ? command : traced);
    // Tests for null rather than empty, so an empty but non-null literal is still announced with
    // size 0.
    if (literal.isNull() && !continuationLine) {
        _sendLine(head + "\r\n", trace);
    } else if (!continuationLine && hasCapability("LITERAL+")) {
        _sendLine(head + " {" + QByteArray::number(literal.size()) + "+}\r\n", trace);
        _socket->write(literal);
        _socket->write("\r\n");
    } else {
        // Without LITERAL+ the server must answer "+" before the data may be sent. The completer
        // has to exist before the line goes out, so that _dispatch can find it.
        pending->continuation.emplace();
        const QByteArray announce = continuationLine ? QByteArray() : " {" + QByteArray::number(literal.size()) + '}';
        _sendLine(head + announce + "\r\n", trace + announce);
        _armWatchdog();
        const bool go = co_await pending->continuation->future();
        if (!self) {
            throw MailProtocolError(QStringLiteral("connection closed"));
        }
        // `go` is false if the command was answered or the connection failed before the server
        // asked for data; the data is then held back.
        if (go && _pending == pending && _socket) {
            _socket->write(literal);
            _socket->write("\r\n");
        }
    }
    // Skipped if the command has already finished: a watchdog started now would later break a
    // healthy, quiet connection.
    if (self && _pending == pending) {
        _armWatchdog();
    }
    CommandResult result = co_await pending->done.future();
    if (result.error) {
        std::rethrow_exception(result.error);
    }
    co_return result;
}

// Feeds the framer and handles every complete response; an incomplete one stays in the framer
// until more bytes arrive.
void ImapClient::_onReadyRead()
{
    if (!_socket) {
        return;
    }
    _framer.feed(_socket->readAll());
    // Any incoming data restarts the time limit, so a long download fails only when it stalls. An
    // active IDLE has its watchdog flag cleared and is left out.
    if ((_pending && _pending->watchdog) || _connecting) {
        _watchdog->start(_connecting ? _options.connectTimeLimit : _options.responseTimeLimit);
    }
    while (true) {
        std::optional<QByteArray> raw;
        Response response;
        try {
            raw = _framer.next();
            if (!raw) {
                break;
            }
            response = parseResponse(*raw);
        } catch (const MailProtocolError& error) {
            // After an unreadable answer the position in the stream can no longer be relied on, so
            // the connection is dropped.
            qCWarning(lcMail) << "unreadable IMAP answer:" << error.message();
            _breakConnection(std::current_exception());
            return;
        }
        QPointer<ImapClient> self(this);
        _dispatch(response);
        // Handling a response can destroy this client or break the connection, so neither may be
        // assumed to exist afterwards.
        if (!self || !_socket) {
            return;
        }
    }
}

// Routes one response by the state of the session: first the greeting, then continuation requests,
// untagged data and finally the tagged answer that ends the running command.
void ImapClient::_dispatch(const Response& response)
{
    // The first response must be an untagged OK or PREAUTH. Anything else, such as BYE, counts as
    // a refused connection.
    if (!_greeted) {
        if (response.type == Response::Type::untagged && (response.status == "OK" || response.status == "PREAUTH")) {
            _greeted = true;
            if (response.code == "CAPABILITY") {
                readCapabilities(response.codeArguments, _capabilities);
            }
            if (_connecting) {
                _watchdog->stop();
                auto connecting = *_connecting;
                _connecting.reset();
                connecting.complete(ConnectOutcome {});
            }
        } else {
            _breakConnection(std::make_exception_ptr(
                MailProtocolError(QStringLiteral("the mail server refused the connection: ") + statusText(response))));
        }
        return;
    }
    if (response.type == Response::Type::continuation) {
        if (_pending && _pending->continuation) {
            auto continuation = *_pending->continuation;
            _pending->continuation.reset();
            // The server has accepted IDLE and may now stay silent for a long time, so the time
            // limit is lifted.
            if (_pending == _idle) {
                _watchdog->stop();
            }
            continuation.complete(true);
        }
        return;
    }
    if (response.type == Response::Type::untagged) {
        if (response.code == "CAPABILITY") {
            readCapabilities(response.codeArguments, _capabilities);
        } else if (response.name == "CAPABILITY") {
            QByteArray words;
            for (const Value& value : response.values) {
                words += value.text + ' ';
            }
            readCapabilities(words, _capabilities);
        } else if (response.number && response.name == "EXISTS") {
            // The signal needs a count above the baseline. With a baseline of 10, "12 EXISTS"
            // signals once and moves the baseline to 12; repeating it does nothing.
            _exists = *response.number;
            if ((_monitor == Monitor::idle || _monitor == Monitor::polling) && _exists > _baselineExists) {
                _baselineExists = _exists;
                Q_EMIT newMessages();
            }
        } else if (response.number && response.name == "EXPUNGE") {
            // Both counts drop together. If 12 falls to 11 after a removal, the next "12 EXISTS"
            // is again recognised as a new message.
            _exists = std::max<qint64>(0, _exists - 1);
            _baselineExists = std::max<qint64>(0, _baselineExists - 1);
        }
        // Untagged data during IDLE is not collected, since nothing reads it and it would pile up
        // for as long as IDLE lasts.
        if (_pending && _pending != _idle) {
            _pending->untagged.append(response);
        }
        return;
    }
    if (!_pending || response.tag != _pending->tag) {
        qCWarning(lcMail) << "IMAP answer for an unknown command" << response.tag;
        return;
    }
    // The slot is freed before anything is completed, so resumed code can start its next command.
    auto pending = _pending;
    _pending.reset();
    _watchdog->stop();
    if (response.code == "CAPABILITY") {
        readCapabilities(response.codeArguments, _capabilities);
    }
    CommandResult result { nullptr, response, std::move(pending->untagged) };
    if (response.status != "OK") {
        result.error = std::make_exception_ptr(MailProtocolError(statusText(response)));
    }
    // A tagged answer that comes while the sender still waits for "+" means the server declined
    // the data; false tells the sender not to send it.
    if (pending->continuation) {
        auto continuation = *pending->continuation;
        pending->continuation.reset();
        continuation.complete(false);
    }
    pending->done.complete(std::move(result));
}

// Ends the running command with `error`. Does nothing if no command is running.
void ImapClient::_failPending(std::exception_ptr error)
{
    if (!_pending) {
        return;
    }
    auto pending = _pending;
    _pending.reset();
    if (pending->continuation) {
        auto continuation = *pending->continuation;
        pending->continuation.reset();
        continuation.complete(false);
    }
    CommandResult result;
    // Servers close the connection after LOGOUT, so a drop at that point counts as success.
    result.error = pending->logout ? nullptr : error;
    pending->done.complete(std::move(result));
}

// The common path for timeouts, socket errors, unreadable data and remote closes. Waiting callers
// receive `error`, and the session state is cleared before the monitor decides whether to
// reconnect.
void ImapClient::_breakConnection(std::exception_ptr error)
{
    _watchdog->stop();
    if (_connecting) {
        auto connecting = *_connecting;
        _connecting.reset();
        connecting.complete(ConnectOutcome { error });
    }
    _failPending(error);
    if (_socket) {
        QSslSocket* socket = _socket;
        _socket = nullptr;
        // Disconnecting first keeps abort() from triggering this path again. Deletion is deferred
        // because the call may come from one of the socket's own signals.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    _selected.reset();
    _greeted = false;
    _authenticated = false;
    _idle.reset();
    _onMonitorConnectionLost();
}

void ImapClient::_onDisconnected() { _breakConnection(closedError()); }

void ImapClient::_onSocketError()
{
    if (!_socket) {
        return;
    }
    const QAbstractSocket::SocketError code = _socket->error();
    const QString text = _socket->errorString();
    // While connecting, TLS failures are reported apart from ordinary socket errors. In an
    // established session, a close by the server becomes the plain "connection closed" error.
    if (_connecting) {
        const bool tls = code == QAbstractSocket::SslHandshakeFailedError || code == QAbstractSocket::SslInternalError
            || code == QAbstractSocket::SslInvalidUserDataError;
        _breakConnection(std::make_exception_ptr(
            TransportError(tls ? TransportError::Kind::tls : TransportError::Kind::socket, text)));
        return;
    }
    if (code == QAbstractSocket::RemoteHostClosedError) {
        _breakConnection(closedError());
        return;
    }
    _breakConnection(std::make_exception_ptr(TransportError(TransportError::Kind::socket, text)));
}

void ImapClient::_stopMonitorTimers()
{
    if (_monitorTimer) {
        _monitorTimer->stop();
    }
}

// Only active monitoring leads to a reconnect. Failures inside _reconnectLoop arrive here in the
// reconnecting state and return early, so they do not start a second loop.
void ImapClient::_onMonitorConnectionLost()
{
    if (_monitor != Monitor::idle && _monitor != Monitor::polling) {
        return;
    }
    _stopMonitorTimers();
    _idle.reset();
    _monitor = Monitor::reconnecting;
    detach(_reconnectLoop(++_reconnectGeneration));
}

// Starts, stops, renewals and polls all go through _monitorChain, so that they do not interleave
// on the one connection.
QCoro::Task<> ImapClient::startMonitoring(QByteArray mailbox)
{
    QPointer<ImapClient> self(this);
    // Bound first: g++ 12 destroys a capturing lambda temporary inside a co_await expression twice.
    QCoro::Task<> queued = _monitorChain.enqueue([self, mailbox]() -> QCoro::Task<> {
        if (self) {
            co_await self->_startMonitoringNow(mailbox);
        }
    });
    co_await std::move(queued);
}

// Does nothing if monitoring is already on or reconnecting. Prefers IDLE and polls with NOOP when
// the server lacks it. _reconnectLoop calls this directly, outside the chain.
QCoro::Task<> ImapClient::_startMonitoringNow(QByteArray mailbox)
{
    QPointer<ImapClient> self(this);
    if (_monitor != Monitor::off) {
        co_return;
    }
    if (!_selected || *_selected != mailbox) {
        const MailboxStatus status = co_await select(mailbox);
        Q_UNUSED(status);
        if (!self) {
            co_return;
        }
    }
    // If the baseline was 10 and the same mailbox now holds 12, newMessages is emitted once
    // monitoring is running again.
    const bool sameMailbox = _monitoredMailbox == mailbox;
    _monitoredMailbox = mailbox;
    // Messages that came while another command ran count as new once monitoring is back.
    const bool arrivedMeanwhile = sameMailbox && _exists > _baselineExists;
    _baselineExists = _exists;
    if (!_monitorTimer) {
        _monitorTimer = _options.timers();
    }
    if (hasCapability("IDLE")) {
        // Set before IDLE begins, so that an EXISTS arriving during the start is already counted.
        // A failed start turns it off again.
        _monitor = Monitor::idle;
        try {
            co_await _beginIdle();
        } catch (const MailProtocolError&) {
            if (self) {
                _monitor = Monitor::off;
            }
            throw;
        } catch (const TransportError&) {
            if (self) {
                _monitor = Monitor::off;
            }
            throw;
        }
        if (!self) {
            co_return;
        }
        // Servers may log out clients that stay in IDLE too long, so it is ended and started
        // afresh at intervals.
        _monitorTimer->start(_options.idleRenewal, [self] {
            if (self) {
                detach(self->_monitorChain.enqueue([self]() -> QCoro::Task<> {
                    if (self) {
                        co_await self->_renewIdle();
                    }
                }));
            }
        });
    } else {
        _monitor = Monitor::polling;
        _monitorTimer->start(_options.pollInterval, [self] {
            if (self) {
                detach(self->_monitorChain.enqueue([self]() -> QCoro::Task<> {
                    if (self) {
                        co_await self->_poll();
                    }
                }));
            }
        });
    }
    if (arrivedMeanwhile) {
        Q_EMIT newMessages();
    }
}

// Starts IDLE and returns once the server confirms it. The command stays pending and blocks others
// until _endIdle sends DONE.
QCoro::Task<> ImapClient::_beginIdle()
{
    QPointer<ImapClient> self(this);
    if (!_socket || !_greeted) {
        throw MailProtocolError(QStringLiteral("connection closed"));
    }
    if (_pending) {
        throw MailProtocolError(QStringLiteral("another command is still running"));
    }
    auto pending = std::make_shared<Pending>();
    pending->tag = _nextTag();
    // Keeps _onReadyRead from starting a time limit whenever the server pushes an update.
    pending->watchdog = false;
    pending->continuation.emplace();
    _pending = pending;
    _idle = pending;
    _sendLine(pending->tag + " IDLE\r\n", pending->tag + " IDLE");
    _watchdog->start(_options.responseTimeLimit);
    const bool idling = co_await pending->continuation->future();
    if (!self) {
        co_return;
    }
    if (!idling) {
        if (_idle == pending) {
            _idle.reset();
        }
        throw MailProtocolError(QStringLiteral("the server did not start IDLE"));
    }
}

// DONE carries no tag; the server then answers the original IDLE command, which frees the
// connection for others. Returns quietly if no IDLE is running.
QCoro::Task<> ImapClient::_endIdle()
{
    QPointer<ImapClient> self(this);
    std::shared_ptr<Pending> idle = _idle;
    if (!idle || _pending != idle || !_socket) {
        _idle.reset();
        co_return;
    }
    // From here an answer is due again, so the time limit applies.
    idle->watchdog = true;
    _sendLine("DONE\r\n", "DONE");
    _armWatchdog();
    const CommandResult result = co_await idle->done.future();
    if (self && _idle == idle) {
        _idle.reset();
    }
    if (result.error) {
        std::rethrow_exception(result.error);
    }
}

QCoro::Task<> ImapClient::_renewIdle()
{
    QPointer<ImapClient> self(this);
    if (_monitor != Monitor::idle) {
        co_return;
    }
    bool failed = false;
    try {
        co_await _endIdle();
        // Monitoring may have been stopped or the connection lost during the wait; IDLE must not
        // be started again then.
        if (!self || _monitor != Monitor::idle) {
            co_return;
        }
        co_await _beginIdle();
    } catch (const MailProtocolError&) {
        failed = true;
    } catch (const TransportError&) {
        failed = true;
    }
    // If the connection itself dropped, the monitor is already reconnecting and this is skipped.
    // It handles the case where the server refused but the socket is still open.
    if (failed && self && _monitor == Monitor::idle) {
        qCInfo(lcMail) << "IDLE renewal failed; reconnecting";
        _breakConnection(closedError());
    }
}

// NOOP gives the server a chance to report changes. New messages are announced by _dispatch from
// the EXISTS answer, not here.
QCoro::Task<> ImapClient::_poll()
{
    QPointer<ImapClient> self(this);
    if (_monitor != Monitor::polling) {
        co_return;
    }
    bool failed = false;
    try {
        co_await noop();
    } catch (const MailProtocolError&) {
        failed = true;
    } catch (const TransportError&) {
        failed = true;
    }
    if (failed && self && _monitor == Monitor::polling) {
        qCInfo(lcMail) << "mail poll failed; reconnecting";
        _breakConnection(closedError());
    }
}

// Ends monitoring but keeps the connection open for other commands. Failures while ending IDLE are
// logged and not passed to the caller.
QCoro::Task<> ImapClient::stopMonitoring()
{
    QPointer<ImapClient> self(this);
    // Reconnect attempts end now, not after the queue.
    ++_reconnectGeneration;
    if (_monitor == Monitor::reconnecting) {
        _monitor = Monitor::off;
    }
    QCoro::Task<> queued = _monitorChain.enqueue([self]() -> QCoro::Task<> {
        if (!self) {
            co_return;
        }
        const Monitor was = self->_monitor;
        // Turned off before DONE is sent, so that a connection lost while waiting does not start a
        // reconnect.
        self->_monitor = Monitor::off;
        self->_stopMonitorTimers();
        if (was != Monitor::idle) {
            co_return;
        }
        try {
            co_await self->_endIdle();
        } catch (const MailProtocolError& error) {
            qCInfo(lcMail) << "ending IDLE failed:" << error.message();
        } catch (const TransportError& error) {
            qCInfo(lcMail) << "ending IDLE failed:" << error.message();
        }
    });
    co_await std::move(queued);
}

// Retries with growing pauses until monitoring is back, the login is refused or the generation
// changes. With a first wait of 5 s and a longest of 30 s, the pauses are 5, 10, 20, 30, 30
// seconds.
QCoro::Task<> ImapClient::_reconnectLoop(int generation)
{
    QPointer<ImapClient> self(this);
    std::chrono::milliseconds wait = _options.reconnectFirstWait;
    // Holding its own reference keeps the delay object alive while waiting, even if the client is
    // destroyed.
    const std::shared_ptr<Delay> delay = _options.delay;
    while (true) {
        co_await delay->wait(wait);
        if (!self || generation != _reconnectGeneration || _monitor != Monitor::reconnecting) {
            co_return;
        }
        const QString user = _user;
        const QString password = _password;
        const QByteArray mailbox = _monitoredMailbox;
        bool authenticating = false;
        bool refused = false;
        try {
            co_await _openSocket();
            // A changed generation means another operation has taken over; the loop leaves so that
            // the half-opened socket is closed below.
            if (!self || generation != _reconnectGeneration) {
                break;
            }
            authenticating = true;
            co_await authenticate(user, password);
            authenticating = false;
            if (!self || generation != _reconnectGeneration) {
                break;
            }
            const MailboxStatus status = co_await select(mailbox);
            Q_UNUSED(status);
            if (!self || generation != _reconnectGeneration) {
                break;
            }
            // The re-established event stands for whatever arrived while we were away.
            _baselineExists = _exists;
            // _startMonitoringNow returns at once unless the monitor is off.
            _monitor = Monitor::off;
            co_await _startMonitoringNow(mailbox);
            if (!self) {
                co_return;
            }
            Q_EMIT connectionReestablished();
            co_return;
        } catch (const MailProtocolError& error) {
            // A refusal leaves the connection open; a drop mid-login is worth another try.
            refused = authenticating && _socket && _socket->state() == QAbstractSocket::ConnectedState;
            qCInfo(lcMail) << "mail reconnect failed:" << error.message();
        } catch (const TransportError& error) {
            qCInfo(lcMail) << "mail reconnect failed:" << error.message();
        }
        if (!self || generation != _reconnectGeneration) {
            co_return;
        }
        // Closes what is left of the failed attempt without its signals reaching this object.
        if (_socket) {
            _socket->disconnect(this);
            _socket->abort();
        }
        if (refused) {
            // The account no longer signs in: retrying cannot help.
            _monitor = Monitor::off;
            co_return;
        }
        // A failed _startMonitoringNow leaves the monitor off, which would end the loop at its
        // next check.
        _monitor = Monitor::reconnecting;
        wait = std::min(wait * 2, _options.reconnectLongestWait);
    }
    // Given up part-way for an operation that wants its own connection.
    if (self && _socket) {
        _socket->disconnect(this);
        _socket->abort();
    }
}

// Drops the connection at once, without LOGOUT. Monitoring is turned off first, otherwise the
// break would start a reconnect.
void ImapClient::abortConnection()
{
    ++_reconnectGeneration;
    _monitor = Monitor::off;
    _stopMonitorTimers();
    _breakConnection(closedError());
}

// Closes the session, politely if possible. LOGOUT is skipped while another command, including
// IDLE, is pending; its waiting caller then gets an error.
QCoro::Task<> ImapClient::disconnectFromServer()
{
    QPointer<ImapClient> self(this);
    ++_reconnectGeneration;
    _monitor = Monitor::off;
    _stopMonitorTimers();
    if (_socket && _socket->state() == QAbstractSocket::ConnectedState && _greeted && !_pending) {
        try {
            const CommandResult result = co_await _command("LOGOUT");
            Q_UNUSED(result);
        } catch (const OrvuError& error) {
            qCInfo(lcMail) << "IMAP LOGOUT failed:" << error.message();
        }
    }
    if (!self) {
        co_return;
    }
    _closing = true;
    if (_socket) {
        QSslSocket* socket = _socket;
        _socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    _watchdog->stop();
    if (_connecting) {
        auto connecting = *_connecting;
        _connecting.reset();
        connecting.complete(ConnectOutcome { closedError() });
    }
    _failPending(closedError());
    _greeted = false;
    _authenticated = false;
    _selected.reset();
    _idle.reset();
}

} // namespace orvu::imap
