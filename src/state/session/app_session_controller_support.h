#pragma once

// Shared by the source files of AppSessionController; not part of its interface.

#include "core/clock.h"
#include "core/exceptions.h"
#include "services/net/network_retry.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace orvu::session_support {

inline const QString kSignOutRunning = QStringLiteral("退出登录处理中，请稍后重试。");
inline const QString kSignInFirst = QStringLiteral("请先登录 iVelta 账号。");
inline const QString kSessionChanged = QStringLiteral("登录状态已变化，请重试。");
inline const QString kSessionChangedReopen = QStringLiteral("登录状态已变化，请重新打开页面。");

// The site's token errors that a silent re-sign-in can cure: by errorcode first (the message is in
// the site's language), then by the texts of sites that send no code.
[[nodiscard]] bool isTokenError(const MoodleApiException& error);

// The controller's own back-off, apart from the shared policy's: 350 ms, then 900 ms.
[[nodiscard]] inline std::chrono::milliseconds backOff(int failures)
{
    using namespace std::chrono_literals;
    return failures <= 1 ? 350ms : 900ms;
}

// Up to three attempts, backOff apart. Errors of type E are retried when marked retryable,
// transport errors as the shared policy retries them; the guard is checked before and after each
// wait and a broken one ends the loop with sessionChanged.
template <typename E, typename T>
QCoro::Task<T> retryThreeTimes(std::function<bool()> holds, std::shared_ptr<Delay> delay,
    std::function<QCoro::Task<T>()> attempt, std::function<QCoro::Task<>()> beforeWait, E sessionChanged)
{
    for (int failures = 1;; ++failures) {
        std::exception_ptr failure;
        bool retryable = false;
        try {
            T result = co_await attempt();
            co_return result;
        } catch (const E& error) {
            failure = std::current_exception();
            retryable = error.retryable();
        } catch (const TransportError& error) {
            failure = std::current_exception();
            retryable = isRetryableTransportError(error);
        }
        if (!retryable || failures >= 3) {
            std::rethrow_exception(failure);
        }
        if (!holds()) {
            throw sessionChanged;
        }
        if (beforeWait) {
            co_await beforeWait();
        }
        co_await delay->wait(backOff(failures));
        if (!holds()) {
            throw sessionChanged;
        }
    }
}

} // namespace orvu::session_support
