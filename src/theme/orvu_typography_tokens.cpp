/*
 * Turns text style values into Qt fonts, makes altered copies of a style, and fills the text theme
 * from a primary and a secondary colour. A role is resolved to a slot of a theme the caller holds,
 * and font then applies that style's size, weight and spacing to a base font. QFont carries
 * neither the colour nor the line height, so drawing code has to take those from the style itself.
 */
#include "theme/orvu_typography_tokens.h"

#include <QGuiApplication>

namespace orvu {

// Asks for the application font on each call, so a later change of that font shows in fonts made
// afterwards.
QFont OrvuTextStyle::font() const { return font(QGuiApplication::font()); }

QFont OrvuTextStyle::font(const QFont& base) const
{
    QFont f = base;
    f.setPixelSize(size);
    f.setWeight(QFont::Weight(weight));
    // An unset spacing leaves the base font's own spacing alone, while a set 0.0 overrides it with
    // zero.
    if (letterSpacing) {
        f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    }
    return f;
}

OrvuTextStyle OrvuTextStyle::withWeight(int w) const
{
    OrvuTextStyle s = *this;
    s.weight = w;
    return s;
}

OrvuTextStyle OrvuTextStyle::withColor(const QColor& c) const
{
    OrvuTextStyle s = *this;
    s.color = c;
    return s;
}

// The result refers into t, so the theme must outlive every use of it.
const OrvuTextStyle& textStyleOf(const OrvuTextTheme& t, OrvuTextRole role)
{
    switch (role) {
    case OrvuTextRole::displayLarge:
        return t.displayLarge;
    case OrvuTextRole::displayMedium:
        return t.displayMedium;
    case OrvuTextRole::displaySmall:
        return t.displaySmall;
    case OrvuTextRole::headlineLarge:
        return t.headlineLarge;
    case OrvuTextRole::headlineMedium:
        return t.headlineMedium;
    case OrvuTextRole::headlineSmall:
        return t.headlineSmall;
    case OrvuTextRole::titleLarge:
        return t.titleLarge;
    case OrvuTextRole::titleMedium:
        return t.titleMedium;
    case OrvuTextRole::titleSmall:
        return t.titleSmall;
    case OrvuTextRole::bodyLarge:
        return t.bodyLarge;
    case OrvuTextRole::bodyMedium:
        return t.bodyMedium;
    case OrvuTextRole::bodySmall:
        return t.bodySmall;
    case OrvuTextRole::labelLarge:
        return t.labelLarge;
    case OrvuTextRole::labelMedium:
        return t.labelMedium;
    case OrvuTextRole::labelSmall:
        return t.labelSmall;
    }
    // Reached only if role holds a value outside the enumerators, since every enumerator returns
    // above.
    return t.bodyMedium;
}

OrvuTextTheme OrvuTypographyTokens::textTheme(const QColor& primary, const QColor& secondary)
{
    auto style = [](int size, int weight, std::optional<double> spacing, double height, const QColor& color) {
        return OrvuTextStyle { size, weight, spacing, height, color };
    };
    const std::optional<double> none;
    // Slots are filled by position, so the rows must keep the field order of OrvuTextTheme. The
    // third row is displaySmall, which is why 28 stands before headlineLarge's 32. The fourth
    // number multiplies the size: 16 with 1.45 gives a line height of 23.2.
    return OrvuTextTheme {
        // The larger slots keep the toolkit's own defaults.
        style(57, 400, -0.25, 1.12, primary),
        style(45, 400, 0.0, 1.16, primary),
        style(28, 700, -0.4, 1.16, primary),
        style(32, 400, 0.0, 1.25, primary),
        style(28, 400, 0.0, 1.29, primary),
        style(24, 700, -0.2, 1.18, primary),
        style(22, 700, -0.1, 1.22, primary),
        style(18, 700, none, 1.28, primary),
        style(16, 700, none, 1.32, primary),
        style(16, 400, none, 1.45, primary),
        style(14, 400, none, 1.45, secondary),
        style(12, 400, none, 1.4, secondary),
        style(14, 700, none, 1.25, primary),
        style(12, 700, none, 1.25, primary),
        style(12, 700, 0.2, 1.25, secondary),
    };
}

} // namespace orvu
