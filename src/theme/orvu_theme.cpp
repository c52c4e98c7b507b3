#include "theme/orvu_theme.h"

#include "theme/app_theme.h"

#include <QApplication>
#include <QHash>
#include <QStyle>
#include <QWidget>

namespace orvu {

namespace {

struct Registry {
    QHash<const QWidget*, std::shared_ptr<const OrvuThemeData>> scopes;
    std::shared_ptr<const OrvuThemeData> application;
};

Registry& registry()
{
    static Registry r;
    return r;
}

const OrvuThemeData& defaultTheme()
{
    static const OrvuThemeData theme = AppTheme::light();
    return theme;
}

} // namespace

OrvuTheme* OrvuTheme::instance()
{
    static OrvuTheme* notifier = new OrvuTheme();
    return notifier;
}

void OrvuTheme::install(QWidget* scope, std::shared_ptr<const OrvuThemeData> theme)
{
    if (!scope || !theme) {
        return;
    }
    Registry& r = registry();
    const bool known = r.scopes.contains(scope);
    r.scopes.insert(scope, theme);
    if (!known) {
        QObject::connect(scope, &QObject::destroyed, instance(), [scope] { registry().scopes.remove(scope); });
    }
    // A widget with a style sheet keeps the palette it was polished with; drop the old sheet first so
    // the new palette takes.
    const QPalette palette = theme->palette();
    scope->setStyleSheet(QString());
    scope->setPalette(palette);
    scope->setAutoFillBackground(true);
    scope->setStyleSheet(theme->styleSheet());
    // Under an application style sheet the scope never leaves the style-sheet style, and every
    // polish puts back the palette it had when first polished. Unpolishing drops that one, so the
    // polish after it keeps ours.
    if (scope->palette() != palette) {
        scope->style()->unpolish(scope);
        scope->setPalette(palette);
        scope->style()->polish(scope);
    }
    Q_EMIT instance()->themeChanged(scope);
}

void OrvuTheme::installApplication(std::shared_ptr<const OrvuThemeData> theme)
{
    if (!theme) {
        return;
    }
    registry().application = theme;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setPalette(theme->palette());
        qApp->setStyleSheet(theme->styleSheet());
    }
    Q_EMIT instance()->themeChanged(nullptr);
}

const OrvuThemeData& OrvuTheme::of(const QWidget* context)
{
    const Registry& r = registry();
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        auto it = r.scopes.constFind(w);
        if (it != r.scopes.constEnd()) {
            return **it;
        }
    }
    return r.application ? *r.application : defaultTheme();
}

const OrvuThemeExtension& orvuTheme(const QWidget* context)
{
    const OrvuThemeData& theme = OrvuTheme::of(context);
    return theme.extension ? *theme.extension : tokens::light;
}

} // namespace orvu
