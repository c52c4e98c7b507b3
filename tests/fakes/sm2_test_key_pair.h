#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace orvu::test {

// A fresh SM2 key pair for fakes and tests: the fake single sign-on hands out its public point
// and decrypts what the client posts, independently of the client's own cipher code.
class Sm2TestKeyPair {
public:
    Sm2TestKeyPair();
    ~Sm2TestKeyPair();
    Sm2TestKeyPair(const Sm2TestKeyPair&) = delete;
    Sm2TestKeyPair& operator=(const Sm2TestKeyPair&) = delete;

    // "04" || X || Y, 130 lower-case hex digits.
    [[nodiscard]] QString publicPointHex() const;
    // The point without the marker, as the single sign-on's key answer carries it.
    [[nodiscard]] QString publicKeyWithoutMarker() const { return publicPointHex().mid(2); }

    // Decrypts lower-case or upper-case hex "04" || x1 || y1 || C3 || C2. Nothing for any other
    // layout, a bad check value or another key's ciphertext.
    [[nodiscard]] std::optional<QByteArray> decryptWireHex(const QString& hex) const;
    // The same for raw bytes x1 || y1 || C3 || C2 (no marker).
    [[nodiscard]] std::optional<QByteArray> decryptRaw(const QByteArray& raw) const;

private:
    struct Key;
    std::unique_ptr<Key> _key;
};

} // namespace orvu::test
