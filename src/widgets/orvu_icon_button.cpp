/*
 * Draws a font glyph over a round tint and tracks the pointer through enter and leave events.
 * Pointer, press and focus state meet in paintEvent(), which asks the virtual foreground() for the
 * glyph colour, so a subclass can recolour the glyph without painting it itself. A key press is
 * first tried as Enter or Return, and what that declines goes on to Qt's button.
 */
#include "widgets/orvu_icon_button.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_tooltip.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace orvu {

OrvuIconButton::OrvuIconButton(char32_t glyph, int iconSize, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent)
    , _glyph(glyph)
    , _iconSize(iconSize)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setTooltipText(tooltip);
    const int min = int(orvuTheme(this).minTouchTarget);
    setMinimumSize(min, min);
}

void OrvuIconButton::setGlyph(char32_t glyph)
{
    _glyph = glyph;
    update();
}

// Sets both texts together, so a screen reader announces what the tooltip shows.
void OrvuIconButton::setTooltipText(const QString& tooltip)
{
    setPlainToolTip(this, tooltip);
    setAccessibleName(tooltip);
}

QSize OrvuIconButton::sizeHint() const
{
    const int min = int(orvuTheme(this).minTouchTarget);
    return QSize(min, min);
}

QColor OrvuIconButton::foreground() const
{
    const OrvuThemeExtension& t = orvuTheme(this);
    return QColor::fromRgba(isEnabled() ? t.textPrimary : t.textMuted);
}

void OrvuIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const OrvuThemeExtension& t = orvuTheme(this);
    if (isEnabled() && (_hovered || isDown() || hasFocus())) {
        // A press outranks hover and focus, which share the lighter tint.
        const double opacity = isDown() ? 0.12 : 0.08;
        // The shorter side less 4 keeps the circle 2 clear of the edge: a 48 × 48 button gets a
        // circle of 44 at offset 2.
        const qreal side = std::min(width(), height()) - 4;
        const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
        painter.setPen(Qt::NoPen);
        painter.setBrush(OrvuThemeExtension::withOpacity(t.textPrimary, opacity));
        painter.drawEllipse(circle);
    }
    OrvuIcons::paint(painter, rect(), _glyph, foreground(), _iconSize);
}

void OrvuIconButton::keyPressEvent(QKeyEvent* event)
{
    if (!pressOnEnter(this, event)) {
        QAbstractButton::keyPressEvent(event);
    }
}

void OrvuIconButton::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void OrvuIconButton::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace orvu
