#include "services/moodle/moodle_logging.h"

namespace orvu {

Q_LOGGING_CATEGORY(lcMoodle, "orvu.moodle")

} // namespace orvu
