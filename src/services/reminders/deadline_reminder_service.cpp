/*
 * Turns timeline deadlines into scheduled local notifications, schedules single assistant
 * reminders, and keeps an on/off switch in the preferences. Changing operations run one after
 * another on a WriteChain inside a shared State, and each awaits a common initialization before it
 * touches notifications. Synchronizing cancels the pending deadline reminders and builds a new set
 * from the items and the current time. Both kinds of reminder share one id space split by a single
 * bit, which is how one set can be replaced while the other stays.
 */
#include "services/reminders/deadline_reminder_service.h"

#include "core/exceptions.h"
#include "core/shared_task.h"
#include "core/write_chain.h"
#include "platform/preferences.h"

#include <QTimeZone>

#include <algorithm>

namespace orvu {

namespace {

const QString kPermissionRefused = QStringLiteral("未授予系统通知权限，DDL 提醒未开启。");
const QString kTooSoon = QStringLiteral("提醒时间必须至少晚于现在 1 分钟。");
const QString kTooFar = QStringLiteral("提醒时间不能超过未来 366 天。");
constexpr qint64 kAssistantMinimumLeadSeconds = 60;
constexpr qint64 kAssistantMaximumLeadSeconds = 31622400; // 366 days

// Polynomial hash over the UTF-16 units: "ab" gives 97 * 31 + 98 = 3105. Masking in every round
// keeps h below 2^31 for the masks used here, so the multiplication cannot overflow a qint64. The
// result depends on the text alone, so equal keys get equal ids in every run.
qint64 hashKey(const QString& key, qint64 mask)
{
    qint64 h = 0;
    for (const QChar unit : key) {
        h = (h * 31 + unit.unicode()) & mask;
    }
    return h;
}

} // namespace

// Held by shared pointer from the service and from each queued lambda, so a queued step does not
// depend on the service object itself.
struct DeadlineReminderService::State {
    std::shared_ptr<LocalNotifications> notifications;
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<Clock> clock;
    SharedTask<void> initialization;
    WriteChain mutations;
    // The zone fire times are expressed in; UTC until the device's zone is found.
    QTimeZone zone = QTimeZone::utc();

    QCoro::Task<> ensureInitialized(std::shared_ptr<State> self)
    {
        // The first caller starts the work; later callers find a valid task and await that same
        // one.
        if (!initialization.isValid()) {
            initialization = SharedTask<void>(initialize(self));
        }
        auto running = initialization;
        co_await running;
    }

    static QCoro::Task<> initialize(std::shared_ptr<State> self)
    {
        // Only the zone lookup is guarded. A failure of the notifications' own initialize() below
        // still reaches the operation that is waiting.
        try {
            const QString name = co_await self->notifications->localTimeZoneName();
            const QTimeZone found(name.toUtf8());
            if (found.isValid()) {
                self->zone = found;
            }
        } catch (const std::exception&) {
            // The zone stays UTC; fire instants do not depend on it.
        }
        co_await self->notifications->initialize(initializationSettings());
    }

    // A message when refused; granted and "no such request" are both fine.
    QCoro::Task<std::optional<QString>> requestPermissions()
    {
        // Three answers are possible: true, false, or no value when there was no request to make.
        // Only an explicit false counts as a refusal.
        const std::optional<bool> granted = co_await notifications->requestPermission(permissionRequest());
        if (granted.has_value() && !*granted) {
            co_return kPermissionRefused;
        }
        co_return std::nullopt;
    }

    QCoro::Task<> cancelDeadlineReminders()
    {
        const QList<int> ids = co_await notifications->pendingIds();
        for (const int id : ids) {
            // Assistant reminders carry the bit and are skipped: id 0x40000005 stays, id 5 is
            // cancelled.
            if ((id & assistantIdBit) == 0) {
                co_await notifications->cancel(id);
            }
        }
    }

    [[nodiscard]] bool loadEnabled() const { return preferences->getBool(enabledKey).value_or(false); }

    void storeEnabled(bool value) const
    {
        // A failed save becomes an exception, so the calling operation stops here instead of going
        // on with a switch that was not stored.
        if (!preferences->setBool(enabledKey, value)) {
            throw PlatformException(QStringLiteral("preferences"), QStringLiteral("DDL 提醒设置无法保存。"));
        }
    }
};

DeadlineReminderService::DeadlineReminderService(std::shared_ptr<Preferences> preferences)
    : DeadlineReminderService(LocalNotifications::instance(), std::move(preferences))
{
}

DeadlineReminderService::DeadlineReminderService(std::shared_ptr<LocalNotifications> notifications,
    std::shared_ptr<Preferences> preferences, std::shared_ptr<Clock> clock)
    : _state(std::make_shared<State>())
{
    _state->notifications = std::move(notifications);
    _state->preferences = std::move(preferences);
    _state->clock = clock ? std::move(clock) : Clock::system();
}

DeadlineReminderService::~DeadlineReminderService() = default;

NotificationChannel DeadlineReminderService::deadlineChannel()
{
    return { QStringLiteral("ddl_reminders"), QStringLiteral("DDL reminders"),
        QStringLiteral("Upcoming iVelta deadline reminders"), true, true, false };
}

NotificationChannel DeadlineReminderService::assistantChannel()
{
    return { QStringLiteral("mirel_reminders"), QStringLiteral("Mirel提醒"),
        QStringLiteral("由你确认后创建的Mirel本地提醒"), true, true, false };
}

NotificationInitializationSettings DeadlineReminderService::initializationSettings()
{
    // Nothing is asked at initialisation; notifications show while the window is in front too.
    return NotificationInitializationSettings {};
}

NotificationPermissionRequest DeadlineReminderService::permissionRequest()
{
    NotificationPermissionRequest request;
    request.alert = true;
    request.sound = true;
    return request;
}

QCoro::Task<bool> DeadlineReminderService::loadEnabled() { co_return _state->loadEnabled(); }

// Stores the switch as on only after the permission step. On a refusal it is stored as off and
// leftover deadline reminders are cancelled. Nothing is scheduled here; that is left to a later
// synchronize().
QCoro::Task<std::optional<QString>> DeadlineReminderService::enable()
{
    auto state = _state;
    return state->mutations.enqueue([state]() -> QCoro::Task<std::optional<QString>> {
        co_await state->ensureInitialized(state);
        const std::optional<QString> refused = co_await state->requestPermissions();
        if (!refused) {
            state->storeEnabled(true);
            co_return std::nullopt;
        }
        state->storeEnabled(false);
        co_await state->cancelDeadlineReminders();
        co_return refused;
    });
}

QCoro::Task<> DeadlineReminderService::disable()
{
    auto state = _state;
    return state->mutations.enqueue([state]() -> QCoro::Task<> {
        // Saved before the awaits, so a later synchronize() returns early even if the cancelling
        // below fails.
        state->storeEnabled(false);
        co_await state->ensureInitialized(state);
        co_await state->cancelDeadlineReminders();
    });
}

// Leaves the switch as it is, so a later synchronize() schedules deadlines again if it is still
// on.
QCoro::Task<> DeadlineReminderService::cancelAll()
{
    auto state = _state;
    return state->mutations.enqueue([state]() -> QCoro::Task<> {
        co_await state->ensureInitialized(state);
        co_await state->notifications->cancelAll();
    });
}

QCoro::Task<> DeadlineReminderService::synchronize(QList<TimelineItem> items)
{
    auto state = _state;
    return state->mutations.enqueue([state, items = std::move(items)]() -> QCoro::Task<> {
        // Read when the step runs, not when it was queued, so an enable() or disable() ahead of it
        // in the chain is taken into account.
        if (!state->loadEnabled()) {
            co_return;
        }
        co_await state->ensureInitialized(state);
        // The due time is part of each id, so a moved deadline gets new ids. Without this step its
        // old reminders would stay pending beside the new ones.
        co_await state->cancelDeadlineReminders();
        const auto reminders = buildPendingReminders(items, state->clock->now());
        for (const auto& reminder : reminders) {
            LocalNotificationRequest request;
            request.id = reminder.id;
            request.title = reminder.title;
            request.body = reminder.body;
            request.payload = reminder.payload;
            request.channel = deadlineChannel();
            request.fireAt = reminder.fireAt;
            request.timeZone = state->zone;
            co_await state->notifications->schedule(std::move(request));
        }
    });
}

// Works independently of the deadline switch: only the time limits and the permission decide.
// Returns a message when refused, nothing when scheduled.
QCoro::Task<std::optional<QString>> DeadlineReminderService::scheduleAssistantReminder(
    QString title, Instant time, QString body)
{
    auto state = _state;
    return state->mutations.enqueue(
        [state, title = std::move(title), time, body = std::move(body)]() -> QCoro::Task<std::optional<QString>> {
            // Taken inside the queued step, so time spent waiting in the chain counts against the
            // minimum lead.
            const Instant now = state->clock->now();
            // The lower limit is exclusive and the upper one inclusive: exactly 60 seconds ahead
            // is refused, exactly 366 days ahead is accepted.
            if (time <= now.addSeconds(kAssistantMinimumLeadSeconds)) {
                co_return kTooSoon;
            }
            if (time > now.addSeconds(kAssistantMaximumLeadSeconds)) {
                co_return kTooFar;
            }
            co_await state->ensureInitialized(state);
            std::optional<QString> refused = co_await state->requestPermissions();
            if (refused) {
                // The shared refusal text speaks of deadline reminders, so that phrase is swapped
                // for the general one. If the phrase is not found, the text is returned unchanged.
                const qsizetype at = refused->indexOf(QStringLiteral("DDL 提醒"));
                if (at >= 0) {
                    refused->replace(at, QStringLiteral("DDL 提醒").size(), QStringLiteral("本地提醒"));
                }
                co_return refused;
            }
            LocalNotificationRequest request;
            request.id = assistantNotificationId(time, title);
            request.title = title;
            request.body = body;
            request.payload = QStringLiteral("assistant-reminder:%1").arg(request.id);
            request.channel = assistantChannel();
            request.fireAt = time;
            request.timeZone = state->zone;
            co_await state->notifications->schedule(std::move(request));
            co_return std::nullopt;
        });
}

// Depends only on its arguments. An item due in two hours yields four reminders, at 1h, 30min,
// 15min and 5min before, because the longer leads already lie in the past.
QList<DeadlineReminderService::ScheduledReminder> DeadlineReminderService::buildPendingReminders(
    const QList<TimelineItem>& items, Instant now)
{
    QList<ScheduledReminder> reminders;
    for (const auto& item : items) {
        // Only the due time counts; the site's overdue flag is not consulted.
        if (!item.time || !(*item.time > now)) {
            continue;
        }
        const Instant due = *item.time;
        const QString name = item.name.trimmed();
        const QString course = item.courseName.trimmed();
        for (int i = 0; i < int(reminderSpecs.size()); ++i) {
            const Instant fire = due.addSeconds(-reminderSpecs[i].leadSeconds);
            // A fire time equal to now is dropped too: with exactly one hour left, the first
            // reminder is the 30min one.
            if (!(fire > now)) {
                continue;
            }
            ScheduledReminder reminder;
            reminder.id = notificationIdFor(item, i);
            reminder.title = name.isEmpty() ? QStringLiteral("DDL 即将截止") : name;
            reminder.body = (course.isEmpty() ? QStringLiteral("iVelta") : course) + QStringLiteral(" · ")
                + QString::fromUtf8(reminderSpecs[i].label) + QStringLiteral(" 后截止\n") + formatDue(due);
            reminder.fireAt = fire;
            reminder.payload = item.url;
            reminders.append(std::move(reminder));
        }
    }
    // The stable sort keeps reminders with the same fire time in timeline order.
    std::stable_sort(reminders.begin(), reminders.end(),
        [](const ScheduledReminder& a, const ScheduledReminder& b) { return a.fireAt < b.fireAt; });
    return reminders;
}

// The lead index is part of the key, so the reminders of one deadline get different keys. An item
// without a due time is hashed with 0 in its place.
int DeadlineReminderService::notificationIdFor(const TimelineItem& item, int leadIndex)
{
    const qint64 dueMs = item.time ? item.time->millisecondsSinceEpoch() : 0;
    const QString key = QStringLiteral("%1:%2:%3:%4:%5")
                            .arg(item.id)
                            .arg(item.courseId)
                            .arg(item.instanceId)
                            .arg(dueMs)
                            .arg(leadIndex);
    // The last mask clears assistantIdBit, which cancelDeadlineReminders() relies on to recognise
    // these ids.
    return int(hashKey(key, 0x7FFFFFFF) & 0x3FFFFFFF);
}

int DeadlineReminderService::assistantNotificationId(Instant time, const QString& title)
{
    const QString key = title + QStringLiteral(":") + QString::number(time.microsecondsSinceEpoch());
    // The hash fills the lower 30 bits and the bit is then set, so a hash of 5 becomes 0x40000005.
    // Results stay within 0x40000000 to 0x7FFFFFFF and are positive as an int.
    return int(hashKey(key, 0x3FFFFFFF) | assistantIdBit);
}

QString DeadlineReminderService::formatDue(Instant due)
{
    return QStringLiteral("截止时间 ") + due.toLocalDateTime().toString(QStringLiteral("MM-dd HH:mm"));
}

} // namespace orvu
