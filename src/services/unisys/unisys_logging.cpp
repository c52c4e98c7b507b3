#include "services/unisys/unisys_logging.h"

namespace orvu {

Q_LOGGING_CATEGORY(lcUnisys, "orvu.unisys")

} // namespace orvu
