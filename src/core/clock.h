#pragma once

#include "core/instant.h"

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace orvu {

// "Now", injectable so tests can pin time.
class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual Instant now() const = 0;
    [[nodiscard]] static std::shared_ptr<Clock> system();
};

// A wait, injectable so retries and back-offs run instantly in tests.
class Delay {
public:
    virtual ~Delay() = default;
    [[nodiscard]] virtual QCoro::Task<> wait(std::chrono::milliseconds duration) = 0;
    [[nodiscard]] static std::shared_ptr<Delay> real();
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(Instant now)
        : _now(now)
    {
    }
    [[nodiscard]] Instant now() const override { return _now; }
    void set(Instant now) { _now = now; }
    void advance(std::chrono::microseconds by) { _now = _now + by; }

private:
    Instant _now;
};

} // namespace orvu
