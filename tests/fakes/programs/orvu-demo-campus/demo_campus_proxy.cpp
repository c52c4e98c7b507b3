/*
 * Accepts loopback connections and gives each one a tunnel object, which reads a CONNECT request,
 * looks its target up in two tables and joins the client to a local port. A target from the host
 * table gets the request passed on as it came; a target from the plain table has it answered here.
 * After that, bytes are copied both ways until one side closes, which closes the other too. The
 * work is driven by socket signals, so a tunnel keeps its progress in a few flags and the buffered
 * head.
 */
#include "demo_campus_proxy.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <utility>

#include <stdexcept>

namespace orvu::demo {

namespace {

// A request head larger than this is no CONNECT a client of ours sends.
constexpr qsizetype kMaxHeadBytes = 16 * 1024;

// One client connection: reads the CONNECT head, then relays bytes both ways until either side
// closes. It deletes itself (and both sockets) once both are closed.
class Tunnel : public QObject {
public:
    // The tables are held by reference, so they must outlive the tunnel's lookups. The parent is
    // the proxy, which deletes tunnels still open when it goes.
    Tunnel(qintptr descriptor, const QHash<QString, quint16>& backends, const QHash<QString, quint16>& plainTunnels,
        QObject* parent)
        : QObject(parent)
        , _backends(backends)
        , _plainTunnels(plainTunnels)
    {
        _client = new QTcpSocket(this);
        if (!_client->setSocketDescriptor(descriptor)) {
            deleteLater();
            return;
        }
        connect(_client, &QTcpSocket::readyRead, this, &Tunnel::_clientReadable);
        connect(_client, &QTcpSocket::disconnected, this, &Tunnel::_closed);
    }

private:
    void _clientReadable()
    {
        if (_upstreamConnected) {
            _upstream->write(_client->readAll());
            return;
        }
        _head += _client->readAll();
        if (_upstream) {
            return; // still connecting: sent with the head
        }
        const qsizetype end = _head.indexOf("\r\n\r\n");
        if (end < 0) {
            // The limit counts only while the blank line is missing; bytes after a complete head
            // are payload.
            if (_head.size() > kMaxHeadBytes) {
                _refuse(431, "Request Header Fields Too Large");
            }
            return;
        }
        const QList<QByteArray> requestLine = _head.left(_head.indexOf("\r\n")).split(' ');
        if (requestLine.size() != 3 || requestLine[0] != "CONNECT") {
            _refuse(403, "Forbidden");
            return;
        }
        const QByteArray target = requestLine[1].toLower();
        const qsizetype colon = target.lastIndexOf(':');
        const QString host = QString::fromLatin1(colon > 0 ? target.left(colon) : target);
        const QByteArray port = colon > 0 ? target.mid(colon + 1) : QByteArray();
        const auto plain = _plainTunnels.constFind(QString::fromLatin1(target));
        const auto backend = _backends.constFind(host);
        quint16 upstreamPort = 0;
        if (plain != _plainTunnels.constEnd()) {
            upstreamPort = *plain;
            _answeredHere = true;
            // The blank line's four bytes belong to the head: found at 60, the payload starts at
            // 64.
            _headEnd = end + 4;
        } else if (port == "443" && backend != _backends.constEnd()) {
            upstreamPort = *backend;
        } else {
            _refuse(403, "Forbidden");
            return;
        }
        _upstream = new QTcpSocket(this);
        connect(_upstream, &QTcpSocket::connected, this, [this] {
            _upstreamConnected = true;
            if (_answeredHere) {
                // The server behind speaks its own protocol from the first byte after the head.
                _client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                // A client may send payload before it sees the 200; only that part goes on,
                // without the CONNECT.
                _upstream->write(std::exchange(_head, {}).mid(_headEnd));
            } else {
                _upstream->write(std::exchange(_head, {}));
            }
        });
        connect(_upstream, &QTcpSocket::readyRead, this, [this] { _client->write(_upstream->readAll()); });
        connect(_upstream, &QTcpSocket::disconnected, this, &Tunnel::_closed);
        // Once connected, an error that ends the connection is handled through the disconnected
        // signal. A 502 at that point would land in the middle of the relayed bytes.
        connect(_upstream, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (!_upstreamConnected) {
                _refuse(502, "Bad Gateway");
            }
        });
        _upstream->connectToHost(QHostAddress::LocalHost, upstreamPort);
    }

    void _refuse(int status, const QByteArray& reason)
    {
        if (_finished) {
            return;
        }
        _client->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
            + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        _finish();
    }

    void _closed()
    {
        if (!_finished) {
            _finish();
        }
        _deleteWhenClosed();
    }

    void _finish()
    {
        // Set before the sockets are closed, because disconnectFromHost() can emit disconnected at
        // once and so re-enter _closed().
        _finished = true;
        // What one side still sent goes to the other before both close.
        if (_upstreamConnected) {
            _upstream->write(_client->readAll());
            _client->write(_upstream->readAll());
        }
        // disconnectFromHost() still sends what is waiting to be written. The upstream is null
        // when the request was refused before any connection was tried.
        for (QTcpSocket* socket : { _client, _upstream.data() }) {
            if (socket && socket->state() != QAbstractSocket::UnconnectedState) {
                socket->disconnectFromHost();
            }
        }
        // A peer that never takes its remaining bytes would keep the tunnel alive, so it is
        // deleted after ten seconds at the latest.
        QTimer::singleShot(std::chrono::seconds(10), this, &QObject::deleteLater);
        _deleteWhenClosed();
    }

    void _deleteWhenClosed()
    {
        // An upstream that was never created counts as closed, so a refused tunnel waits for its
        // client alone.
        const auto closed
            = [](const QTcpSocket* socket) { return !socket || socket->state() == QAbstractSocket::UnconnectedState; };
        if (closed(_client) && closed(_upstream)) {
            deleteLater();
        }
    }

    const QHash<QString, quint16>& _backends;
    const QHash<QString, quint16>& _plainTunnels;
    bool _answeredHere = false;
    qsizetype _headEnd = 0;
    QTcpSocket* _client = nullptr;
    QPointer<QTcpSocket> _upstream;
    bool _upstreamConnected = false;
    QByteArray _head;
    bool _finished = false;
};

} // namespace

DemoCampusProxy::DemoCampusProxy(
    QHash<QString, quint16> backends, QHash<QString, quint16> plainTunnels, QObject* parent)
    : QTcpServer(parent)
    , _backends(std::move(backends))
    , _plainTunnels(std::move(plainTunnels))
{
}

void DemoCampusProxy::start(quint16 port)
{
    if (!listen(QHostAddress::LocalHost, port)) {
        throw std::runtime_error("the demo campus proxy could not listen on 127.0.0.1:" + std::to_string(port) + ": "
            + errorString().toStdString());
    }
}

// Taking the descriptor here bypasses the server's own queue of pending connections. The tunnel is
// not stored, as it deletes itself.
void DemoCampusProxy::incomingConnection(qintptr socketDescriptor)
{
    new Tunnel(socketDescriptor, _backends, _plainTunnels, this);
}

} // namespace orvu::demo
