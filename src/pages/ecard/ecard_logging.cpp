/*
 * Defines the category under which the eCard code logs.
 */
#include "pages/ecard/ecard_logging.h"

namespace orvu {

Q_LOGGING_CATEGORY(lcEcard, "orvu.ecard")

} // namespace orvu
