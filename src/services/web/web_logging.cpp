/*
 * Defines the web logging category, which logging rules address as orvu.web.
 */
#include "services/web/web_logging.h"

namespace orvu {

Q_LOGGING_CATEGORY(lcWeb, "orvu.web")

} // namespace orvu
