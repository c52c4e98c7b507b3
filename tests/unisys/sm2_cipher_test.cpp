/*
 * Exercises SM2 encryption against a test key pair that decrypts independently, so that a mistake
 * in the encryption cannot cancel itself out. The encryption yields lower-case hex of x1, y1, C3
 * and C2 without the leading 04 marker; the tests put the marker back for decryptWireHex, while
 * decryptRaw takes the bytes without it. The DER conversion is tested on hand-built input and has
 * to yield the same layout.
 */
#include "services/unisys/sm2_cipher.h"

#include "core/exceptions.h"
#include "fakes/sm2_test_key_pair.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace orvu {
namespace {

QByteArray raw(const QString& hex) { return QByteArray::fromHex(hex.toLatin1()); }

// x1 || y1 || C3 || C2 with C2 and C3 swapped back into the other common layout.
QByteArray asC1C2C3(const QByteArray& c1c3c2) { return c1c3c2.left(64) + c1c3c2.mid(96) + c1c3c2.mid(64, 32); }

TEST(Sm2Cipher, RoundTripsThroughAnIndependentDecryptionIncludingShortCoordinates)
{
    test::Sm2TestKeyPair key;
    int shortCoordinates = 0;
    int rounds = 0;
    // Keep going until a ciphertext with a coordinate below 2^248 came by (about 1 in 128),
    // so the padding path is exercised, and at least 300 rounds ran.
    while ((rounds < 300 || shortCoordinates == 0) && rounds < 6000) {
        QByteArray message(1 + QRandomGenerator::global()->bounded(40), '\0');
        for (auto& byte : message) {
            byte = char(QRandomGenerator::global()->bounded(256));
        }
        const QString hex = Sm2Cipher::encryptToHex(message, key.publicPointHex());
        // The coordinates take 64 bytes or 128 digits and C3 takes 32 bytes or 64 digits, so a
        // 5-byte message gives 202 digits. A coordinate written without its leading zeros would
        // make the text too short.
        ASSERT_EQ(hex.size(), 128 + 64 + 2 * message.size());
        ASSERT_EQ(hex, hex.toLower());
        const QByteArray bytes = raw(hex);
        // Bytes 0 and 32 are the top bytes of x1 and y1; a zero there means the number needed
        // padding.
        if (bytes[0] == '\0' || bytes[32] == '\0') {
            ++shortCoordinates;
        }
        const auto plain = key.decryptWireHex(QStringLiteral("04") + hex);
        ASSERT_TRUE(plain.has_value()) << "round " << rounds;
        ASSERT_EQ(*plain, message);
        ++rounds;
    }
    EXPECT_GT(shortCoordinates, 0);
}

TEST(Sm2Cipher, EncryptsUtf8AndAcceptsThePointWithOrWithoutMarker)
{
    test::Sm2TestKeyPair key;
    const QByteArray password = QStringLiteral("密码 p@ss+1").toUtf8();
    for (const QString& point :
        { key.publicPointHex(), key.publicKeyWithoutMarker(), key.publicPointHex().toUpper() }) {
        const QString hex = Sm2Cipher::encryptToHex(password, point);
        EXPECT_EQ(key.decryptWireHex(QStringLiteral("04") + hex), std::optional<QByteArray>(password));
    }
}

TEST(Sm2Cipher, DecryptionFailsForTheWrongLayoutAFlippedCheckBitOrAnotherKey)
{
    test::Sm2TestKeyPair key;
    test::Sm2TestKeyPair otherKey;
    const QByteArray message("correct horse battery staple");
    const QByteArray ciphertext = raw(Sm2Cipher::encryptToHex(message, key.publicPointHex()));
    ASSERT_EQ(key.decryptRaw(ciphertext), std::optional<QByteArray>(message));

    EXPECT_FALSE(key.decryptRaw(asC1C2C3(ciphertext)).has_value());
    // C3 fills bytes 64 to 95. Bit 100 falls in byte 64 + 12 = 76 with mask 1 << 4, and bit 255 in
    // byte 95.
    for (const int bit : { 0, 7, 100, 255 }) {
        QByteArray flipped = ciphertext;
        flipped[64 + bit / 8] = char(flipped[64 + bit / 8] ^ (1 << (bit % 8)));
        EXPECT_FALSE(key.decryptRaw(flipped).has_value()) << "C3 bit " << bit;
    }
    EXPECT_FALSE(otherKey.decryptRaw(ciphertext).has_value());
    EXPECT_FALSE(key.decryptWireHex(QString::fromLatin1(ciphertext.toHex())).has_value()) << "marker missing";
}

TEST(Sm2Cipher, RefusesMalformedPublicPoints)
{
    test::Sm2TestKeyPair key;
    QString offCurve = key.publicPointHex();
    // Changing the last digit of y keeps the length, the marker and the hex digits valid, so it
    // takes the curve equation to tell that the point is bad.
    offCurve[129] = offCurve[129] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    for (const QString& point : { QString(), QStringLiteral("04"), key.publicPointHex().left(120),
             QStringLiteral("05") + key.publicKeyWithoutMarker(), QStringLiteral("zz") + key.publicPointHex().mid(2),
             offCurve }) {
        EXPECT_THROW((void)Sm2Cipher::encryptToHex("x", point), FormatException) << point.toStdString();
    }
}

TEST(Sm2Cipher, DerConversionPadsShortIntegersAndRefusesOtherShapes)
{
    const QByteArray c3(32, '\x33');
    const QByteArray c2("msg");
    // x1 = 0x01 (one byte), y1 with a high bit (leading 0x00 in DER).
    const QByteArray y1 = QByteArray(1, '\0') + QByteArray(32, '\x80');
    // The two INTEGERs and two OCTET STRINGs take 3 + 35 + 34 + 5 = 77 bytes. That is below 128,
    // so the single length byte of the outer SEQUENCE is enough.
    QByteArray body = QByteArray::fromHex("020101") + QByteArray::fromHex("0221") + y1 + QByteArray::fromHex("0420")
        + c3 + QByteArray::fromHex("0403") + c2;
    const QByteArray der = QByteArray::fromHex("30") + QByteArray(1, char(body.size())) + body;
    const QByteArray rawForm = Sm2Cipher::derToC1C3C2(der);
    // x1 is padded with 31 zeros to 32 bytes, and y1 loses the sign byte that DER put in front.
    EXPECT_EQ(rawForm, QByteArray(31, '\0') + "\x01" + QByteArray(32, '\x80') + c3 + c2);

    // A trailing byte, a truncated value and empty input are refused, not trimmed or padded to
    // fit.
    EXPECT_THROW((void)Sm2Cipher::derToC1C3C2(der + "x"), FormatException);
    EXPECT_THROW((void)Sm2Cipher::derToC1C3C2(der.left(der.size() - 1)), FormatException);
    EXPECT_THROW((void)Sm2Cipher::derToC1C3C2(QByteArray()), FormatException);
}

} // namespace
} // namespace orvu
