/*
 * Makes P-256 keys and X.509 certificates with OpenSSL and passes them to Qt as PEM; issuing a
 * server certificate takes the authority's pair back through PEM into OpenSSL. One authority and
 * one server identity are shared by the whole process, created on first use under a mutex. The
 * trust functions read these shared objects and so fix them, which is why a replacement authority
 * has to be installed before anything else here asks for the shared one.
 */
#include "fakes/test_certificates.h"

#include <QCryptographicHash>
#include <QSslConfiguration>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace orvu::test {

namespace {

// One overloaded deleter serves the four OpenSSL types, so each handle is freed on every path,
// including when check() throws.
struct Deleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* cert) const { X509_free(cert); }
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter>;
using CertPtr = std::unique_ptr<X509, Deleter>;
using BioPtr = std::unique_ptr<BIO, Deleter>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter>;

void check(bool ok, const char* what)
{
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what + " failed");
    }
}

KeyPtr generateKey()
{
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "EC key generation");
    return key;
}

// BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied out before the caller
// frees the BIO.
QByteArray bioBytes(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

QByteArray certificatePem(X509* cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert) == 1, "PEM_write_bio_X509");
    return bioBytes(bio.get());
}

QByteArray keyPem(EVP_PKEY* key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "PEM_write_bio_PrivateKey");
    return bioBytes(bio.get());
}

CertPtr parseCertificate(const QByteArray& pem)
{
    // The BIO reads the caller's bytes without copying them, so pem has to outlive it.
    BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    CertPtr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    check(cert != nullptr, "PEM_read_bio_X509");
    return cert;
}

KeyPtr parseKey(const QByteArray& pem)
{
    BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    check(key != nullptr, "PEM_read_bio_PrivateKey");
    return key;
}

// The value is in OpenSSL's configuration syntax. The context supplies what "hash" and "keyid" are
// computed from: the subject's public key and the issuer's key identifier. The subject's key must
// therefore be set before this runs. X509_add_ext stores a copy, so ext is still freed here.
void addExtension(X509* cert, X509* issuer, int nid, const QByteArray& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.constData()));
    check(ext != nullptr, "X509V3_EXT_conf_nid");
    check(X509_add_ext(cert, ext.get(), -1) == 1, "X509_add_ext");
}

// Issued by `issuer` (signed with issuerKey), or self-signed when issuer is null.
CertPtr makeCertificate(const QString& commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool isCa,
    const QStringList& subjectAltNames)
{
    CertPtr cert(X509_new());
    check(cert != nullptr, "X509_new");
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    check(X509_set_version(cert.get(), 2) == 1, "X509_set_version");
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "RAND_bytes");
    // With the top bit clear the DER integer needs no extra zero byte: a first byte of 0x9A
    // becomes 0x1A, and the serial fits in 16 bytes.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Valid from a day ago, so a clock that lags by some hours still accepts it, and for 30 days
    // ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
    check(X509_set_pubkey(cert.get(), key) == 1, "X509_set_pubkey");

    X509_NAME* name = X509_get_subject_name(cert.get());
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(
        name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("ORVU tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()), -1, -1, 0);
    // A self-signed certificate is its own signer, so its subject name has to be complete before
    // it is copied as the issuer name.
    X509* signer = issuer ? issuer : cert.get();
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1, "X509_set_issuer_name");

    if (isCa) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
        if (!subjectAltNames.isEmpty()) {
            addExtension(cert.get(), signer, NID_subject_alt_name, subjectAltNames.join(QLatin1Char(',')).toUtf8());
        }
    }
    // Signing comes last because the signature covers all the fields and extensions above.
    // X509_sign returns the signature's size, hence the test for more than zero.
    check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

} // namespace

TestCertificateAuthority::TestCertificateAuthority(const QString& commonName)
{
    const KeyPtr key = generateKey();
    const CertPtr cert = makeCertificate(commonName, key.get(), nullptr, nullptr, true, {});
    _ca.certificate = QSslCertificate(certificatePem(cert.get()), QSsl::Pem);
    _ca.privateKey = QSslKey(keyPem(key.get()), QSsl::Ec, QSsl::Pem);
    check(!_ca.certificate.isNull() && !_ca.privateKey.isNull(), "loading the CA into Qt");
}

TestCertificateAuthority TestCertificateAuthority::fromPem(const QByteArray& certPem, const QByteArray& privateKeyPem)
{
    const CertPtr cert = parseCertificate(certPem);
    const KeyPtr key = parseKey(privateKeyPem);
    // Only the result 1 means a v3 certificate whose basic constraints say CA; other nonzero
    // results stand for weaker hints, such as a self-signed v1 certificate.
    check(X509_check_ca(cert.get()) == 1, "checking that the certificate is a CA");
    check(X509_check_private_key(cert.get(), key.get()) == 1, "matching the key with the certificate");
    TestIdentity ca;
    ca.certificate = QSslCertificate(certificatePem(cert.get()), QSsl::Pem);
    ca.privateKey
        = QSslKey(keyPem(key.get()), EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_EC ? QSsl::Ec : QSsl::Rsa, QSsl::Pem);
    check(!ca.certificate.isNull() && !ca.privateKey.isNull(), "loading the CA into Qt");
    return TestCertificateAuthority(std::move(ca));
}

// Each call makes a new key, so two identities for the same names still differ. The chain holds
// just this authority's certificate, which signed the leaf directly.
TestIdentity TestCertificateAuthority::issueServerIdentity(
    const QString& commonName, const QStringList& subjectAltNames) const
{
    const CertPtr issuer = parseCertificate(_ca.certificate.toPem());
    const KeyPtr issuerKey = parseKey(_ca.privateKey.toPem());
    const KeyPtr key = generateKey();
    const CertPtr cert = makeCertificate(commonName, key.get(), issuer.get(), issuerKey.get(), false, subjectAltNames);
    TestIdentity identity;
    identity.certificate = QSslCertificate(certificatePem(cert.get()), QSsl::Pem);
    identity.privateKey = QSslKey(keyPem(key.get()), QSsl::Ec, QSsl::Pem);
    identity.chain = { _ca.certificate };
    check(!identity.certificate.isNull() && !identity.privateKey.isNull(), "loading the server identity into Qt");
    return identity;
}

QStringList TestCertificateAuthority::defaultSubjectAltNames()
{
    return { QStringLiteral("IP:127.0.0.1"), QStringLiteral("DNS:localhost"), QStringLiteral("DNS:campus.test"),
        QStringLiteral("DNS:*.campus.test") };
}

namespace {

// The mutex guards every other field. The common name and alternative names take effect once, when
// the server identity is first issued.
struct SharedAuthority {
    std::mutex mutex;
    std::optional<TestCertificateAuthority> authority;
    QString commonName = QStringLiteral("localhost");
    QStringList subjectAltNames = TestCertificateAuthority::defaultSubjectAltNames();
    std::optional<TestIdentity> serverIdentity;
};

SharedAuthority& sharedState()
{
    static SharedAuthority state;
    return state;
}

} // namespace

// The reference stays valid after the lock is released, because the authority is set once and
// replaceShared() refuses to change it afterwards.
const TestCertificateAuthority& TestCertificateAuthority::shared()
{
    SharedAuthority& state = sharedState();
    const std::lock_guard lock(state.mutex);
    if (!state.authority) {
        state.authority.emplace(QStringLiteral("ORVU Test CA"));
    }
    return *state.authority;
}

const TestIdentity& TestCertificateAuthority::sharedServerIdentity()
{
    // shared() takes the same non-recursive mutex, so it has to return before the lock below is
    // taken; the other order would deadlock.
    const TestCertificateAuthority& authority = shared();
    SharedAuthority& state = sharedState();
    const std::lock_guard lock(state.mutex);
    if (!state.serverIdentity) {
        state.serverIdentity = authority.issueServerIdentity(state.commonName, state.subjectAltNames);
    }
    return *state.serverIdentity;
}

// The common name is the first alternative name without its type: "DNS:campus.test" gives
// "campus.test".
void TestCertificateAuthority::replaceShared(TestCertificateAuthority authority, const QStringList& subjectAltNames)
{
    SharedAuthority& state = sharedState();
    const std::lock_guard lock(state.mutex);
    // This also refuses a second replacement. The server identity needs no test of its own, since
    // sharedServerIdentity() creates the authority first.
    if (state.authority) {
        throw std::logic_error("the shared test CA is already in use");
    }
    state.authority = std::move(authority);
    state.subjectAltNames = subjectAltNames;
    // A name-constrained authority (the demo campus's) must not see other names in the CN either.
    state.commonName = subjectAltNames.value(0).section(QLatin1Char(':'), 1);
}

// The default configuration is copied, extended and set again, so only connections that take the
// default afterwards trust the authority.
void trustTestCertificateAuthority()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificate(TestCertificateAuthority::shared().certificate());
        QSslConfiguration::setDefaultConfiguration(config);
    });
}

// The hash covers the public key structure alone, so a renewed certificate with the same key keeps
// its pin. The key belongs to cert and is not freed here.
QByteArray publicKeyPinSha256(const QSslCertificate& certificate)
{
    const CertPtr cert = parseCertificate(certificate.toPem());
    EVP_PKEY* key = X509_get0_pubkey(cert.get());
    check(key != nullptr, "X509_get0_pubkey");
    const int size = i2d_PUBKEY(key, nullptr);
    check(size > 0, "i2d_PUBKEY");
    QByteArray der(size, Qt::Uninitialized);
    // i2d_PUBKEY moves the pointer it is given past the written bytes, so it gets a separate one.
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    check(i2d_PUBKEY(key, &out) == size, "i2d_PUBKEY");
    return QCryptographicHash::hash(der, QCryptographicHash::Sha256).toBase64();
}

void trustTestCertificateAuthorityInWebEngine()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Chromium checks the pins against the certificates the server presents.
        const QByteArray pins = publicKeyPinSha256(TestCertificateAuthority::sharedServerIdentity().certificate) + ','
            + publicKeyPinSha256(TestCertificateAuthority::shared().certificate());
        // Flags already in the environment are kept, with the pin list added after a space. The
        // pins are computed once, from the identity shared at that moment.
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.isEmpty()) {
            flags += ' ';
        }
        flags += "--ignore-certificate-errors-spki-list=" + pins;
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    });
}

} // namespace orvu::test
