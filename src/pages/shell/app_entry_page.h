#pragma once

#include "core/periodic_timer.h"
#include "pages/shell/app_shell_inputs.h"
#include "pages/shell/root_shell_page.h"
#include "platform/app_lifecycle.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QStackedLayout;

namespace orvu {

class LoginPage;
class MethodChannelRegistry;

// The home page of the application's navigator: a progress page until the first restore of the
// saved session ends, then the login page or the root shell as the session says. It puts the shell
// back on the home tab whenever the signed-in owner changes and sends the usage heartbeat while
// the application is in front.
class AppEntryPage : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kHeartbeatInterval { 120'000 };

    enum class Shown { restoring, login, shell };

    struct Options {
        // The window's method channels, for the login page's keyboard channel.
        std::shared_ptr<MethodChannelRegistry> channels;
        PeriodicTimerFactory timers = &makeEventLoopTimer;
        // The shell's tab pages; the application's own when empty.
        RootShellPage::TabPageBuilder tabPages;
    };

    AppEntryPage(AppShellInputs inputs, Options options, QWidget* parent = nullptr);
    ~AppEntryPage() override;

    // The page is given other inputs; with another session controller it restores again.
    void setInputs(AppShellInputs inputs);

    [[nodiscard]] Shown shown() const { return _shown; }
    [[nodiscard]] LoginPage* loginPage() const;
    [[nodiscard]] RootShellPage* shellPage() const;
    [[nodiscard]] bool isHeartbeatRunning() const { return _heartbeatTimer != nullptr; }
    // Heartbeats handed to the session controller so far.
    [[nodiscard]] int heartbeatCount() const { return _heartbeatCount; }
    // The trimmed, lower-cased user name while signed in; none otherwise.
    [[nodiscard]] std::optional<QString> normalizedLoggedInOwner() const;

Q_SIGNALS:
    void shownChanged(orvu::AppEntryPage::Shown shown);

private:
    void _listen();
    void _restoreInitialSession();
    void _handleSessionChanged();
    void _startHeartbeatTimer();
    void _stopHeartbeatTimer();
    void _handleLifecycle(AppLifecycleState state);
    void _sendHeartbeat();
    void _showPage();
    void _prepareLoginPage();
    void _dropPreparedLoginPage();

    AppShellInputs _inputs;
    Options _options;
    QPointer<AppSessionController> _session;
    QMetaObject::Connection _sessionListener;
    bool _initialRestoreCompleted = false;
    std::optional<QString> _lastOwner;
    std::unique_ptr<PeriodicTimer> _heartbeatTimer;
    // Each restore run knows whether it is still the page's latest.
    int _restoreGeneration = 0;
    int _heartbeatCount = 0;

    Shown _shown = Shown::restoring;
    QStackedLayout* _stack;
    QPointer<QWidget> _current;
    // Built, hidden, while the first restore runs; shown if the restore ends signed out.
    QPointer<LoginPage> _preparedLogin;
    QPointer<AppSessionController> _preparedFor;
};

} // namespace orvu
