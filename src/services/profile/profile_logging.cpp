/*
 * Defines the logging category that the avatar store writes to.
 */
#include "services/profile/profile_logging.h"

namespace orvu {

Q_LOGGING_CATEGORY(orvuProfileLog, "orvu.profile")

} // namespace orvu
