/*
 * Draws the keyboard focus outline and decides from the focus reason whether a control shows it.
 */
#include "widgets/orvu_focus_ring.h"

#include "theme/orvu_theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace orvu {

void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius, const QWidget* context)
{
    const OrvuThemeExtension& t = orvuTheme(context);
    const QColor ink = QColor::fromRgba(OrvuTheme::of(context).isDark() ? t.textPrimary : t.brand);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 2));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on its path, so an inset of 1 keeps the whole stroke inside
    // the edge; the radius shrinks with it, 12 to 11, and stops at 0.
    const QRectF ring = rect.adjusted(1, 1, -1, -1);
    const qreal inner = std::max<qreal>(0, radius - 1);
    painter.drawRoundedRect(ring, inner, inner);
    painter.restore();
}

bool keyboardFocusShows(Qt::FocusReason reason, bool shownBefore)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        return true;
    case Qt::MouseFocusReason:
        return false;
    default:
        return shownBefore;
    }
}

} // namespace orvu
