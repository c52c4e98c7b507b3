#pragma once

#include "host_login_input_source_controller.h"
#include "widget_snapshot_store.h"

#include "platform/method_channel_registry.h"

#include <QMainWindow>

#include <memory>

namespace orvu::host {

enum class HostWindowKind { main, study };

struct HostWindowOptions {
    HostWindowKind kind = HostWindowKind::main;
    std::unique_ptr<InputSourceBackend> inputSource; // detected when empty
    QString widgetContainer; // the shared container when empty
    std::function<void()> reloadWidgets;
};

// The application's window. The main window serves the keyboard and widget-snapshot channels;
// study windows serve none.
class MainHostWindow : public QMainWindow {
    Q_OBJECT
public:
    using Options = HostWindowOptions;

    explicit MainHostWindow(Options options = Options(), QWidget* parent = nullptr);
    ~MainHostWindow() override;

    static constexpr QSize kContentSize { 1280, 800 };
    static constexpr QSize kMinimumSize { 720, 600 };

    [[nodiscard]] MethodChannelRegistry& channels() { return *_channels; }
    [[nodiscard]] std::shared_ptr<MethodChannelRegistry> sharedChannels() const { return _channels; }
    [[nodiscard]] HostLoginInputSourceController& loginInputSourceController() { return _loginInputSourceController; }
    [[nodiscard]] const std::shared_ptr<WidgetSnapshotStore>& widgetSnapshotStore() const
    {
        return _widgetSnapshotStore;
    }
    [[nodiscard]] HostWindowKind kind() const { return _kind; }

    // Shows the window with its page settled, so its first frame is the page as it stays.
    void showSettled();
    // Brings the window back, as a second launch or the tray asks.
    void reopen();
    void centreOnScreen();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    HostWindowKind _kind;
    HostLoginInputSourceController _loginInputSourceController;
    std::shared_ptr<WidgetSnapshotStore> _widgetSnapshotStore;
    std::shared_ptr<MethodChannelRegistry> _channels;
};

inline constexpr const char* kLoginInputSourceChannel = "ivelta/login_input_source";
inline constexpr const char* kWidgetSnapshotChannel = "ivelta/widget_snapshot";

// Installs the two channels of the main window; the handlers hold the window weakly.
void installHostChannels(MainHostWindow* window);

} // namespace orvu::host
