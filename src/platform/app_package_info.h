#pragma once

#include <QString>

namespace orvu {

// What the installed application says about itself: the version and the build number as texts,
// as a package manager would report them.
struct AppPackageInfo {
    QString version;
    QString buildNumber;

    // This build's values, fixed when it was configured.
    [[nodiscard]] static AppPackageInfo current();
};

} // namespace orvu
