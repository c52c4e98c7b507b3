#include "services/session/usage_sync_store.h"

#include "config/app_config.h"

#include <QCryptographicHash>

namespace orvu {

SecureUsageSyncStore::SecureUsageSyncStore(
    std::shared_ptr<SecureStorage> storage, std::shared_ptr<Preferences> preferences, SecureStorageOptions location)
    : _storage(std::move(storage))
    , _preferences(std::move(preferences))
    , _location(std::move(location))
{
}

SecureStorageOptions SecureUsageSyncStore::defaultLocation()
{
    SecureStorageOptions options;
    options.accountName = AppConfig::secureStorageAccountName();
    return options;
}

QString SecureUsageSyncStore::addressKey(const QString& address)
{
    return QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString SecureUsageSyncStore::deviceKey(const QString& address)
{
    return QStringLiteral("orvu.usage_sync.device.") + addressKey(address);
}

QString SecureUsageSyncStore::consentKey(const QString& address)
{
    return QStringLiteral("orvu.usage_sync.enabled.") + addressKey(address);
}

QCoro::Task<std::optional<UsageSyncDeviceRecord>> SecureUsageSyncStore::loadDevice(QString address)
{
    auto storage = _storage;
    const auto text = co_await storage->read(deviceKey(address), _location);
    if (!text) {
        co_return std::nullopt;
    }
    co_return UsageSyncDeviceRecord::fromText(*text);
}

QCoro::Task<> SecureUsageSyncStore::saveDevice(QString address, UsageSyncDeviceRecord record)
{
    auto storage = _storage;
    co_await storage->write(deviceKey(address), record.toText(), _location);
}

QCoro::Task<> SecureUsageSyncStore::deleteDevice(QString address)
{
    auto storage = _storage;
    co_await storage->remove(deviceKey(address), _location);
}

bool SecureUsageSyncStore::isSharingEnabled(const QString& address) const
{
    return _preferences->getBool(consentKey(address)).value_or(false);
}

bool SecureUsageSyncStore::setSharingEnabled(const QString& address, bool enabled)
{
    return _preferences->setBool(consentKey(address), enabled);
}

} // namespace orvu
