/*
 * Supplies the real Clock and Delay, each a stateless instance created on first use and shared
 * from then on; a wait suspends the coroutine on a timer instead of blocking the thread.
 */
#include "core/clock.h"

#include <QCoroTimer>

namespace orvu {

namespace {

class SystemClock final : public Clock {
public:
    Instant now() const override { return Instant::now(); }
};

class TimerDelay final : public Delay {
public:
    QCoro::Task<> wait(std::chrono::milliseconds duration) override { return QCoro::sleepFor(duration); }
};

} // namespace

std::shared_ptr<Clock> Clock::system()
{
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

std::shared_ptr<Delay> Delay::real()
{
    static const auto delay = std::make_shared<TimerDelay>();
    return delay;
}

} // namespace orvu
