/*
 * Decides whether glass styling applies and paints it behind a wrapped child. install() ties a
 * theme controller to a scope widget in a shared table; isEnabled() requires the iOS platform and
 * walks up the parents to the nearest scope for its controller. wrap() asks once, at the moment of
 * the call, and either puts the child on a new surface or hands it back.
 */
#include "widgets/orvu_liquid_glass.h"

#include "state/app_theme_mode_controller.h"
#include "theme/orvu_theme.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orvu {

namespace {

// Keys are plain pointers and must leave the table when their widget dies; the values turn null by
// themselves when a controller is destroyed.
QHash<const QWidget*, QPointer<AppThemeModeController>>& scopes()
{
    static QHash<const QWidget*, QPointer<AppThemeModeController>> all;
    return all;
}

// Whether the desktop asks for increased contrast: Qt 6.4 passes no such setting on, so never.
constexpr bool kHighContrast = false;

QColor alpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

} // namespace

void OrvuLiquidGlassScope::install(QWidget* scope, AppThemeModeController* controller)
{
    if (!scope) {
        return;
    }
    // Both are read before insert() overwrites the entry; known also keeps the cleanup connection
    // below to one per scope.
    const bool known = scopes().contains(scope);
    const QPointer<AppThemeModeController> previous = scopes().value(scope);
    scopes().insert(scope, controller);
    if (!known) {
        QObject::connect(scope, &QObject::destroyed, [scope] { scopes().remove(scope); });
    }
    // Installing the same controller again stops here, since a second connection would run the
    // repaint loop twice per change.
    if (known && previous == controller) {
        return;
    }
    if (previous) {
        QObject::disconnect(previous, &AppThemeModeController::changed, scope, nullptr);
    }
    if (controller) {
        // Dependants repaint when the controller notifies.
        QObject::connect(controller, &AppThemeModeController::changed, scope, [scope] {
            for (QWidget* w : scope->findChildren<QWidget*>()) {
                w->update();
            }
        });
    }
}

AppThemeModeController* OrvuLiquidGlassScope::maybeControllerOf(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        auto it = scopes().constFind(w);
        if (it != scopes().constEnd()) {
            // The nearest scope decides even when its controller is null, so installing null turns
            // the effect off below that widget.
            return it.value();
        }
    }
    return nullptr;
}

bool OrvuLiquidGlassScope::isEnabled(const QWidget* context)
{
    if (OrvuTheme::of(context).platform != OrvuTargetPlatform::iOS) {
        return false;
    }
    const AppThemeModeController* controller = maybeControllerOf(context);
    return controller && controller->liquidGlassEnabled();
}

QWidget* OrvuLiquidGlassSurface::wrap(
    QWidget* child, double borderRadius, const QColor& tint, const QString& key, QWidget* context)
{
    // Callers must go on with the returned widget: it is the child untouched, or a new surface
    // that has become the child's parent.
    if (!OrvuLiquidGlassScope::isEnabled(context)) {
        return child;
    }
    auto* surface = new OrvuLiquidGlassSurface(child, borderRadius, tint, context);
    surface->setObjectName(kHighContrast ? QStringLiteral("ios-liquid-glass-high-contrast-fallback") : key);
    return surface;
}

OrvuLiquidGlassSurface::OrvuLiquidGlassSurface(
    QWidget* child, double borderRadius, const QColor& tint, QWidget* context)
    : QWidget(context)
    , _radius(borderRadius)
    , _tint(tint)
    , _highContrast(kHighContrast)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

void OrvuLiquidGlassSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void OrvuLiquidGlassSurface::paintEvent(QPaintEvent*)
{
    const bool dark = OrvuTheme::of(this).colorScheme.brightness == Brightness::dark;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel in on each side puts the edges on pixel centres: a width of 100 gives a box
    // from 0.5 to 99.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(box, _radius, _radius);
    painter.setClipPath(path);
    if (_highContrast) {
        painter.fillPath(path, QColor::fromRgba(dark ? kHighContrastDark : kHighContrastLight));
        painter.setPen(QPen(QColor::fromRgba(orvuTheme(this).border), 1.0));
        painter.drawPath(path);
        return;
    }
    // A widget cannot blur what lies behind it; the frosted fill stands in for the backdrop blur.
    painter.fillPath(path, dark ? alpha(QColor(0x10, 0x22, 0x34), 0.46) : alpha(Qt::white, 0.52));
    // Runs from corner to corner: a white sheen fades out by 48 % of the way, then the tint comes
    // in, reaching an opacity of 0.07 on dark themes and 0.035 on light ones.
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0.0, alpha(Qt::white, dark ? 0.08 : 0.22));
    gradient.setColorAt(0.48, Qt::transparent);
    gradient.setColorAt(1.0, alpha(_tint, dark ? 0.07 : 0.035));
    painter.fillPath(path, gradient);
    painter.setPen(QPen(alpha(Qt::white, dark ? 0.24 : 0.62), 1.0));
    painter.drawPath(path);
}

} // namespace orvu
