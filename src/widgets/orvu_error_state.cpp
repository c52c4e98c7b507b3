/*
 * Fills the state panel with a danger icon, a title, a message and an optional action.
 */
#include "widgets/orvu_error_state.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_view.h"

namespace orvu {

OrvuErrorState::OrvuErrorState(const QString& title, const QString& message, QWidget* action, QWidget* parent)
    : OrvuStatePanel(new OrvuIconView(OrvuGlyph::danger, 32), title, message, action, parent)
{
    // The cast relies on leading() returning the icon view passed above.
    static_cast<OrvuIconView*>(leading())->setColor(tokenColor(&OrvuThemeExtension::danger));
}

} // namespace orvu
