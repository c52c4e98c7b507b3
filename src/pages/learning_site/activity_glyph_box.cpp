/*
 * Paints an activity glyph centred on a filled rounded square, with the fill either fixed at
 * construction or picked from the theme at each paint.
 */
#include "pages/learning_site/activity_glyph_box.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"

#include <QPainter>

namespace orvu {

// A negative radius stands for 28 percent of the box side, so a box of 50 gets 14; zero is kept
// and gives square corners.
ActivityGlyphBox::ActivityGlyphBox(
    char32_t glyph, QColor foreground, QColor background, int box, int glyphSize, double radius, QWidget* parent)
    : QWidget(parent)
    , _glyph(glyph)
    , _foreground(std::move(foreground))
    , _background(std::move(background))
    , _glyphSize(glyphSize)
    , _radius(radius < 0 ? box * 0.28 : radius)
{
    setFixedSize(box, box);
}

QColor ActivityGlyphBox::background() const
{
    return _backgroundToken ? _backgroundToken(orvuTheme(this)) : _background;
}

void ActivityGlyphBox::setBackground(OrvuTokenColor background)
{
    _backgroundToken = std::move(background);
    update();
}

void ActivityGlyphBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background());
    painter.drawRoundedRect(QRectF(rect()), _radius, _radius);
    // One offset serves both axes because the box is square: 44 with a glyph of 22 gives 11.
    const double offset = (width() - _glyphSize) / 2.0;
    OrvuIcons::paint(painter, QRectF(offset, offset, _glyphSize, _glyphSize), _glyph, _foreground, _glyphSize);
}

} // namespace orvu
