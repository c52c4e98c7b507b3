#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orvu {

// A result that is set from outside (a page popped, a modal closed) and awaited by any number of
// callers. Only the first complete() counts.
template <typename T> class Completer {
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    [[nodiscard]] bool isCompleted() const { return _state->value.has_value(); }

    bool complete(T value)
    {
        if (_state->value) {
            return false;
        }
        _state->value.emplace(std::move(value));
        auto waiters = std::move(_state->waiters);
        // Waiters resume on the next turn of the event loop, never inside the caller of complete().
        for (auto handle : waiters) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
        return true;
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        T await_resume() const { return *state->value; }
    };

    [[nodiscard]] QCoro::Task<T> future() const
    {
        Awaiter awaiter { _state };
        co_return co_await awaiter;
    }

private:
    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace orvu
