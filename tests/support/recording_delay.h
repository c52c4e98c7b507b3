#pragma once

#include "core/clock.h"

#include <QList>

#include <chrono>

namespace orvu::test {

// A Delay that returns at once and remembers every wait it was asked for.
class RecordingDelay final : public Delay {
public:
    QCoro::Task<> wait(std::chrono::milliseconds duration) override
    {
        waits.append(duration);
        co_return;
    }

    QList<std::chrono::milliseconds> waits;
};

} // namespace orvu::test
