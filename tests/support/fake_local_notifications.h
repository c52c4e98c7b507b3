#pragma once

#include "platform/local_notifications.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <chrono>
#include <optional>

namespace orvu::test {

// A scripted local-notification facility: keeps pending requests in memory, logs every call,
// answers permission requests as told, and can fail or slow down any operation.
class FakeLocalNotifications final : public LocalNotifications {
public:
    QCoro::Task<> initialize(NotificationInitializationSettings settings) override;
    QCoro::Task<std::optional<bool>> requestPermission(NotificationPermissionRequest request) override;
    QCoro::Task<QList<int>> pendingIds() override;
    QCoro::Task<> cancel(int id) override;
    QCoro::Task<> cancelAll() override;
    QCoro::Task<> schedule(LocalNotificationRequest request) override;
    QCoro::Task<QString> localTimeZoneName() override;

    [[nodiscard]] QList<LocalNotificationRequest> pendingRequests() const { return pending.values(); }
    [[nodiscard]] QStringList operations() const { return log; }

    // Script.
    std::optional<bool> permissionAnswer = true;
    QString timeZoneName = QStringLiteral("Asia/Shanghai");
    // The operation name ("initialize", "permission", "pending", "cancel", "cancelAll", "schedule",
    // "timeZone") that raises a PlatformException.
    QString failing;
    // Each operation waits this long first, so overlapping callers would interleave.
    std::chrono::milliseconds delay { 0 };

    // Record.
    QMap<int, LocalNotificationRequest> pending;
    QStringList log;
    QList<NotificationInitializationSettings> initializations;
    QList<NotificationPermissionRequest> permissionRequests;

private:
    QCoro::Task<> _step(QString operation);
};

} // namespace orvu::test
