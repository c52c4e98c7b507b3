#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace orvu::host {

// The desktop's input method, as far as the login page needs it: which source is active, and
// switching to plain ASCII typing and back.
class InputSourceBackend {
public:
    virtual ~InputSourceBackend() = default;
    // The active source, or nothing when no input method runs.
    [[nodiscard]] virtual std::optional<QString> currentSource() = 0;
    // Selects direct ASCII input; true when the input method accepted it.
    virtual bool selectAsciiSource() = 0;
    virtual bool selectSource(const QString& source) = 0;

    // fcitx5 over D-Bus, else IBus, else a backend that reports no input method.
    [[nodiscard]] static std::unique_ptr<InputSourceBackend> detect();
};

// Remembers the source that was active before the login page switched to ASCII.
class HostLoginInputSourceController {
public:
    explicit HostLoginInputSourceController(std::unique_ptr<InputSourceBackend> backend);

    bool activateEnglishKeyboard();
    bool restorePreviousKeyboard();
    [[nodiscard]] bool hasSavedSource() const { return _previousInputSource.has_value(); }

private:
    std::unique_ptr<InputSourceBackend> _backend;
    std::optional<QString> _previousInputSource;
};

} // namespace orvu::host
