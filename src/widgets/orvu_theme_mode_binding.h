#pragma once

#include "theme/orvu_color_scheme.h"
#include "theme/orvu_theme_data.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

namespace orvu {

class AppThemeModeController;
class SystemAppearance;

// Shows AppTheme::light() or AppTheme::dark() by the controller's theme mode, following the desktop's
// light/dark setting while the mode is system. The theme goes on the scope, or on the whole
// application when there is none; it is installed again only when the brightness changes.
class OrvuThemeModeBinding : public QObject {
    Q_OBJECT
public:
    // Without a system appearance the process-wide one (the desktop portal) is followed.
    OrvuThemeModeBinding(AppThemeModeController* controller, SystemAppearance* system = nullptr,
        QWidget* scope = nullptr, QObject* parent = nullptr);

    [[nodiscard]] Brightness brightness() const;

    // A switch between light and dark cross-fades from the old look over this time (the root uses
    // 200 ms); none by default, and none while the desktop asks for no animations.
    void setTransition(std::chrono::milliseconds duration) { _transition = duration; }
    // Shows these two forms instead of AppTheme::light() and dark() (a study window's monochrome).
    void setThemes(std::shared_ptr<const OrvuThemeData> light, std::shared_ptr<const OrvuThemeData> dark);

private:
    void _crossFade(QWidget* window) const;

    void _apply();

    QPointer<AppThemeModeController> _controller;
    QPointer<SystemAppearance> _system;
    QPointer<QWidget> _scope;
    bool _scoped;
    std::shared_ptr<const OrvuThemeData> _light;
    std::shared_ptr<const OrvuThemeData> _dark;
    std::optional<Brightness> _shown;
    std::chrono::milliseconds _transition { 0 };
};

} // namespace orvu
