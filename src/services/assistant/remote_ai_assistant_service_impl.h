/*
 * Holds the state and request helpers that the assistant's operations share: HTTP client, stores,
 * running enrolments and the legacy history flag. The coroutines are static and take the Impl as a
 * shared_ptr by value, so their frames keep it alive across suspensions even if the service goes
 * away. authorizedChatOperation is the path for work that needs a device token: it checks consent,
 * obtains a token, runs the operation and repeats it once with a repaired token after a 401.
 * Operations signal that 401 by throwing AssistantUnauthorizedException, and cancellation is
 * polled through an AssistantOperationActive callback.
 */
#pragma once

// The shared state and request core of RemoteAiAssistantService, used by its operation files.

#include "core/json.h"
#include "core/shared_task.h"
#include "services/assistant/ai_assistant_service.h"
#include "services/session/usage_sync_service.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace orvu {

struct AssistantHttpResponse {
    int statusCode = 0;
    QString body;
};

// The backend's error envelope {"detail": {"code", "stage", "retry_policy", "retry_after_ms"}}.
struct AssistantTypedError {
    int statusCode = 0;
    QString code;
    QString stage;
    QString retryPolicy;
    std::optional<std::chrono::milliseconds> retryAfter;
};

// A 401 raised by operations that do not hand back a response; never leaves the client.
class AssistantUnauthorizedException : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "assistant device token refused"; }
};

struct RemoteAiAssistantService::Impl {
    using Send = std::function<QCoro::Task<AssistantHttpResponse>(QString token)>;

    std::unique_ptr<HttpClient> client;
    std::shared_ptr<SecureUsageSyncStore> store;
    std::shared_ptr<Preferences> preferences;
    std::function<AppPackageInfo()> packageInfo;
    std::shared_ptr<Delay> delay;
    std::function<QString()> newInstallationId;
    std::shared_ptr<Clock> clock;
    // The longest silence while an agent turn's event stream is read (shorter in tests).
    std::chrono::milliseconds agentStreamGap { agentRequestTimeout };
    struct Enrolment {
        quint64 id = 0;
        SharedTask<QString> token;
    };
    QHash<QString, Enrolment> enrolments; // by school address, only while one runs
    quint64 nextEnrolmentId = 0;
    // Set by saveHistory once a backend has refused the newer message fields and then accepted the
    // legacy form; later saves through this Impl send the legacy form at once instead of failing
    // first.
    bool legacyHistory = false;

    static constexpr std::chrono::seconds requestTimeout { 35 };
    // 2 MiB. The radar upload limit of 1945600 bytes in the snapshot operations stays 151552 bytes
    // below this, and a radar save gets its snapshot back as the response, so raise the two
    // together.
    static constexpr qint64 maxResponseBytes = 2097152;

    // Read at each use, so a malformed value fails the operation, not the construction.
    [[nodiscard]] static QString baseUrl();
    [[nodiscard]] static QString consentKey(const QString& email);
    [[nodiscard]] bool consentEnabled(const QString& email) const;
    void storeConsent(const QString& email, bool enabled);

    [[nodiscard]] static AssistantOperationActive alwaysActive();
    static void requireActive(const AssistantOperationActive& active);
    void requireEnabled(const QString& email, const AssistantOperationActive& active) const;
    [[nodiscard]] static QCoro::Task<> delayWithActiveCheck(
        std::shared_ptr<Impl> self, std::chrono::milliseconds duration, AssistantOperationActive active);

    // The mail analysis passes true for retryableChatTransport and counts on
    // AiAssistantChatNetworkException to tell a request of unknown outcome from a definite
    // failure.
    [[nodiscard]] static QCoro::Task<AssistantHttpResponse> request(std::shared_ptr<Impl> self, QByteArray method,
        QString path, std::optional<QString> token, std::optional<Json> body, bool retryableChatTransport = false,
        std::chrono::milliseconds timeout = requestTimeout);

    [[nodiscard]] static QCoro::Task<QString> ensureDeviceToken(
        std::shared_ptr<Impl> self, QString email, AssistantOperationActive active);
    [[nodiscard]] static QCoro::Task<QString> enroll(
        std::shared_ptr<Impl> self, QString email, AssistantOperationActive active);
    // Forgets the refused token, keeping the installation id, and enrols again.
    [[nodiscard]] static QCoro::Task<QString> repairDeviceToken(
        std::shared_ptr<Impl> self, QString email, AssistantOperationActive active);

    [[nodiscard]] static QCoro::Task<AssistantHttpResponse> authorizedRequest(
        std::shared_ptr<Impl> self, QString username, Send send, AssistantOperationActive active = {});

    template <typename T>
    [[nodiscard]] static QCoro::Task<T> authorizedChatOperation(std::shared_ptr<Impl> self, QString username,
        std::function<QCoro::Task<T>(QString token)> operation, AssistantOperationActive active);

    static void requireSuccess(const AssistantHttpResponse& response, const QString& action, int expectedStatus = 200);
    [[nodiscard]] static std::optional<Json> tryDecodeObject(const QString& text);
    [[nodiscard]] static Json decodeObject(const QString& text);
    [[nodiscard]] static std::optional<AssistantTypedError> typedErrorFromResponse(
        const AssistantHttpResponse& response);
    [[noreturn]] static void throwForTypedError(const AssistantTypedError& error, const QString& action);
};

// Runs the operation at most twice, first with the current token and then with a repaired one. The
// operation must therefore be repeatable, and anything it has to remember between the two runs
// belongs in state it shares by pointer. Exceptions other than AssistantUnauthorizedException pass
// straight through to the caller.
template <typename T>
QCoro::Task<T> RemoteAiAssistantService::Impl::authorizedChatOperation(std::shared_ptr<Impl> self, QString username,
    std::function<QCoro::Task<T>(QString token)> operation, AssistantOperationActive active)
{
    // An empty callback means the operation cannot be cancelled; replacing it here lets the checks
    // below call it without testing for empty.
    if (!active) {
        active = alwaysActive();
    }
    const QString email = schoolEmailForUsername(username);
    self->requireEnabled(email, active);
    QString token = co_await ensureDeviceToken(self, email, active);
    // The caller may have gone inactive while the token was being fetched, so this is asked again
    // before any work is sent.
    requireActive(active);
    try {
        T result = co_await operation(token);
        co_return result;
    } catch (const AssistantUnauthorizedException&) {
        // The token was revoked: repaired once below.
    }
    // The repair sits after the handler because C++ forbids co_await inside a catch block. This
    // point is reached only through that handler, since success has already returned.
    requireActive(active);
    token = co_await repairDeviceToken(self, email, active);
    try {
        T result = co_await operation(token);
        co_return result;
    } catch (const AssistantUnauthorizedException&) {
        // A second refusal, with a token obtained moments ago, ends the operation, so a device the
        // backend keeps refusing cannot loop through repairs.
        throw AiAssistantException(QStringLiteral("Mirel设备身份已失效，请重新启用Mirel。"));
    }
}

} // namespace orvu
