/*
 * Draws a block that sweeps over a faint track, placed by an animation that loops from 0 to 1 and
 * asks for a repaint at each change. setRunning shows the bar when it starts the animation and
 * hides it when it stops it.
 */
#include "widgets/orvu_loading_bar.h"

#include "theme/orvu_theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace orvu {

OrvuLoadingBar::OrvuLoadingBar(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(2);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _animation = new QVariantAnimation(this);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    _animation->setDuration(1400);
    _animation->setLoopCount(-1);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this] { QWidget::update(); });
}

void OrvuLoadingBar::setRunning(bool running)
{
    setVisible(running);
    if (running && _animation->state() != QAbstractAnimation::Running) {
        _animation->start();
    } else if (!running) {
        _animation->stop();
    }
}

bool OrvuLoadingBar::isRunning() const { return _animation->state() == QAbstractAnimation::Running; }

void OrvuLoadingBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const OrvuThemeExtension& t = orvuTheme(this);
    QColor track = QColor::fromRgba(t.brand);
    track.setAlphaF(0.18f);
    painter.fillRect(rect(), track);
    const double value = _animation->currentValue().toDouble();
    const int w = width() / 3;
    // The block starts and ends fully outside the bar, so the jump back at each loop is not seen:
    // at width 300 it is 100 wide and its left edge runs from -100 to 300.
    painter.fillRect(QRect(int((width() + w) * value) - w, 0, w, height()), QColor::fromRgba(t.brand));
}

} // namespace orvu
