#pragma once

#include <QPointer>
#include <QWidget>

class QRadioButton;

namespace orvu {

class AppThemeModeController;

// "显示主题": system, light or dark, following the controller.
class ThemeModeSelector : public QWidget {
    Q_OBJECT
public:
    explicit ThemeModeSelector(AppThemeModeController* controller, QWidget* parent = nullptr);

private:
    void _follow();

    QPointer<AppThemeModeController> _controller;
    QList<QRadioButton*> _rows;
};

} // namespace orvu
