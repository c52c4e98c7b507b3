/*
 * Defines the one category object behind the header's lcMailRadar declaration.
 */
#include "services/mail_radar/mail_radar_logging.h"

namespace orvu {

Q_LOGGING_CATEGORY(lcMailRadar, "orvu.mail_radar")

} // namespace orvu
