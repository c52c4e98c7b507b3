/*
 * Draws an on/off switch whose look follows one number, _position, running from 0 (off) to 1 (on).
 * A click only emits toggledByUser(); the checked state and the knob move when the holder answers
 * with setOn(). That call either animates _position through _knob or, on a hidden switch, sets it
 * at once, and paintEvent() derives both the track colour and the knob's place from it.
 */
#include "widgets/orvu_switch.h"

#include "theme/orvu_theme.h"
#include "widgets/orvu_key_activation.h"

#include <QPainter>
#include <QVariantAnimation>

namespace orvu {

OrvuSwitch::OrvuSwitch(QWidget* parent)
    : QAbstractButton(parent)
    , _knob(new QVariantAnimation(this))
{
    activateOnEnter(this);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
    _knob->setDuration(150);
    connect(_knob, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _position = value.toDouble();
        update();
    });
}

void OrvuSwitch::setOn(bool on)
{
    if (isChecked() == on) {
        return;
    }
    setChecked(on);
    _knob->stop();
    if (!isVisible()) {
        _position = on ? 1 : 0;
        update();
        return;
    }
    // Starting from the shown position lets a reversal in mid-slide turn round without a jump.
    _knob->setStartValue(_position);
    _knob->setEndValue(on ? 1.0 : 0.0);
    _knob->start();
}

// QAbstractButton calls this on a click, and its own version would flip the checked state here.
void OrvuSwitch::nextCheckState()
{
    // The holder of the value decides; the switch moves when it is told.
    Q_EMIT toggledByUser(!isChecked());
}

void OrvuSwitch::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(2, 4, -2, -4);
    const double radius = track.height() / 2;
    const QColor on = QColor::fromRgba(t.brand);
    const QColor off = QColor::fromRgba(t.border);
    QColor fill = QColor::fromRgbF(float(off.redF() + (on.redF() - off.redF()) * _position),
        float(off.greenF() + (on.greenF() - off.greenF()) * _position),
        float(off.blueF() + (on.blueF() - off.blueF()) * _position));
    if (!isEnabled()) {
        fill.setAlphaF(0.45f);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 6;
    // At the 52 by 32 size the track is 48 by 24 and the knob 18, so x runs from 5 to 29, which
    // leaves a gap of 3 at either end.
    const double x = track.left() + 3 + (track.width() - knob - 6) * _position;
    painter.setBrush(QColor(Qt::white));
    painter.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
    if (hasFocus()) {
        painter.setPen(QPen(OrvuThemeExtension::withOpacity(t.brand, 0.5), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
}

} // namespace orvu
