#include "services/timetable/timetable_cache_store.h"

#include "core/exceptions.h"
#include "core/json.h"
#include "core/owner_digest.h"
#include "services/timetable/timetable_logging.h"

namespace orvu {

QString SharedPreferencesTimetableCacheStore::cacheKey(const QString& userName)
{
    return QStringLiteral("timetable.cache.v1.") + ownerDigest(userName);
}

QCoro::Task<std::optional<TimetableData>> SharedPreferencesTimetableCacheStore::load(QString userName)
{
    const QString key = cacheKey(userName);
    const std::shared_ptr<Preferences> preferences = _preferences;
    const std::optional<QString> stored = preferences->getString(key);
    if (!stored || stored->isEmpty())
        co_return std::nullopt;
    const std::optional<Json> decoded = tryParseJson(stored->toUtf8());
    if (decoded && !decoded->is_object())
        co_return std::nullopt; // not ours to judge: left as it is
    std::optional<TimetableData> timetable;
    try {
        if (decoded)
            timetable = TimetableData::fromJson(*decoded);
    } catch (const FormatException& error) {
        qCInfo(lcTimetable) << "a cached timetable was unreadable and is dropped:" << error.message();
    }
    if (timetable)
        co_return timetable;
    // Damaged: drop it, the next successful fetch writes a new one. A failed removal changes nothing
    // for the caller, who gets no timetable either way.
    preferences->remove(key);
    co_return std::nullopt;
}

QCoro::Task<> SharedPreferencesTimetableCacheStore::save(QString userName, TimetableData timetable)
{
    const std::shared_ptr<Preferences> preferences = _preferences;
    if (!preferences->setString(cacheKey(userName), dumpJsonText(timetable.toJson())))
        throw PlatformException(QStringLiteral("preferences_write_failed"), QStringLiteral("课表缓存无法保存。"));
    co_return;
}

} // namespace orvu
