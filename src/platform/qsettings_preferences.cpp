#include "platform/qsettings_preferences.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace orvu {

namespace {

constexpr QFile::Permissions kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnerOnlyFolder = kOwnerOnlyFile | QFile::ExeOwner;

// The file holds the timetable cache and other personal records: only its owner reads it. A
// folder we create is the owner's alone too; QSettings' atomic writes keep the file's mode.
void makeOwnerOnly(const QString& filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder)) {
        QFile::setPermissions(folder, kOwnerOnlyFolder);
    }
    QFile file(filePath);
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            qWarning("Preferences file cannot be created; changes will not be stored");
            return;
        }
        file.close();
    }
    constexpr QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    if (file.permissions() & others) {
        file.setPermissions(kOwnerOnlyFile);
    }
}

} // namespace

QSettingsPreferences::QSettingsPreferences(const QString& filePath)
    : _filePath(filePath)
{
    makeOwnerOnly(_filePath);
    _reopen();
    if (_settings->status() == QSettings::FormatError) {
        _setAsideUnreadableFile();
    }
}

void QSettingsPreferences::_reopen() { _settings = std::make_unique<QSettings>(_filePath, QSettings::IniFormat); }

void QSettingsPreferences::_setAsideUnreadableFile()
{
    // QSettings would rewrite the file with only what it could parse, losing the rest.
    QMap<QString, QVariant> readable;
    for (const QString& key : _settings->allKeys()) {
        readable.insert(key, _settings->value(key));
    }
    _settings.reset();
    const QString aside = _filePath + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    if (!QFile::rename(_filePath, aside)) {
        qWarning("Preferences file cannot be read or set aside; changes will not be stored");
        _reopen();
        return;
    }
    qWarning("Preferences file could not be read; it was kept as %s", qPrintable(aside));
    makeOwnerOnly(_filePath);
    _reopen();
    for (auto it = readable.constBegin(); it != readable.constEnd(); ++it) {
        _settings->setValue(it.key(), it.value());
    }
    _settings->sync();
}

QSettingsPreferences::~QSettingsPreferences() = default;

QString QSettingsPreferences::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/orvu/preferences.ini");
}

std::optional<QString> QSettingsPreferences::getString(const QString& key) const
{
    const QVariant value = _settings->value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    // An unquoted "a, b" written by hand reads as a list.
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList().join(QStringLiteral(", "));
    }
    return value.toString();
}

std::optional<bool> QSettingsPreferences::getBool(const QString& key) const
{
    return preferences_text::toBool(getString(key));
}

std::optional<qint64> QSettingsPreferences::getInt(const QString& key) const
{
    return preferences_text::toInt(getString(key));
}

bool QSettingsPreferences::setString(const QString& key, const QString& value) { return _store(key, value); }

bool QSettingsPreferences::setBool(const QString& key, bool value)
{
    return _store(key, preferences_text::fromBool(value));
}

bool QSettingsPreferences::setInt(const QString& key, qint64 value)
{
    return _store(key, preferences_text::fromInt(value));
}

bool QSettingsPreferences::remove(const QString& key)
{
    if (!_settings->contains(key)) {
        return _settings->status() == QSettings::NoError;
    }
    return _store(key, std::nullopt);
}

bool QSettingsPreferences::containsKey(const QString& key) const { return _settings->contains(key); }

QStringList QSettingsPreferences::keys(const QString& prefix) const
{
    QStringList result;
    for (const QString& key : _settings->allKeys()) {
        if (key.startsWith(prefix)) {
            result.append(key);
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

bool QSettingsPreferences::_store(const QString& key, const std::optional<QString>& value)
{
    if (key.isEmpty() || _settings->status() != QSettings::NoError) {
        return false;
    }
    const QVariant previous = _settings->value(key);
    if (value) {
        _settings->setValue(key, *value);
    } else {
        _settings->remove(key);
    }
    if (!QFileInfo::exists(_filePath)) {
        // Removed or never made (its folder could not be): QSettings would create it world-readable.
        makeOwnerOnly(_filePath);
    }
    _settings->sync();
    if (_settings->status() == QSettings::NoError) {
        return true;
    }
    // Unsynced changes are shared by every QSettings on the file: undo ours, then take a fresh
    // object because the error status never clears by itself.
    if (previous.isValid()) {
        _settings->setValue(key, previous);
    } else {
        _settings->remove(key);
    }
    _reopen();
    return false;
}

} // namespace orvu
