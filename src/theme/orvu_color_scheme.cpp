/*
 * Builds a light or dark set of interface colours from one seed colour. The seed goes from sRGB
 * through linear light and XYZ to Lab, where its hue and chroma are read off; palettes then hold
 * hue and chroma and vary only the tone. Each tone goes back the other way, and toneColor cuts its
 * chroma until sRGB can show it. The functions share no mutable state, so the result depends on
 * the arguments alone.
 */
#include "theme/orvu_color_scheme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace orvu {

namespace {

// The white point on the same 0 to 100 scale as the XYZ values in toLab. Dividing by it brings
// white to about 1 on each axis, so greys get a and b close to 0.
constexpr double kWhiteX = 95.047;
constexpr double kWhiteY = 100.0;
constexpr double kWhiteZ = 108.883;

double linearize(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// Inverse of linearize. Negative input takes the straight branch, so an out-of-range channel stays
// a negative number for inGamut to reject, where pow would give NaN.
double delinearize(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }

double labF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

// Inverse of labF. It tests the cube, so both switch branches at the same point: 16/116 gives 0,
// just as labF(0) gives 16/116.
double labFInv(double f)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    const double f3 = f * f * f;
    return f3 > e ? f3 : (116.0 * f - 16.0) / k;
}

std::array<double, 3> toLab(const QColor& color)
{
    const double r = linearize(color.redF()) * 100.0;
    const double g = linearize(color.greenF()) * 100.0;
    const double b = linearize(color.blueF()) * 100.0;
    const double x = 0.41233895 * r + 0.35762064 * g + 0.18051042 * b;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = 0.01932141 * r + 0.11916382 * g + 0.95034478 * b;
    const double fx = labF(x / kWhiteX);
    const double fy = labF(y / kWhiteY);
    const double fz = labF(z / kWhiteZ);
    return { 116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz) };
}

// sRGB channels (0..1, may fall outside) of a Lab colour.
std::array<double, 3> fromLab(double l, double a, double bb)
{
    const double fy = (l + 16.0) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - bb / 200.0;
    const double x = labFInv(fx) * kWhiteX / 100.0;
    const double y = labFInv(fy) * kWhiteY / 100.0;
    const double z = labFInv(fz) * kWhiteZ / 100.0;
    const double r = 3.2413774792388685 * x - 1.5376652402851851 * y - 0.49885366846268053 * z;
    const double g = -0.9691452513005321 * x + 1.8758853451067872 * y + 0.04156585616912061 * z;
    const double b = 0.05562093689691305 * x - 0.20395524564742123 * y + 1.0571799111220335 * z;
    return { delinearize(r), delinearize(g), delinearize(b) };
}

// The small slack lets through colours that miss the range only by rounding, such as pure white.
bool inGamut(const std::array<double, 3>& rgb)
{
    return std::all_of(rgb.begin(), rgb.end(), [](double c) { return c >= -1e-9 && c <= 1.0 + 1e-9; });
}

struct TonalPalette {
    double hue;
    double chroma;
    [[nodiscard]] QColor tone(double t) const { return toneColor(hue, chroma, t); }
};

} // namespace

QColor toneColor(double hue, double chroma, double tone)
{
    const double rad = hue * std::numbers::pi / 180.0;
    auto at = [&](double c) { return fromLab(tone, c * std::cos(rad), c * std::sin(rad)); };
    double low = 0.0;
    double high = chroma;
    // The full chroma is tried first, so a colour that already fits keeps it exactly. Otherwise 24
    // halvings search for the limit: low holds the fitting side, high the failing one, and 48 is
    // narrowed to about 0.000003. A tone outside 0 to 100 never fits, so low stays 0 and the clamp
    // below yields black or white.
    std::array<double, 3> rgb = at(high);
    if (!inGamut(rgb)) {
        for (int i = 0; i < 24; ++i) {
            const double mid = (low + high) / 2.0;
            if (inGamut(at(mid))) {
                low = mid;
            } else {
                high = mid;
            }
        }
        rgb = at(low);
    }
    auto channel = [](double c) { return std::clamp(int(std::lround(c * 255.0)), 0, 255); };
    return QColor(channel(rgb[0]), channel(rgb[1]), channel(rgb[2]));
}

double hueOf(const QColor& color)
{
    const auto lab = toLab(color);
    double h = std::atan2(lab[2], lab[1]) * 180.0 / std::numbers::pi;
    // atan2 gives -180 to 180; -90 becomes 270.
    return h < 0 ? h + 360.0 : h;
}

double chromaOf(const QColor& color)
{
    const auto lab = toLab(color);
    return std::hypot(lab[1], lab[2]);
}

OrvuColorScheme OrvuColorScheme::fromSeed(QRgb seed, Brightness brightness)
{
    const QColor seedColor = QColor::fromRgb(seed);
    const double hue = hueOf(seedColor);
    // The floor keeps the primary colour vivid for a dull seed: chroma 20 is raised to 48, while
    // 90 stays 90.
    const TonalPalette p { hue, std::max(chromaOf(seedColor), 48.0) };
    const TonalPalette s { hue, 16.0 };
    // The remainder keeps the hue within the circle: 330 turns to 390 and then 30.
    const TonalPalette t { std::fmod(hue + 60.0, 360.0), 24.0 };
    const TonalPalette n { hue, 4.0 };
    const TonalPalette nv { hue, 8.0 };
    // Fixed hue and chroma, so errors look the same whatever the seed.
    const TonalPalette e { 25.0, 84.0 };

    OrvuColorScheme c;
    c.brightness = brightness;
    const bool light = brightness == Brightness::light;
    auto pick = [light](const TonalPalette& palette, double lightTone, double darkTone) {
        return palette.tone(light ? lightTone : darkTone);
    };
    c.primary = pick(p, 40, 80);
    c.onPrimary = pick(p, 100, 20);
    c.primaryContainer = pick(p, 90, 30);
    c.onPrimaryContainer = pick(p, 10, 90);
    c.secondary = pick(s, 40, 80);
    c.onSecondary = pick(s, 100, 20);
    c.secondaryContainer = pick(s, 90, 30);
    c.onSecondaryContainer = pick(s, 10, 90);
    c.tertiary = pick(t, 40, 80);
    c.onTertiary = pick(t, 100, 20);
    c.tertiaryContainer = pick(t, 90, 30);
    c.onTertiaryContainer = pick(t, 10, 90);
    c.error = pick(e, 40, 80);
    c.onError = pick(e, 100, 20);
    c.errorContainer = pick(e, 90, 30);
    c.onErrorContainer = pick(e, 10, 90);
    c.surface = pick(n, 99, 10);
    c.onSurface = pick(n, 10, 90);
    c.surfaceVariant = pick(nv, 90, 30);
    c.onSurfaceVariant = pick(nv, 30, 80);
    c.outline = pick(nv, 50, 60);
    c.outlineVariant = pick(nv, 80, 30);
    c.shadow = n.tone(0);
    c.scrim = n.tone(0);
    c.inverseSurface = pick(n, 20, 90);
    c.onInverseSurface = pick(n, 95, 20);
    c.inversePrimary = pick(p, 80, 40);
    c.surfaceTint = c.primary;
    return c;
}

Brightness estimateBrightness(const QColor& color)
{
    const double luminance
        = 0.2126 * linearize(color.redF()) + 0.7152 * linearize(color.greenF()) + 0.0722 * linearize(color.blueF());
    // The limit lies at a luminance of about 0.337. The grey 128, 128, 128 has about 0.216 and
    // counts as dark.
    return (luminance + 0.05) * (luminance + 0.05) > 0.15 ? Brightness::light : Brightness::dark;
}

} // namespace orvu
