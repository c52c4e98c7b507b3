/*
 * Defines the logging category under which the timetable cache reports unreadable entries.
 */
#include "services/timetable/timetable_logging.h"

namespace orvu {

Q_LOGGING_CATEGORY(lcTimetable, "orvu.timetable")

} // namespace orvu
