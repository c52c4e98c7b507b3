/*
 * Filters the events of a scroll area's viewport and turns wheel and left-button drags into
 * pullStarted, pulled and released signals. Both kinds of input share _pulling and _distance and
 * go through _step() and _end(), so an owner sees one sequence whichever device is used. Events
 * that move the pull are consumed, which keeps the list from scrolling at the same time; the rest
 * go on to the viewport.
 */
#include "widgets/orvu_pull_gesture.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace orvu {

OrvuPullGesture::OrvuPullGesture(QAbstractScrollArea* area, QObject* parent)
    : QObject(parent ? parent : area)
    , _area(area)
    , _viewport(area->viewport())
    , _wheelRest(new QTimer(this))
{
    _wheelRest->setSingleShot(true);
    _wheelRest->setInterval(kWheelRestMs);
    connect(_wheelRest, &QTimer::timeout, this, [this] { _end(); });
    _viewport->installEventFilter(this);
}

bool OrvuPullGesture::_atTop() const
{
    const QScrollBar* bar = _area->verticalScrollBar();
    return !bar || bar->value() <= bar->minimum();
}

void OrvuPullGesture::_step(double delta)
{
    if (!_pulling) {
        _pulling = true;
        _distance = 0;
        Q_EMIT pullStarted();
    }
    const double before = _distance;
    // The distance stops at zero and the signal carries the movement that really took place: at
    // 10, a step of -30 reports distance 0 and delta -10.
    _distance = std::max(0.0, _distance + delta);
    Q_EMIT pulled(_distance, _distance - before);
}

void OrvuPullGesture::_end()
{
    _wheelRest->stop();
    if (!_pulling) {
        return;
    }
    _pulling = false;
    // Saved and cleared before the signal, so a slot that asks isPulling() or distance() already
    // sees the gesture as over.
    const double distance = _distance;
    _distance = 0;
    Q_EMIT released(distance);
}

void OrvuPullGesture::finishWheel() { _end(); }

bool OrvuPullGesture::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _viewport) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Pixel deltas count as they are; otherwise an ordinary notch of 120 angle units counts as
        // 60.
        const double dy = wheel->pixelDelta().isNull() ? wheel->angleDelta().y() / 2.0 : wheel->pixelDelta().y();
        // Upwards at the top pulls; once pulling, downward turns take the pull back first.
        if ((dy > 0 && _atTop()) || (_pulling && _distance > 0)) {
            _step(dy);
            if (wheel->phase() == Qt::ScrollEnd) {
                _end();
            } else {
                // Starting a running timer restarts it, so the pull ends only after a full pause
                // since the last step.
                _wheelRest->start();
            }
            return true;
        }
        if (wheel->phase() == Qt::ScrollEnd) {
            _end();
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            _dragging = true;
            _lastDrag = mouse->globalPosition().toPoint();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!_dragging || !(mouse->buttons() & Qt::LeftButton)) {
            break;
        }
        const QPoint at = mouse->globalPosition().toPoint();
        const double dy = at.y() - _lastDrag.y();
        // Updated even when the move is no pull: a drag that first scrolls the list up to its top
        // then counts only the movement after that point.
        _lastDrag = at;
        if ((dy > 0 && _atTop()) || (_pulling && _distance > 0)) {
            _step(dy);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (_dragging) {
            _dragging = false;
            _end();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orvu
