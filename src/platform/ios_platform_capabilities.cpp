/*
 * Answers the capability question with a constant false, without suspending.
 */
#include "platform/ios_platform_capabilities.h"

namespace orvu {

QCoro::Task<bool> IosPlatformCapabilities::supportsLiquidGlass() { co_return false; }

} // namespace orvu
