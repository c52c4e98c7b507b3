/*
 * Hands out periodic timers that register with one shared clock and tick only inside advance. Each
 * timer keeps its own next due time, and advance steps the clock from one due time to the next.
 * Timers hold a plain pointer to their owner, so the ManualTimers must outlive them and its
 * factory.
 */
#pragma once

#include "core/periodic_timer.h"

#include <chrono>
#include <memory>
#include <vector>

namespace orvu::test {

// Periodic timers on a clock of their own that only moves when a test advances it.
class ManualTimers {
public:
    [[nodiscard]] PeriodicTimerFactory factory()
    {
        return [this]() -> std::unique_ptr<PeriodicTimer> { return std::make_unique<Timer>(this); };
    }

    // Moves the clock on, running every tick that falls due on the way, in order.
    void advance(std::chrono::milliseconds by)
    {
        const std::chrono::milliseconds end = _now + by;
        // Searches afresh each round, since a tick may start, stop or destroy timers. With a 10 ms
        // timer, advance(25) ticks at 10 and 20, then leaves the clock at 25.
        while (true) {
            Timer* next = nullptr;
            for (Timer* timer : _timers) {
                // On equal due times the timer created first runs first.
                if (timer->active && timer->due <= end && (!next || timer->due < next->due)) {
                    next = timer;
                }
            }
            if (!next) {
                break;
            }
            _now = next->due;
            // Moved on before the tick, so a start() inside it has the last word.
            next->due += next->interval;
            // The copy keeps the callback alive if it restarts or destroys its own timer.
            auto tick = next->tick;
            tick();
        }
        _now = end;
    }

    [[nodiscard]] int activeCount() const
    {
        int count = 0;
        for (const Timer* timer : _timers) {
            count += timer->active ? 1 : 0;
        }
        return count;
    }

private:
    struct Timer final : PeriodicTimer {
        explicit Timer(ManualTimers* owner)
            : owner(owner)
        {
            owner->_timers.push_back(this);
        }
        ~Timer() override { std::erase(owner->_timers, this); }
        void start(std::chrono::milliseconds every, std::function<void()> run) override
        {
            interval = every;
            tick = std::move(run);
            due = owner->_now + every;
            active = true;
        }
        void stop() override { active = false; }
        [[nodiscard]] bool isActive() const override { return active; }

        ManualTimers* owner;
        std::chrono::milliseconds interval { 0 };
        std::chrono::milliseconds due { 0 };
        std::function<void()> tick;
        bool active = false;
    };

    std::chrono::milliseconds _now { 0 };
    std::vector<Timer*> _timers;
};

} // namespace orvu::test
