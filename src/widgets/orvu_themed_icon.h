#pragma once

#include "widgets/orvu_token_color.h"

class QAbstractButton;

namespace orvu {

// Gives the button the glyph as its icon in a colour of the token set, drawn again whenever a theme
// is installed or the button moves under another one, so the icon follows a live light/dark switch.
void setThemedIcon(QAbstractButton* button, char32_t glyph, OrvuTokenColor color, int pixelSize);

} // namespace orvu
