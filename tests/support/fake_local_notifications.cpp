/*
 * Each operation awaits _step first and touches its own records only afterwards, so a scripted
 * failure leaves the pending requests and the other records as they were.
 */
#include "support/fake_local_notifications.h"

#include "core/exceptions.h"

#include <QCoroTimer>

namespace orvu::test {

QCoro::Task<> FakeLocalNotifications::_step(QString operation)
{
    if (delay.count() > 0) {
        co_await QCoro::sleepFor(delay);
    }
    // The id after the colon is cut off before comparing: "cancel:7" fails when failing is
    // "cancel", while "cancelAll" does not. The throw comes before the log entry, so a failed call
    // is not logged.
    if (operation.section(QLatin1Char(':'), 0, 0) == failing) {
        throw PlatformException(QStringLiteral("fake"), QStringLiteral("通知服务出错"));
    }
    log.append(operation);
}

QCoro::Task<> FakeLocalNotifications::initialize(NotificationInitializationSettings settings)
{
    co_await _step(QStringLiteral("initialize"));
    initializations.append(settings);
}

QCoro::Task<std::optional<bool>> FakeLocalNotifications::requestPermission(NotificationPermissionRequest request)
{
    co_await _step(QStringLiteral("permission"));
    permissionRequests.append(request);
    co_return permissionAnswer;
}

QCoro::Task<QList<int>> FakeLocalNotifications::pendingIds()
{
    co_await _step(QStringLiteral("pending"));
    // Ids come in ascending order, as QMap sorts its keys.
    co_return pending.keys();
}

QCoro::Task<> FakeLocalNotifications::cancel(int id)
{
    co_await _step(QStringLiteral("cancel:%1").arg(id));
    pending.remove(id);
}

QCoro::Task<> FakeLocalNotifications::cancelAll()
{
    co_await _step(QStringLiteral("cancelAll"));
    pending.clear();
}

QCoro::Task<> FakeLocalNotifications::schedule(LocalNotificationRequest request)
{
    co_await _step(QStringLiteral("schedule:%1").arg(request.id));
    // A request whose id is already pending replaces the earlier one.
    pending.insert(request.id, std::move(request));
}

QCoro::Task<QString> FakeLocalNotifications::localTimeZoneName()
{
    co_await _step(QStringLiteral("timeZone"));
    co_return timeZoneName;
}

} // namespace orvu::test
