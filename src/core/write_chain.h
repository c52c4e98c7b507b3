#pragma once

#include "core/shared_task.h"

#include <QCoroTask>

#include <type_traits>
#include <utility>

namespace orvu {

// Serialises asynchronous writes: each starts after the previous one ended, whatever its outcome.
class WriteChain {
public:
    template <typename F> auto enqueue(F operation) -> decltype(operation())
    {
        using TaskType = decltype(operation());
        using Result = typename TaskType::value_type;
        SharedTask<Result> run(start<Result>(_tail, std::move(operation)));
        _tail = SharedTask<void>(settle(run));
        return run.get();
    }

    // Completes once every write queued so far has ended.
    [[nodiscard]] QCoro::Task<> drain() const { return settle(_tail); }

private:
    template <typename Result, typename F> static QCoro::Task<Result> start(SharedTask<void> previous, F operation)
    {
        co_await settle(previous);
        if constexpr (std::is_void_v<Result>) {
            co_await operation();
        } else {
            co_return co_await operation();
        }
    }

    template <typename Result> static QCoro::Task<> settle(SharedTask<Result> task)
    {
        if (!task.isValid()) {
            co_return;
        }
        try {
            co_await task;
        } catch (...) {
            // The earlier write's own caller receives its failure; the chain only waits for it.
            co_return;
        }
    }

    SharedTask<void> _tail;
};

} // namespace orvu
