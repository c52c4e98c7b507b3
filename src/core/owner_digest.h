#pragma once

#include <QString>

namespace orvu {

// Per-account keys end in this: the lower-case hexadecimal SHA-256 of the UTF-8 user name, trimmed
// and lower-cased, so " Alice " and "alice" share their stored values.
[[nodiscard]] QString ownerDigest(const QString& userName);

} // namespace orvu
