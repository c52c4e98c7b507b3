#include "models/mail_radar/mail_radar_item.h"

#include "core/exceptions.h"

namespace orvu {

MailRadarItem MailRadarItem::fromJson(const Json& value)
{
    if (!value.is_object()) {
        throw FormatException(QStringLiteral("邮件雷达条目格式无效。"));
    }
    return { value };
}

} // namespace orvu
