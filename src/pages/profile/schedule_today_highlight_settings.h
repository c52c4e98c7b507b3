#pragma once

#include "state/app_theme_mode_controller.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace orvu {

class OrvuSwitch;

// One accent chip: a dot of the accent's colour (the dark one in a dark theme) and its caption.
class TodayAccentChoice : public QAbstractButton {
    Q_OBJECT
public:
    TodayAccentChoice(
        AppThemeModeController* controller, ScheduleTodayAccent accent, bool selected, QWidget* parent = nullptr);
    [[nodiscard]] QColor swatch() const;
    [[nodiscard]] bool isSelected() const { return isChecked(); }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override { }

private:
    ScheduleTodayAccent _accent;
};

// "突出显示今天" with its switch and, while it is on, the four accent chips.
class ScheduleTodayHighlightSettings : public QWidget {
    Q_OBJECT
public:
    explicit ScheduleTodayHighlightSettings(AppThemeModeController* controller, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _follow();

    QPointer<AppThemeModeController> _controller;
    OrvuSwitch* _switch;
    QWidget* _chips = nullptr;
    QVBoxLayout* _column;
};

} // namespace orvu
