/*
 * Tracks the desktop's color scheme and animation setting over the session bus. The constructor
 * reads both once, then subscribes to the portal's change signal, from which _settingChanged
 * updates the same two fields and emits changed. A read that yields nothing leaves the field at
 * its default. SystemAppearance::instance hands out one shared portal object unless setInstance
 * has put another in its place.
 */
#include "platform/portal_system_appearance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QPointer>

#include <optional>

namespace orvu {

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
// Limits each blocking Read call; the constructor makes up to two, on the thread that creates the
// object.
constexpr int kTimeoutMs = 300;

// The portal wraps values in one or two variants depending on its version.
QVariant unwrap(QVariant value)
{
    // Peels off one layer per turn; a value that is not wrapped comes back unchanged.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

std::optional<QVariant> readSetting(const QString& service, const QString& nameSpace, const QString& key)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Gives up before sending anything when nobody owns the name, since a call could make the bus
    // start the service.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service)) {
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, kPath, kInterface, QStringLiteral("Read"));
    call << nameSpace << key;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
    // An error reply, which includes a timeout, counts the same as a missing setting.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return unwrap(reply.arguments().constFirst());
}

// Not owned: whoever sets it keeps it alive while it is in use, and setting null brings the portal
// object back.
SystemAppearance* g_override = nullptr;

} // namespace

SystemColorScheme PortalSystemAppearance::schemeFromPortal(uint value)
{
    switch (value) {
    case 1:
        return SystemColorScheme::dark;
    case 2:
        return SystemColorScheme::light;
    default:
        return SystemColorScheme::noPreference;
    }
}

PortalSystemAppearance::PortalSystemAppearance(QObject* parent)
    : PortalSystemAppearance(kPortalService, parent)
{
}

PortalSystemAppearance::PortalSystemAppearance(QString serviceName, QObject* parent)
    : SystemAppearance(parent)
    , _service(std::move(serviceName))
{
    if (const auto scheme = readSetting(_service, kAppearance, QStringLiteral("color-scheme"))) {
        _scheme = schemeFromPortal(scheme->toUInt());
    }
    if (const auto animations = readSetting(_service, kGnomeInterface, QStringLiteral("enable-animations"))) {
        _animations = animations->toBool();
    }
    // The slot is matched by its text at run time, so its name and parameter types must be changed
    // here and in the header together.
    QDBusConnection::sessionBus().connect(_service, kPath, kInterface, QStringLiteral("SettingChanged"), this,
        SLOT(_settingChanged(QString, QString, QDBusVariant)));
}

void PortalSystemAppearance::_settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    const QVariant v = unwrap(value.variant());
    if (nameSpace == kAppearance && key == QLatin1String("color-scheme")) {
        _scheme = schemeFromPortal(v.toUInt());
    } else if (nameSpace == kGnomeInterface && key == QLatin1String("enable-animations")) {
        _animations = v.toBool();
    } else {
        // The signal carries every portal setting; others must not reach the listeners of changed.
        return;
    }
    Q_EMIT changed();
}

SystemAppearance* SystemAppearance::instance()
{
    if (g_override) {
        return g_override;
    }
    // The application object owns the instance and deletes it; the pointer then turns null, and a
    // later call makes a new one.
    static QPointer<PortalSystemAppearance> portal;
    if (!portal) {
        portal = new PortalSystemAppearance(QCoreApplication::instance());
    }
    return portal;
}

void SystemAppearance::setInstance(SystemAppearance* appearance) { g_override = appearance; }

} // namespace orvu
