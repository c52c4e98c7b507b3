#pragma once

#include "core/json.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace orvu {

using WindowId = qint64;

struct WindowInfo {
    WindowId id = 0;
    QString argument; // empty for the main window
};

// Serves the window methods of one window: the method name and a copy of its argument, the
// result or an error.
using WindowMethodHandler = std::function<QCoro::Task<Json>(QString method, Json argument)>;

// The multi-window facility: windows of this process, each created with an argument text, that
// reach each other only through named window methods.
class WindowHub {
public:
    virtual ~WindowHub() = default;

    // Every window of the process, in creation order.
    [[nodiscard]] virtual QList<WindowInfo> windows() const = 0;
    // Calls method on window; raises MissingPluginException when the window serves no methods.
    [[nodiscard]] virtual QCoro::Task<Json> invokeMethod(WindowId window, QString method, Json argument) = 0;
    // Installs (or, with an empty handler, removes) the handler of window's methods.
    virtual void setMethodHandler(WindowId window, WindowMethodHandler handler) = 0;
    // Creates a window carrying argument; it stays hidden until shown.
    [[nodiscard]] virtual QCoro::Task<WindowId> createWindow(QString argument) = 0;
    [[nodiscard]] virtual QCoro::Task<> showWindow(WindowId window) = 0;
};

// Windows in this process: method calls are delivered on a later turn of the event loop, each with
// its own copy of the argument. A window's content comes from the factory that the study
// workspace installs; without one no window can be created.
class InProcessWindowHub final : public WindowHub {
public:
    // Builds the top-level widget of a new window from its id and argument.
    using WindowFactory = std::function<QWidget*(WindowId id, const QString& argument)>;

    InProcessWindowHub();
    ~InProcessWindowHub() override;

    static constexpr WindowId mainWindowId = 0;

    // The hub of this process's windows: the application root installs the study windows' factory
    // on it and every page that opens a study window reaches the same windows.
    [[nodiscard]] static std::shared_ptr<InProcessWindowHub> process();

    void setWindowFactory(WindowFactory factory) { _factory = std::move(factory); }
    // The widget of window, or null (the main window's is not held here).
    [[nodiscard]] QWidget* windowWidget(WindowId window) const;

    [[nodiscard]] QList<WindowInfo> windows() const override;
    [[nodiscard]] QCoro::Task<Json> invokeMethod(WindowId window, QString method, Json argument) override;
    void setMethodHandler(WindowId window, WindowMethodHandler handler) override;
    [[nodiscard]] QCoro::Task<WindowId> createWindow(QString argument) override;
    [[nodiscard]] QCoro::Task<> showWindow(WindowId window) override;

private:
    struct Window {
        QString argument;
        QPointer<QWidget> widget; // a closed window's widget is gone and the window with it
        bool hasWidget = false;
        WindowMethodHandler handler;
    };
    void _forgetClosed() const;

    WindowFactory _factory;
    mutable QMap<WindowId, Window> _windows;
    WindowId _nextId = mainWindowId + 1;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace orvu
