#pragma once

#include <QColor>
#include <QRgb>

#include <optional>

namespace orvu {

// The one token set every page reads its colours, spacings, radii and minimum control size from.
// Colours are 32-bit ARGB so the base sets stay compile-time constants.
struct OrvuThemeExtension {
    QRgb brand;
    QRgb canvas;
    QRgb surface;
    QRgb surfaceMuted;
    QRgb border;
    QRgb textPrimary;
    QRgb textSecondary;
    QRgb textMuted;
    QRgb success;
    QRgb successSoft;
    QRgb warning;
    QRgb warningSoft;
    QRgb danger;
    QRgb dangerSoft;
    QRgb info;
    QRgb infoSoft;
    double spaceXs;
    double spaceSm;
    double spaceMd;
    double spaceLg;
    double spaceXl;
    double spaceXxl;
    double radiusSm;
    double radiusMd;
    double radiusLg;
    double minTouchTarget;

    // Fields to replace in copyWith; unset ones keep their value.
    struct Changes {
        std::optional<QRgb> brand {}, canvas {}, surface {}, surfaceMuted {}, border {}, textPrimary {},
            textSecondary {}, textMuted {};
        std::optional<QRgb> success {}, successSoft {}, warning {}, warningSoft {}, danger {}, dangerSoft {}, info {},
            infoSoft {};
        std::optional<double> spaceXs {}, spaceSm {}, spaceMd {}, spaceLg {}, spaceXl {}, spaceXxl {};
        std::optional<double> radiusSm {}, radiusMd {}, radiusLg {}, minTouchTarget {};
    };

    [[nodiscard]] OrvuThemeExtension copyWith(const Changes& changes) const;
    // Channel-by-channel colours and linear numbers; no other set (none) leaves this one unchanged.
    [[nodiscard]] OrvuThemeExtension lerp(const std::optional<OrvuThemeExtension>& other, double t) const;

    [[nodiscard]] static QColor color(QRgb argb) { return QColor::fromRgba(argb); }
    // The colour at the given opacity (0..1), keeping its channels.
    [[nodiscard]] static QColor withOpacity(QRgb argb, double opacity);

    friend bool operator==(const OrvuThemeExtension&, const OrvuThemeExtension&) = default;
};

namespace tokens {

inline constexpr OrvuThemeExtension light {
    0xFF005BAC,
    0xFFF4F7FA,
    0xFFFFFFFF,
    0xFFE9EEF5,
    0xFFCBD5E1,
    0xFF0F172A,
    0xFF526174,
    0xFF69778A,
    0xFF147D4C,
    0xFFE4F6ED,
    0xFF9A6400,
    0xFFFFF3D1,
    0xFFC62828,
    0xFFFFE3E3,
    0xFF006B8F,
    0xFFE0F5FC,
    4,
    8,
    12,
    16,
    24,
    32,
    10,
    12,
    20,
    48,
};

inline constexpr OrvuThemeExtension dark {
    0xFF005BAC,
    0xFF0B1119,
    0xFF121B27,
    0xFF182536,
    0xFF2B3B50,
    0xFFF4F7FB,
    0xFFC2CDDA,
    0xFF93A1B2,
    0xFF147D4C,
    0xFF123728,
    0xFF9A6400,
    0xFF3D2C0B,
    0xFFC62828,
    0xFF3F1718,
    0xFF006B8F,
    0xFF102F3C,
    4,
    8,
    12,
    16,
    24,
    32,
    10,
    12,
    20,
    48,
};

} // namespace tokens

} // namespace orvu
