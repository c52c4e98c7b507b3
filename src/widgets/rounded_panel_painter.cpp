#include "widgets/rounded_panel_painter.h"

#include <QPainter>
#include <QPainterPath>

namespace orvu {

void paintRoundedPanel(
    QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, std::optional<QColor> border)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so a one-pixel border lands on whole pixels.
    const QRectF box = border ? rect.adjusted(0.5, 0.5, -0.5, -0.5) : rect;
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, fill);
    if (border) {
        painter.setPen(QPen(*border, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}

} // namespace orvu
