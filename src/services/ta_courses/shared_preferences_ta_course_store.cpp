/*
 * Passes each read, write and removal to the preferences object that the factory returns at that
 * moment, and hands the result back through a task.
 */
#include "services/ta_courses/shared_preferences_ta_course_store.h"

#include "platform/shared_preferences.h"

namespace orvu {

// An empty factory is replaced by sharedPreferences, so the calls below can invoke _factory
// unchecked.
SharedPreferencesTaCourseStore::SharedPreferencesTaCourseStore(Factory factory)
    : _factory(factory ? std::move(factory) : Factory(&sharedPreferences))
{
}

QCoro::Task<std::optional<QString>> SharedPreferencesTaCourseStore::getString(QString key)
{
    const auto preferences = _factory();
    co_return preferences->getString(key);
}

QCoro::Task<bool> SharedPreferencesTaCourseStore::setString(QString key, QString value)
{
    const auto preferences = _factory();
    co_return preferences->setString(key, value);
}

QCoro::Task<bool> SharedPreferencesTaCourseStore::remove(QString key)
{
    const auto preferences = _factory();
    co_return preferences->remove(key);
}

} // namespace orvu
