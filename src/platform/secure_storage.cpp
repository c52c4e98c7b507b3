/*
 * Builds the PlatformException for an unusable secret service; a non-empty detail follows the
 * message in parentheses, an empty one adds nothing.
 */
#include "platform/secure_storage.h"

namespace orvu {

PlatformException secureStorageUnavailable(const QString& detail)
{
    QString message = QStringLiteral("Secure storage is unavailable: the secret service cannot be used.");
    if (!detail.isEmpty()) {
        message += QStringLiteral(" (") + detail + QStringLiteral(")");
    }
    return PlatformException(QString::fromLatin1(secure_storage_error::unavailable), message);
}

} // namespace orvu
