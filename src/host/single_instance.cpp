/*
 * Keeps one running process per server name by means of a local socket. A new process first tries
 * to hand its arguments to a listener; if none answers, it starts listening itself. The message is
 * one line of tab-separated base64 parts, which the listener decodes and emits as an activation
 * request.
 */
#include "single_instance.h"

#include <QDataStream>
#include <QLocalSocket>

#include <unistd.h>

namespace orvu::host {

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent)
    , _serverName(std::move(serverName))
{
    connect(&_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = _server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Data may arrive in pieces; nothing is read until the newline is there, and a
                // later readyRead tries again.
                if (!socket->canReadLine()) {
                    return;
                }
                const QByteArray line = socket->readLine().trimmed();
                QStringList arguments;
                // Only the arguments travel (a URL such as the widget's tap); nothing is run from them.
                for (const QByteArray& part : line.split('\t')) {
                    // A launch without arguments sends only a newline, which still emits an
                    // activation with an empty list.
                    if (!part.isEmpty()) {
                        arguments.append(QString::fromUtf8(QByteArray::fromBase64(part)));
                    }
                }
                Q_EMIT activationRequested(arguments);
                // Hanging up releases the sender from waitForDisconnected().
                socket->disconnectFromServer();
            });
        }
    });
}

QString SingleInstance::defaultServerName() { return QStringLiteral("orvu-%1").arg(getuid()); }

bool SingleInstance::notifyRunningInstance(const QStringList& arguments, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(_serverName);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    QByteArrayList parts;
    for (const QString& argument : arguments) {
        parts.append(argument.toUtf8().toBase64());
    }
    // Base64 contains neither tab nor newline, so both can separate: "a" and "b" travel as "YQ==",
    // a tab, "Yg==" and a newline.
    socket.write(parts.join('\t') + '\n');
    socket.waitForBytesWritten(timeoutMs);
    socket.waitForDisconnected(timeoutMs);
    return true;
}

// Call only after notifyRunningInstance() has returned false, since the retry removes whatever
// socket holds the name.
bool SingleInstance::listen()
{
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    if (_server.listen(_serverName)) {
        return true;
    }
    // A crashed instance leaves its socket behind.
    QLocalServer::removeServer(_serverName);
    return _server.listen(_serverName);
}

} // namespace orvu::host
