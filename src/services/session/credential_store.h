#pragma once

#include "platform/method_channel_registry.h"
#include "platform/secure_storage.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace orvu {

struct StoredCredentials {
    QString username; // trimmed, non-empty
    QString password; // non-empty, exactly as typed
    bool operator==(const StoredCredentials&) const = default;
};

namespace credential_keys {
inline constexpr const char* record = "orvu.credentials.v1";
inline constexpr const char* logoutMarker = "orvu.credentials.logout.v1";
inline constexpr const char* legacyUsername = "orvu.credentials.username";
inline constexpr const char* legacyPassword = "orvu.credentials.password";
} // namespace credential_keys

inline constexpr const char* credentialStoreChannel = "ivelta/credential_store";

struct CredentialStoreConfig {
    // The application's own account name.
    SecureStorageOptions primary;
    // The facility's default account name, where older builds kept everything.
    SecureStorageOptions legacyMacOs;
    QString channel = QString::fromLatin1(credentialStoreChannel);
    // Keeps the primary record and the sign-out marker behind the channel.
    bool useNativeCredentialChannel = false;
    bool migrateLegacyMacOsStore = true;

    // This build's configuration.
    [[nodiscard]] static CredentialStoreConfig desktop();
};

// The one university account in secure storage, with a sign-out marker that keeps any left-over
// copy from being used, and a one-time migration of older copies. Calls must be serialised by
// the caller; the store holds no lock and no cache.
class SecureCredentialStore {
public:
    SecureCredentialStore(std::shared_ptr<SecureStorage> storage, std::shared_ptr<MethodChannelRegistry> channels,
        CredentialStoreConfig config = CredentialStoreConfig::desktop());

    QCoro::Task<std::optional<StoredCredentials>> load();
    QCoro::Task<> save(StoredCredentials credentials);
    QCoro::Task<> clear();

private:
    // Shared with running calls, so a call that outlives the store still finishes safely.
    struct Impl;
    std::shared_ptr<Impl> _impl;
};

} // namespace orvu
