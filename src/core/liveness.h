#pragma once

#include <memory>

namespace orvu {

// A coroutine may resume after its owner is gone. The owner holds a Liveness member; the
// coroutine copies a LivenessToken before its first co_await and checks it after each one.
class LivenessToken {
public:
    LivenessToken() = default;
    [[nodiscard]] bool alive() const { return !_flag.expired(); }
    explicit operator bool() const { return alive(); }

private:
    friend class Liveness;
    explicit LivenessToken(std::weak_ptr<int> flag)
        : _flag(std::move(flag))
    {
    }
    std::weak_ptr<int> _flag;
};

class Liveness {
public:
    Liveness() = default;
    Liveness(const Liveness&) = delete;
    Liveness& operator=(const Liveness&) = delete;

    [[nodiscard]] LivenessToken token() const { return LivenessToken(_flag); }
    // Ends every token handed out so far (for dispose() before destruction).
    void kill() { _flag.reset(); }
    [[nodiscard]] bool killed() const { return !_flag; }

private:
    std::shared_ptr<int> _flag = std::make_shared<int>(0);
};

} // namespace orvu
