#pragma once

#include "models/session/usage_sync_device_record.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace orvu {

// Per school e-mail address: the usage-sharing consent (preferences) and the device record
// (secure storage, the application's own account). The assistant and the teacher-review client
// share the record; there is no lock, the last write wins.
class SecureUsageSyncStore {
public:
    SecureUsageSyncStore(std::shared_ptr<SecureStorage> storage, std::shared_ptr<Preferences> preferences,
        SecureStorageOptions location = defaultLocation());

    [[nodiscard]] static SecureStorageOptions defaultLocation();
    // Lower-case hexadecimal SHA-256 of the address's UTF-8 bytes.
    [[nodiscard]] static QString addressKey(const QString& address);
    [[nodiscard]] static QString deviceKey(const QString& address);
    [[nodiscard]] static QString consentKey(const QString& address);

    // Anything unusable reads as no record; storage errors pass through.
    QCoro::Task<std::optional<UsageSyncDeviceRecord>> loadDevice(QString address);
    QCoro::Task<> saveDevice(QString address, UsageSyncDeviceRecord record);
    QCoro::Task<> deleteDevice(QString address);

    [[nodiscard]] bool isSharingEnabled(const QString& address) const;
    // Whether the preferences store confirmed the write.
    bool setSharingEnabled(const QString& address, bool enabled);

private:
    std::shared_ptr<SecureStorage> _storage;
    std::shared_ptr<Preferences> _preferences;
    SecureStorageOptions _location;
};

} // namespace orvu
