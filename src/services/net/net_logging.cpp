/*
 * Defines the lcNet logging category, filtered under the name orvu.net.
 */
#include "services/net/net_logging.h"

namespace orvu {

Q_LOGGING_CATEGORY(lcNet, "orvu.net")

} // namespace orvu
