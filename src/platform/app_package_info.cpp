/*
 * Supplies the version and build number, decoded from UTF-8 build configuration constants.
 */
#include "platform/app_package_info.h"

#include "orvu_build_config.h"

namespace orvu {

AppPackageInfo AppPackageInfo::current()
{
    return { QString::fromUtf8(build::kAppVersion), QString::fromUtf8(build::kBuildNumber) };
}

} // namespace orvu
