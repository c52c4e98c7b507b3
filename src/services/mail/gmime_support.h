#pragma once

// Only for translation units that define QT_NO_KEYWORDS before any include: glib's headers use
// "signals" as a name.
#ifndef QT_NO_KEYWORDS
#error "gmime_support.h needs QT_NO_KEYWORDS"
#endif

#include <gmime/gmime.h>

namespace orvu::mime {

// Initialises gmime once per process (any thread).
void ensureGMime();
// Parser options shared by every decode: UTF-8 first, then GB18030, for raw 8-bit text.
[[nodiscard]] GMimeParserOptions* parserOptions();

} // namespace orvu::mime
