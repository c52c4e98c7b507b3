/*
 * Defines the logging category that filters messages under orvu.ta_courses.
 */
#include "services/ta_courses/ta_courses_logging.h"

namespace orvu {

Q_LOGGING_CATEGORY(lcTaCourses, "orvu.ta_courses")

} // namespace orvu
