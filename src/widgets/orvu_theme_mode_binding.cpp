/*
 * Picks light or dark from the theme mode controller and the system appearance and installs the
 * matching theme on one widget or on the whole application. Both sources report to _apply(), which
 * compares the result with _shown and does nothing when the brightness is the same. On a real
 * switch it first lays a picture of the old look over the affected windows and then installs the
 * new theme beneath it. Each ThemeFade belongs to its window and removes itself when its animation
 * ends.
 */
#include "widgets/orvu_theme_mode_binding.h"

#include "platform/system_appearance.h"
#include "state/app_theme_mode_controller.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"

#include <QApplication>
#include <QPainter>
#include <QVariantAnimation>

namespace orvu {

namespace {

// A picture of the window as it looked before the switch, fading out over the new look. It takes
// no input, so the window stays usable while it fades.
class ThemeFade : public QWidget {
public:
    ThemeFade(QWidget* window, QPixmap before, std::chrono::milliseconds duration)
        : QWidget(window)
        , _before(std::move(before))
    {
        setObjectName(QStringLiteral("orvu-theme-transition"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(window->rect());
        auto* animation = new QVariantAnimation(this);
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        animation->setDuration(int(duration.count()));
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _opacity = v.toDouble();
            update();
        });
        connect(animation, &QAbstractAnimation::finished, this, &QObject::deleteLater);
        show();
        // The picture has to lie above the window's other children, or the new look would show
        // through at once.
        raise();
        animation->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(_opacity);
        painter.drawPixmap(0, 0, _before);
    }

private:
    QPixmap _before;
    double _opacity = 1.0;
};

} // namespace

OrvuThemeModeBinding::OrvuThemeModeBinding(
    AppThemeModeController* controller, SystemAppearance* system, QWidget* scope, QObject* parent)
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

void OrvuThemeModeBinding::setThemes(
    std::shared_ptr<const OrvuThemeData> light, std::shared_ptr<const OrvuThemeData> dark)
{
    _light = std::move(light);
    _dark = std::move(dark);
    // Forgetting the shown brightness gets _apply() past its equality check, so the new forms are
    // installed even when light or dark stays the same. It also counts as a first showing, so no
    // fade runs.
    _shown.reset();
    _apply();
}

Brightness OrvuThemeModeBinding::brightness() const
{
    if (_controller && _system) {
        return _controller->effectiveBrightness(*_system);
    }
    // Without a system appearance only an explicit dark mode gives dark; a mode that follows the
    // system falls back to light.
    if (_controller && _controller->themeMode() == AppThemeMode::dark) {
        return Brightness::dark;
    }
    return Brightness::light;
}

void OrvuThemeModeBinding::_apply()
{
    // _scope turns null when its widget is destroyed, while _scoped remembers that there was one.
    // Without this check a binding made for one widget would go on to theme the whole application.
    if (_scoped && !_scope) {
        return;
    }
    const Brightness now = brightness();
    if (_shown == now) {
        // The appearance controller also notifies for settings that are not the theme.
        return;
    }
    const bool switching = _shown.has_value();
    _shown = now;
    // The old look must be captured before the theme is installed below, as afterwards there would
    // be nothing left to fade from.
    if (switching) {
        if (_scoped) {
            _crossFade(_scope->window());
        } else {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                _crossFade(window);
            }
        }
    }
    const auto& theme = now == Brightness::dark ? _dark : _light;
    if (_scoped) {
        OrvuTheme::install(_scope, theme);
    } else {
        OrvuTheme::installApplication(theme);
    }
}

void OrvuThemeModeBinding::_crossFade(QWidget* window) const
{
    if (_transition.count() <= 0 || !window || !window->isVisible() || window->size().isEmpty()) {
        return;
    }
    if (_system && !_system->animationsEnabled()) {
        return;
    }
    QPixmap before = window->grab();
    // A switch during a fade starts from what is shown now; the older fade is in the picture.
    // The fade has no meta-object of its own, so findChildren<ThemeFade*> would match every widget.
    const QObjectList children = window->children();
    // This loops over a copy of the child list, because deleting a fade removes it from the
    // window's own list.
    for (QObject* child : children) {
        delete dynamic_cast<ThemeFade*>(child);
    }
    new ThemeFade(window, std::move(before), _transition);
}

} // namespace orvu
