/*
 * Turns a user name into store keys and reads or writes two schedule settings under them. Both
 * per-account key forms start from the trimmed, lower-cased name, so " Alice" and "alice" share
 * their entries. Restoring the deadline flag also moves an older entry to the current key. Without
 * a store, reads give nothing and writes do nothing.
 */
#include "pages/schedule/schedule_preferences.h"

#include "core/owner_digest.h"
#include "platform/preferences.h"

namespace orvu {

QString SchedulePreferences::normalizedUsername(const QString& username) { return username.trimmed().toLower(); }

QString SchedulePreferences::owner(const QString& username)
{
    const QString name = normalizedUsername(username);
    return name.isEmpty() ? QStringLiteral("signed-out") : ownerDigest(name);
}

QString SchedulePreferences::showDeadlinesKey(const QString& username)
{
    return kShowDeadlinesKey + u'.' + owner(username);
}

std::optional<QString> SchedulePreferences::legacyShowDeadlinesKey(const QString& username)
{
    const QString name = normalizedUsername(username);
    // Encoding an empty name would leave a key that ends in the bare dot, so no name means no
    // older key.
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return kShowDeadlinesKey + u'.' + QString::fromLatin1(name.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

QString SchedulePreferences::weekLayoutKey(const QString& username) { return kWeekLayoutKey + u'.' + owner(username); }

std::optional<bool> SchedulePreferences::restoreShowDeadlines(const QString& username) const
{
    if (!_store) {
        return std::nullopt;
    }
    std::optional<bool> value = _store->getBool(showDeadlinesKey(username));
    const std::optional<QString> legacy = legacyShowDeadlinesKey(username);
    // A value under the current key wins, and the older entry is then neither read nor removed.
    if (!value && legacy && _store->containsKey(*legacy)) {
        value = _store->getBool(*legacy);
        // The older entry goes only once the new write reports success; after a failed write it is
        // still there for the next restore.
        if (value && _store->setBool(showDeadlinesKey(username), *value)) {
            _store->remove(*legacy);
        }
    }
    _store->remove(kSharedShowDeadlinesKey);
    return value;
}

std::optional<ScheduleWeekLayoutMode> SchedulePreferences::restoreWeekLayout(const QString& username) const
{
    if (!_store) {
        return std::nullopt;
    }
    return scheduleWeekLayoutModeFromName(_store->getString(weekLayoutKey(username)));
}

void SchedulePreferences::persistShowDeadlines(const QString& username, bool show) const
{
    if (_store) {
        _store->setBool(showDeadlinesKey(username), show);
    }
}

void SchedulePreferences::persistWeekLayout(const QString& username, ScheduleWeekLayoutMode mode) const
{
    if (_store) {
        _store->setString(weekLayoutKey(username), scheduleWeekLayoutModeName(mode));
    }
}

} // namespace orvu
