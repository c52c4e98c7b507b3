/*
 * Turns left-button drags into movement deltas for a callback; the strip resizes nothing itself.
 * The stored last position also marks whether a drag is under way.
 */
#include "pages/study/study_resize_divider.h"

#include "theme/orvu_theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace orvu {

StudyResizeDivider::StudyResizeDivider(Qt::Orientation orientation, std::function<void(double)> onDrag, QWidget* parent)
    : QWidget(parent)
    , _orientation(orientation)
    , _onDrag(std::move(onDrag))
{
    // Qt no longer clears the background, so paintEvent must fill the whole strip.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (_orientation == Qt::Vertical) {
        setFixedWidth(thickness);
        setCursor(Qt::SplitHCursor);
    } else {
        setFixedHeight(thickness);
        setCursor(Qt::SplitVCursor);
    }
}

void StudyResizeDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const OrvuThemeExtension& t = orvuTheme(this);
    painter.fillRect(rect(), QColor::fromRgba(t.surface));
    if (_orientation == Qt::Vertical) {
        // A width of 7 puts the line at 3, with three pixels on either side.
        painter.fillRect(QRect(width() / 2, 0, 1, height()), QColor::fromRgba(t.border));
    } else {
        painter.fillRect(QRect(0, height() / 2, width(), 1), QColor::fromRgba(t.border));
    }
}

void StudyResizeDivider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Global coordinates stay valid when the strip itself moves during the drag.
        _last = event->globalPosition();
    }
}

void StudyResizeDivider::mouseMoveEvent(QMouseEvent* event)
{
    if (!_last) {
        return;
    }
    const QPointF now = event->globalPosition();
    const double delta = _orientation == Qt::Vertical ? now.x() - _last->x() : now.y() - _last->y();
    // Deltas are incremental: positions 100, 103, 101 report 3, then -2.
    _last = now;
    if (delta != 0 && _onDrag) {
        _onDrag(delta);
    }
}

void StudyResizeDivider::mouseReleaseEvent(QMouseEvent*) { _last.reset(); }

} // namespace orvu
