#pragma once

#include "core/instant.h"

#include <QList>
#include <QString>
#include <QTimeZone>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace orvu {

// What a permission request asks for.
struct NotificationPermissionRequest {
    bool alert = false;
    bool sound = false;
    bool badge = false;
    bool provisional = false;
    bool critical = false;
};

struct NotificationInitializationSettings {
    // Permissions asked for while initialising; all off means initialising never prompts.
    NotificationPermissionRequest requestOnInitialize;
    // How notifications are presented while the application is in front.
    bool presentAlert = true;
    bool presentSound = true;
    bool presentBadge = true;
    bool presentBanner = true;
    bool presentList = true;
};

struct NotificationChannel {
    QString id;
    QString name;
    QString description;
    bool alert = true;
    bool sound = true;
    bool badge = false;
};

struct LocalNotificationRequest {
    int id = 0;
    QString title;
    QString body;
    QString payload;
    NotificationChannel channel;
    Instant fireAt;
    // The zone the fire time was expressed in; the notification fires at the instant itself.
    QTimeZone timeZone = QTimeZone::utc();
};

// The operating system's scheduled local notifications. Scheduling an id that is pending
// replaces the pending request.
class LocalNotifications {
public:
    virtual ~LocalNotifications() = default;

    [[nodiscard]] virtual QCoro::Task<> initialize(NotificationInitializationSettings settings) = 0;
    // Granted (true), refused (false), or nothing where the platform has no such request.
    [[nodiscard]] virtual QCoro::Task<std::optional<bool>> requestPermission(NotificationPermissionRequest request) = 0;
    [[nodiscard]] virtual QCoro::Task<QList<int>> pendingIds() = 0;
    [[nodiscard]] virtual QCoro::Task<> cancel(int id) = 0;
    [[nodiscard]] virtual QCoro::Task<> cancelAll() = 0;
    [[nodiscard]] virtual QCoro::Task<> schedule(LocalNotificationRequest request) = 0;
    // The IANA name of the device's time zone ("Asia/Shanghai").
    [[nodiscard]] virtual QCoro::Task<QString> localTimeZoneName() = 0;

    // The process-wide instance: the one the host registered, else the Linux one, made on first use.
    [[nodiscard]] static std::shared_ptr<LocalNotifications> instance();
    static void setInstance(std::shared_ptr<LocalNotifications> notifications);
};

} // namespace orvu
