#pragma once

#include "core/liveness.h"
#include "platform/local_biometric_authenticator.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvu {

class Preferences;

// The app lock: hides the application until the device's biometric check passes, when the user
// switched it on (key "ios_biometric_app_protection_enabled").
class AppProtectionController : public QObject {
    Q_OBJECT
public:
    using PreferencesOpener = std::function<QCoro::Task<std::shared_ptr<Preferences>>()>;

    static inline const QString kEnabledKey = QStringLiteral("ios_biometric_app_protection_enabled");

    AppProtectionController(PreferencesOpener openPreferences,
        std::shared_ptr<LocalBiometricAuthenticator> authenticator, QObject* parent = nullptr);
    AppProtectionController(std::shared_ptr<Preferences> preferences,
        std::shared_ptr<LocalBiometricAuthenticator> authenticator, QObject* parent = nullptr);

    [[nodiscard]] DeviceBiometricType biometricType() const { return _biometricType; }
    [[nodiscard]] bool isEnabled() const { return _isEnabled; }
    [[nodiscard]] bool isLocked() const { return _isLocked; }
    [[nodiscard]] bool isInitializing() const { return _isInitializing; }
    [[nodiscard]] bool isAuthenticating() const { return _isAuthenticating; }
    [[nodiscard]] std::optional<QString> errorMessage() const { return _errorMessage; }
    // Whether the gate covers the content now.
    [[nodiscard]] bool covers() const { return _isInitializing || (_isEnabled && _isLocked); }

    [[nodiscard]] QCoro::Task<> initialize();
    [[nodiscard]] QCoro::Task<> authenticate();
    // None on success, else the message saying why nothing changed.
    [[nodiscard]] QCoro::Task<std::optional<QString>> setEnabled(bool value);
    void lockForBackground();
    [[nodiscard]] QCoro::Task<> handleResumed();
    // Every operation still running drops its result.
    void dispose();

    [[nodiscard]] static QString authenticateMessage(BiometricAuthenticationResult result);
    [[nodiscard]] static QString setEnabledMessage(BiometricAuthenticationResult result);
    static inline const QString kNotSetUpMessage = QStringLiteral("此设备尚未设置 Face ID 或 Touch ID。");
    static inline const QString kDisposedMessage = QStringLiteral("身份验证未完成，设置未更改。");

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<BiometricAuthenticationResult> _performAuthentication();
    QCoro::Task<std::shared_ptr<Preferences>> _tryOpenPreferences();

    PreferencesOpener _openPreferences;
    std::shared_ptr<LocalBiometricAuthenticator> _authenticator;
    DeviceBiometricType _biometricType = DeviceBiometricType::unavailable;
    bool _isEnabled = false;
    bool _isLocked = true;
    bool _isInitializing = true;
    bool _isAuthenticating = false;
    std::optional<QString> _errorMessage;
    bool _disposed = false;
    Liveness _alive;
};

} // namespace orvu
