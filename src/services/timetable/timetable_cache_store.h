#pragma once

#include "models/timetable/timetable_data.h"
#include "platform/preferences.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace orvu {

// The last timetable of each account, so the schedule shows at once and when the university
// systems cannot be reached.
class TimetableCacheStore {
public:
    virtual ~TimetableCacheStore() = default;
    // None when nothing usable is stored; a damaged entry is never reported.
    [[nodiscard]] virtual QCoro::Task<std::optional<TimetableData>> load(QString userName) = 0;
    // Raises PlatformException when the preferences store does not keep the value.
    [[nodiscard]] virtual QCoro::Task<> save(QString userName, TimetableData timetable) = 0;
};

class SharedPreferencesTimetableCacheStore final : public TimetableCacheStore {
public:
    explicit SharedPreferencesTimetableCacheStore(std::shared_ptr<Preferences> preferences)
        : _preferences(std::move(preferences))
    {
    }

    // "timetable.cache.v1." and the owner digest.
    [[nodiscard]] static QString cacheKey(const QString& userName);

    [[nodiscard]] QCoro::Task<std::optional<TimetableData>> load(QString userName) override;
    [[nodiscard]] QCoro::Task<> save(QString userName, TimetableData timetable) override;

private:
    std::shared_ptr<Preferences> _preferences;
};

} // namespace orvu
