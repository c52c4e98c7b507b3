/*
 * Watches one window for the loss and remaking of its native window, then puts place, state,
 * activation and focus back. eventFilter() takes the snapshot while the old surface still exists
 * and, once the new one is created, queues _restore() for a later turn of the event loop.
 * _recreating ties the two halves together, so a window's first surface, or one lost while hidden,
 * triggers no restore.
 */
#include "widgets/orvu_window_continuity.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPlatformSurfaceEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace orvu {

Q_LOGGING_CATEGORY(lcWindowContinuity, "orvu.widgets.window")

OrvuWindowContinuity::OrvuWindowContinuity(QWidget* window)
    : QObject(window)
    , _window(window)
{
    window->installEventFilter(this);
}

bool OrvuWindowContinuity::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _window) {
        return false;
    }
    switch (event->type()) {
    case QEvent::WindowDeactivate:
        // The native window's end deactivates it first, in the same turn of the event loop.
        _justDeactivated = true;
        _focus = QApplication::focusWidget();
        // An ordinary deactivation has no surface loss in the same turn, so the note is dropped
        // here; during a recreation it is kept for _restore().
        QTimer::singleShot(0, this, [this] {
            if (!_recreating) {
                _justDeactivated = false;
                _focus = nullptr;
            }
        });
        break;
    case QEvent::PlatformSurface: {
        const auto type = static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType();
        if (type == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed && _window->isVisible()) {
            _recreating = true;
            // The window may already count as inactive by now, so a deactivation noted just before
            // also stands for having been active.
            _wasActive = _justDeactivated || _window->isActiveWindow();
            if (!_focus) {
                _focus = _window->focusWidget();
            }
            _geometry = _window->geometry();
            _states = int(_window->windowState());
        } else if (type == QPlatformSurfaceEvent::SurfaceCreated && _recreating) {
            ++_recreations;
            // After the new native window is shown, not inside its making.
            QTimer::singleShot(0, this, &OrvuWindowContinuity::_restore);
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void OrvuWindowContinuity::_restore()
{
    _recreating = false;
    _justDeactivated = false;
    const QWidget* window = _window;
    qCDebug(lcWindowContinuity) << "native window made anew; kept at" << _geometry << "active" << _wasActive;
    if (window->geometry() != _geometry) {
        _window->setGeometry(_geometry);
    }
    if (QWindow* handle = _window->windowHandle(); handle && int(handle->windowStates()) != _states) {
        handle->setWindowStates(Qt::WindowStates(_states));
    }
    if (_wasActive) {
        _window->activateWindow();
        // The widget may have been deleted or moved to another window meanwhile; focus is then
        // left alone.
        if (_focus && _focus->window() == _window) {
            _focus->setFocus(Qt::ActiveWindowFocusReason);
        }
    }
    _focus = nullptr;
    _wasActive = false;
}

} // namespace orvu
