/*
 * Wraps the real preferences adapter so that tests can delay, count, log and refuse its calls.
 * Each coroutine first yields to the event loop, then applies the refusals chosen for its key, and
 * then forwards to the adapter. Seeding and values() go straight to the preferences, so they
 * neither wait nor show up in the records.
 */
#pragma once

#include "services/ta_courses/shared_preferences_ta_course_store.h"
#include "support/in_memory_preferences.h"

#include <QCoroTimer>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <memory>

namespace orvu::test {

// The real preferences adapter over in-memory preferences, answering on a later turn of the
// event loop (so interleavings are real), logging every change and refusing chosen keys.
class ScriptedTaCourseStore final : public TaCoursePreferencesStore {
public:
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    QStringList changes; // "set <key>" / "remove <key>", successful ones
    QSet<QString> failingWrites;
    QSet<QString> failingRemoves;
    // Reads begun per key, including those that find nothing.
    QMap<QString, int> reads;

    void seed(const QString& key, const QString& value) { preferences->seed(key, value); }
    [[nodiscard]] const QMap<QString, QString>& values() const { return preferences->values(); }
    // Makes the preferences themselves fail, so the refusal passes through the real adapter;
    // failingWrites stops a write before it gets there.
    void setFailWrites(bool fail) { preferences->setFailWrites(fail); }

    QCoro::Task<std::optional<QString>> getString(QString key) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        ++reads[key];
        co_return co_await _inner.getString(key);
    }

    QCoro::Task<bool> setString(QString key, QString value) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (failingWrites.contains(key)) {
            co_return false;
        }
        const bool written = co_await _inner.setString(key, value);
        if (written) {
            changes.append(QStringLiteral("set ") + key);
        }
        co_return written;
    }

    QCoro::Task<bool> remove(QString key) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (failingRemoves.contains(key)) {
            co_return false;
        }
        const bool removed = co_await _inner.remove(key);
        if (removed) {
            changes.append(QStringLiteral("remove ") + key);
        }
        co_return removed;
    }

private:
    // Must stay below preferences, which its initializer copies; assigning another object to
    // preferences later would not reach the adapter.
    SharedPreferencesTaCourseStore _inner { [prefs = preferences] { return std::shared_ptr<Preferences>(prefs); } };
};

} // namespace orvu::test
