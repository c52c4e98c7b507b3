#pragma once

#include <QDBusConnection>
#include <QString>
#include <QThread>
#include <QVariant>

#include <memory>

namespace orvu::test {

class FakePortalSettings;

// The desktop portal's settings interface (org.freedesktop.portal.Settings) on its own connection to
// the session bus, under a name of its own. It answers on a thread of its own, since the application
// reads the portal with a blocking call. Read answers like the portal: the value wrapped in two
// variants (one with setSingleWrapped, as newer portals do), NotFound for a setting it does not have.
class FakeDesktopPortal {
public:
    FakeDesktopPortal();
    ~FakeDesktopPortal();
    FakeDesktopPortal(const FakeDesktopPortal&) = delete;
    FakeDesktopPortal& operator=(const FakeDesktopPortal&) = delete;

    // False when no session bus is reachable.
    [[nodiscard]] bool start();
    [[nodiscard]] QString serviceName() const { return _serviceName; }
    void setSingleWrapped(bool single);
    // Sets the value Read gives; with announce, also sends SettingChanged as the portal does.
    void set(const QString& nameSpace, const QString& key, const QVariant& value, bool announce = false);

private:
    QString _connectionName;
    QString _serviceName;
    QDBusConnection _connection;
    QThread _thread;
    FakePortalSettings* _settings;
    bool _started = false;
};

} // namespace orvu::test
