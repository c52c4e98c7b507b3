#pragma once

#include "core/exceptions.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orvu {

// Where an entry lives. Entries of different account names are separate, even under the same key.
// Entries are readable while the user's keyring is unlocked and never leave this machine.
struct SecureStorageOptions {
    // The application's own account name; empty means the facility's default account name,
    // where older builds kept their entries.
    QString accountName;
};

// Error codes of PlatformException raised by every SecureStorage.
namespace secure_storage_error {
// No secret service answers (no session bus, no keyring daemon): nothing can be stored.
inline constexpr const char* unavailable = "secure_storage_unavailable";
// The keyring refused access (locked, or the user said no).
inline constexpr const char* accessDenied = "secure_storage_access_denied";
// Any other failure of the keyring.
inline constexpr const char* failed = "secure_storage_failed";
} // namespace secure_storage_error

// The exception for "no secret service"; detail is the backend's own explanation, if any.
[[nodiscard]] PlatformException secureStorageUnavailable(const QString& detail = {});

// Secrets (credentials, device tokens) kept in the platform's keyring, never in a plain file.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;

    // The value under key, or nothing when there is no such entry.
    virtual QCoro::Task<std::optional<QString>> read(QString key, SecureStorageOptions options = {}) = 0;
    // Stores value under key, replacing any earlier one; returns once it is stored.
    virtual QCoro::Task<void> write(QString key, QString value, SecureStorageOptions options = {}) = 0;
    // Deletes the entry under key; deleting a missing entry succeeds.
    virtual QCoro::Task<void> remove(QString key, SecureStorageOptions options = {}) = 0;
};

} // namespace orvu
