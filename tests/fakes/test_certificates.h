#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

#include <utility>

namespace orvu::test {

// A certificate and its private key, as a TLS server needs them.
struct TestIdentity {
    QSslCertificate certificate;
    QSslKey privateKey;
    QList<QSslCertificate> chain; // issuer certificates after the leaf
};

// A throwaway certificate authority made in memory at test time (EC P-256, SHA-256).
// Nothing here touches the system's trust store.
class TestCertificateAuthority {
public:
    explicit TestCertificateAuthority(const QString& commonName);
    // An authority made elsewhere (the demo campus's), from its PEM certificate and private key.
    // Throws std::runtime_error when either does not parse, the certificate is no CA or the key
    // is not its key.
    [[nodiscard]] static TestCertificateAuthority fromPem(const QByteArray& certPem, const QByteArray& privateKeyPem);

    [[nodiscard]] const QSslCertificate& certificate() const { return _ca.certificate; }
    [[nodiscard]] const QSslKey& privateKey() const { return _ca.privateKey; }

    // A server certificate for the given subjectAltName entries ("IP:127.0.0.1", "DNS:localhost").
    [[nodiscard]] TestIdentity issueServerIdentity(const QString& commonName, const QStringList& subjectAltNames) const;

    // The names every fake server answers for.
    [[nodiscard]] static QStringList defaultSubjectAltNames();

    // The process-wide authority behind every fake HTTPS server, and its usual server identity.
    [[nodiscard]] static const TestCertificateAuthority& shared();
    [[nodiscard]] static const TestIdentity& sharedServerIdentity();
    // Puts `authority` in place of the shared one, its server identity naming `subjectAltNames`.
    // Only before anything used the shared authority (throws std::logic_error after).
    static void replaceShared(TestCertificateAuthority authority, const QStringList& subjectAltNames);

private:
    explicit TestCertificateAuthority(TestIdentity ca)
        : _ca(std::move(ca))
    {
    }

    TestIdentity _ca;
};

// Adds the shared test CA to the default SSL configuration of this (test) process, once.
// Verification stays on: certificates of other authorities still fail.
void trustTestCertificateAuthority();

// base64(SHA-256(SubjectPublicKeyInfo)) of a certificate's key, the form Chromium's key pins take.
[[nodiscard]] QByteArray publicKeyPinSha256(const QSslCertificate& certificate);

// The web engine verifies with its own trust store, which a test cannot extend: this pins the
// keys of the test CA and of the fake servers' identity as trusted for this (test) process only.
// Must run before the first web engine object is created.
void trustTestCertificateAuthorityInWebEngine();

} // namespace orvu::test
