#include "models/mail/mail_access_credentials.h"

#include "config/app_config.h"

namespace orvu {

MailAccessCredentials MailAccessCredentials::fromUserId(const QString& userId, const QString& password)
{
    QString id = userId.trimmed();
    const qsizetype at = id.indexOf(u'@');
    if (at >= 0) {
        id.truncate(at);
    }
    return MailAccessCredentials { id, id + u'@' + AppConfig::orvuMailDomain(), password };
}

} // namespace orvu
