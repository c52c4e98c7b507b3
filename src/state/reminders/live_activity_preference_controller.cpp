/*
 * Holds three settings in memory and mirrors them in the preferences. Setters change memory at
 * once and queue the write on a chain, while a restore applies what it read only if no setter ran
 * in between, which a generation counter shows. Numbers from callers and from the store pass the
 * same range checks, and changed() is emitted only when a value really differs.
 */
#include "state/reminders/live_activity_preference_controller.h"

#include "core/exceptions.h"
#include "platform/preferences.h"

#include <QPointer>

namespace orvu {

LiveActivityPreferenceController::LiveActivityPreferenceController(
    std::shared_ptr<Preferences> preferences, QObject* parent)
    : LiveActivityPreferenceController(
        PreferencesLoader([preferences]() -> QCoro::Task<std::shared_ptr<Preferences>> { co_return preferences; }),
        parent)
{
}

LiveActivityPreferenceController::LiveActivityPreferenceController(PreferencesLoader loader, QObject* parent)
    : QObject(parent)
    , _loader(std::move(loader))
{
}

int LiveActivityPreferenceController::validClassLeadMinutes(qint64 minutes)
{
    // Out-of-range input is replaced by the default, not clamped: 240 stays, 241 gives 10.
    // Narrowing a caller's value to int happens only after the range test, so a huge qint64 cannot
    // wrap into range.
    return minutes == 0 || (minutes >= 10 && minutes <= 240) ? int(minutes) : defaultClassLeadMinutes;
}

int LiveActivityPreferenceController::validDeadlineLeadMinutes(qint64 minutes)
{
    return minutes == 0 || (minutes >= 5 && minutes <= 2880) ? int(minutes) : defaultDeadlineLeadMinutes;
}

QCoro::Task<> LiveActivityPreferenceController::restore()
{
    // The controller can be destroyed, or a setter called, while the loader runs; self and the
    // generation reveal either. The loader is copied to a local so that its captures outlive the
    // controller during the wait.
    QPointer<LiveActivityPreferenceController> self(this);
    const quint64 generation = _generation;
    const auto loader = _loader;
    const std::shared_ptr<Preferences> preferences = co_await loader();
    if (!self || _generation != generation) {
        co_return;
    }
    const bool enabled = preferences->getBool(enabledKey).value_or(true);
    const int classLead
        = validClassLeadMinutes(preferences->getInt(classLeadMinutesKey).value_or(defaultClassLeadMinutes));
    // 12 stored hours give 720 minutes and 48 give 2880. 49 give 2940, which the range check below
    // turns into 720, just as it does the -1.
    std::optional<qint64> deadlineMinutes = preferences->getInt(deadlineLeadMinutesKey);
    if (!deadlineMinutes) {
        const std::optional<qint64> hours = preferences->getInt(legacyDeadlineLeadHoursKey);
        if (hours) {
            // Hours beyond the valid range would overflow when multiplied; they are invalid anyway.
            deadlineMinutes = *hours >= 0 && *hours <= 2880 ? *hours * 60 : -1;
        }
    }
    const int deadlineLead = validDeadlineLeadMinutes(deadlineMinutes.value_or(defaultDeadlineLeadMinutes));
    if (enabled == _enabled && classLead == _classLeadMinutes && deadlineLead == _deadlineLeadMinutes) {
        co_return;
    }
    _enabled = enabled;
    _classLeadMinutes = classLead;
    _deadlineLeadMinutes = deadlineLead;
    Q_EMIT changed();
}

template <typename T> void LiveActivityPreferenceController::_apply(T& setting, T value)
{
    // Every setter counts, so a restore still waiting for the store leaves the values alone.
    ++_generation;
    if (value != setting) {
        setting = value;
        Q_EMIT changed();
    }
}

QCoro::Task<> LiveActivityPreferenceController::setEnabled(bool value)
{
    // This is a plain function, not a coroutine: memory is updated before the call returns, and
    // the write is queued even when the value was already set.
    _apply(_enabled, value);
    return _write([value](Preferences& preferences) { return preferences.setBool(enabledKey, value); });
}

QCoro::Task<> LiveActivityPreferenceController::setClassLeadMinutes(qint64 minutes)
{
    const int value = validClassLeadMinutes(minutes);
    _apply(_classLeadMinutes, value);
    return _write([value](Preferences& preferences) { return preferences.setInt(classLeadMinutesKey, value); });
}

QCoro::Task<> LiveActivityPreferenceController::setDeadlineLeadMinutes(qint64 minutes)
{
    const int value = validDeadlineLeadMinutes(minutes);
    _apply(_deadlineLeadMinutes, value);
    return _write([value](Preferences& preferences) { return preferences.setInt(deadlineLeadMinutesKey, value); });
}

QCoro::Task<> LiveActivityPreferenceController::_write(std::function<bool(Preferences&)> action)
{
    // Writes reach the store in the order of the setter calls; a failure reaches only its own caller.
    return _writes.enqueue([loader = _loader, action = std::move(action)]() -> QCoro::Task<> {
        // The queued step works on its own copy of the loader and does not use the controller. A
        // false from the action becomes an exception for whoever awaits the write.
        const std::shared_ptr<Preferences> preferences = co_await loader();
        if (!action(*preferences)) {
            throw PlatformException(QStringLiteral("preferences"), QStringLiteral("实时活动设置无法保存。"));
        }
    });
}

Json LiveActivityPreferenceController::toJson() const
{
    Json json = Json::object();
    json["enabled"] = _enabled;
    json["classLeadMinutes"] = _classLeadMinutes;
    json["deadlineLeadMinutes"] = _deadlineLeadMinutes;
    return json;
}

} // namespace orvu
