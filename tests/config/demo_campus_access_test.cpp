/*
 * Checks how the settings for a demo campus access are read: a CA certificate as PEM bytes and a
 * proxy address as text. One test watches Qt's process-wide network defaults around the install
 * call, while the others hand text straight to parse and compare the fields or the exact
 * FormatException message. Each refusal test spoils one argument and keeps the other good, so the
 * message shows which check fired.
 */
#include "config/demo_campus_access.h"

#include "core/exceptions.h"
#include "fakes/test_certificates.h"
#include "support/error_message.h"

#include <QNetworkProxy>
#include <QSslConfiguration>

#include <gtest/gtest.h>

namespace orvu {
namespace {

const QString kCaSentence = QStringLiteral("ORVU_DEMO_CA_FILE 必须只含一个 PEM 格式的 CA 证书。");
const QString kProxySentence = QStringLiteral("ORVU_DEMO_PROXY 必须是本机回环地址和端口（127.x.y.z:端口）。");

QByteArray caPem() { return test::TestCertificateAuthority::shared().certificate().toPem(); }

// The tests' build is an ordinary one: it trusts no extra CA and sends nothing through a proxy.
TEST(DemoCampusAccess, AnOrdinaryBuildCompilesNothingInAndInstallsNothing)
{
    EXPECT_FALSE(DemoCampusAccess::builtIn());
    // Taken before the install call, because the default CA list depends on the machine and cannot
    // be written down as a constant.
    const QList<QSslCertificate> before = QSslConfiguration::defaultConfiguration().caCertificates();
    installBuiltInDemoCampusAccess();
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), before);
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
}

TEST(DemoCampusAccess, ParsesOneCertificateAndALoopbackProxy)
{
    const DemoCampusAccess access = DemoCampusAccess::parse(caPem(), QStringLiteral("127.0.0.1:47443"));
    EXPECT_EQ(access.certificateAuthority, test::TestCertificateAuthority::shared().certificate());
    EXPECT_EQ(access.proxyHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(access.proxyPort, 47443);
    // Port 1 is the low end of the range, and the host is kept as written instead of being turned
    // into 127.0.0.1.
    EXPECT_EQ(DemoCampusAccess::parse(caPem(), QStringLiteral("127.8.9.10:1")).proxyHost, QStringLiteral("127.8.9.10"));
}

TEST(DemoCampusAccess, RefusesAnythingButOneCertificate)
{
    // What counts is the number of certificates: none in the empty text, the plain words and the
    // private key, two in the doubled PEM.
    const QByteArray cases[] = { QByteArray(), QByteArray("not a certificate"), caPem() + caPem(),
        test::TestCertificateAuthority::sharedServerIdentity().privateKey.toPem() };
    for (const QByteArray& pem : cases) {
        EXPECT_EQ(test::errorMessageOf<FormatException>(
                      [&] { (void)DemoCampusAccess::parse(pem, QStringLiteral("127.0.0.1:47443")); }),
            kCaSentence)
            << pem.left(40).toStdString();
    }
}

TEST(DemoCampusAccess, RefusesAProxyOffThisMachine)
{
    // Ports 0 and 65536 lie just outside the range 1 to 65535. localhost is refused as well, since
    // the host has to be a literal 127.x.y.z address.
    const char* cases[] = { "", "127.0.0.1", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:x",
        "10.0.0.1:47443", "192.168.1.2:3128", "0.0.0.0:47443", "localhost:47443", "proxy.example:80", ":47443" };
    for (const char* proxy : cases) {
        EXPECT_EQ(test::errorMessageOf<FormatException>(
                      [&] { (void)DemoCampusAccess::parse(caPem(), QString::fromLatin1(proxy)); }),
            kProxySentence)
            << proxy;
    }
}

} // namespace
} // namespace orvu
