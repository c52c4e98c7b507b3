#pragma once

#include "core/clock.h"
#include "core/completer.h"

#include <QList>

#include <chrono>

namespace orvu::test {

// A Delay that holds every wait until the test lets it end, and remembers how long each was meant
// to be: virtual time for code that retries without limit (a RecordingDelay would let it spin).
class HoldingDelay final : public Delay {
public:
    QCoro::Task<> wait(std::chrono::milliseconds duration) override
    {
        Completer<bool> gate;
        waits.append(duration);
        _held.append(gate);
        co_await gate.future();
    }

    // Waits asked for and not yet released.
    [[nodiscard]] qsizetype held() const { return _held.size(); }

    // Ends the oldest held wait (its waiter resumes on the next turn of the event loop); false when
    // none is held.
    bool releaseNext()
    {
        if (_held.isEmpty()) {
            return false;
        }
        _held.takeFirst().complete(true);
        return true;
    }

    void releaseAll()
    {
        while (releaseNext()) { }
    }

    QList<std::chrono::milliseconds> waits;

private:
    QList<Completer<bool>> _held;
};

} // namespace orvu::test
