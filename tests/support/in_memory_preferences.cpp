/*
 * Stores every value as text in one sorted map; the bool and integer accessors convert and go
 * through getString and setString, so the three setters share one failure check and count each
 * write once.
 */
#include "support/in_memory_preferences.h"

namespace orvu::test {

std::optional<QString> InMemoryPreferences::getString(const QString& key) const
{
    const auto found = _values.constFind(key);
    // A missing key gives no value, which keeps it distinct from a stored empty text.
    if (found == _values.constEnd()) {
        return std::nullopt;
    }
    return found.value();
}

std::optional<bool> InMemoryPreferences::getBool(const QString& key) const
{
    return preferences_text::toBool(getString(key));
}

std::optional<qint64> InMemoryPreferences::getInt(const QString& key) const
{
    return preferences_text::toInt(getString(key));
}

bool InMemoryPreferences::setString(const QString& key, const QString& value)
{
    ++_writeCount;
    if (_failWrites || key.isEmpty()) {
        return false;
    }
    _values.insert(key, value);
    return true;
}

bool InMemoryPreferences::setBool(const QString& key, bool value)
{
    return setString(key, preferences_text::fromBool(value));
}

bool InMemoryPreferences::setInt(const QString& key, qint64 value)
{
    return setString(key, preferences_text::fromInt(value));
}

bool InMemoryPreferences::remove(const QString& key)
{
    ++_writeCount;
    if (_failWrites) {
        return false;
    }
    // Removing a key that is not there still succeeds.
    _values.remove(key);
    return true;
}

bool InMemoryPreferences::containsKey(const QString& key) const { return _values.contains(key); }

QStringList InMemoryPreferences::keys(const QString& prefix) const
{
    QStringList result;
    // QMap iterates in key order, so the result is sorted; an empty prefix matches every key.
    for (auto it = _values.constBegin(); it != _values.constEnd(); ++it) {
        if (it.key().startsWith(prefix)) {
            result.append(it.key());
        }
    }
    return result;
}

} // namespace orvu::test
