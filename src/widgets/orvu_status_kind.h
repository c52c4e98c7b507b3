#pragma once

#include "theme/orvu_theme_extension.h"

#include <QColor>

namespace orvu {

enum class OrvuStatusKind { neutral, info, success, warning, danger };

// The colours and glyph a status kind is shown with: its soft token behind its plain token.
struct OrvuStatusStyle {
    QColor background;
    QColor foreground;
    char32_t glyph;
};

[[nodiscard]] OrvuStatusStyle statusStyle(OrvuStatusKind kind, const OrvuThemeExtension& tokens);

} // namespace orvu
