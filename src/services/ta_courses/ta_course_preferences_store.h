#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orvu {

// The part of the preferences store that the teaching-assistant course repository uses.
class TaCoursePreferencesStore {
public:
    virtual ~TaCoursePreferencesStore() = default;
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> getString(QString key) = 0;
    // True when the value was written.
    [[nodiscard]] virtual QCoro::Task<bool> setString(QString key, QString value) = 0;
    // True when the key is gone.
    [[nodiscard]] virtual QCoro::Task<bool> remove(QString key) = 0;
};

} // namespace orvu
