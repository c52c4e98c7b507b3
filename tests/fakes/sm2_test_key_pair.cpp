/*
 * Generates an SM2 key with OpenSSL, exports its public point as hex and decrypts ciphertexts that
 * arrive as plainly concatenated fields. The hex entry point checks and strips the marker, then
 * hands the bytes to the raw one, which rewraps the fields as the DER sequence OpenSSL's SM2
 * decryption expects. Malformed or undecryptable input gives nullopt, while a failed key
 * generation or export throws.
 */
#include "fakes/sm2_test_key_pair.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cctype>
#include <stdexcept>

namespace orvu::test {
namespace {

// Below 128 the length is its own byte; from there on the first byte is 0x80 plus the count of
// big-endian length bytes, so 300 becomes 82 01 2C.
QByteArray derLength(qsizetype length)
{
    QByteArray out;
    if (length < 0x80) {
        out.append(char(length));
        return out;
    }
    QByteArray digits;
    while (length > 0) {
        digits.prepend(char(length & 0xff));
        length >>= 8;
    }
    out.append(char(0x80 | digits.size())).append(digits);
    return out;
}

QByteArray derElement(char tag, const QByteArray& content)
{
    return QByteArray(1, tag) + derLength(content.size()) + content;
}

// DER integers are signed and minimal, so leading zeros go (a lone zero stays) and a set top bit
// gets a zero byte in front: 00 9A ends as 02 02 00 9A. The input must not be empty.
QByteArray derUnsignedInteger(QByteArray bytes)
{
    while (bytes.size() > 1 && bytes[0] == '\0') {
        bytes.remove(0, 1);
    }
    if (static_cast<unsigned char>(bytes[0]) & 0x80) {
        bytes.prepend('\0');
    }
    return derElement(0x02, bytes);
}

} // namespace

struct Sm2TestKeyPair::Key {
    EVP_PKEY* pkey = nullptr;
};

Sm2TestKeyPair::Sm2TestKeyPair()
    : _key(std::make_unique<Key>())
{
    _key->pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
    if (!_key->pkey) {
        throw std::runtime_error("SM2 test key generation failed");
    }
}

Sm2TestKeyPair::~Sm2TestKeyPair() { EVP_PKEY_free(_key->pkey); }

QString Sm2TestKeyPair::publicPointHex() const
{
    unsigned char point[65];
    size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(_key->pkey, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &length) <= 0
        || length != sizeof point) {
        throw std::runtime_error("SM2 test key has no uncompressed public point");
    }
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(point), 65).toHex());
}

std::optional<QByteArray> Sm2TestKeyPair::decryptWireHex(const QString& hex) const
{
    if (!hex.startsWith(QStringLiteral("04")) || hex.size() % 2 != 0) {
        return std::nullopt;
    }
    const QByteArray latin = hex.mid(2).toLatin1();
    // QByteArray::fromHex skips characters that are not hex digits, which would shift the fields
    // unnoticed, so they are refused first.
    for (const char c : latin) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    return decryptRaw(QByteArray::fromHex(latin));
}

std::optional<QByteArray> Sm2TestKeyPair::decryptRaw(const QByteArray& raw) const
{
    if (raw.size() < 96) {
        return std::nullopt;
    }
    const QByteArray body = derUnsignedInteger(raw.mid(0, 32)) + derUnsignedInteger(raw.mid(32, 32))
        + derElement(0x04, raw.mid(64, 32)) + derElement(0x04, raw.mid(96));
    const QByteArray der = derElement(0x30, body);

    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, _key->pkey, nullptr);
    std::optional<QByteArray> result;
    size_t length = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(der.constData());
    // The first decrypt call only yields an upper bound for the buffer; the second sets the real
    // length.
    if (ctx && EVP_PKEY_decrypt_init(ctx) > 0 && EVP_PKEY_decrypt(ctx, nullptr, &length, in, size_t(der.size())) > 0) {
        QByteArray plain(qsizetype(length), '\0');
        if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(plain.data()), &length, in, size_t(der.size()))
            > 0) {
            plain.truncate(qsizetype(length));
            result = plain;
        }
    }
    EVP_PKEY_CTX_free(ctx);
    return result;
}

} // namespace orvu::test
