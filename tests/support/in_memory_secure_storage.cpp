/*
 * Backs the secure storage interface with a map keyed by account and key. The read, write and
 * remove coroutines first pass through _enter, which logs the call, waits and may throw, and only
 * then touch the map, so a failed call leaves the entries as they were. Tests seed and check the
 * same map directly through put, value and contains.
 */
#include "support/in_memory_secure_storage.h"

#include <QCoroTimer>
#include <QTimer>

namespace orvu::test {

void InMemorySecureStorage::put(const QString& key, const QString& value, const QString& accountName)
{
    _entries.insert({ accountName, key }, value);
}

std::optional<QString> InMemorySecureStorage::value(const QString& key, const QString& accountName) const
{
    const auto found = _entries.constFind({ accountName, key });
    if (found == _entries.constEnd()) {
        return std::nullopt;
    }
    return found.value();
}

bool InMemorySecureStorage::contains(const QString& key, const QString& accountName) const
{
    return _entries.contains({ accountName, key });
}

QCoro::Task<void> InMemorySecureStorage::_enter(Operation operation, const QString& accountName, const QString& key)
{
    _calls.append(Call { operation, accountName, key });
    if (_latency.count() > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(_latency);
        co_await timer;
    }
    // Matched after the wait, so a failure added or cleared during the latency still counts. The
    // first match in insertion order wins.
    for (auto it = _failures.begin(); it != _failures.end(); ++it) {
        const bool matches = (!it->operation || *it->operation == operation)
            && (!it->accountName || *it->accountName == accountName) && (!it->key || *it->key == key);
        if (!matches || it->times == 0) {
            continue;
        }
        // Copied because erase destroys the failure that holds it.
        const PlatformException error = it->error;
        // With times 2, two matching calls throw and the second erases the entry; -1 is never
        // counted down.
        if (it->times > 0 && --it->times == 0) {
            _failures.erase(it);
        }
        throw error;
    }
}

QCoro::Task<std::optional<QString>> InMemorySecureStorage::read(QString key, SecureStorageOptions options)
{
    co_await _enter(Operation::read, options.accountName, key);
    co_return value(key, options.accountName);
}

QCoro::Task<void> InMemorySecureStorage::write(QString key, QString value, SecureStorageOptions options)
{
    co_await _enter(Operation::write, options.accountName, key);
    put(key, value, options.accountName);
}

QCoro::Task<void> InMemorySecureStorage::remove(QString key, SecureStorageOptions options)
{
    co_await _enter(Operation::remove, options.accountName, key);
    _entries.remove({ options.accountName, key });
}

} // namespace orvu::test
