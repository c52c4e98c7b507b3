/*
 * Answers biometric queries from public fields that a test sets. With a completer in place, a
 * query suspends until the test completes it.
 */
#pragma once

#include "core/completer.h"
#include "platform/local_biometric_authenticator.h"

#include <optional>

namespace orvu::test {

// A device with biometrics whose checks answer what the test says, optionally held until released.
class ScriptedAuthenticator final : public LocalBiometricAuthenticator {
public:
    DeviceBiometricType type = DeviceBiometricType::faceId;
    BiometricAuthenticationResult result = BiometricAuthenticationResult::success;
    int checks = 0;
    std::optional<Completer<bool>> hold;
    std::optional<Completer<bool>> typeHold;

    QCoro::Task<DeviceBiometricType> getAvailableType() override
    {
        if (typeHold) {
            auto waiting = typeHold->future();
            co_await std::move(waiting);
        }
        co_return type;
    }
    QCoro::Task<BiometricAuthenticationResult> authenticate() override
    {
        // Counted before the hold, so a test can see that a check is waiting.
        ++checks;
        if (hold) {
            auto waiting = hold->future();
            co_await std::move(waiting);
        }
        // Read after the hold, so the outcome can still be chosen while the check waits.
        co_return result;
    }
};

} // namespace orvu::test
