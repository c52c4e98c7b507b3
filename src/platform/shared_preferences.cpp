/*
 * Keeps one process-wide preferences store behind a mutex and builds a QSettingsPreferences when a
 * caller finds the slot empty.
 */
#include "platform/shared_preferences.h"

#include "platform/qsettings_preferences.h"

#include <QMutex>
#include <QMutexLocker>

namespace orvu {

namespace {

QMutex sharedMutex;

std::shared_ptr<Preferences>& sharedInstance()
{
    static std::shared_ptr<Preferences> instance;
    return instance;
}

} // namespace

std::shared_ptr<Preferences> sharedPreferences()
{
    QMutexLocker lock(&sharedMutex);
    auto& instance = sharedInstance();
    if (!instance) {
        instance = std::make_shared<QSettingsPreferences>();
    }
    return instance;
}

// Callers already holding the old store keep it; after null, the next sharedPreferences() builds a
// new default.
void setSharedPreferences(std::shared_ptr<Preferences> preferences)
{
    QMutexLocker lock(&sharedMutex);
    sharedInstance() = std::move(preferences);
}

} // namespace orvu
