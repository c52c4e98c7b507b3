#pragma once

#include "platform/secure_storage.h"

namespace orvu {

// Secure storage in the Secret Service keyring (gnome-keyring, KWallet) through QtKeychain.
// The plaintext fallback is off: without a secret service every call fails as unavailable.
class KeychainSecureStorage final : public SecureStorage {
public:
    // The account name used for calls whose options give none.
    static constexpr const char* defaultAccountName = "orvu_secure_storage_service";

    QCoro::Task<std::optional<QString>> read(QString key, SecureStorageOptions options = {}) override;
    QCoro::Task<void> write(QString key, QString value, SecureStorageOptions options = {}) override;
    QCoro::Task<void> remove(QString key, SecureStorageOptions options = {}) override;
};

} // namespace orvu
