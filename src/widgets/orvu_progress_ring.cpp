/*
 * Draws a turning arc whose look depends on one value, the position of the looping _spin
 * animation. Each animation tick asks for a repaint, and paintEvent() works out the arc's length
 * and angle afresh from that position. showEvent() starts the loop and hideEvent() stops it, so a
 * hidden ring costs no timer ticks.
 */
#include "widgets/orvu_progress_ring.h"

#include "theme/orvu_theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace orvu {

OrvuProgressRing::OrvuProgressRing(int size, double strokeWidth, QWidget* parent)
    : QWidget(parent)
    , _size(size)
    , _stroke(strokeWidth)
    , _spin(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("加载中"));
    _spin->setStartValue(0.0);
    _spin->setEndValue(1.0);
    _spin->setDuration(1400);
    _spin->setLoopCount(-1);
    connect(_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void OrvuProgressRing::setColor(std::optional<QColor> color)
{
    _color = color;
    update();
}

bool OrvuProgressRing::isSpinning() const { return _spin->state() == QAbstractAnimation::Running; }

void OrvuProgressRing::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _spin->start();
}

void OrvuProgressRing::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    _spin->stop();
}

void OrvuProgressRing::paintEvent(QPaintEvent*)
{
    const double t = _spin->currentValue().toDouble();
    const QColor color = _color ? *_color : QColor::fromRgba(orvuTheme(this).brand);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, _stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // Half the stroke lies outside the path, so the box shrinks by that plus half a pixel: stroke
    // 3 gives an inset of 2.
    const double inset = _stroke / 2.0 + 0.5;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The arc grows and shrinks while the whole ring turns.
    const double sweep = 60.0 + 210.0 * (0.5 - 0.5 * std::cos(t * 2.0 * M_PI));
    // Two whole turns per loop, so the jump from t = 1 back to 0 doesn't show. The sweep runs 60,
    // 270, 60 degrees at t = 0, 0.5, 1. drawArc() counts sixteenths of a degree, and negative
    // angles run clockwise.
    const double start = -t * 720.0;
    painter.drawArc(box, int(start * 16), int(-sweep * 16));
}

} // namespace orvu
