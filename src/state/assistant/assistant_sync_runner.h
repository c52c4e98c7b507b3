#pragma once

#include "core/clock.h"
#include "core/detach.h"
#include "core/liveness.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace orvu {

// The wait after the n-th failure in a row: 2, 5, 15, 60, then 300 s for ever.
[[nodiscard]] std::chrono::milliseconds assistantSyncBackoff(int failures);

// The banner text of a failed upload: the kind's text, followed by "：" and the message of an
// assistant error (other errors are worded for no one and only logged).
[[nodiscard]] QString assistantSyncFailureText(const QString& kindText, const std::exception_ptr& error);

// What the runner asks of its controller; called only while the runner exists.
template <typename Snapshot> struct AssistantSyncRunnerHooks {
    // Not disposed, and the owner and generation are still the controller's.
    std::function<bool(const QString& owner, qint64 generation)> isCurrent;
    // Not disposed, and the owner is still the controller's.
    std::function<bool(const QString& owner)> isCurrentOwner;
    std::function<qint64()> generation;
    // One upload with its conflict handling; raises on every failure.
    std::function<QCoro::Task<>(QString owner, Snapshot snapshot)> upload;
    // After an upload, while still current: reset the failure count and the banner.
    std::function<void()> succeeded;
    // After a failed upload, while still current: count it, show it; gives the failures in a row.
    std::function<int(const std::exception_ptr& error)> failed;
    // A runner started or ended; may be empty.
    std::function<void()> runnerChanged;
    std::shared_ptr<Delay> delay;
};

// Uploads the newest snapshot of one kind, one upload at a time. Changes made while an upload or a
// back-off runs replace the one waiting snapshot, so only the latest is ever sent; a failure is
// retried after a growing wait, without limit, until the owner or the generation changes.
template <typename Snapshot> class AssistantSyncRunner {
public:
    explicit AssistantSyncRunner(AssistantSyncRunnerHooks<Snapshot> hooks)
        : _hooks(std::move(hooks))
    {
    }
    AssistantSyncRunner(const AssistantSyncRunner&) = delete;
    AssistantSyncRunner& operator=(const AssistantSyncRunner&) = delete;

    void enqueue(const QString& owner, Snapshot snapshot)
    {
        if (!_hooks.isCurrentOwner(owner)) {
            return;
        }
        _pending = std::move(snapshot);
        if (_activeRun != 0) {
            return;
        }
        const qint64 generation = _hooks.generation();
        const quint64 run = ++_lastRun;
        _activeRun = run;
        if (_hooks.runnerChanged) {
            _hooks.runnerChanged();
        }
        detach(_drain(owner, generation, run));
    }

    // The owner changed: forget the runner and the waiting snapshot. A runner of the old owner
    // ends at its next check and changes nothing.
    void reset()
    {
        _activeRun = 0;
        _pending.reset();
    }

    [[nodiscard]] bool active() const { return _activeRun != 0; }
    [[nodiscard]] const std::optional<Snapshot>& pending() const { return _pending; }
    // A runner is uploading or waiting, or a snapshot waits.
    [[nodiscard]] bool busy() const { return active() || _pending.has_value(); }

private:
    QCoro::Task<> _drain(QString owner, qint64 generation, quint64 run)
    {
        const LivenessToken alive = _alive.token();
        const std::shared_ptr<Delay> delay = _hooks.delay;
        while (_hooks.isCurrent(owner, generation) && _pending) {
            Snapshot snapshot = std::move(*_pending);
            _pending.reset();
            std::exception_ptr failure;
            try {
                QCoro::Task<> uploading = _hooks.upload(owner, snapshot);
                co_await std::move(uploading);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!alive || !_hooks.isCurrent(owner, generation)) {
                break;
            }
            if (!failure) {
                _hooks.succeeded();
                continue;
            }
            if (!_pending) {
                _pending = std::move(snapshot);
            }
            const int failures = _hooks.failed(failure);
            QCoro::Task<> waiting = delay->wait(assistantSyncBackoff(failures));
            co_await std::move(waiting);
            if (!alive) {
                co_return;
            }
        }
        if (!alive || _activeRun != run) {
            co_return;
        }
        _activeRun = 0;
        if (_pending && _hooks.isCurrent(owner, generation)) {
            enqueue(owner, std::move(*_pending));
        }
        if (_hooks.runnerChanged) {
            _hooks.runnerChanged();
        }
    }

    AssistantSyncRunnerHooks<Snapshot> _hooks;
    std::optional<Snapshot> _pending;
    quint64 _activeRun = 0; // 0: no runner
    quint64 _lastRun = 0;
    Liveness _alive;
};

} // namespace orvu
