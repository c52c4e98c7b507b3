/*
 * Offers the theme modes as a column of radio buttons: a click passes the mode to the controller,
 * and each change it signals checks the row of the mode now in force.
 */
#include "pages/profile/theme_mode_selector.h"

#include "core/detach.h"
#include "state/app_theme_mode_controller.h"
#include "widgets/orvu_text.h"

#include <QRadioButton>
#include <QVBoxLayout>

namespace orvu {

ThemeModeSelector::ThemeModeSelector(AppThemeModeController* controller, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
{
    setObjectName(QStringLiteral("theme-mode-selector"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 8, 8);
    column->setSpacing(4);
    column->addWidget(new OrvuText(QStringLiteral("显示主题"), OrvuTextRole::titleSmall, this));
    const std::pair<AppThemeMode, QString> modes[] = {
        { AppThemeMode::system, QStringLiteral("跟随系统") },
        { AppThemeMode::light, QStringLiteral("浅色") },
        { AppThemeMode::dark, QStringLiteral("深色") },
    };
    for (const auto& [mode, label] : modes) {
        auto* row = new QRadioButton(label, this);
        row->setObjectName(QStringLiteral("theme-mode-") + appThemeModeName(mode));
        row->setAutoExclusive(true);
        // The loop's mode is copied into the handler by name, because a structured binding cannot
        // be captured directly before C++20.
        connect(row, &QRadioButton::clicked, this, [this, mode = mode] {
            if (_controller) {
                detach(_controller->setThemeMode(mode));
            }
        });
        column->addWidget(row);
        _rows << row;
    }
    connect(controller, &AppThemeModeController::changed, this, [this] { _follow(); });
    _follow();
}

void ThemeModeSelector::_follow()
{
    if (!_controller) {
        return;
    }
    // Rows are found by the enum's number, so the list in the constructor must keep the enum's
    // order. setChecked does not emit clicked, so following the controller never sets the mode
    // again.
    _rows.at(int(_controller->themeMode()))->setChecked(true);
}

} // namespace orvu
