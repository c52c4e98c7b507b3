/*
 * Defines the lcAssistant logging category, which logging rules address as "orvu.assistant".
 */
#include "models/assistant/assistant_logging.h"

namespace orvu {

Q_LOGGING_CATEGORY(lcAssistant, "orvu.assistant")

} // namespace orvu
