/*
 * Defines the one logging category shared by the session code.
 */
#include "services/session/session_logging.h"

namespace orvu {

Q_LOGGING_CATEGORY(lcSession, "orvu.session")

} // namespace orvu
