/*
 * Defines the logging category that study code writes its messages to.
 */
#include "models/study/study_logging.h"

namespace orvu {

Q_LOGGING_CATEGORY(lcStudy, "orvu.study")

} // namespace orvu
