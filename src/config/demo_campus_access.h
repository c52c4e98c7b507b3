#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QString>

#include <optional>

namespace orvu {

// What a build made for the demo campus (scripts/run --demo) compiles in: the demo's CA, which
// only that build trusts, and the loopback proxy behind which the campus host names answer.
struct DemoCampusAccess {
    QSslCertificate certificateAuthority;
    QString proxyHost;
    quint16 proxyPort = 0;

    // Raises FormatException unless `pem` is one CA certificate and `proxy` a loopback "address:port".
    [[nodiscard]] static DemoCampusAccess parse(const QByteArray& pem, const QString& proxy);
    // The values compiled into this build; none in an ordinary build.
    [[nodiscard]] static std::optional<DemoCampusAccess> builtIn();
};

// Trusts the demo's CA for this process's own connections (the system's CAs stay trusted) and
// sends every connection through the demo's proxy; the web engine takes the proxy from there too.
// Call before the first network manager or web profile exists.
void installDemoCampusAccess(const DemoCampusAccess& access);
// installDemoCampusAccess with the values compiled in; does nothing in an ordinary build.
void installBuiltInDemoCampusAccess();

} // namespace orvu
