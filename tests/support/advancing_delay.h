#pragma once

#include "core/clock.h"

#include <QList>

#include <chrono>
#include <memory>

namespace orvu::test {

// A Delay that returns at once but moves a FixedClock on by every wait, so budgets measured on
// that clock run on virtual time.
class AdvancingDelay final : public Delay {
public:
    explicit AdvancingDelay(std::shared_ptr<FixedClock> clock)
        : _clock(std::move(clock))
    {
    }

    QCoro::Task<> wait(std::chrono::milliseconds duration) override
    {
        waits.append(duration);
        _clock->advance(duration);
        co_return;
    }

    QList<std::chrono::milliseconds> waits;

private:
    std::shared_ptr<FixedClock> _clock;
};

} // namespace orvu::test
