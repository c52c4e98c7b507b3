/*
 * Renders a theme twice, as a QPalette and as a style sheet, from the same tokens, colour scheme
 * and component settings. OrvuTheme applies both together, so a colour changed in one usually has
 * to change in the other. Both methods are const and build their result afresh on each call. The
 * style sheet is a list of rules whose order matters, joined into one string at the end.
 */
#include "theme/orvu_theme_data.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace orvu {

// QString::number ignores the locale, so the alpha always has a decimal point, as the style sheet
// syntax needs. Red at 12 percent becomes rgba(255, 0, 0, 0.120).
QString orvuCssColor(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

namespace {

// Rounds to whole pixels, halves away from zero: 1.4 gives 1px and 2.5 gives 3px.
QString px(double value) { return QString::number(int(std::lround(value))) + QStringLiteral("px"); }

// Ends with a semicolon, so it can stand before or after other declarations in a rule. It sets
// neither family nor colour; rules that need the style's colour add it themselves.
QString font(const OrvuTextStyle& style)
{
    return QStringLiteral("font-size: %1px; font-weight: %2;").arg(style.size).arg(style.weight);
}

// Works on a copy and replaces the alpha the colour had; it does not multiply the two.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

QPalette OrvuThemeData::palette() const
{
    // Falls back to the light tokens in the same way as orvuTheme, so widgets that read tokens
    // directly match the palette. The fallback does not look at the theme's brightness.
    const OrvuThemeExtension& t = extension ? *extension : tokens::light;
    // fromRgba keeps the alpha of the token; fromRgb would make each colour opaque.
    auto col = [](QRgb argb) { return QColor::fromRgba(argb); };
    QPalette p;
    // All three groups are filled in, so no role set here is left at the platform's default when a
    // window loses focus. Disabled differs only in its text colours.
    for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? col(t.textMuted) : col(t.textPrimary);
        p.setColor(group, QPalette::Window, canvasColor);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, col(t.surface));
        p.setColor(group, QPalette::AlternateBase, col(t.surfaceMuted));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::PlaceholderText, col(t.textMuted));
        p.setColor(group, QPalette::Button, col(t.surface));
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, colorScheme.primary);
        p.setColor(group, QPalette::HighlightedText, colorScheme.onPrimary);
        p.setColor(group, QPalette::Link, col(t.brand));
        p.setColor(group, QPalette::LinkVisited, col(t.brand));
        p.setColor(group, QPalette::ToolTipBase, colorScheme.inverseSurface);
        p.setColor(group, QPalette::ToolTipText, colorScheme.onInverseSurface);
        p.setColor(group, QPalette::Light, col(t.surface));
        p.setColor(group, QPalette::Midlight, col(t.surfaceMuted));
        p.setColor(group, QPalette::Mid, col(t.border));
        p.setColor(group, QPalette::Dark, col(t.border));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    return p;
}

QString OrvuThemeData::styleSheet() const
{
    const OrvuThemeExtension& t = extension ? *extension : tokens::light;
    auto col = [](QRgb argb) { return QColor::fromRgba(argb); };
    // Disabled parts are a faint wash of the text colour, so they darken a light theme and lighten
    // a dark one without tokens of their own.
    const QColor disabledFill = withAlpha(col(t.textPrimary), 0.12);
    const QColor disabledText = withAlpha(col(t.textPrimary), 0.38);
    const QColor hoverTint = withAlpha(col(t.textPrimary), 0.08);
    const QColor brandHover = withAlpha(col(t.brand), 0.08);
    // At least one pixel, so that focus never removes the outline: 1.4 rounds to 1, and 0.3 would
    // round to 0 but is raised to 1.
    const int focusWidth = std::max(1, int(std::lround(input.focusedBorderWidth)));
    // A radius above half the thickness is cut to that half: 999 with a thickness of 7 gives 3.5.
    const double thumbRadius = std::min(scrollbar.radius, scrollbar.thickness / 2.0);

    // Where two selectors weigh the same, the later rule wins, and a pseudo-state weighs as much
    // as a property test. Keep general rules before the variants and states that refine them.
    QStringList s;
    // A style sheet on a scope stops palette propagation, so plain text widgets get their colours here.
    s << QStringLiteral(
        "QLabel, QCheckBox, QRadioButton, QGroupBox { color: %1; }"
        " QLabel:disabled, QCheckBox:disabled, QRadioButton:disabled, QGroupBox:disabled { color: %2; }")
             .arg(orvuCssColor(col(t.textPrimary)), orvuCssColor(col(t.textMuted)));
    // Buttons: filled by default, outlined, text and tonal variants by the "orvuVariant" property.
    s << QStringLiteral("QPushButton { min-width: %1; min-height: %1; border-radius: %2; padding: 0 %3; %4"
                        " background: %5; color: %6; border: none; }")
             .arg(px(buttons.minSize), px(buttons.radius), px(t.spaceLg), font(buttons.textStyle),
                 orvuCssColor(colorScheme.primary), orvuCssColor(colorScheme.onPrimary));
    // lighter(112) multiplies the HSV value by 1.12, and darker(112) in the next rule divides it
    // by the same factor.
    s << QStringLiteral("QPushButton:hover { background: %1; }").arg(orvuCssColor(colorScheme.primary.lighter(112)));
    // Must follow the hover rule: a pressed button is usually hovered too, and both selectors
    // weigh the same.
    s << QStringLiteral("QPushButton:pressed { background: %1; }").arg(orvuCssColor(colorScheme.primary.darker(112)));
    s << QStringLiteral("QPushButton:disabled { background: %1; color: %2; }")
             .arg(orvuCssColor(disabledFill), orvuCssColor(disabledText));
    // Weighs the same as the plain hover and disabled rules and comes later, so its transparent
    // background beats theirs. That is why the variants bring their own state rules. Qt matches
    // the property when the widget is polished; after changing orvuVariant on a visible button,
    // unpolish and polish it again.
    s << QStringLiteral(
        "QPushButton[orvuVariant=\"outlined\"] { background: transparent; color: %1; border: 1px solid %2; }")
             .arg(orvuCssColor(col(t.brand)), orvuCssColor(buttons.outlineColor));
    s << QStringLiteral("QPushButton[orvuVariant=\"text\"] { background: transparent; color: %1; border: none; }")
             .arg(orvuCssColor(col(t.brand)));
    // These selectors outweigh the plain pressed rule, so an outlined or text button keeps this
    // wash while it is held down under the pointer.
    s << QStringLiteral("QPushButton[orvuVariant=\"outlined\"]:hover, QPushButton[orvuVariant=\"text\"]:hover"
                        " { background: %1; }")
             .arg(orvuCssColor(brandHover));
    // Sets only background and text, so a disabled outlined button keeps its outline.
    s << QStringLiteral("QPushButton[orvuVariant=\"outlined\"]:disabled, QPushButton[orvuVariant=\"text\"]:disabled"
                        " { background: transparent; color: %1; }")
             .arg(orvuCssColor(disabledText));
    // Tonal: a brand wash under the primary text, for an action beside the page's main one.
    s << QStringLiteral("QPushButton[orvuVariant=\"tonal\"] { background: %1; color: %2; border: none; }"
                        " QPushButton[orvuVariant=\"tonal\"]:hover { background: %3; }"
                        " QPushButton[orvuVariant=\"tonal\"]:disabled { background: %4; color: %5; }")
             .arg(orvuCssColor(withAlpha(col(t.brand), 0.10)), orvuCssColor(col(t.textPrimary)),
                 orvuCssColor(withAlpha(col(t.brand), 0.16)), orvuCssColor(disabledFill), orvuCssColor(disabledText));
    // Danger: the step of a confirmation that deletes or cannot be undone.
    s << QStringLiteral("QPushButton[orvuVariant=\"danger\"] { background: %1; color: %2; border: none; }"
                        " QPushButton[orvuVariant=\"danger\"]:hover { background: %3; }"
                        " QPushButton[orvuVariant=\"danger\"]:pressed { background: %4; }"
                        " QPushButton[orvuVariant=\"danger\"]:disabled { background: %5; color: %6; }")
             .arg(orvuCssColor(colorScheme.error), orvuCssColor(colorScheme.onError),
                 orvuCssColor(colorScheme.error.lighter(112)), orvuCssColor(colorScheme.error.darker(112)),
                 orvuCssColor(disabledFill), orvuCssColor(disabledText));
    // Icon buttons.
    s << QStringLiteral("QToolButton { min-width: %1; min-height: %1; border: none; border-radius: %2;"
                        " background: transparent; color: %3; }")
             .arg(px(buttons.minSize), px(buttons.radius), orvuCssColor(iconColor));
    // The keyboard focus shows as the hover tint: the platform's focus frame is switched off here.
    s << QStringLiteral("QToolButton:hover, QToolButton:focus { background: %1; }").arg(orvuCssColor(hoverTint));
    // Changes the text colour alone. An icon made by OrvuIcons::icon carries the colour it was
    // painted with and does not follow this rule.
    s << QStringLiteral("QToolButton:disabled { color: %1; }").arg(orvuCssColor(disabledText));
    // Fields: filled with the surface, a hairline outline that turns brand when focused.
    const QString fields = QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QComboBox");
    // The first arg call fills %1 to %9 and leaves %10, which is then the lowest marker left for
    // the second call. The font comes last because it is a run of complete declarations.
    s << QStringLiteral("%1 { background: %2; color: %3; border: 1px solid %4; border-radius: %5; padding: %6 %7;"
                        " selection-background-color: %8; selection-color: %9; %10 }")
             .arg(fields, orvuCssColor(input.fill), orvuCssColor(col(t.textPrimary)), orvuCssColor(input.borderColor),
                 px(input.radius), px(input.verticalPadding), px(input.horizontalPadding),
                 orvuCssColor(colorScheme.primary), orvuCssColor(colorScheme.onPrimary))
             .arg(font(textTheme.bodyLarge));
    // What the border gains, the padding gives up, so the text does not move on focus. With a
    // focus width of 2 and a vertical padding of 12, the border takes 2 and the padding 11, which
    // makes 13, the same as 1 and 12 without focus.
    s << QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QComboBox:focus"
                        " { border: %1px solid %2; padding: %3 %4; }")
             .arg(focusWidth)
             .arg(orvuCssColor(input.focusedBorderColor), px(input.verticalPadding - (focusWidth - 1)),
                 px(input.horizontalPadding - (focusWidth - 1)));
    // Stands after the focus rule and weighs the same, so a focused field in error keeps the focus
    // width but shows the danger colour. Like orvuVariant, the property needs a new polish when it
    // changes.
    s << QStringLiteral("QLineEdit[orvuError=\"true\"] { border-color: %1; }").arg(orvuCssColor(col(t.danger)));
    // Only the text is muted; fill and outline stay as they are.
    s << QStringLiteral("QLineEdit:disabled { color: %1; }").arg(orvuCssColor(col(t.textMuted)));
    // Check boxes draw their own box: the platform style takes the outline from the window colour,
    // which all but vanishes on the dark canvas. The tick is the light or dark one nearer onPrimary;
    // the keyboard focus shows as a border in the text colour.
    const QString tick = colorScheme.onPrimary.lightnessF() >= 0.5 ? QStringLiteral(":/assets/ui/check-white.svg")
                                                                   : QStringLiteral(":/assets/ui/check-black.svg");
    // The order of the states matters: focus follows checked so that its border shows on a ticked
    // box, and disabled follows both. The checked and disabled rule then needs to replace only the
    // background. The 14px inside and two 2px borders make 18px, hence the 9px radius that turns
    // the radio button's box into a circle.
    s << QStringLiteral("QCheckBox::indicator { width: 14px; height: 14px; border: 2px solid %1; border-radius: 3px;"
                        " background: transparent; }"
                        " QCheckBox::indicator:checked { background: %2; border-color: %2;"
                        " image: url(%4); }"
                        " QCheckBox::indicator:focus { border-color: %5; }"
                        " QCheckBox::indicator:disabled { border-color: %3; }"
                        " QCheckBox::indicator:checked:disabled { background: %3; }")
             .arg(orvuCssColor(col(t.textSecondary)), orvuCssColor(colorScheme.primary), orvuCssColor(disabledText),
                 tick, orvuCssColor(col(t.textPrimary)));
    // Radio buttons likewise: the platform style fills the ring with the base colour and marks the
    // choice with a text-coloured dot, which is all but the same light grey on the dark theme. The
    // chosen ring is filled with the primary colour around a dot in its foreground.
    s << QStringLiteral(
        "QRadioButton::indicator { width: 14px; height: 14px; border: 2px solid %1; border-radius: 9px;"
        " background: transparent; }"
        " QRadioButton::indicator:checked { border-color: %2; background: qradialgradient(cx: 0.5,"
        " cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 %4, stop: 0.42 %4, stop: 0.5 %2, stop: 1 %2); }"
        " QRadioButton::indicator:focus { border-color: %5; }"
        " QRadioButton::indicator:disabled { border-color: %3; }"
        " QRadioButton::indicator:checked:disabled { background: %3; }")
             .arg(orvuCssColor(col(t.textSecondary)), orvuCssColor(colorScheme.primary), orvuCssColor(disabledText),
                 orvuCssColor(colorScheme.onPrimary), orvuCssColor(col(t.textPrimary)));
    // Navigation bar (bottom) and rail (side); items are checkable tool buttons.
    s << QStringLiteral("#orvu-navigation-bar { background: %1; border-top: 1px solid %2; }")
             .arg(orvuCssColor(navigationBar.background), orvuCssColor(dividerColor));
    // The id outweighs the general QToolButton rules, so items here stay transparent under hover
    // and focus. A tint for them would need a rule that names the bar too.
    s << QStringLiteral("#orvu-navigation-bar QToolButton { background: transparent; color: %1; %2 }")
             .arg(orvuCssColor(navigationBar.unselectedColor), font(navigationBar.unselectedLabel));
    // A selected item differs in text colour and label font; the background stays transparent.
    s << QStringLiteral("#orvu-navigation-bar QToolButton:checked { color: %1; %2 }")
             .arg(orvuCssColor(navigationBar.selectedColor), font(navigationBar.selectedLabel));
    s << QStringLiteral("#orvu-navigation-rail { background: %1; border-right: 1px solid %2; }")
             .arg(orvuCssColor(navigationRail.background), orvuCssColor(dividerColor));
    // A qproperty entry sets the widget's own iconSize, here to a square such as 23px 23px. Qt
    // applies it when the widget is polished, so it replaces a size set in code before that. The
    // text colour comes from the label style, while the bar above has separate colour fields.
    s << QStringLiteral("#orvu-navigation-rail QToolButton { background: transparent; color: %1; %2"
                        " qproperty-iconSize: %3 %3; }")
             .arg(orvuCssColor(navigationRail.unselectedLabel.color), font(navigationRail.unselectedLabel),
                 px(navigationRail.iconSize));
    // Unlike the bar, the rail fills the selected item with the indicator colour.
    s << QStringLiteral("#orvu-navigation-rail QToolButton:checked { background: %1; color: %2; %3 }")
             .arg(orvuCssColor(navigationRail.indicator), orvuCssColor(navigationRail.selectedLabel.color),
                 font(navigationRail.selectedLabel));
    // Scrollbars: thin, fully rounded, the thumb stronger while hovered.
    s << QStringLiteral("QScrollBar:vertical { background: transparent; width: %1; margin: 0; }"
                        " QScrollBar:horizontal { background: transparent; height: %1; margin: 0; }")
             .arg(px(scrollbar.thickness));
    // The minimum lengths keep the thumb large enough to grab when the content is very long.
    s << QStringLiteral("QScrollBar::handle { background: %1; border-radius: %2; min-height: 24px; min-width: 24px; }")
             .arg(orvuCssColor(scrollbar.thumb), px(thumbRadius));
    // Pressed is listed as well, so the thumb keeps its strong colour when a drag takes the
    // pointer off the bar.
    s << QStringLiteral("QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %1; }")
             .arg(orvuCssColor(scrollbar.thumbHovered));
    // Zero size removes the arrow buttons at both ends, and the clear page areas let the
    // background show through beside the thumb.
    s << QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
                        " QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }");
    // The first QWidget is the viewport and the second the content widget in it. The child
    // selectors stop there, so widgets deeper in the content keep their own backgrounds.
    s << QStringLiteral("QScrollArea { background: transparent; border: none; }"
                        " QScrollArea > QWidget > QWidget { background: transparent; }");
    // The same two colours as ToolTipBase and ToolTipText in palette(); change them together.
    s << QStringLiteral(
        "QToolTip { background: %1; color: %2; border: none; border-radius: 4px; padding: 4px 8px; %3 }")
             .arg(orvuCssColor(colorScheme.inverseSurface), orvuCssColor(colorScheme.onInverseSurface),
                 font(textTheme.bodySmall));
    return s.join(QLatin1Char('\n'));
}

} // namespace orvu
