/*
 * Defines the lcCalendar logging category, which filter rules select as orvu.calendar.
 */
#include "services/calendar/calendar_logging.h"

namespace orvu {

Q_LOGGING_CATEGORY(lcCalendar, "orvu.calendar")

} // namespace orvu
