#pragma once

#include "platform/system_appearance.h"

#include <QDBusVariant>
#include <QString>

namespace orvu {

// Reads "color-scheme" of "org.freedesktop.appearance" and GNOME's "enable-animations" through
// the desktop portal's settings (Qt 6.4 cannot tell dark from light), and follows their changes.
// Without a portal: no preference (light) and animations on.
class PortalSystemAppearance final : public SystemAppearance {
    Q_OBJECT
public:
    static inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");

    explicit PortalSystemAppearance(QObject* parent = nullptr);
    // Asks another bus name than the portal's (tests run their own portal under a name of its own).
    PortalSystemAppearance(QString serviceName, QObject* parent);

    [[nodiscard]] SystemColorScheme colorScheme() const override { return _scheme; }
    [[nodiscard]] bool animationsEnabled() const override { return _animations; }

    // The portal's color-scheme value: 1 dark, 2 light, anything else no preference.
    [[nodiscard]] static SystemColorScheme schemeFromPortal(uint value);

private Q_SLOTS:
    void _settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    QString _service;
    SystemColorScheme _scheme = SystemColorScheme::noPreference;
    bool _animations = true;
};

} // namespace orvu
