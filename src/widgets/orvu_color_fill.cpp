/*
 * Paints a widget's contents rectangle in one colour, fixed or a theme token; color() resolves it
 * against the theme at each call, so painting keeps no copy. The divider functions build one-pixel
 * fills on it with the border token.
 */
#include "widgets/orvu_color_fill.h"

#include "theme/orvu_theme.h"

#include <QPainter>

namespace orvu {

OrvuColorFill::OrvuColorFill(QColor color, QWidget* parent)
    : QWidget(parent)
{
    _color.set(color);
}

OrvuColorFill::OrvuColorFill(OrvuTokenColor color, double radius, QWidget* parent)
    : QWidget(parent)
    , _radius(radius)
{
    _color.set(std::move(color));
}

void OrvuColorFill::setColor(QColor color)
{
    _color.set(color);
    update();
}

// A choice that resolves to nothing gives an invalid colour instead of failing.
QColor OrvuColorFill::color() const { return _color.resolve(orvuTheme(this)).value_or(QColor()); }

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

OrvuColorFill* orvuDivider(QWidget* parent, int leadingIndent)
{
    auto* line = new OrvuColorFill(tokenColor(&OrvuThemeExtension::border), 0, parent);
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The indent is a left margin: painting covers only the contents rectangle, so the line starts
    // further in while the widget still spans the row.
    line->setContentsMargins(leadingIndent, 0, 0, 0);
    return line;
}

OrvuColorFill* orvuVerticalDivider(QWidget* parent)
{
    auto* line = new OrvuColorFill(tokenColor(&OrvuThemeExtension::border), 0, parent);
    line->setFixedWidth(1);
    line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    return line;
}

} // namespace orvu
