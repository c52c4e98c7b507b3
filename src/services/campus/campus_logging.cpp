/*
 * Defines the lcCampus logging category, which filter rules select as orvu.campus.
 */
#include "services/campus/campus_logging.h"

Q_LOGGING_CATEGORY(lcCampus, "orvu.campus")
