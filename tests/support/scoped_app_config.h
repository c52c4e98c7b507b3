#pragma once

#include "config/app_config.h"

#include <functional>

namespace orvu::test {

// Puts changed configuration values in force for one scope, then the built-in ones again.
class ScopedAppConfig {
public:
    explicit ScopedAppConfig(const std::function<void(AppConfigValues&)>& change)
    {
        AppConfigValues values = AppConfigValues::builtIn();
        change(values);
        AppConfig::setValues(std::move(values));
    }
    ~ScopedAppConfig() { AppConfig::restoreBuiltInValues(); }
    ScopedAppConfig(const ScopedAppConfig&) = delete;
    ScopedAppConfig& operator=(const ScopedAppConfig&) = delete;
};

} // namespace orvu::test
