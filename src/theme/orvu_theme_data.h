#pragma once

#include "theme/orvu_color_scheme.h"
#include "theme/orvu_theme_extension.h"
#include "theme/orvu_typography_tokens.h"

#include <QColor>
#include <QPalette>
#include <QString>

#include <optional>

namespace orvu {

// The platform the theme is built for; glass surfaces exist only on iOS.
enum class OrvuTargetPlatform { linuxDesktop, macOS, iOS, android, windows };

// A whole theme: brightness, colour scheme, text theme, the token set (when it carries one) and the
// component settings. It renders itself as a QPalette and a style sheet for the widgets under it.
struct OrvuThemeData {
    struct Dialog {
        QColor background, shadowColor, borderColor, barrierColor;
        double radius = 20;
        double insetPadding = 24;
        double actionsPadding = 16;
        OrvuTextStyle titleStyle, contentStyle;
    };
    struct Scrollbar {
        double thickness = 7;
        double radius = 999;
        QColor thumb, thumbHovered;
    };
    struct NavigationBar {
        QColor background, selectedColor, unselectedColor;
        OrvuTextStyle selectedLabel, unselectedLabel;
    };
    struct NavigationRail {
        QColor background, indicator, selectedIconColor, unselectedIconColor;
        int iconSize = 23;
        OrvuTextStyle selectedLabel, unselectedLabel;
    };
    struct Input {
        QColor fill, borderColor, focusedBorderColor, affixColor;
        double horizontalPadding = 16;
        double verticalPadding = 12;
        double radius = 12;
        double focusedBorderWidth = 1.4;
        OrvuTextStyle labelStyle, floatingLabelStyle, hintStyle, errorStyle;
    };
    struct Buttons {
        double minSize = 48;
        double radius = 12;
        QColor outlineColor;
        OrvuTextStyle textStyle;
    };
    struct Card {
        QColor color, borderColor;
        double radius = 12;
    };
    struct AppBar {
        QColor background, foreground;
        OrvuTextStyle titleStyle;
    };

    Brightness brightness = Brightness::light;
    OrvuTargetPlatform platform = OrvuTargetPlatform::linuxDesktop;
    OrvuColorScheme colorScheme;
    QColor canvasColor;
    OrvuTextTheme textTheme;
    std::optional<OrvuThemeExtension> extension;

    QColor dividerColor;
    double dividerSpace = 1;
    int iconSize = 24;
    QColor iconColor;
    AppBar appBar;
    Card card;
    Dialog dialog;
    Buttons buttons;
    Input input;
    NavigationBar navigationBar;
    NavigationRail navigationRail;
    Scrollbar scrollbar;

    [[nodiscard]] bool isDark() const { return brightness == Brightness::dark; }
    [[nodiscard]] QPalette palette() const;
    [[nodiscard]] QString styleSheet() const;
};

// A colour as a style sheet writes it, alpha included: "rgba(r, g, b, a)".
[[nodiscard]] QString orvuCssColor(const QColor& color);

} // namespace orvu
