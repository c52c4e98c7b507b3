#pragma once

#include <QColor>

namespace orvu {

enum class Brightness { light, dark };

// The roles of the toolkit's colour scheme. Generated from a seed as tonal palettes, then the
// theme overrides the roles it owns.
struct OrvuColorScheme {
    Brightness brightness = Brightness::light;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor outline, outlineVariant, shadow, scrim;
    QColor inverseSurface, onInverseSurface, inversePrimary, surfaceTint;

    // Tonal palettes around the seed's hue (tertiary turned by 60 degrees), tones picked per brightness.
    [[nodiscard]] static OrvuColorScheme fromSeed(QRgb seed, Brightness brightness);
};

// A colour of the given perceptual lightness (0..100), chroma and hue (degrees, CIE LCh), with the
// chroma reduced until it fits sRGB.
[[nodiscard]] QColor toneColor(double hue, double chroma, double tone);
// CIE LCh hue of a colour in degrees.
[[nodiscard]] double hueOf(const QColor& color);
[[nodiscard]] double chromaOf(const QColor& color);
// Whether text on the colour should be dark or light: light when (luminance + 0.05)² > 0.15.
[[nodiscard]] Brightness estimateBrightness(const QColor& color);

} // namespace orvu
