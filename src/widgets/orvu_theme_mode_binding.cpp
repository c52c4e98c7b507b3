#include "widgets/orvu_theme_mode_binding.h"

#include "platform/system_appearance.h"
#include "state/app_theme_mode_controller.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"

namespace orvu {

OrvuThemeModeBinding::OrvuThemeModeBinding(AppThemeModeController* controller, SystemAppearance* system,
                                           QWidget* scope, QObject* parent)
    : QObject(parent)
    , _controller(controller)
    , _system(system ? system : SystemAppearance::instance())
    , _scope(scope)
    , _scoped(scope != nullptr)
    , _light(std::make_shared<const OrvuThemeData>(AppTheme::light()))
    , _dark(std::make_shared<const OrvuThemeData>(AppTheme::dark()))
{
    if (_controller) {
        connect(_controller, &AppThemeModeController::changed, this, &OrvuThemeModeBinding::_apply);
    }
    if (_system) {
        connect(_system, &SystemAppearance::changed, this, &OrvuThemeModeBinding::_apply);
    }
    _apply();
}

Brightness OrvuThemeModeBinding::brightness() const
{
    if (_controller && _system) {
        return _controller->effectiveBrightness(*_system);
    }
    if (_controller && _controller->themeMode() == AppThemeMode::dark) {
        return Brightness::dark;
    }
    return Brightness::light;
}

void OrvuThemeModeBinding::_apply()
{
    if (_scoped && !_scope) {
        return;
    }
    const Brightness now = brightness();
    if (_shown == now) {
        // The appearance controller also notifies for settings that are not the theme.
        return;
    }
    _shown = now;
    const auto& theme = now == Brightness::dark ? _dark : _light;
    if (_scoped) {
        OrvuTheme::install(_scope, theme);
    } else {
        OrvuTheme::installApplication(theme);
    }
}

} // namespace orvu
