#pragma once

#include <QCoroTask>

namespace orvu {

enum class DeviceBiometricType { faceId, touchId, unavailable };
enum class BiometricAuthenticationResult { success, cancelled, unavailable, failed };

// The device's biometric check. This desktop build has none: the type is unavailable and every
// check answers unavailable. Tests substitute their own.
class LocalBiometricAuthenticator {
public:
    virtual ~LocalBiometricAuthenticator() = default;
    [[nodiscard]] virtual QCoro::Task<DeviceBiometricType> getAvailableType()
    {
        co_return DeviceBiometricType::unavailable;
    }
    [[nodiscard]] virtual QCoro::Task<BiometricAuthenticationResult> authenticate()
    {
        co_return BiometricAuthenticationResult::unavailable;
    }
};

} // namespace orvu
