/*
 * Defines the log category under which the learning-site pages write their messages.
 */
#include "pages/learning_site/learning_site_logging.h"

namespace orvu {

Q_LOGGING_CATEGORY(lcLearningSite, "orvu.learning_site")

} // namespace orvu
