#pragma once

#include <QCoroTask>

namespace orvu {

// Platform questions the appearance settings ask.
class IosPlatformCapabilities {
public:
    IosPlatformCapabilities() = delete;

    // Whether the system's translucent "liquid glass" material exists; never on this desktop build.
    static QCoro::Task<bool> supportsLiquidGlass();
};

} // namespace orvu
