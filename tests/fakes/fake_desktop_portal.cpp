/*
 * Serves desktop settings over the session bus from a worker thread, while the test sets them from
 * its own thread. A test calls start, which exports the settings object and then claims the
 * service name. After that, Read looks values up in the same locked table that set fills. An
 * announced change is stored first and then broadcast as a signal on the same connection.
 */
#include "fakes/fake_desktop_portal.h"

#include "fakes/dbus_test_names.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPair>

namespace orvu::test {

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
// Must stay equal to the name in Q_CLASSINFO below: calls are matched against that one, and
// SettingChanged is sent under this one.
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

} // namespace

// The object on the bus; lives on the portal's thread, its values shared under a lock.
class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    void set(const QString& nameSpace, const QString& key, const QVariant& value)
    {
        QMutexLocker lock(&_mutex);
        _values.insert({ nameSpace, key }, value);
    }
    void setSingleWrapped(bool single)
    {
        QMutexLocker lock(&_mutex);
        _single = single;
    }

public Q_SLOTS:
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        QMutexLocker lock(&_mutex);
        const auto it = _values.constFind({ nameSpace, key });
        if (it == _values.constEnd()) {
            // The error takes the place of the normal reply, so the empty variant returned next
            // does not reach the caller.
            sendErrorReply(
                QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
            return {};
        }
        if (_single) {
            return QDBusVariant(it.value());
        }
        // The inner QDBusVariant is what makes the second layer; the outer one alone is the slot's
        // declared return type.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(it.value())));
    }

private:
    QMutex _mutex;
    QHash<QPair<QString, QString>, QVariant> _values;
    bool _single = false;
};

FakeDesktopPortal::FakeDesktopPortal()
    : _connectionName(QStringLiteral("orvu-fake-portal-") + uniqueBusSuffix())
    , _serviceName(QStringLiteral("org.orvu.test.Portal.") + uniqueBusSuffix())
    , _connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, _connectionName))
    , _settings(new FakePortalSettings)
{
    // Moving works only because the object has no parent; afterwards its slots run on the worker
    // thread.
    _settings->moveToThread(&_thread);
    QObject::connect(&_thread, &QThread::finished, _settings, &QObject::deleteLater);
    _thread.start();
}

FakeDesktopPortal::~FakeDesktopPortal()
{
    if (_started) {
        _connection.unregisterObject(kPath);
        _connection.unregisterService(_serviceName);
    }
    QDBusConnection::disconnectFromBus(_connectionName);
    // The settings object is deleted as the thread finishes, so the wait must end before the
    // members go.
    _thread.quit();
    _thread.wait();
}

bool FakeDesktopPortal::start()
{
    if (!_connection.isConnected()) {
        return false;
    }
    // The object goes first, so a client that sees the service name appear can already call it.
    _started = _connection.registerObject(kPath, _settings, QDBusConnection::ExportAllSlots)
        && _connection.registerService(_serviceName);
    return _started;
}

void FakeDesktopPortal::setSingleWrapped(bool single) { _settings->setSingleWrapped(single); }

void FakeDesktopPortal::set(const QString& nameSpace, const QString& key, const QVariant& value, bool announce)
{
    _settings->set(nameSpace, key, value);
    if (announce) {
        // The signal carries the value in one variant.
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        _connection.send(signal);
    }
}

} // namespace orvu::test

#include "fake_desktop_portal.moc"
