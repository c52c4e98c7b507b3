#pragma once

#include <QByteArray>
#include <QString>

namespace orvu {

// SM2 public-key encryption (GM/T 0003, SM3 for the key derivation and the check value) over
// OpenSSL. Only encryption is needed by the application: the single sign-on hands out its
// public point and expects the password as raw C1C3C2 ciphertext.
class Sm2Cipher {
public:
    // Encrypts the bytes under an uncompressed public point (130 hex digits starting "04", or
    // 128 digits without the marker). Gives lower-case hex x1 || y1 || C3 || C2, each coordinate
    // 64 digits, without a leading "04". A point that is malformed or not on the curve raises
    // FormatException.
    [[nodiscard]] static QString encryptToHex(const QByteArray& message, const QString& publicPointHex);

    // OpenSSL's DER form SEQUENCE { INTEGER x1, INTEGER y1, OCTET STRING C3, OCTET STRING C2 }
    // as raw bytes x1 || y1 || C3 || C2 with both coordinates left-padded to 32 bytes.
    // Raises FormatException for anything else.
    [[nodiscard]] static QByteArray derToC1C3C2(const QByteArray& der);
};

} // namespace orvu
