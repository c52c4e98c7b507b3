/*
 * Shows a muted icon of size 32 with a title, a subtitle and an optional action; glyph() colours
 * the icon before the base panel receives it.
 */
#include "widgets/orvu_empty_state.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_view.h"

namespace orvu {

namespace {

QWidget* glyph(char32_t codePoint)
{
    auto* icon = new OrvuIconView(codePoint, 32);
    icon->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    return icon;
}

} // namespace

OrvuEmptyState::OrvuEmptyState(const QString& title, const QString& subtitle, QWidget* action, QWidget* parent)
    : OrvuStatePanel(glyph(OrvuGlyph::empty), title, subtitle, action, parent)
{
}

} // namespace orvu
