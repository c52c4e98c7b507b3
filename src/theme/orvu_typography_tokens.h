#pragma once

#include <QColor>
#include <QFont>

#include <optional>

namespace orvu {

// One text style: pixel size, weight (100..900), letter spacing in pixels (none = the font's),
// line height as a multiple of the size, colour.
struct OrvuTextStyle {
    int size = 14;
    int weight = 400;
    std::optional<double> letterSpacing;
    double height = 1.0;
    QColor color;

    // The platform's default family at this size, weight and spacing (no family is ever set).
    [[nodiscard]] QFont font() const;
    [[nodiscard]] QFont font(const QFont& base) const;
    [[nodiscard]] double lineHeight() const { return size * height; }
    [[nodiscard]] OrvuTextStyle withWeight(int w) const;
    [[nodiscard]] OrvuTextStyle withColor(const QColor& c) const;
};

// The toolkit's text theme slots; the eleven the kit sets and the four larger ones kept at the
// toolkit's defaults.
struct OrvuTextTheme {
    OrvuTextStyle displayLarge;
    OrvuTextStyle displayMedium;
    OrvuTextStyle displaySmall;
    OrvuTextStyle headlineLarge;
    OrvuTextStyle headlineMedium;
    OrvuTextStyle headlineSmall;
    OrvuTextStyle titleLarge;
    OrvuTextStyle titleMedium;
    OrvuTextStyle titleSmall;
    OrvuTextStyle bodyLarge;
    OrvuTextStyle bodyMedium;
    OrvuTextStyle bodySmall;
    OrvuTextStyle labelLarge;
    OrvuTextStyle labelMedium;
    OrvuTextStyle labelSmall;
};

// Names of the text theme's slots, for widgets that are told a role rather than a style.
enum class OrvuTextRole {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall,
};

[[nodiscard]] const OrvuTextStyle& textStyleOf(const OrvuTextTheme& theme, OrvuTextRole role);

struct OrvuTypographyTokens {
    [[nodiscard]] static OrvuTextTheme textTheme(const QColor& primary, const QColor& secondary);
};

} // namespace orvu
