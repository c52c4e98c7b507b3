#pragma once

#include "core/json.h"
#include "core/write_chain.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace orvu {

class Preferences;

// The three live-activity settings (on or off, minutes before a class, minutes before a deadline).
// The desktop has no live activity of its own: the settings only travel in the widget snapshot.
class LiveActivityPreferenceController : public QObject {
    Q_OBJECT

public:
    using PreferencesLoader = std::function<QCoro::Task<std::shared_ptr<Preferences>>()>;

    static inline const QString enabledKey = QStringLiteral("app.notifications.ios_live_activity_enabled");
    static inline const QString classLeadMinutesKey
        = QStringLiteral("app.notifications.ios_live_activity_class_lead_minutes");
    static inline const QString deadlineLeadMinutesKey
        = QStringLiteral("app.notifications.ios_live_activity_deadline_lead_minutes");
    // Older builds stored the deadline lead in hours; read when the minutes key is absent, never written.
    static inline const QString legacyDeadlineLeadHoursKey
        = QStringLiteral("app.notifications.ios_live_activity_deadline_lead_hours");

    static constexpr int defaultClassLeadMinutes = 10;
    static constexpr int defaultDeadlineLeadMinutes = 720;

    explicit LiveActivityPreferenceController(std::shared_ptr<Preferences> preferences, QObject* parent = nullptr);
    explicit LiveActivityPreferenceController(PreferencesLoader loader, QObject* parent = nullptr);

    [[nodiscard]] bool enabled() const { return _enabled; }
    [[nodiscard]] int classLeadMinutes() const { return _classLeadMinutes; }
    [[nodiscard]] int deadlineLeadMinutes() const { return _deadlineLeadMinutes; }

    // Reads the stored settings; a setter called meanwhile wins.
    [[nodiscard]] QCoro::Task<> restore();
    // Each updates the setting at once and completes with its preference write.
    [[nodiscard]] QCoro::Task<> setEnabled(bool value);
    [[nodiscard]] QCoro::Task<> setClassLeadMinutes(qint64 minutes);
    [[nodiscard]] QCoro::Task<> setDeadlineLeadMinutes(qint64 minutes);

    // {"enabled", "classLeadMinutes", "deadlineLeadMinutes"} in this order.
    [[nodiscard]] Json toJson() const;

    // 0, or within 10 to 240; anything else gives 10.
    [[nodiscard]] static int validClassLeadMinutes(qint64 minutes);
    // 0, or within 5 to 2880; anything else gives 720.
    [[nodiscard]] static int validDeadlineLeadMinutes(qint64 minutes);

Q_SIGNALS:
    void changed();

private:
    template <typename T> void _apply(T& setting, T value);
    QCoro::Task<> _write(std::function<bool(Preferences&)> action);

    PreferencesLoader _loader;
    bool _enabled = true;
    int _classLeadMinutes = defaultClassLeadMinutes;
    int _deadlineLeadMinutes = defaultDeadlineLeadMinutes;
    quint64 _generation = 0;
    WriteChain _writes;
};

} // namespace orvu
