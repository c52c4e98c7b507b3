#pragma once

#include <QObject>

namespace orvu {

enum class SystemColorScheme { noPreference, dark, light };

// The desktop's appearance settings the application follows: light or dark, and whether
// animations are wanted (accessibility setting).
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] virtual SystemColorScheme colorScheme() const = 0;
    [[nodiscard]] virtual bool animationsEnabled() const = 0;
    [[nodiscard]] bool prefersDark() const { return colorScheme() == SystemColorScheme::dark; }

    // The process-wide instance: the desktop portal unless one was set (tests set a double).
    [[nodiscard]] static SystemAppearance* instance();
    // Does not take ownership; null goes back to the portal.
    static void setInstance(SystemAppearance* appearance);

Q_SIGNALS:
    void changed();
};

} // namespace orvu
