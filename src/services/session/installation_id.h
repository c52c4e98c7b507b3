#pragma once

#include <QString>

namespace orvu {

// A new installation id: 32 bytes from the system's secure random generator, Base64url without
// "=" padding (43 characters).
[[nodiscard]] QString createInstallationId();

} // namespace orvu
