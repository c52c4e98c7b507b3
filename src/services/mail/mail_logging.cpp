/*
 * Defines the lcMail logging category, whose messages are filtered as "orvu.mail".
 */
#include "services/mail/mail_logging.h"

namespace orvu {

Q_LOGGING_CATEGORY(lcMail, "orvu.mail")

} // namespace orvu
