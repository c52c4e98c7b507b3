#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace orvu {

class AppUpdateController;

// An invisible element over every route: when an automatic update check finds a newer build it
// opens the update modal by itself, once per version label in this run, never after a manual
// check, and never while a prompt is already scheduled or open.
class AppUpdatePromptListener : public QWidget {
    Q_OBJECT
public:
    // The context of the application navigator's overlay, or nullptr while there is none; the
    // listener's own position is used then.
    using ContextProvider = std::function<QWidget*()>;

    AppUpdatePromptListener(
        AppUpdateController* controller, ContextProvider contextProvider, QWidget* parent = nullptr);

    // Another controller: a scheduled prompt is dropped and every version may prompt again.
    void setController(AppUpdateController* controller);
    [[nodiscard]] AppUpdateController* controller() const { return _controller; }
    [[nodiscard]] bool isPromptPending() const { return bool(_token); }
    [[nodiscard]] const std::optional<QString>& lastPromptedVersion() const { return _lastPromptedVersion; }

private:
    void _tryShowPrompt();
    void _showScheduled(std::shared_ptr<int> token);

    QPointer<AppUpdateController> _controller;
    ContextProvider _contextProvider;
    std::shared_ptr<int> _token;
    std::optional<QString> _lastPromptedVersion;
};

} // namespace orvu
