#pragma once

#include "core/clock.h"
#include "core/liveness.h"
#include "platform/local_notifications.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace orvu {

// Local notifications on a Linux desktop: the pending list lives in a per-user file, one timer
// waits for the earliest entry while the application runs, and due entries are shown through
// org.freedesktop.Notifications on the session bus. Entries that came due while the application
// was not running are dropped when the list is loaded.
class LinuxLocalNotifications final : public QObject, public LocalNotifications {
    Q_OBJECT

public:
    struct Options {
        // Empty: "local-notifications.json" in the application's per-user data directory.
        QString storePath;
        QString serviceName = QStringLiteral("org.freedesktop.Notifications");
        QString applicationName = QStringLiteral("掌上ORVU");
        // The .desktop file name, so the desktop shows the application's icon and name.
        QString desktopEntry = QStringLiteral("orvu");
        std::shared_ptr<Clock> clock;
    };

    LinuxLocalNotifications();
    explicit LinuxLocalNotifications(Options options, QObject* parent = nullptr);
    ~LinuxLocalNotifications() override;

    QCoro::Task<> initialize(NotificationInitializationSettings settings) override;
    QCoro::Task<std::optional<bool>> requestPermission(NotificationPermissionRequest request) override;
    QCoro::Task<QList<int>> pendingIds() override;
    QCoro::Task<> cancel(int id) override;
    QCoro::Task<> cancelAll() override;
    QCoro::Task<> schedule(LocalNotificationRequest request) override;
    QCoro::Task<QString> localTimeZoneName() override;

    [[nodiscard]] QString storePath() const { return _options.storePath; }
    [[nodiscard]] static QString defaultStorePath();

Q_SIGNALS:
    // A due entry was handed to the notification service (delivered or not).
    void notificationDispatched(int id, bool delivered);

private:
    void _load();
    void _store(const QList<LocalNotificationRequest>& pending);
    void _arm();
    void _deliverDue();
    QCoro::Task<> _show(LocalNotificationRequest request);

    Options _options;
    QList<LocalNotificationRequest> _pending; // sorted by fire time
    QTimer _timer;
    Liveness _liveness;
};

} // namespace orvu
