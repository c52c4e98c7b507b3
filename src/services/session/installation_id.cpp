/*
 * Fills eight 32-bit words, 256 bits, straight from the operating system's generator and turns
 * their raw bytes into text without touching storage.
 */
#include "services/session/installation_id.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <array>

namespace orvu {

QString createInstallationId()
{
    std::array<quint32, 8> words {};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), qsizetype(sizeof words));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace orvu
