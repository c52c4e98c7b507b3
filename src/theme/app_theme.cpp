/*
 * Builds complete themes out of token sets and keeps no state between calls. build derives a
 * colour scheme from one fixed seed, overwrites the roles that the tokens define, then fills the
 * style of each component from the same tokens and text theme. The light and dark themes pass
 * ready token sets to it. The monochrome theme first replaces some of those tokens and afterwards
 * adjusts scheme roles that build does not take from them.
 */
#include "theme/app_theme.h"

namespace orvu {

namespace {

// fromRgba keeps the alpha byte of 0xAARRGGBB; the QColor constructor for a QRgb would ignore it
// and give an opaque colour.
QColor c(QRgb argb) { return QColor::fromRgba(argb); }

} // namespace

OrvuThemeData AppTheme::light() { return build(Brightness::light, tokens::light); }

OrvuThemeData AppTheme::dark() { return build(Brightness::dark, tokens::dark); }

// Tokens not named here, such as the danger colours, radii and spacings, stay those of the
// ordinary dark or light set. Designated initialisers must follow the order in which the fields
// are declared.
OrvuThemeExtension AppTheme::monochromeTokens(Brightness brightness)
{
    if (brightness == Brightness::dark) {
        return tokens::dark.copyWith({
            .brand = 0xFFF2F2ED,
            .canvas = 0xFF10100E,
            .surface = 0xFF191917,
            .surfaceMuted = 0xFF252522,
            .border = 0xFF3B3B36,
            .textPrimary = 0xFFF3F3EF,
            .textSecondary = 0xFFB7B7AF,
            .textMuted = 0xFF91918A,
            .info = 0xFFF3F3EF,
            .infoSoft = 0xFF30302C,
        });
    }
    return tokens::light.copyWith({
        .brand = 0xFF171715,
        .canvas = 0xFFF4F4F1,
        .surface = 0xFFFFFFFF,
        .surfaceMuted = 0xFFECECE8,
        .border = 0xFFD2D2CC,
        .textPrimary = 0xFF171715,
        .textSecondary = 0xFF60605B,
        .textMuted = 0xFF797973,
        .info = 0xFF171715,
        .infoSoft = 0xFFE5E5E0,
    });
}

OrvuThemeData AppTheme::monochrome(Brightness brightness)
{
    const OrvuThemeExtension t = monochromeTokens(brightness);
    OrvuThemeData theme = build(brightness, t);
    theme.colorScheme.primary = c(t.brand);
    // The dark brand 0xFFF2F2ED is nearly white, so the white that build sets would not show on
    // it; the light brand is nearly black and keeps white.
    theme.colorScheme.onPrimary = brightness == Brightness::dark ? c(0xFF171715) : QColor(Qt::white);
    // build leaves this role as derived from the seed, which would bring the seed's hue into a
    // theme meant to be near black and white.
    theme.colorScheme.secondary = c(t.textSecondary);
    theme.colorScheme.surface = c(t.surface);
    theme.colorScheme.onSurface = c(t.textPrimary);
    return theme;
}

OrvuThemeData AppTheme::build(Brightness brightness, const OrvuThemeExtension& t)
{
    OrvuThemeData theme;
    theme.brightness = brightness;

    OrvuColorScheme& scheme = theme.colorScheme;
    // Replaces the whole scheme, so it has to come before the single roles. Roles not set below
    // keep their seed-derived colour.
    scheme = OrvuColorScheme::fromSeed(kSeedColor, brightness);
    scheme.primary = c(t.brand);
    scheme.onPrimary = Qt::white;
    scheme.surface = c(t.surface);
    scheme.onSurface = c(t.textPrimary);
    scheme.error = c(t.danger);
    scheme.onError = Qt::white;
    scheme.errorContainer = c(t.dangerSoft);
    scheme.outline = c(t.border);

    theme.textTheme = OrvuTypographyTokens::textTheme(c(t.textPrimary), c(t.textSecondary));
    // A reference into theme: the component styles below copy from it, so textTheme must be filled
    // before them.
    const OrvuTextTheme& text = theme.textTheme;
    theme.canvasColor = c(t.canvas);
    theme.extension = t;

    theme.dividerColor = c(t.border);
    theme.dividerSpace = 1;
    theme.iconSize = 24;
    theme.iconColor = c(t.textPrimary);

    theme.appBar = { c(t.canvas), c(t.textPrimary), text.titleMedium };
    theme.card = { c(t.surface), c(t.border), t.radiusMd };

    QColor shadow(Qt::black);
    shadow.setAlphaF(0.22f);
    QColor barrier(Qt::black);
    barrier.setAlphaF(0.52f);
    // Filled by position: neighbours of the same type, such as the shadow and border colours,
    // could be swapped without a compile error. The same holds for the other braced styles.
    theme.dialog = {
        c(t.surface),
        shadow,
        c(t.border),
        barrier,
        t.radiusLg,
        t.spaceXl,
        t.spaceLg,
        text.titleMedium.withWeight(700),
        text.bodyMedium,
    };

    theme.buttons = { t.minTouchTarget, t.radiusMd, c(t.border), text.labelLarge };

    theme.input.fill = c(t.surface);
    theme.input.borderColor = c(t.border);
    theme.input.focusedBorderColor = c(t.brand);
    theme.input.affixColor = c(t.textMuted);
    theme.input.horizontalPadding = t.spaceLg;
    theme.input.verticalPadding = t.spaceMd;
    theme.input.radius = t.radiusMd;
    theme.input.focusedBorderWidth = 1.4;
    theme.input.labelStyle = text.labelLarge.withColor(c(t.textSecondary));
    theme.input.floatingLabelStyle = text.labelLarge.withColor(c(t.brand));
    theme.input.hintStyle = text.bodyMedium.withColor(c(t.textMuted));
    theme.input.errorStyle = text.bodySmall.withColor(c(t.danger)).withWeight(700);

    theme.navigationBar = {
        c(t.surface),
        c(t.brand),
        c(t.textMuted),
        text.labelSmall.withColor(c(t.brand)).withWeight(800),
        text.labelSmall.withColor(c(t.textMuted)).withWeight(700),
    };
    theme.navigationRail = {
        c(t.surface),
        c(t.infoSoft),
        c(t.brand),
        c(t.textMuted),
        23,
        text.labelLarge.withColor(c(t.brand)).withWeight(800),
        text.labelLarge.withColor(c(t.textSecondary)).withWeight(600),
    };

    theme.scrollbar.thickness = 7;
    // Far more than the 3.5 that a thickness of 7 needs for fully round ends.
    theme.scrollbar.radius = 999;
    theme.scrollbar.thumb = OrvuThemeExtension::withOpacity(t.textMuted, 0.34);
    theme.scrollbar.thumbHovered = OrvuThemeExtension::withOpacity(t.textMuted, 0.62);
    return theme;
}

} // namespace orvu
