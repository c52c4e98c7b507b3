/*
 * Derives new token sets from existing ones: copyWith overwrites chosen fields of a copy, lerp
 * blends two sets, and withOpacity turns one packed colour into a QColor with a new alpha. The two
 * deriving methods are const and return a new value, so the constexpr light and dark sets can be
 * their source. In lerp, colours go through lerpColor channel by channel, while spacings, radii
 * and the touch size go straight through lerpNumber.
 */
#include "theme/orvu_theme_extension.h"

#include <algorithm>
#include <cmath>

namespace orvu {

namespace {

// This weighted form gives exactly a at t = 0 and b at t = 1. t is not limited, so sizes
// extrapolate: 4 and 8 at t = 1.5 give 10.
double lerpNumber(double a, double b, double t) { return a * (1.0 - t) + b * t; }

// Rounds before clamping: 0 to 255 at t = 0.5 is 127.5 and becomes 128. The clamp matters when t
// leaves 0..1: at t = 1.2 the sum is 306, which would not fit a colour byte.
int lerpChannel(int a, int b, double t) { return std::clamp(int(std::lround(lerpNumber(a, b, t))), 0, 255); }

QRgb lerpColor(QRgb a, QRgb b, double t)
{
    return qRgba(lerpChannel(qRed(a), qRed(b), t), lerpChannel(qGreen(a), qGreen(b), t),
        lerpChannel(qBlue(a), qBlue(b), t), lerpChannel(qAlpha(a), qAlpha(b), t));
}

} // namespace

OrvuThemeExtension OrvuThemeExtension::copyWith(const Changes& c) const
{
    OrvuThemeExtension r = *this;
    // Tests whether a change is present, not its value, so a spacing of 0 or a fully transparent
    // colour is still applied.
    auto put = [](auto& field, const auto& change) {
        if (change) {
            field = *change;
        }
    };
    put(r.brand, c.brand);
    put(r.canvas, c.canvas);
    put(r.surface, c.surface);
    put(r.surfaceMuted, c.surfaceMuted);
    put(r.border, c.border);
    put(r.textPrimary, c.textPrimary);
    put(r.textSecondary, c.textSecondary);
    put(r.textMuted, c.textMuted);
    put(r.success, c.success);
    put(r.successSoft, c.successSoft);
    put(r.warning, c.warning);
    put(r.warningSoft, c.warningSoft);
    put(r.danger, c.danger);
    put(r.dangerSoft, c.dangerSoft);
    put(r.info, c.info);
    put(r.infoSoft, c.infoSoft);
    put(r.spaceXs, c.spaceXs);
    put(r.spaceSm, c.spaceSm);
    put(r.spaceMd, c.spaceMd);
    put(r.spaceLg, c.spaceLg);
    put(r.spaceXl, c.spaceXl);
    put(r.spaceXxl, c.spaceXxl);
    put(r.radiusSm, c.radiusSm);
    put(r.radiusMd, c.radiusMd);
    put(r.radiusLg, c.radiusLg);
    put(r.minTouchTarget, c.minTouchTarget);
    return r;
}

OrvuThemeExtension OrvuThemeExtension::lerp(const std::optional<OrvuThemeExtension>& other, double t) const
{
    if (!other) {
        return *this;
    }
    const OrvuThemeExtension& o = *other;
    // The values are matched to fields by position, so this list must follow the declaration order
    // of the struct. Two swapped colours would still compile.
    return OrvuThemeExtension {
        lerpColor(brand, o.brand, t),
        lerpColor(canvas, o.canvas, t),
        lerpColor(surface, o.surface, t),
        lerpColor(surfaceMuted, o.surfaceMuted, t),
        lerpColor(border, o.border, t),
        lerpColor(textPrimary, o.textPrimary, t),
        lerpColor(textSecondary, o.textSecondary, t),
        lerpColor(textMuted, o.textMuted, t),
        lerpColor(success, o.success, t),
        lerpColor(successSoft, o.successSoft, t),
        lerpColor(warning, o.warning, t),
        lerpColor(warningSoft, o.warningSoft, t),
        lerpColor(danger, o.danger, t),
        lerpColor(dangerSoft, o.dangerSoft, t),
        lerpColor(info, o.info, t),
        lerpColor(infoSoft, o.infoSoft, t),
        lerpNumber(spaceXs, o.spaceXs, t),
        lerpNumber(spaceSm, o.spaceSm, t),
        lerpNumber(spaceMd, o.spaceMd, t),
        lerpNumber(spaceLg, o.spaceLg, t),
        lerpNumber(spaceXl, o.spaceXl, t),
        lerpNumber(spaceXxl, o.spaceXxl, t),
        lerpNumber(radiusSm, o.radiusSm, t),
        lerpNumber(radiusMd, o.radiusMd, t),
        lerpNumber(radiusLg, o.radiusLg, t),
        lerpNumber(minTouchTarget, o.minTouchTarget, t),
    };
}

QColor OrvuThemeExtension::withOpacity(QRgb argb, double opacity)
{
    QColor c = QColor::fromRgba(argb);
    // Replaces the alpha already in argb instead of multiplying it. The clamp keeps the value
    // inside the range setAlphaF accepts.
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

} // namespace orvu
