/*
 * Builds an IoMailService with default options, so the hosts come from the configuration; both
 * functions give equivalent services.
 */
#include "services/mail/mail_service_factory.h"

#include "services/mail/mail_service_io.h"

namespace orvu {

std::unique_ptr<MailService> createPlatformMailService() { return std::make_unique<IoMailService>(); }

std::unique_ptr<MailService> createMailService() { return createPlatformMailService(); }

} // namespace orvu
