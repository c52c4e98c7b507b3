/*
 * Reduces a user name to a fixed-length digest: 64 characters, even for an empty name.
 */
#include "core/owner_digest.h"

#include <QCryptographicHash>

namespace orvu {

QString ownerDigest(const QString& userName)
{
    const QByteArray owner = userName.trimmed().toLower().toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(owner, QCryptographicHash::Sha256).toHex());
}

} // namespace orvu
