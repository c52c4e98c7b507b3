#pragma once

#include <QColor>
#include <QRectF>

#include <optional>

class QPainter;

namespace orvu {

// Fills a rounded rectangle and, when given, draws a hairline border inside its edge.
void paintRoundedPanel(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
    std::optional<QColor> border = std::nullopt);

} // namespace orvu
