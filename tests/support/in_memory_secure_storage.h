#pragma once

#include "platform/secure_storage.h"

#include <QList>
#include <QMap>
#include <QPair>

#include <chrono>
#include <optional>

namespace orvu::test {

// Secure storage in memory, with a call log, an optional latency and scripted failures.
class InMemorySecureStorage final : public SecureStorage {
public:
    enum class Operation { read, write, remove };

    struct Call {
        Operation operation;
        QString accountName;
        QString key;
        bool operator==(const Call&) const = default;
    };

    // Calls matching every given field fail with error (and change nothing).
    struct Failure {
        std::optional<Operation> operation {}; // any operation when empty
        std::optional<QString> accountName {}; // any account when empty ("" is the default account)
        std::optional<QString> key {}; // any key when empty
        PlatformException error = secureStorageUnavailable();
        int times = -1; // how many matching calls fail; -1 for all of them
    };

    void addFailure(Failure failure) { _failures.append(std::move(failure)); }
    void clearFailures() { _failures.clear(); }
    // Each call waits this long (on the event loop) before it takes effect; zero completes at once.
    void setLatency(std::chrono::milliseconds latency) { _latency = latency; }

    // Direct access for seeding and checking, bypassing failures and the log.
    void put(const QString& key, const QString& value, const QString& accountName = {});
    [[nodiscard]] std::optional<QString> value(const QString& key, const QString& accountName = {}) const;
    [[nodiscard]] bool contains(const QString& key, const QString& accountName = {}) const;
    [[nodiscard]] qsizetype size() const { return _entries.size(); }

    // Every call in the order it started.
    [[nodiscard]] const QList<Call>& calls() const { return _calls; }
    void clearCalls() { _calls.clear(); }

    QCoro::Task<std::optional<QString>> read(QString key, SecureStorageOptions options = {}) override;
    QCoro::Task<void> write(QString key, QString value, SecureStorageOptions options = {}) override;
    QCoro::Task<void> remove(QString key, SecureStorageOptions options = {}) override;

private:
    // Logs the call, waits the latency, and raises a scripted failure if one matches.
    QCoro::Task<void> _enter(Operation operation, const QString& accountName, const QString& key);

    QMap<QPair<QString, QString>, QString> _entries; // (account, key) -> value
    QList<Call> _calls;
    QList<Failure> _failures;
    std::chrono::milliseconds _latency { 0 };
};

} // namespace orvu::test
