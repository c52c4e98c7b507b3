#include "core/periodic_timer.h"

#include <QTimer>

namespace orvu {

namespace {

class EventLoopTimer final : public PeriodicTimer {
public:
    EventLoopTimer()
    {
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            // A copy: a tick may stop or restart this timer, which replaces _tick while it runs.
            if (auto tick = _tick) {
                tick();
            }
        });
    }

    void start(std::chrono::milliseconds interval, std::function<void()> tick) override
    {
        _tick = std::move(tick);
        _timer.start(interval);
    }
    void stop() override
    {
        _timer.stop();
        _tick = nullptr;
    }
    [[nodiscard]] bool isActive() const override { return _timer.isActive(); }

private:
    QTimer _timer;
    std::function<void()> _tick;
};

} // namespace

std::unique_ptr<PeriodicTimer> makeEventLoopTimer() { return std::make_unique<EventLoopTimer>(); }

} // namespace orvu
