#pragma once

#include "services/mail/mail_service.h"

#include <memory>

namespace orvu {

// A new, unconnected mail service over the configured servers.
[[nodiscard]] std::unique_ptr<MailService> createPlatformMailService();
[[nodiscard]] std::unique_ptr<MailService> createMailService();

} // namespace orvu
