#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace orvu::test {

// An org.freedesktop.Notifications server on its own connection to the session bus, under a
// name of its own (tests run side by side on one bus). It records every Notify call.
class RecordingNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    explicit RecordingNotificationServer(
        QStringList capabilities = { QStringLiteral("body") }, QObject* parent = nullptr);
    ~RecordingNotificationServer() override;

    // False when no session bus is reachable.
    [[nodiscard]] bool start();
    [[nodiscard]] QString serviceName() const { return _serviceName; }
    [[nodiscard]] const QList<Notification>& received() const { return _received; }

    // A name that nobody owns on the bus.
    [[nodiscard]] static QString unusedServiceName();

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
        const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

private:
    QStringList _capabilities;
    QString _connectionName;
    QString _serviceName;
    QDBusConnection _connection;
    QList<Notification> _received;
    bool _started = false;
};

} // namespace orvu::test
