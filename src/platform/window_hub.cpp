/*
 * Tracks this process's windows in a map by id, with an entry for the main window from the start.
 * createWindow() reserves an id and has the factory build the widget, and invokeMethod() runs the
 * target's handler on a later event loop turn. Closing a window clears its QPointer; the stale
 * entry stays until windows() or invokeMethod() next sweeps the map.
 */
#include "platform/window_hub.h"

#include "core/exceptions.h"

#include <QCoroTimer>

namespace orvu {

std::shared_ptr<InProcessWindowHub> InProcessWindowHub::process()
{
    // Left alive at exit: deleting window widgets after the application object is gone is unsafe.
    static const auto* hub = new std::shared_ptr<InProcessWindowHub>(std::make_shared<InProcessWindowHub>());
    return *hub;
}

InProcessWindowHub::InProcessWindowHub() { _windows.insert(mainWindowId, Window {}); }

InProcessWindowHub::~InProcessWindowHub()
{
    for (const Window& window : std::as_const(_windows)) {
        delete window.widget.data();
    }
}

void InProcessWindowHub::_forgetClosed() const
{
    // hasWidget tells a closed window from the main one and from one still being built: their
    // widgets are null too, but their entries must stay.
    for (auto it = _windows.begin(); it != _windows.end();) {
        it = (it->hasWidget && !it->widget) ? _windows.erase(it) : std::next(it);
    }
}

QWidget* InProcessWindowHub::windowWidget(WindowId window) const
{
    const auto found = _windows.constFind(window);
    return found == _windows.cend() ? nullptr : found->widget.data();
}

QList<WindowInfo> InProcessWindowHub::windows() const
{
    _forgetClosed();
    QList<WindowInfo> result;
    // QMap iterates by key and ids only grow, so this is creation order with the main window
    // first.
    for (auto it = _windows.cbegin(); it != _windows.cend(); ++it) {
        result.append(WindowInfo { it.key(), it->argument });
    }
    return result;
}

QCoro::Task<Json> InProcessWindowHub::invokeMethod(WindowId window, QString method, Json argument)
{
    // The hub may be destroyed while this coroutine sleeps, so no member is touched afterwards
    // until this token shows it still exists.
    const std::weak_ptr<int> alive = _alive;
    // Messages between windows are queued, never run inside the caller's turn.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (alive.expired()) {
        throw MissingPluginException(QStringLiteral("窗口已关闭。"));
    }
    _forgetClosed();
    const auto found = _windows.constFind(window);
    if (found == _windows.cend() || !found->handler) {
        throw MissingPluginException(QStringLiteral("No handler for window method ") + method);
    }
    // This copy in the coroutine frame keeps the handler's captures alive until the answer
    // arrives, even if the entry is erased or its handler replaced meanwhile.
    const WindowMethodHandler handler = found->handler;
    QCoro::Task<Json> answer = handler(std::move(method), std::move(argument));
    co_return co_await std::move(answer);
}

void InProcessWindowHub::setMethodHandler(WindowId window, WindowMethodHandler handler)
{
    const auto found = _windows.find(window);
    if (found != _windows.end()) {
        found->handler = std::move(handler);
    }
}

QCoro::Task<WindowId> InProcessWindowHub::createWindow(QString argument)
{
    if (!_factory) {
        throw PlatformException(QStringLiteral("window_unavailable"), QStringLiteral("无法创建新窗口。"));
    }
    const WindowId id = _nextId++;
    // Registered before its content exists, so the content can install its method handler.
    _windows.insert(id, Window { argument, nullptr, false, {} });
    QWidget* widget = _factory(id, argument);
    if (!widget) {
        _windows.remove(id);
        throw PlatformException(QStringLiteral("window_unavailable"), QStringLiteral("无法创建新窗口。"));
    }
    widget->setAttribute(Qt::WA_DeleteOnClose);
    // Looked up only now, as the factory may have changed the map while it ran.
    Window& window = _windows[id];
    window.widget = widget;
    window.hasWidget = true;
    co_return id;
}

QCoro::Task<> InProcessWindowHub::showWindow(WindowId window)
{
    if (QWidget* widget = windowWidget(window)) {
        widget->show();
        widget->activateWindow();
    }
    co_return;
}

} // namespace orvu
