#include "widgets/orvu_color_fill.h"

#include "theme/orvu_theme.h"

#include <QPainter>

namespace orvu {

OrvuColorFill::OrvuColorFill(QColor color, QWidget* parent) : QWidget(parent), _color(color) {}

OrvuColorFill::OrvuColorFill(OrvuTokenColor color, double radius, QWidget* parent)
    : QWidget(parent), _tokenColor(std::move(color)), _radius(radius)
{
}

void OrvuColorFill::setColor(QColor color)
{
    _color = color;
    _tokenColor = nullptr;
    update();
}

QColor OrvuColorFill::color() const { return _tokenColor ? _tokenColor(orvuTheme(this)) : _color; }

void OrvuColorFill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (_radius <= 0) {
        painter.fillRect(contentsRect(), color());
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color());
    painter.drawRoundedRect(QRectF(contentsRect()), _radius, _radius);
}

} // namespace orvu
