/*
 * Watches mouse and wheel events across the application, picks out those inside one scroll area's
 * viewport and turns a pull at the top into a refresh. Drags are measured from _pullStart and move
 * the indicator through _setPull() and _place(); wheel turns only add up in _wheelPull and move
 * nothing. Both end in refresh(), which starts the coroutine _run() unless one is under way. While
 * _refreshing is set, the indicator stays visible at its resting place and no new pull is armed.
 */
#include "widgets/orvu_pull_to_refresh.h"

#include "core/detach.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_progress_ring.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace orvu {

namespace {

// Where the ring rests while a refresh runs, below the scroll area's top edge.
constexpr int kRestTop = 12;

} // namespace

OrvuPullToRefresh::OrvuPullToRefresh(QScrollArea* scroll, Refresh refresh)
    : QWidget(scroll)
    , _scroll(scroll)
    , _refresh(std::move(refresh))
    , _ring(new OrvuProgressRing(28, kStrokeWidth, this))
{
    setObjectName(QStringLiteral("orvu-refresh-indicator"));
    setAccessibleName(QStringLiteral("下拉刷新"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(kSize, kSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(_ring);
    hide();
    // Presses land on whatever widget of the content is under the pointer: watch them all.
    qApp->installEventFilter(this);
}

OrvuPullToRefresh::~OrvuPullToRefresh() { qApp->removeEventFilter(this); }

void OrvuPullToRefresh::refresh()
{
    // Without a refresh function there is nothing to run, so the call is ignored as it is during a
    // refresh.
    if (_refreshing || !_refresh) {
        return;
    }
    detach(_run());
}

QCoro::Task<> OrvuPullToRefresh::_run()
{
    QPointer<OrvuPullToRefresh> self(this);
    // Set before _setPull(0), which would otherwise hide the indicator. Dropping _pullStart also
    // makes a drag still under way stop counting.
    _refreshing = true;
    _pullStart.reset();
    _setPull(0);
    Q_EMIT refreshingChanged(true);
    co_await _refresh();
    // The widget may be destroyed while the refresh is awaited; past this point the members may
    // only be touched if it still exists.
    if (!self) {
        co_return;
    }
    // Cleared before _setPull(0), so that this call hides the indicator.
    _refreshing = false;
    _setPull(0);
    Q_EMIT refreshingChanged(false);
}

bool OrvuPullToRefresh::_atTop() const
{
    // _scroll isn't checked here: eventFilter() has done so before either handler runs.
    const QScrollBar* bar = _scroll->verticalScrollBar();
    return bar->value() <= bar->minimum();
}

void OrvuPullToRefresh::_setPull(int distance)
{
    _pullDistance = std::max(distance, 0);
    setVisible(_refreshing || _pullDistance > 0);
    _place();
}

void OrvuPullToRefresh::_place()
{
    if (!_scroll) {
        return;
    }
    // Hidden above the top edge at the start of a pull, at its resting place at the threshold.
    const double progress = std::min(_pullDistance, kPullDistance) / double(kPullDistance);
    // With a size of 40 and a resting top of 12, a pull of 0 gives -40, 36 gives -14, and 72 or
    // more gives 12. The cap on progress keeps a longer pull from moving the ring further down.
    const int top = _refreshing ? kRestTop : int(std::lround(-kSize + (kRestTop + kSize) * progress));
    move((_scroll->width() - width()) / 2, top);
    raise();
}

void OrvuPullToRefresh::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor shadow = QColor::fromRgba(t.textPrimary);
    shadow.setAlphaF(0.10f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    // The shadow reaches 2.5 pixels lower than the disc painted over it, so it shows mostly along
    // the bottom edge.
    painter.drawEllipse(QRectF(rect()).adjusted(1, 2, -1, 0));
    painter.setPen(QPen(QColor::fromRgba(t.border), 1));
    painter.setBrush(QColor::fromRgba(t.surface));
    painter.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -2.5));
}

bool OrvuPullToRefresh::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Only the scroll area's own resize matters here: the indicator is placed by hand, in no
    // layout, and must be centred again.
    if (type == QEvent::Resize && watched == _scroll) {
        _place();
        return false;
    }
    // Every event of the application comes through here, so the cheap type test goes first.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease
        && type != QEvent::Wheel) {
        return false;
    }
    // An application-wide filter also sees objects that are no widgets, such as windows; the cast
    // below relies on this test.
    if (!_scroll || !watched->isWidgetType() || !_scroll->isVisible()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    QWidget* viewport = _scroll->viewport();
    if (widget != viewport && !viewport->isAncestorOf(widget)) {
        return false;
    }
    if (type == QEvent::Wheel) {
        return _handleWheel(watched, event);
    }
    return _handleMouse(widget, event);
}

bool OrvuPullToRefresh::_handleWheel(QObject* watched, QEvent* event)
{
    // A wheel event the content ignores travels up to the viewport: count it once, where every one passes.
    if (watched != _scroll->viewport()) {
        return false;
    }
    auto* wheel = static_cast<QWheelEvent*>(event);
    // Pixel deltas are tripled to share the scale of wheel notches: 120 pixels in total reach the
    // threshold of 360, as three notches of 120 do.
    const int delta = wheel->pixelDelta().y() != 0 ? wheel->pixelDelta().y() * 3 : wheel->angleDelta().y();
    const auto at = qint64(wheel->timestamp());
    if (_lastWheelAt < 0 || at - _lastWheelAt > kWheelGestureMs) {
        _wheelPull = 0;
    }
    _lastWheelAt = at;
    if (delta > 0 && _atTop() && !_refreshing) {
        _wheelPull += delta;
        if (_wheelPull >= kWheelPull) {
            _wheelPull = 0;
            refresh();
        }
    } else {
        // The upward turns must be unbroken: a downward or sideways one, or one away from the top,
        // starts the count again.
        _wheelPull = 0;
    }
    return false;
}

bool OrvuPullToRefresh::_handleMouse(QWidget* widget, QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF global = mouse->globalPosition();
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress) {
        _pullStart.reset();
        // Only a press made at the top can become a pull. It is not consumed, so the content still
        // reacts to it.
        if (mouse->button() == Qt::LeftButton && _atTop() && !_refreshing) {
            _pullStart = global;
        }
        return false;
    }
    if (!_pullStart) {
        return false;
    }
    // Measured from the press and not from the last move, so an event that comes by again for a
    // parent widget gives the same result.
    const QPointF moved = global - *_pullStart;
    if (type == QEvent::MouseMove) {
        if (!(mouse->buttons() & Qt::LeftButton)) {
            _pullStart.reset();
            _setPull(0);
            return false;
        }
        // A sideways drag (the list's week swipe) is no pull.
        _setPull(std::abs(moved.x()) > moved.y() ? 0 : int(moved.y()));
        return false;
    }
    // Release.
    _pullStart.reset();
    const int distance = int(moved.y());
    // Too short to be a drag, or more sideways than down: the real release goes through and a
    // click still works. An upward drag has a negative y and ends here too.
    if (distance < QApplication::startDragDistance() || std::abs(moved.x()) > moved.y()) {
        _setPull(0);
        return false;
    }
    // A pull is no tap: let the pressed widget see its release away from itself.
    QMouseEvent away(QEvent::MouseButtonRelease, QPointF(-10000, -10000), QPointF(-10000, -10000), mouse->button(),
        mouse->buttons(), mouse->modifiers());
    // This event passes through this same filter. _pullStart is already empty, so it goes straight
    // on to the widget and isn't taken for the end of another pull.
    QApplication::sendEvent(widget, &away);
    if (distance < kPullDistance) {
        _setPull(0);
    } else {
        refresh();
    }
    // The widget has had its release already, so the real one is consumed whether or not the pull
    // was long enough.
    return true;
}

} // namespace orvu
