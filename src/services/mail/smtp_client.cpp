/*
 * Speaks SMTP over a TLS socket as a chain of coroutines. connectToServer has to finish before
 * authenticate or send has a connection to use. Commands go out through _command, which waits in
 * _readReply until _takeReply can cut a whole reply out of _buffer. While none is there,
 * _waitForActivity suspends on a completer that the socket's signals or the timer complete through
 * _wake. One buffer and one completer serve the whole object, so calls on one client must be
 * awaited one after another.
 */
#include "services/mail/smtp_client.h"

#include "core/exceptions.h"
#include "services/mail/mail_logging.h"
#include "services/mail/mail_protocol_error.h"

#include <QSslSocket>
#include <QTimer>

namespace orvu::smtp {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Addresses go between angle brackets on a command line: nothing may end the line or the bracket.
void requireSendableAddress(const QByteArray& address)
{
    // A line break would start a second command and an angle bracket would end the address early,
    // so such input is refused instead of escaped. An empty address is refused as well.
    for (const char c : address) {
        if (c == '\r' || c == '\n' || c == '<' || c == '>' || c == ' ' || c == '\t' || c == '\0') {
            throw MailProtocolError(QStringLiteral("address cannot be sent"));
        }
    }
    if (address.isEmpty()) {
        throw MailProtocolError(QStringLiteral("address cannot be sent"));
    }
}

} // namespace

SmtpClient::SmtpClient(Options options, QObject* parent)
    : QObject(parent)
    , _options(std::move(options))
{
    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, [this] {
        // Set before waking, since the resumed coroutine tells a time-out from socket activity by
        // this flag.
        _timedOut = true;
        _wake();
    });
}

SmtpClient::~SmtpClient()
{
    if (_socket) {
        // Signals are cut first so that abort does not call back into an object being destroyed.
        // The _wake at the end finishes a wait that is still pending.
        _socket->disconnect(this);
        _socket->abort();
    }
    _wake();
}

bool SmtpClient::isConnected() const
{
    // An open TCP connection is not enough: until the handshake has set _encrypted, _command
    // refuses to write.
    return _socket && _socket->state() == QAbstractSocket::ConnectedState && _encrypted;
}

void SmtpClient::_wake()
{
    if (_activity) {
        // The completer is taken out before it is completed, because the resumed coroutine may at
        // once store a new one in _activity, which a later reset would drop. With no waiter the
        // signal is ignored; the data stays in the socket for the next readAll.
        auto activity = *_activity;
        _activity.reset();
        activity.complete(true);
    }
}

// Returns on any socket signal or after limit, without saying which; callers loop and check the
// state again, and _timedOut stays set for them. A second wait started meanwhile would replace the
// first one's completer.
QCoro::Task<> SmtpClient::_waitForActivity(std::chrono::milliseconds limit)
{
    // The client may be deleted during the wait, so no member is touched afterwards until this
    // pointer has been checked.
    QPointer<SmtpClient> self(this);
    Completer<bool> activity;
    _activity = activity;
    _timedOut = false;
    _timer->start(limit);
    const bool woken = co_await activity.future();
    Q_UNUSED(woken);
    if (!self) {
        throw MailProtocolError(QStringLiteral("connection closed"));
    }
    if (!_timedOut) {
        _timer->stop();
    }
}

QCoro::Task<> SmtpClient::connectToServer()
{
    QPointer<SmtpClient> self(this);
    if (_socket) {
        // On a reconnect the old socket must fall silent first, or its late signals would change
        // the flags and error text of the new connection.
        _socket->disconnect(this);
        _socket->abort();
        _socket->deleteLater();
    }
    _buffer.clear();
    _encrypted = false;
    _socketError.clear();
    _extensions.clear();
    auto* socket = new QSslSocket(this);
    _socket = socket;
    connect(socket, &QSslSocket::readyRead, this, &SmtpClient::_wake);
    connect(socket, &QSslSocket::disconnected, this, &SmtpClient::_wake);
    connect(socket, &QSslSocket::encrypted, this, [this] {
        _encrypted = true;
        _wake();
    });
    connect(socket, &QSslSocket::errorOccurred, this, [this, socket] {
        // Keeps the first error; a later one would hide the cause.
        if (_socketError.isEmpty()) {
            _socketError = socket->errorString();
        }
        _wake();
    });
    socket->connectToHostEncrypted(_options.host, _options.port);
    // One deadline covers name lookup, TCP and TLS together, since each wake only gets the time
    // that is left. The greeting and the EHLO reply that follow are timed by responseTimeLimit
    // instead.
    const auto deadline = std::chrono::steady_clock::now() + _options.connectTimeLimit;
    while (!_encrypted) {
        if (!_socketError.isEmpty() || socket->state() == QAbstractSocket::UnconnectedState) {
            const bool tls = socket->error() == QAbstractSocket::SslHandshakeFailedError
                || socket->error() == QAbstractSocket::SslInternalError;
            const QString text = _socketError.isEmpty() ? QStringLiteral("connection failed") : _socketError;
            socket->abort();
            throw TransportError(tls ? TransportError::Kind::tls : TransportError::Kind::socket, text);
        }
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            socket->abort();
            throw TransportError(
                TransportError::Kind::timeout, QStringLiteral("the mail server did not answer in time"));
        }
        co_await _waitForActivity(left);
        if (!self) {
            throw MailProtocolError(QStringLiteral("connection closed"));
        }
    }
    const Reply greeting = co_await _readReply();
    if (greeting.code != 220) {
        throw MailProtocolError(QString::number(greeting.code) + u' ' + greeting.text);
    }
    const QByteArray ehlo = "EHLO " + _options.clientDomain.toUtf8();
    const Reply hello = co_await _command(ehlo, ehlo, 2);
    QList<QByteArray> extensions;
    const QList<QString> lines = hello.text.split(u'\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        extensions.append(lines[i].trimmed().toUpper().toUtf8());
    }
    if (self) {
        _extensions = extensions;
    }
}

QCoro::Task<> SmtpClient::authenticate(QString user, QString password)
{
    // SASL PLAIN is authorization id, NUL, user, NUL, password; the id is left empty, hence the
    // leading NUL.
    const QByteArray plain = (QByteArray(1, '\0') + user.toUtf8() + QByteArray(1, '\0') + password.toUtf8()).toBase64();
    // Expected class 0 hands back any reply code, so that 334 can be told from a refusal. The
    // second argument is what commandSent reports, and it must not carry the credentials.
    const Reply reply = co_await _command("AUTH PLAIN " + plain, "AUTH PLAIN <redacted>", 0);
    if (reply.code == 334) {
        // A server that takes no initial response asks for it.
        const Reply done = co_await _command(plain, "<redacted>", 2);
        Q_UNUSED(done);
        co_return;
    }
    if (reply.code / 100 != 2) {
        throw MailProtocolError(
            QStringLiteral("authentication failed: ") + QString::number(reply.code) + u' ' + reply.text);
    }
}

QCoro::Task<> SmtpClient::send(QByteArray from, QList<QByteArray> recipients, QByteArray message)
{
    requireSendableAddress(from);
    if (recipients.isEmpty()) {
        throw MailProtocolError(QStringLiteral("no recipient"));
    }
    // All recipients are checked before MAIL FROM, so a bad address fails without opening a
    // transaction on the server.
    for (const QByteArray& recipient : recipients) {
        requireSendableAddress(recipient);
    }
    const QByteArray mail = "MAIL FROM:<" + from + '>';
    const Reply accepted = co_await _command(mail, mail, 2);
    Q_UNUSED(accepted);
    for (const QByteArray& recipient : recipients) {
        const QByteArray rcpt = "RCPT TO:<" + recipient + '>';
        // One refused recipient throws here, before DATA, so the message is then submitted for
        // nobody.
        const Reply taken = co_await _command(rcpt, rcpt, 2);
        Q_UNUSED(taken);
    }
    const Reply go = co_await _command("DATA", "DATA", 3);
    Q_UNUSED(go);
    if (!_socket) {
        throw MailProtocolError(QStringLiteral("connection closed"));
    }
    // Written straight to the socket, so commandSent does not report the content. The closing "."
    // line is already part of the dotStuffed result, and the server answers only after it.
    _socket->write(dotStuffed(message));
    const Reply stored = co_await _readReply();
    if (stored.code / 100 != 2) {
        throw MailProtocolError(QString::number(stored.code) + u' ' + stored.text);
    }
}

QCoro::Task<> SmtpClient::disconnectFromServer()
{
    QPointer<SmtpClient> self(this);
    if (isConnected()) {
        try {
            const Reply bye = co_await _command("QUIT", "QUIT", 0);
            Q_UNUSED(bye);
        } catch (const OrvuError& error) {
            qCInfo(lcMail) << "SMTP QUIT failed:" << error.message();
        }
    }
    if (self && _socket) {
        _socket->disconnect(this);
        _socket->abort();
        _socket->deleteLater();
        _socket = nullptr;
    }
}

QCoro::Task<Reply> SmtpClient::_command(QByteArray line, QByteArray traced, int expectedClass)
{
    if (!isConnected()) {
        throw MailProtocolError(QStringLiteral("connection closed"));
    }
    _socket->write(line + "\r\n");
    Q_EMIT commandSent(traced);
    const Reply reply = co_await _readReply();
    if (expectedClass != 0 && reply.code / 100 != expectedClass) {
        throw MailProtocolError(QString::number(reply.code) + u' ' + reply.text);
    }
    co_return reply;
}

// Parses without consuming: _buffer is shortened only once the last line of a reply is there, so a
// partial reply is read again from its start next time. "250-a" and "250 b" give code 250 with the
// text "a\nb"; a "-" after the code means more lines follow.
std::optional<Reply> SmtpClient::_takeReply()
{
    Reply reply;
    QStringList texts;
    qsizetype pos = 0;
    while (true) {
        const qsizetype lf = _buffer.indexOf('\n', pos);
        if (lf < 0) {
            return std::nullopt;
        }
        QByteArray line = _buffer.mid(pos, lf - pos);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        pos = lf + 1;
        if (line.size() < 3 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2])
            || (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
            throw MailProtocolError(QStringLiteral("malformed server reply"));
        }
        const int code = line.left(3).toInt();
        // The lines of one reply must all carry the same code.
        if (reply.code != 0 && code != reply.code) {
            throw MailProtocolError(QStringLiteral("malformed server reply"));
        }
        reply.code = code;
        texts.append(QString::fromUtf8(line.mid(4)));
        if (line.size() == 3 || line[3] == ' ') {
            break;
        }
    }
    _buffer.remove(0, pos);
    reply.text = texts.join(u'\n');
    return reply;
}

QCoro::Task<Reply> SmtpClient::_readReply()
{
    QPointer<SmtpClient> self(this);
    while (true) {
        if (_socket) {
            _buffer.append(_socket->readAll());
        }
        // Parsing comes before the connection check, so a reply that arrived just before the
        // server closed is still returned. The size limit applies to a reply that is still
        // incomplete.
        std::optional<Reply> reply = _takeReply();
        if (reply) {
            co_return *reply;
        }
        if (_buffer.size() > _options.maxReplyBytes) {
            throw MailProtocolError(QStringLiteral("server reply too long"));
        }
        if (!_socket || _socket->state() != QAbstractSocket::ConnectedState) {
            throw MailProtocolError(QStringLiteral("connection closed"));
        }
        // The limit starts anew with each wake, so it bounds the silence between two arrivals and
        // not the whole reply.
        co_await _waitForActivity(_options.responseTimeLimit);
        if (!self) {
            throw MailProtocolError(QStringLiteral("connection closed"));
        }
        // Bytes that came in together with the time-out are still read on the next turn. Otherwise
        // the socket is aborted, so a late reply cannot be taken for the answer to a later
        // command.
        if (_timedOut && (!_socket || _socket->bytesAvailable() == 0)) {
            if (_socket) {
                _socket->abort();
            }
            throw TransportError(
                TransportError::Kind::timeout, QStringLiteral("the mail server did not answer in time"));
        }
    }
}

// "a\n.b" becomes "a\r\n..b\r\n.\r\n". The receiver removes the doubled dot, and without it a line
// holding a single "." would end the message early. An empty message gives just the closing line.
QByteArray SmtpClient::dotStuffed(const QByteArray& message)
{
    QByteArray out;
    out.reserve(message.size() + message.size() / 32 + 8);
    qsizetype start = 0;
    while (start < message.size()) {
        qsizetype lf = message.indexOf('\n', start);
        const qsizetype end = lf < 0 ? message.size() : lf;
        qsizetype lineEnd = end;
        if (lineEnd > start && message[lineEnd - 1] == '\r') {
            --lineEnd;
        }
        if (message[start] == '.') {
            out.append('.');
        }
        out.append(message.constData() + start, lineEnd - start);
        out.append("\r\n");
        start = end + 1;
    }
    out.append(".\r\n");
    return out;
}

} // namespace orvu::smtp
