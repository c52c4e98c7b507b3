#include "state/shell/app_protection_controller.h"

#include "core/exceptions.h"
#include "platform/preferences.h"

namespace orvu {

AppProtectionController::AppProtectionController(
    PreferencesOpener openPreferences, std::shared_ptr<LocalBiometricAuthenticator> authenticator, QObject* parent)
    : QObject(parent)
    , _openPreferences(std::move(openPreferences))
    , _authenticator(std::move(authenticator))
{
    if (!_authenticator) {
        _authenticator = std::make_shared<LocalBiometricAuthenticator>();
    }
}

AppProtectionController::AppProtectionController(std::shared_ptr<Preferences> preferences,
    std::shared_ptr<LocalBiometricAuthenticator> authenticator, QObject* parent)
    : AppProtectionController([preferences]() -> QCoro::Task<std::shared_ptr<Preferences>> { co_return preferences; },
        std::move(authenticator), parent)
{
}

QString AppProtectionController::authenticateMessage(BiometricAuthenticationResult result)
{
    switch (result) {
    case BiometricAuthenticationResult::cancelled:
        return QStringLiteral("未完成身份验证。");
    case BiometricAuthenticationResult::unavailable:
        return QStringLiteral("Face ID 或 Touch ID 当前不可用。");
    case BiometricAuthenticationResult::failed:
        return QStringLiteral("身份验证失败，请重试。");
    case BiometricAuthenticationResult::success:
        break;
    }
    return {};
}

QString AppProtectionController::setEnabledMessage(BiometricAuthenticationResult result)
{
    switch (result) {
    case BiometricAuthenticationResult::cancelled:
        return QStringLiteral("未完成身份验证，设置未更改。");
    case BiometricAuthenticationResult::unavailable:
        return QStringLiteral("Face ID 或 Touch ID 当前不可用，设置未更改。");
    case BiometricAuthenticationResult::failed:
        return QStringLiteral("身份验证失败，请重试，设置未更改。");
    case BiometricAuthenticationResult::success:
        break;
    }
    return {};
}

QCoro::Task<std::shared_ptr<Preferences>> AppProtectionController::_tryOpenPreferences()
{
    // A store that cannot be opened reads as nothing stored: the gate must not cover for ever.
    std::shared_ptr<Preferences> preferences;
    try {
        auto opening = _openPreferences();
        preferences = co_await std::move(opening);
    } catch (const std::exception&) {
        preferences.reset();
    }
    co_return preferences;
}

void AppProtectionController::dispose() { _disposed = true; }

QCoro::Task<> AppProtectionController::initialize()
{
    const LivenessToken alive = _alive.token();
    auto opening = _tryOpenPreferences();
    auto querying = _authenticator->getAvailableType();
    const std::shared_ptr<Preferences> preferences = co_await std::move(opening);
    const DeviceBiometricType type = co_await std::move(querying);
    if (!alive || _disposed) {
        co_return;
    }
    const bool enabled = preferences ? preferences->getBool(kEnabledKey).value_or(false) : false;
    _biometricType = type;
    _isEnabled = enabled;
    _isLocked = enabled;
    _isInitializing = false;
    _errorMessage.reset();
    Q_EMIT changed();
    if (enabled) {
        auto checking = authenticate();
        co_await std::move(checking);
    }
}

QCoro::Task<BiometricAuthenticationResult> AppProtectionController::_performAuthentication()
{
    if (_isAuthenticating) {
        co_return BiometricAuthenticationResult::cancelled;
    }
    const LivenessToken alive = _alive.token();
    _isAuthenticating = true;
    _errorMessage.reset();
    Q_EMIT changed();
    auto checking = _authenticator->authenticate();
    const BiometricAuthenticationResult result = co_await std::move(checking);
    if (!alive || _disposed) {
        co_return result;
    }
    _isAuthenticating = false;
    Q_EMIT changed();
    co_return result;
}

QCoro::Task<> AppProtectionController::authenticate()
{
    if (_isInitializing || !_isEnabled || !_isLocked || _isAuthenticating || _disposed) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    auto checking = _performAuthentication();
    const BiometricAuthenticationResult result = co_await std::move(checking);
    if (!alive || _disposed) {
        co_return;
    }
    if (result == BiometricAuthenticationResult::success) {
        _isLocked = false;
        _errorMessage.reset();
    } else {
        _errorMessage = authenticateMessage(result);
    }
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> AppProtectionController::setEnabled(bool value)
{
    if (_isInitializing || value == _isEnabled || _disposed) {
        co_return std::nullopt;
    }
    const LivenessToken alive = _alive.token();
    if (_biometricType == DeviceBiometricType::unavailable) {
        auto querying = _authenticator->getAvailableType();
        const DeviceBiometricType type = co_await std::move(querying);
        if (!alive || _disposed) {
            co_return kDisposedMessage;
        }
        _biometricType = type;
        Q_EMIT changed();
        if (type == DeviceBiometricType::unavailable) {
            co_return kNotSetUpMessage;
        }
    }
    auto checking = _performAuthentication();
    const BiometricAuthenticationResult result = co_await std::move(checking);
    if (!alive || _disposed) {
        co_return kDisposedMessage;
    }
    if (result != BiometricAuthenticationResult::success) {
        co_return setEnabledMessage(result);
    }
    auto opening = _tryOpenPreferences();
    const std::shared_ptr<Preferences> preferences = co_await std::move(opening);
    if (!alive || _disposed) {
        co_return kDisposedMessage;
    }
    // The lock only changes once the choice is stored, so a restart never disagrees with the switch.
    if (!preferences || !preferences->setBool(kEnabledKey, value)) {
        co_return QStringLiteral("无法保存设置，设置未更改。");
    }
    _isEnabled = value;
    _isLocked = false;
    _errorMessage.reset();
    Q_EMIT changed();
    co_return std::nullopt;
}

void AppProtectionController::lockForBackground()
{
    if (_isInitializing || !_isEnabled || _isLocked || _disposed) {
        return;
    }
    _isLocked = true;
    _errorMessage.reset();
    Q_EMIT changed();
}

QCoro::Task<> AppProtectionController::handleResumed()
{
    if (_isInitializing || !_isEnabled || !_isLocked || _disposed) {
        co_return;
    }
    auto checking = authenticate();
    co_await std::move(checking);
}

} // namespace orvu
