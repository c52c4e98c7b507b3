#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace orvu::test {

// Drives a task to completion in a nested event loop and returns its value or rethrows its
// error. QCoro::waitFor never returns when the task throws, so tests use this instead.
template <typename T> T await(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    QEventLoop loop;
    std::optional<Stored> value;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                value = true;
            } else {
                value.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) {
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done) {
        throw std::runtime_error("task did not finish in time");
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*value);
    }
}

// Runs the event loop for a while (timers, queued calls, sockets).
inline void spin(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Spins the event loop until the condition holds; false on time-out.
inline bool waitUntil(
    const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        spin(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace orvu::test
