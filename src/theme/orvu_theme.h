#pragma once

#include "theme/orvu_theme_data.h"

#include <QObject>

#include <memory>

class QWidget;

namespace orvu {

// Themes travel down the widget tree: a theme installed on a widget holds for it and every
// descendant, the application theme for everything else.
class OrvuTheme : public QObject {
    Q_OBJECT
public:
    static OrvuTheme* instance();

    // Installs the theme on the scope: its palette, style sheet and canvas background.
    static void install(QWidget* scope, std::shared_ptr<const OrvuThemeData> theme);
    static void installApplication(std::shared_ptr<const OrvuThemeData> theme);
    // The nearest theme of the context; the light theme when none was installed anywhere.
    [[nodiscard]] static const OrvuThemeData& of(const QWidget* context);

Q_SIGNALS:
    // A theme was installed on this scope (null for the application theme).
    void themeChanged(QWidget* scope);

private:
    OrvuTheme() = default;
};

// The token set of the context's theme; the light set when that theme carries none. Allocates nothing.
[[nodiscard]] const OrvuThemeExtension& orvuTheme(const QWidget* context);

} // namespace orvu
