/*
 * Drives one top-level widget through a QPointer, so calls made after the widget is deleted fall
 * through. waitUntilReadyToShow() sets up the hidden window in order: minimum size, a size fitted
 * to the screen, background, title and position; it then yields one event loop turn and awaits the
 * caller's callback, which is left to show the window. The static helpers do the geometry on plain
 * values, without a window.
 */
#include "platform/window_manager.h"

#include <QCoroTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include <algorithm>
#include <chrono>

namespace orvu {

QtWindowManager::QtWindowManager(QWidget* window)
    : _window(window)
{
}

QCoro::Task<> QtWindowManager::prepare()
{
    // The widget exists already; a later turn lets its first layout settle.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

QCoro::Task<> QtWindowManager::waitUntilReadyToShow(WindowOptions options, std::function<QCoro::Task<>()> whenReady)
{
    if (!_window) {
        co_return;
    }
    setMinimumSize(options.minimumSize);
    QScreen* screen = _screen();
    setSize(screen ? QSizeF(fittedSize(options.size, options.minimumSize, screen->availableGeometry())) : options.size);
    // The background shows only behind a window that paints nothing of its own: a window whose
    // palette already sets it (a themed one) keeps its colours, or every child that shows the
    // window colour (scroll bar gutters, gaps between pages) would turn that colour too.
    if (options.backgroundColor.isValid() && !_window->palette().isBrushSet(QPalette::Active, QPalette::Window)) {
        QPalette palette = _window->palette();
        palette.setColor(QPalette::Window, options.backgroundColor);
        _window->setPalette(palette);
        _window->setAutoFillBackground(true);
    }
    setTitle(options.title);
    if (options.centered) {
        center();
    }
    // The manager and the widget may both go during the wait, so the code after it uses this local
    // pointer and the coroutine's own parameters, not members.
    const QPointer<QWidget> window = _window;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!window || !whenReady) {
        co_return;
    }
    QCoro::Task<> ready = whenReady();
    co_await std::move(ready);
}

bool QtWindowManager::platformHasGlobalPositions(const QString& platformName)
{
    // The prefix covers variants such as "wayland-egl" as well as plain "wayland".
    return !platformName.startsWith(QLatin1String("wayland"), Qt::CaseInsensitive);
}

bool QtWindowManager::hasGlobalPositions() const { return platformHasGlobalPositions(QGuiApplication::platformName()); }

std::optional<QRectF> QtWindowManager::frame() const
{
    if (!_window || !hasGlobalPositions()) {
        return std::nullopt;
    }
    const QRect outer = _window->frameGeometry();
    // In QRectF the right edge is left plus width: a frame at 100 that is 800 wide ends at 900,
    // where QRect::right() gives 899.
    return QRectF(outer.topLeft(), QSizeF(outer.size()));
}

QSizeF QtWindowManager::size() const { return _window ? QSizeF(_window->size()) : QSizeF(); }

void QtWindowManager::setTitle(const QString& title)
{
    if (_window) {
        _window->setWindowTitle(title);
    }
}

void QtWindowManager::setSize(QSizeF size)
{
    // A size with either side zero or negative counts as empty, so an unset option leaves the
    // window as it is.
    if (_window && !size.isEmpty()) {
        _window->resize(size.toSize());
    }
}

void QtWindowManager::setMinimumSize(QSizeF size)
{
    if (_window && !size.isEmpty()) {
        _window->setMinimumSize(size.toSize());
    }
}

QSize QtWindowManager::fittedSize(QSizeF wanted, QSizeF minimum, QRect available)
{
    const QSize size = wanted.toSize();
    if (available.isEmpty() || size.isEmpty()) {
        return size;
    }
    // The minimum is applied last and so wins over the screen: 1440 x 900 wanted on 1366 x 728
    // gives 1366 x 728, but with a minimum of 1400 x 700 it gives 1400 x 728.
    return size.boundedTo(available.size()).expandedTo(minimum.toSize());
}

QPoint QtWindowManager::centeredPosition(QSize frame, QRect available)
{
    // A 1000 x 600 frame on a 1366 x 728 area at (0, 40) lands at (183, 104); for a 1440 wide
    // frame the negative offset becomes 0.
    return { available.left() + std::max(0, (available.width() - frame.width()) / 2),
        available.top() + std::max(0, (available.height() - frame.height()) / 2) };
}

QScreen* QtWindowManager::_screen() const
{
    if (!_window) {
        return nullptr;
    }
    return _window->screen() ? _window->screen() : QGuiApplication::primaryScreen();
}

void QtWindowManager::center()
{
    QScreen* screen = _screen();
    if (!screen) {
        return;
    }
    // A non-null screen implies that the window exists. frameGeometry() counts the decorations,
    // and move() positions that same outer frame.
    _window->move(centeredPosition(_window->frameGeometry().size(), screen->availableGeometry()));
}

void QtWindowManager::show()
{
    if (_window) {
        _window->show();
    }
}

void QtWindowManager::focus()
{
    if (_window) {
        _window->raise();
        _window->activateWindow();
    }
}

void QtWindowManager::close()
{
    if (_window) {
        _window->close();
    }
}

} // namespace orvu
