/*
 * Paints a single glyph in a square of fixed size; the setters store a value and ask for a
 * repaint.
 */
#include "widgets/orvu_icon_view.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"

#include <QPainter>

namespace orvu {

OrvuIconView::OrvuIconView(char32_t glyph, int size, QWidget* parent)
    : QWidget(parent)
    , _glyph(glyph)
    , _size(size)
{
    setFixedSize(size, size);
    // Clicks go through to the widget below, so an icon inside a button does not block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OrvuIconView::setGlyph(char32_t glyph)
{
    _glyph = glyph;
    update();
}

void OrvuIconView::setColor(std::optional<QColor> color)
{
    _color.set(color);
    update();
}

void OrvuIconView::setColor(OrvuTokenColor color)
{
    _color.set(std::move(color));
    update();
}

// Resolved against the theme at each call; when the choice resolves to nothing, the theme's icon
// colour stands in.
QColor OrvuIconView::color() const { return _color.resolve(orvuTheme(this)).value_or(OrvuTheme::of(this).iconColor); }

void OrvuIconView::setIconSize(int size)
{
    _size = size;
    setFixedSize(size, size);
    update();
}

void OrvuIconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    OrvuIcons::paint(painter, rect(), _glyph, color(), _size);
}

} // namespace orvu
