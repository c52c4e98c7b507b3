/*
 * Turns a PEM certificate and a proxy text into a checked DemoCampusAccess and applies it
 * process-wide through Qt's default TLS configuration and application proxy. Parsing comes before
 * installing, so a malformed built-in value throws while both global settings are still untouched.
 */
#include "config/demo_campus_access.h"

#include "core/exceptions.h"

#include "orvu_demo_campus_config.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QSslConfiguration>

namespace orvu {

DemoCampusAccess DemoCampusAccess::parse(const QByteArray& pem, const QString& proxy)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
    if (certificates.size() != 1 || certificates.first().isNull()) {
        throw FormatException(QStringLiteral("ORVU_DEMO_CA_FILE 必须只含一个 PEM 格式的 CA 证书。"));
    }
    const qsizetype colon = proxy.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const uint port = proxy.mid(colon + 1).toUInt(&portOk);
    const QHostAddress address(proxy.left(colon));
    // The port is read as uint so that 65536 is still seen as too large here, before the narrowing
    // to quint16.
    if (colon <= 0 || !portOk || port == 0 || port > 65535 || address.protocol() != QAbstractSocket::IPv4Protocol
        || !address.isLoopback()) {
        throw FormatException(QStringLiteral("ORVU_DEMO_PROXY 必须是本机回环地址和端口（127.x.y.z:端口）。"));
    }
    return DemoCampusAccess { certificates.first(), address.toString(), quint16(port) };
}

std::optional<DemoCampusAccess> DemoCampusAccess::builtIn()
{
    const QByteArray pem(build::kDemoCampusCaPem);
    if (pem.isEmpty()) {
        return std::nullopt;
    }
    return parse(pem, QString::fromLatin1(build::kDemoCampusProxy));
}

void installDemoCampusAccess(const DemoCampusAccess& access)
{
    // The current default is copied, extended and set back, which keeps the CAs it already holds.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(access.certificateAuthority);
    QSslConfiguration::setDefaultConfiguration(config);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, access.proxyHost, access.proxyPort));
}

void installBuiltInDemoCampusAccess()
{
    if (const std::optional<DemoCampusAccess> access = DemoCampusAccess::builtIn()) {
        installDemoCampusAccess(*access);
    }
}

} // namespace orvu
