#pragma once

#include "services/ta_course_preferences_store.h"

#include <QCoroTimer>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <chrono>

namespace orvu::test {

// An in-memory store that answers on a later turn of the event loop (so interleavings are
// real), records every change and can refuse writes and removes.
class MemoryTaCourseStore final : public TaCoursePreferencesStore {
public:
    QMap<QString, QString> values;
    QStringList changes; // "set <key>" / "remove <key>"
    QSet<QString> failingWrites;
    QSet<QString> failingRemoves;
    bool failAllWrites = false;

    QCoro::Task<std::optional<QString>> getString(QString key) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        const auto it = values.constFind(key);
        if (it == values.constEnd()) {
            co_return std::nullopt;
        }
        co_return *it;
    }

    QCoro::Task<bool> setString(QString key, QString value) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (failAllWrites || failingWrites.contains(key)) {
            co_return false;
        }
        changes.append(QStringLiteral("set ") + key);
        values.insert(key, value);
        co_return true;
    }

    QCoro::Task<bool> remove(QString key) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (failingRemoves.contains(key)) {
            co_return false;
        }
        changes.append(QStringLiteral("remove ") + key);
        values.remove(key);
        co_return true;
    }
};

} // namespace orvu::test
