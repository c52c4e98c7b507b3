#include "services/unisys/sm2_cipher.h"

#include "core/exceptions.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

namespace orvu {
namespace {

constexpr int kCoordinateBytes = 32;
constexpr int kCheckValueBytes = 32;

template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using ParamBldPtr = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using ParamPtr = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

[[noreturn]] void fail(const char* what) { throw FormatException(QString::fromLatin1(what)); }

// A minimal DER reader: enough for the four elements of an SM2 ciphertext.
class DerReader {
public:
    explicit DerReader(QByteArrayView bytes)
        : _bytes(bytes)
    {
    }

    QByteArrayView read(unsigned char expectedTag)
    {
        if (_pos + 2 > _bytes.size() || static_cast<unsigned char>(_bytes[_pos]) != expectedTag) {
            fail("SM2 ciphertext is not valid DER");
        }
        ++_pos;
        qsizetype length = static_cast<unsigned char>(_bytes[_pos++]);
        if (length & 0x80) {
            const int count = int(length & 0x7f);
            if (count == 0 || count > 4 || _pos + count > _bytes.size()) {
                fail("SM2 ciphertext is not valid DER");
            }
            length = 0;
            for (int i = 0; i < count; ++i) {
                length = (length << 8) | static_cast<unsigned char>(_bytes[_pos++]);
            }
        }
        if (length > _bytes.size() - _pos) {
            fail("SM2 ciphertext is not valid DER");
        }
        const auto content = _bytes.sliced(_pos, length);
        _pos += length;
        return content;
    }

    [[nodiscard]] bool atEnd() const { return _pos == _bytes.size(); }

private:
    QByteArrayView _bytes;
    qsizetype _pos = 0;
};

// DER integers are minimal (a small coordinate is shorter, a high bit adds a 0x00): go through a
// bignum so every coordinate comes out exactly 32 bytes.
QByteArray paddedCoordinate(QByteArrayView integer)
{
    if (integer.isEmpty() || (static_cast<unsigned char>(integer[0]) & 0x80)) {
        fail("SM2 ciphertext coordinate is not a positive integer");
    }
    BignumPtr bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(integer.data()), int(integer.size()), nullptr));
    if (!bn || BN_num_bytes(bn.get()) > kCoordinateBytes) {
        fail("SM2 ciphertext coordinate is out of range");
    }
    QByteArray out(kCoordinateBytes, '\0');
    if (BN_bn2binpad(bn.get(), reinterpret_cast<unsigned char*>(out.data()), kCoordinateBytes) != kCoordinateBytes) {
        fail("SM2 ciphertext coordinate is out of range");
    }
    return out;
}

PkeyPtr publicKeyFromPoint(const QByteArray& point)
{
    ParamBldPtr builder(OSSL_PARAM_BLD_new());
    if (!builder || !OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0)
        || !OSSL_PARAM_BLD_push_octet_string(
            builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.constData(), size_t(point.size()))) {
        fail("SM2 public key could not be prepared");
    }
    ParamPtr params(OSSL_PARAM_BLD_to_param(builder.get()));
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0
        || EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
        fail("SM2 public key is not a point of the curve");
    }
    return PkeyPtr(raw);
}

bool isHex(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'))) {
            return false;
        }
    }
    return true;
}

} // namespace

QString Sm2Cipher::encryptToHex(const QByteArray& message, const QString& publicPointHex)
{
    QString hex = publicPointHex.trimmed();
    if (hex.size() == 4 * kCoordinateBytes) {
        hex.prepend(QStringLiteral("04"));
    }
    if (hex.size() != 2 + 4 * kCoordinateBytes || !hex.startsWith(QStringLiteral("04")) || !isHex(hex)) {
        fail("SM2 public key must be an uncompressed point in hex");
    }
    const auto key = publicKeyFromPoint(QByteArray::fromHex(hex.toLatin1()));

    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    size_t length = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(message.constData());
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0
        || EVP_PKEY_encrypt(ctx.get(), nullptr, &length, in, size_t(message.size())) <= 0) {
        fail("SM2 encryption could not start");
    }
    QByteArray der(qsizetype(length), '\0');
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(der.data()), &length, in, size_t(message.size()))
        <= 0) {
        fail("SM2 encryption failed");
    }
    der.truncate(qsizetype(length));
    return QString::fromLatin1(derToC1C3C2(der).toHex());
}

QByteArray Sm2Cipher::derToC1C3C2(const QByteArray& der)
{
    DerReader outer(der);
    DerReader inner(outer.read(0x30));
    if (!outer.atEnd()) {
        fail("SM2 ciphertext has trailing bytes");
    }
    const auto x1 = paddedCoordinate(inner.read(0x02));
    const auto y1 = paddedCoordinate(inner.read(0x02));
    const auto c3 = inner.read(0x04);
    const auto c2 = inner.read(0x04);
    if (!inner.atEnd() || c3.size() != kCheckValueBytes) {
        fail("SM2 ciphertext has an unexpected layout");
    }
    QByteArray raw;
    raw.reserve(2 * kCoordinateBytes + kCheckValueBytes + c2.size());
    raw.append(x1).append(y1).append(c3).append(c2);
    return raw;
}

} // namespace orvu
