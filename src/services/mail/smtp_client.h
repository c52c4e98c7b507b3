#pragma once

#include "core/completer.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QSslSocket;
class QTimer;

namespace orvu::smtp {

// One SMTP reply: its code and its lines' texts joined by "\n".
struct Reply {
    int code = 0;
    QString text;
};

// A small SMTP submission client over implicit TLS: EHLO, AUTH PLAIN, one message per send.
//
// Errors: TransportError for connect, TLS and time-out failures; MailProtocolError for refused
// commands (with the server's text), unreadable replies and a connection closed mid-command.
class SmtpClient : public QObject {
    Q_OBJECT

public:
    struct Options {
        QString host;
        quint16 port = 465;
        QString clientDomain; // announced in EHLO
        std::chrono::milliseconds connectTimeLimit { std::chrono::seconds(20) };
        std::chrono::milliseconds responseTimeLimit { std::chrono::seconds(60) };
        qsizetype maxReplyBytes = 64 * 1024;
    };

    explicit SmtpClient(Options options, QObject* parent = nullptr);
    ~SmtpClient() override;

    // Connects, reads the greeting and sends EHLO.
    [[nodiscard]] QCoro::Task<> connectToServer();
    [[nodiscard]] QCoro::Task<> authenticate(QString user, QString password);
    // MAIL FROM, one RCPT TO per recipient, DATA with the message dot-stuffed. Addresses must
    // already be checked (no blanks, angle brackets or line breaks).
    [[nodiscard]] QCoro::Task<> send(QByteArray from, QList<QByteArray> recipients, QByteArray message);
    // QUIT when connected, then closes; never fails.
    [[nodiscard]] QCoro::Task<> disconnectFromServer();

    [[nodiscard]] bool isConnected() const;
    [[nodiscard]] const QList<QByteArray>& extensions() const { return _extensions; }

    // Lines with CRLF, a lone "." doubled at line starts, ended by CRLF "." CRLF.
    [[nodiscard]] static QByteArray dotStuffed(const QByteArray& message);

Q_SIGNALS:
    // Each command as sent, AUTH data left out.
    void commandSent(const QByteArray& line);

private:
    QCoro::Task<Reply> _readReply();
    QCoro::Task<Reply> _command(QByteArray line, QByteArray traced, int expectedClass);
    QCoro::Task<> _waitForActivity(std::chrono::milliseconds limit);
    std::optional<Reply> _takeReply();
    void _wake();

    Options _options;
    QPointer<QSslSocket> _socket;
    QTimer* _timer = nullptr;
    QByteArray _buffer;
    std::optional<Completer<bool>> _activity;
    bool _encrypted = false;
    bool _timedOut = false;
    QString _socketError;
    QList<QByteArray> _extensions;
};

} // namespace orvu::smtp
