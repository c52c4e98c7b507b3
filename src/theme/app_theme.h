#pragma once

#include "theme/orvu_theme_data.h"

namespace orvu {

// The application's three themes, built from token sets.
class AppTheme {
public:
    static constexpr QRgb kSeedColor = 0xFF005BAC;

    [[nodiscard]] static OrvuThemeData light();
    [[nodiscard]] static OrvuThemeData dark();
    // Near black and white, for the study window, the web mirror page and the assistant page.
    [[nodiscard]] static OrvuThemeData monochrome(Brightness brightness);
    [[nodiscard]] static OrvuThemeExtension monochromeTokens(Brightness brightness);
    // A theme from any token set (the seed stays the same whatever the tokens are).
    [[nodiscard]] static OrvuThemeData build(Brightness brightness, const OrvuThemeExtension& tokens);
};

} // namespace orvu
