#pragma once

#include "platform/preferences.h"

#include <memory>

namespace orvu {

// The process-wide preferences store that stores without an injected one use: the one the host
// registered, else the INI file store at its default place (made on first use).
[[nodiscard]] std::shared_ptr<Preferences> sharedPreferences();
// Replaces the process-wide store (the host at start; tests); nothing restores the default.
void setSharedPreferences(std::shared_ptr<Preferences> preferences);

} // namespace orvu
