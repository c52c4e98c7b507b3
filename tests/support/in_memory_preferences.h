#pragma once

#include "platform/preferences.h"

#include <QMap>

namespace orvu::test {

// Preferences in memory; writes can be made to fail (nothing changes, the setter returns false).
class InMemoryPreferences final : public Preferences {
public:
    // While set, every set/remove returns false and changes nothing.
    void setFailWrites(bool fail) { _failWrites = fail; }
    // Puts a raw text value in place, bypassing failures (to seed a test).
    void seed(const QString& key, const QString& value) { _values.insert(key, value); }
    [[nodiscard]] const QMap<QString, QString>& values() const { return _values; }
    // Number of set/remove calls, failed ones included.
    [[nodiscard]] int writeCount() const { return _writeCount; }

    [[nodiscard]] std::optional<QString> getString(const QString& key) const override;
    [[nodiscard]] std::optional<bool> getBool(const QString& key) const override;
    [[nodiscard]] std::optional<qint64> getInt(const QString& key) const override;
    bool setString(const QString& key, const QString& value) override;
    bool setBool(const QString& key, bool value) override;
    bool setInt(const QString& key, qint64 value) override;
    bool remove(const QString& key) override;
    [[nodiscard]] bool containsKey(const QString& key) const override;
    [[nodiscard]] QStringList keys(const QString& prefix = {}) const override;

private:
    QMap<QString, QString> _values;
    bool _failWrites = false;
    int _writeCount = 0;
};

} // namespace orvu::test
