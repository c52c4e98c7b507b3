/*
 * Defines the shell's logging category, which Qt's filter rules address as orvu.shell.
 */
#include "state/shell/shell_logging.h"

namespace orvu {

Q_LOGGING_CATEGORY(lcShell, "orvu.shell")

} // namespace orvu
