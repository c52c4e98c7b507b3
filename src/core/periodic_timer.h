#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace orvu {

// A repeating timer, injectable so tests can move time on by hand.
class PeriodicTimer {
public:
    virtual ~PeriodicTimer() = default;
    // Restarts the timer: tick runs every interval from now on.
    virtual void start(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
};

using PeriodicTimerFactory = std::function<std::unique_ptr<PeriodicTimer>()>;

// On the Qt event loop of the calling thread.
[[nodiscard]] std::unique_ptr<PeriodicTimer> makeEventLoopTimer();

} // namespace orvu
