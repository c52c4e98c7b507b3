#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace orvu {

class AppThemeModeController;

// Carries the appearance controller down the widget tree. Glass is only ever active on iOS, so in
// this desktop build isEnabled() is false and every glass surface shows its child unchanged.
class OrvuLiquidGlassScope {
public:
    // Makes the controller the scope's for the widget and its descendants; views that ask for it
    // are updated when it notifies.
    static void install(QWidget* scope, AppThemeModeController* controller);
    [[nodiscard]] static AppThemeModeController* maybeControllerOf(const QWidget* context);
    [[nodiscard]] static bool isEnabled(const QWidget* context);
};

// A frosted surface around a child where glass is enabled; otherwise the child itself.
class OrvuLiquidGlassSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kHighContrastDark = 0xFF142433;
    static constexpr QRgb kHighContrastLight = 0xFFF4F8FC;

    // Returns child unchanged where glass is off, else a new surface holding it under the key.
    [[nodiscard]] static QWidget* wrap(
        QWidget* child, double borderRadius, const QColor& tint, const QString& key, QWidget* context);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    OrvuLiquidGlassSurface(QWidget* child, double borderRadius, const QColor& tint, QWidget* context);

    double _radius;
    QColor _tint;
    bool _highContrast;
};

} // namespace orvu
