/*
 * Holds the process-wide notifications object in one shared slot, filled by instance() on first
 * use, replaced by setInstance() and, for the default object, emptied when the application object
 * is destroyed.
 */
#include "platform/local_notifications.h"

#include "platform/linux_local_notifications.h"

#include <QCoreApplication>

namespace orvu {

namespace {

std::shared_ptr<LocalNotifications>& registered()
{
    static std::shared_ptr<LocalNotifications> notifications;
    return notifications;
}

} // namespace

std::shared_ptr<LocalNotifications> LocalNotifications::instance()
{
    auto& notifications = registered();
    if (!notifications) {
        notifications = std::make_shared<LinuxLocalNotifications>();
        // Its timer must not outlive the application object.
        qAddPostRoutine([] { registered().reset(); });
    }
    return notifications;
}

void LocalNotifications::setInstance(std::shared_ptr<LocalNotifications> notifications)
{
    // Null empties the slot, so the next instance() creates the default again.
    registered() = std::move(notifications);
}

} // namespace orvu
