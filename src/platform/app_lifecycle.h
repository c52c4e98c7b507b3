#pragma once

#include <QObject>

namespace orvu {

// The application's lifecycle as pages see it: resumed while the application is in front,
// anything else otherwise. Follows the desktop's application state; tests drive it directly.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    // Created on first use; follows QGuiApplication::applicationStateChanged from then on.
    [[nodiscard]] static AppLifecycle* instance();

    [[nodiscard]] AppLifecycleState state() const { return _state; }
    // Announces a state as the desktop would (tests; hosts without focus reporting).
    void setState(AppLifecycleState state);

Q_SIGNALS:
    void stateChanged(orvu::AppLifecycleState state);

private:
    explicit AppLifecycle(QObject* parent);

    AppLifecycleState _state = AppLifecycleState::resumed;
};

} // namespace orvu
