#pragma once

#include "core/clock.h"
#include "core/instant.h"
#include "models/moodle/timeline_item.h"
#include "platform/local_notifications.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <array>
#include <memory>
#include <optional>

namespace orvu {

class Preferences;

// Turns the learning-site deadlines into local notifications (up to nine per deadline, from three
// days to five minutes before it) and schedules the reminders the assistant created after the user
// confirmed them. Every changing operation waits for the previous one, whatever its outcome.
class DeadlineReminderService {
public:
    static inline const QString enabledKey = QStringLiteral("deadline_reminders.enabled");

    // Deadline reminders keep this bit clear, assistant reminders always have it set.
    static constexpr int assistantIdBit = 0x40000000;

    struct ReminderSpec {
        qint64 leadSeconds;
        const char* label;
    };
    static constexpr std::array<ReminderSpec, 9> reminderSpecs { {
        { 259200, "3 days" },
        { 86400, "24h" },
        { 43200, "12h" },
        { 21600, "6h" },
        { 10800, "3h" },
        { 3600, "1h" },
        { 1800, "30min" },
        { 900, "15min" },
        { 300, "5min" },
    } };

    struct ScheduledReminder {
        int id = 0;
        QString title;
        QString body;
        Instant fireAt;
        QString payload;
    };

    // On the process-wide notification facility.
    explicit DeadlineReminderService(std::shared_ptr<Preferences> preferences);
    DeadlineReminderService(std::shared_ptr<LocalNotifications> notifications, std::shared_ptr<Preferences> preferences,
        std::shared_ptr<Clock> clock = Clock::system());
    ~DeadlineReminderService();
    DeadlineReminderService(const DeadlineReminderService&) = delete;
    DeadlineReminderService& operator=(const DeadlineReminderService&) = delete;

    // The stored switch; false when absent. Not ordered with the other operations.
    [[nodiscard]] QCoro::Task<bool> loadEnabled();
    // A message when the permission was refused, else nothing.
    [[nodiscard]] QCoro::Task<std::optional<QString>> enable();
    [[nodiscard]] QCoro::Task<> disable();
    // Cancels every pending reminder, the assistant's included (sign-out).
    [[nodiscard]] QCoro::Task<> cancelAll();
    // Replaces the deadline reminders by those of the given timeline; does nothing while switched off.
    [[nodiscard]] QCoro::Task<> synchronize(QList<TimelineItem> items);
    [[nodiscard]] QCoro::Task<std::optional<QString>> scheduleAssistantReminder(
        QString title, Instant time, QString body);

    [[nodiscard]] static NotificationChannel deadlineChannel();
    [[nodiscard]] static NotificationChannel assistantChannel();
    [[nodiscard]] static NotificationInitializationSettings initializationSettings();
    [[nodiscard]] static NotificationPermissionRequest permissionRequest();

    [[nodiscard]] static QList<ScheduledReminder> buildPendingReminders(const QList<TimelineItem>& items, Instant now);
    [[nodiscard]] static int notificationIdFor(const TimelineItem& item, int leadIndex);
    [[nodiscard]] static int assistantNotificationId(Instant time, const QString& title);
    // "截止时间 MM-dd HH:mm" in local time.
    [[nodiscard]] static QString formatDue(Instant due);

private:
    struct State;
    std::shared_ptr<State> _state;
};

} // namespace orvu
