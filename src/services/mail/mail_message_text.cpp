/*
 * Turns envelope fields into display strings, with a fixed text for a blank subject or an empty
 * sender list. joinedAddresses has no such fallback: an empty list gives an empty string, and
 * toDetail checks for that case first.
 */
#include "services/mail/mail_message_text.h"

#include <QStringList>

namespace orvu::mail_text {

QString resolvedSubject(const QString& subject)
{
    const QString trimmed = subject.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("(无主题)") : trimmed;
}

QString resolvedSender(const QList<imap::Address>& from)
{
    return from.isEmpty() ? QStringLiteral("未知发件人") : from.first().display();
}

QString joinedAddresses(const QList<imap::Address>& addresses)
{
    QStringList parts;
    for (const imap::Address& address : addresses) {
        parts.append(address.display());
    }
    return parts.join(QStringLiteral("，"));
}

} // namespace orvu::mail_text
