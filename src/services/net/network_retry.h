#pragma once

#include "core/clock.h"
#include "core/exceptions.h"
#include "services/net/http_client.h"

#include <QCoroTask>

#include <array>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace orvu {

// The settings every service of the application uses for its own HTTP traffic.
[[nodiscard]] HttpClientSettings appHttpClientSettings();
[[nodiscard]] std::unique_ptr<BaseHttpClient> createAppBaseHttpClient();
[[nodiscard]] std::unique_ptr<HttpClient> createAppHttpClient();

// 408, 429 and every status from 500 up: the university systems retry these.
[[nodiscard]] constexpr bool isTransientHttpStatus(int status)
{
    return status == 408 || status == 429 || status >= 500;
}

// The transient statuses and 425 (too early): the learning site and the application's own
// services retry these.
[[nodiscard]] constexpr bool isRetryableHttpStatus(int status)
{
    return status == 425 || isTransientHttpStatus(status);
}

// Time-outs, socket, protocol and client failures are worth another attempt; a failed TLS
// handshake is not (the same certificate will fail again).
[[nodiscard]] inline bool isRetryableTransportError(const TransportError& error)
{
    return error.kind() != TransportError::Kind::tls;
}

using RetryDelay = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

[[nodiscard]] inline RetryDelay retryDelayOf(std::shared_ptr<Delay> delay)
{
    return [delay = std::move(delay)](std::chrono::milliseconds duration) { return delay->wait(duration); };
}

inline constexpr int networkRetryAttempts = 3;
inline constexpr std::array<std::chrono::milliseconds, 2> networkRetryWaits { std::chrono::milliseconds(300),
    std::chrono::milliseconds(900) };

// At most three attempts with waits of 300 ms and 900 ms. A result is retried when the predicate
// asks for it, except on the last attempt, whose result is returned as it is. A retryable
// transport error is retried, and rethrown unchanged from the last attempt; any other error
// escapes at once.
template <typename T>
QCoro::Task<T> retryNetworkOperation(
    std::function<QCoro::Task<T>()> operation, RetryDelay delay, std::function<bool(const T&)> shouldRetryResult = {})
{
    for (int attempt = 0;; ++attempt) {
        const bool last = attempt == networkRetryAttempts - 1;
        std::optional<T> result;
        try {
            T value = co_await operation();
            result.emplace(std::move(value));
        } catch (const TransportError& error) {
            if (last || !isRetryableTransportError(error)) {
                throw;
            }
        }
        if (result && (last || !shouldRetryResult || !shouldRetryResult(*result))) {
            co_return std::move(*result);
        }
        co_await delay(networkRetryWaits[std::size_t(attempt)]);
    }
}

} // namespace orvu
