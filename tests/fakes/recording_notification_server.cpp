/*
 * Offers a notification service on a private session bus connection and keeps each Notify call in
 * a list for the test to inspect. The constructor connects, start() publishes the object and then
 * the name, and the destructor takes both back before closing the connection.
 */
#include "fakes/recording_notification_server.h"

#include "fakes/dbus_test_names.h"

namespace orvu::test {

// The suffixes keep several instances apart, both in Qt's table of connections and on the bus.
RecordingNotificationServer::RecordingNotificationServer(QStringList capabilities, QObject* parent)
    : QObject(parent)
    , _capabilities(std::move(capabilities))
    , _connectionName(QStringLiteral("orvu-recording-notifications-") + uniqueBusSuffix())
    , _serviceName(QStringLiteral("org.orvu.test.Notifications.") + uniqueBusSuffix())
    , _connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, _connectionName))
{
}

RecordingNotificationServer::~RecordingNotificationServer()
{
    if (_started) {
        _connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        _connection.unregisterService(_serviceName);
    }
    QDBusConnection::disconnectFromBus(_connectionName);
}

bool RecordingNotificationServer::start()
{
    if (!_connection.isConnected()) {
        return false;
    }
    // The object comes first, so a client that sees the name appear already finds something behind
    // it.
    _started = _connection.registerObject(
                   QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots)
        && _connection.registerService(_serviceName);
    return _started;
}

QString RecordingNotificationServer::unusedServiceName()
{
    return QStringLiteral("org.orvu.test.Absent.") + uniqueBusSuffix();
}

uint RecordingNotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
    const QString& summary, const QString& body, const QStringList& actions, const QVariantMap& hints,
    int expireTimeout)
{
    _received.append({ appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout });
    // Ids count up from 1 with the list, so the notification with id 3 is received()[2]. Zero is
    // never returned.
    return uint(_received.size());
}

QStringList RecordingNotificationServer::GetCapabilities() { return _capabilities; }

// Leaves the recorded notifications in place.
void RecordingNotificationServer::CloseNotification(uint) { }

QString RecordingNotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    vendor = QStringLiteral("orvu tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("recording-notification-server");
}

} // namespace orvu::test
