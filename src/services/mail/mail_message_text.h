#pragma once

#include "services/mail/imap_message.h"

#include <QList>
#include <QString>

namespace orvu::mail_text {

// The decoded subject trimmed, or "(无主题)".
[[nodiscard]] QString resolvedSubject(const QString& subject);
// The first From address, or "未知发件人".
[[nodiscard]] QString resolvedSender(const QList<imap::Address>& from);
// Addresses joined by "，", each "Name <address>" or the bare address.
[[nodiscard]] QString joinedAddresses(const QList<imap::Address>& addresses);

} // namespace orvu::mail_text
