#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTcpServer>

namespace orvu::demo {

// The demo campus's front door: an HTTP proxy on loopback that only opens CONNECT tunnels to the
// campus host names it knows, each to the loopback port of the fake server behind that name.
// The fake servers are proxies themselves: the tunnel hands them the CONNECT request as it came,
// so they answer it and then speak TLS for the name asked for. The mail servers speak no HTTP: for
// them the proxy answers the CONNECT and relays what follows. Anything else is refused.
class DemoCampusProxy : public QTcpServer {
    Q_OBJECT
public:
    // host name (lower case) -> loopback port of its fake server; "host:port" -> loopback port of
    // a server that speaks no HTTP (the mail servers), whose CONNECT the proxy answers itself.
    explicit DemoCampusProxy(
        QHash<QString, quint16> backends, QHash<QString, quint16> plainTunnels = {}, QObject* parent = nullptr);

    // Listens on 127.0.0.1; port 0 picks a free one. Throws std::runtime_error on failure.
    void start(quint16 port);

    [[nodiscard]] const QHash<QString, quint16>& backends() const { return _backends; }
    [[nodiscard]] const QHash<QString, quint16>& plainTunnels() const { return _plainTunnels; }

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    QHash<QString, quint16> _backends;
    QHash<QString, quint16> _plainTunnels;
};

} // namespace orvu::demo
