#pragma once

#include "platform/preferences.h"
#include "services/ta_courses/ta_course_preferences_store.h"

#include <functional>
#include <memory>

namespace orvu {

// The teaching-assistant course store over the platform preferences; it asks its factory for
// the preferences on every call, so a store registered later is used too.
class SharedPreferencesTaCourseStore final : public TaCoursePreferencesStore {
public:
    using Factory = std::function<std::shared_ptr<Preferences>()>;
    explicit SharedPreferencesTaCourseStore(Factory factory = {});

    QCoro::Task<std::optional<QString>> getString(QString key) override;
    QCoro::Task<bool> setString(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    Factory _factory;
};

} // namespace orvu
