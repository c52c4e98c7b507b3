#pragma once

#include "theme/orvu_theme_extension.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace orvu {

enum class OrvuStatusKind { neutral, info, success, warning, danger };

// The colours and glyph a status kind is shown with: its soft token behind its plain token.
struct OrvuStatusStyle {
    QColor background;
    QColor foreground;
    char32_t glyph;
};

[[nodiscard]] OrvuStatusStyle statusStyle(OrvuStatusKind kind, const OrvuThemeExtension& tokens);

// The panel behind a notice or badge: its soft colour inside a faint hairline of its plain one.
void paintStatusPanel(
    QPainter& painter, const QRectF& rect, qreal radius, OrvuStatusKind kind, const OrvuThemeExtension& tokens);

} // namespace orvu
