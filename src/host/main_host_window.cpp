/*
 * Builds the application's window and connects page requests to the keyboard switcher and the
 * widget snapshot store. The constructor creates both services and the channel registry, then
 * installs the handlers for a main window only. Requests arrive by channel and method name; a
 * handler calls the matching service and answers with a JSON value or throws. Closing the window
 * also restores the keyboard, whether or not the page asked for it.
 */
#include "main_host_window.h"

#include "core/exceptions.h"
#include "widgets/orvu_window_continuity.h"

#include <QAbstractScrollArea>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace orvu::host {

MainHostWindow::MainHostWindow(Options options, QWidget* parent)
    : QMainWindow(parent)
    , _kind(options.kind)
    , _loginInputSourceController(options.inputSource ? std::move(options.inputSource) : InputSourceBackend::detect())
    , _widgetSnapshotStore(
          std::make_shared<WidgetSnapshotStore>(options.widgetContainer, std::move(options.reloadWidgets)))
    , _channels(std::make_shared<MethodChannelRegistry>())
{
    setWindowTitle(QStringLiteral("掌上ORVU"));
    // The window manager draws the frame on Linux, so the content's minimum bounds the whole window.
    setMinimumSize(kMinimumSize);
    // The size must be set before centring, which works from the frame's current size. On an
    // available area of 1920x1080 at the origin, a frameless 1280x800 window lands at (320, 140).
    resize(kContentSize);
    centreOnScreen();
    new OrvuWindowContinuity(this);
    // The registry, controller and store are initialised before this body runs, so the handlers
    // can be installed here. A study window still has a registry, but it gets no handlers from
    // this constructor.
    if (_kind == HostWindowKind::main) {
        installHostChannels(this);
    }
}

MainHostWindow::~MainHostWindow() = default;

void MainHostWindow::centreOnScreen()
{
    // Falls back to the primary screen; with no screen at all the window keeps its position.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void MainHostWindow::showSettled()
{
    show();
    // Showing lays the page out, and each scroll area then shows or hides its scroll bar in a
    // queued call. Delivered now, before the first paint, they keep the first frame from showing a
    // scroll bar that disappears a frame later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Layout requests go first because handling them is what queues the scroll bar calls. Only
    // calls queued to the scroll areas themselves are delivered here; those for other objects wait
    // for the event loop.
    for (QAbstractScrollArea* area : findChildren<QAbstractScrollArea*>()) {
        QCoreApplication::sendPostedEvents(area, QEvent::MetaCall);
    }
}

void MainHostWindow::reopen()
{
    // show() alone would leave a minimised window minimised, so that state is cleared with
    // showNormal().
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
}

// Safe to run for any window kind and after the page's own restore: with nothing saved, the
// controller returns at once.
void MainHostWindow::closeEvent(QCloseEvent* event)
{
    // Closing hands the keyboard back; the process and this window stay for the next reopen.
    _loginInputSourceController.restorePreviousKeyboard();
    QMainWindow::closeEvent(event);
}

namespace {

PlatformException widgetError(const char* code, const char* message)
{
    return PlatformException(QString::fromLatin1(code), QString::fromLatin1(message));
}

} // namespace

// Both handlers are coroutines that may be called through a shared registry after the window is
// gone, so each checks its weak pointer first and then answers false.
void installHostChannels(MainHostWindow* window)
{
    const QPointer<MainHostWindow> weak(window);
    window->channels().setHandler(
        QString::fromLatin1(kLoginInputSourceChannel), [weak](QString method, Json) -> QCoro::Task<Json> {
            if (!weak) {
                co_return Json(false);
            }
            if (method == QLatin1String("activateEnglishKeyboard")) {
                // Having no input method is an ordinary false answer here, not an exception.
                co_return Json(weak->loginInputSourceController().activateEnglishKeyboard());
            }
            if (method == QLatin1String("restorePreviousKeyboard")) {
                co_return Json(weak->loginInputSourceController().restorePreviousKeyboard());
            }
            throw MethodChannelRegistry::notImplemented(QString::fromLatin1(kLoginInputSourceChannel), method);
        });

    window->channels().setHandler(
        QString::fromLatin1(kWidgetSnapshotChannel), [weak](QString method, Json arguments) -> QCoro::Task<Json> {
            if (!weak) {
                co_return Json(false);
            }
            // The store outlives the window while a write is on the queue.
            const std::shared_ptr<WidgetSnapshotStore> store = weak->widgetSnapshotStore();
            // Checked before the method name, so without a container even an unknown method gets
            // widget_store_unavailable instead of the not-implemented error.
            if (!store->container()) {
                throw widgetError("widget_store_unavailable", "Unable to open the shared widget container");
            }
            if (method == QLatin1String("updateWidgetSnapshot")) {
                // Arguments that are not an object, or lack "json", give nullopt and end in
                // bad_args before the store is touched.
                const auto json = arguments.is_object() && arguments.contains("json") ? jsonString(arguments["json"])
                                                                                      : std::nullopt;
                if (!json) {
                    throw widgetError("bad_args", "Missing widget snapshot");
                }
                // The window may be destroyed while this waits. After this point the handler uses
                // only its own locals and parameters, never the weak pointer, and it must stay
                // that way unless the pointer is checked again.
                const bool written = co_await store->write(json->toUtf8());
                if (!written) {
                    throw widgetError("widget_store_write_failed", "Unable to save the shared widget snapshot");
                }
                co_return Json(true);
            }
            if (method == QLatin1String("clearWidgetSnapshot")) {
                const bool cleared = co_await store->clear();
                if (!cleared) {
                    throw widgetError("widget_store_clear_failed", "Unable to clear the shared widget snapshot");
                }
                co_return Json(true);
            }
            throw MethodChannelRegistry::notImplemented(QString::fromLatin1(kWidgetSnapshotChannel), method);
        });
}

} // namespace orvu::host
