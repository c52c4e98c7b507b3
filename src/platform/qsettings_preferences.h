#pragma once

#include "platform/preferences.h"

#include <memory>

class QSettings;

namespace orvu {

// Preferences in an INI file (by default in the XDG config dir), written through on every change.
class QSettingsPreferences final : public Preferences {
public:
    explicit QSettingsPreferences(const QString& filePath = defaultFilePath());
    ~QSettingsPreferences() override;

    // "$XDG_CONFIG_HOME/orvu/preferences.ini".
    [[nodiscard]] static QString defaultFilePath();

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
    // Writes (or with nothing, removes) key and syncs; on failure memory goes back to the file's state.
    bool _store(const QString& key, const std::optional<QString>& value);
    // A fresh QSettings on the file (its error status never clears by itself).
    void _reopen();
    // Moves a file QSettings cannot parse aside (kept for the user) and carries over what it could read.
    void _setAsideUnreadableFile();

    QString _filePath;
    std::unique_ptr<QSettings> _settings;
};

} // namespace orvu
