#pragma once

#include "theme/orvu_theme_extension.h"

#include <QColor>

#include <functional>

namespace orvu {

// A colour picked from the token set when drawing, so a view follows theme changes by itself.
using OrvuTokenColor = std::function<QColor(const OrvuThemeExtension&)>;

[[nodiscard]] inline OrvuTokenColor tokenColor(QRgb OrvuThemeExtension::*field)
{
    return [field](const OrvuThemeExtension& t) { return QColor::fromRgba(t.*field); };
}

} // namespace orvu
