#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace orvu {

// A task that any number of callers may await (QCoro::Task can be awaited once). Used for
// single-flight operations: the first caller starts the work, later callers join it.
template <typename T = void> class SharedTask {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

    struct State {
        bool done = false;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    SharedTask() = default;
    explicit SharedTask(QCoro::Task<T> task)
        : _state(std::make_shared<State>())
    {
        drive(std::move(task), _state);
    }

    [[nodiscard]] bool isValid() const { return bool(_state); }
    [[nodiscard]] bool isDone() const { return _state && _state->done; }
    [[nodiscard]] bool isRunning() const { return _state && !_state->done; }
    void reset() { _state.reset(); }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        T await_resume() const
        {
            if (state->error) {
                std::rethrow_exception(state->error);
            }
            if constexpr (!std::is_void_v<T>) {
                return *state->value;
            }
        }
    };

    Awaiter operator co_await() const { return Awaiter { _state }; }

    // A fresh single-use task for callers that want one.
    [[nodiscard]] QCoro::Task<T> get() const
    {
        auto self = *this;
        co_return co_await self;
    }

private:
    static QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                state->value = true;
            } else {
                state->value = co_await std::move(task);
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        auto waiters = std::move(state->waiters);
        // Resume on the next turn of the event loop so a waiter never runs inside the
        // completing coroutine's frame.
        for (auto handle : waiters) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }

    std::shared_ptr<State> _state;
};

} // namespace orvu
