/*
 * Lets tests run timed code without real waiting: wait() lists a due time and suspends, and
 * advance() moves the clock and completes the waits that have come due.
 */
#pragma once

#include "core/clock.h"
#include "core/completer.h"

#include <chrono>
#include <vector>

namespace orvu::test {

// Waits on a clock of their own that only moves when a test advances it.
class ManualDelay final : public Delay {
public:
    QCoro::Task<> wait(std::chrono::milliseconds duration) override
    {
        Completer<bool> done;
        // Even a zero duration suspends here until the next advance().
        _waits.push_back(Wait { _now + duration, done });
        QCoro::Task<bool> waiting = done.future();
        co_await std::move(waiting);
    }

    void advance(std::chrono::milliseconds by)
    {
        _now += by;
        for (Wait& wait : _waits) {
            // Inclusive: a 300 ms wait begun at 200 completes when the clock reaches 500.
            if (wait.due <= _now) {
                wait.done.complete(true);
            }
        }
    }

    [[nodiscard]] int pending() const
    {
        int count = 0;
        // Completed waits stay in the list, so its size would count too many.
        for (const Wait& wait : _waits) {
            count += wait.done.isCompleted() ? 0 : 1;
        }
        return count;
    }

private:
    struct Wait {
        std::chrono::milliseconds due;
        Completer<bool> done;
    };
    std::chrono::milliseconds _now { 0 };
    std::vector<Wait> _waits;
};

} // namespace orvu::test
