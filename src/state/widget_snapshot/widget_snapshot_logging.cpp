/*
 * Defines the Qt logging category orvu.widget, which can be filtered by that name.
 */
#include "state/widget_snapshot/widget_snapshot_logging.h"

namespace orvu {

Q_LOGGING_CATEGORY(lcWidgetSnapshot, "orvu.widget")

} // namespace orvu
