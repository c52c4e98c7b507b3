#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace orvu {

class AppProtectionController;
class OrvuIconView;
class OrvuProgressRing;
class OrvuText;

// Wraps the application's content: while the controller initialises, or while the lock is on and
// locked, the content ("app-protection-content") stays alive but hidden (not painted, no input, its
// animations stopped) and the lock screen ("app-protection-lock-screen") lies over it. The root wraps
// its navigator, so the toasts, modals and overlay entries inside it are covered with the pages.
class AppProtectionGate : public QWidget {
    Q_OBJECT
public:
    AppProtectionGate(AppProtectionController* controller, QWidget* content, QWidget* parent = nullptr);

    [[nodiscard]] QWidget* content() const { return _contentHolder; }
    [[nodiscard]] QWidget* lockScreen() const { return _lockScreen; }
    [[nodiscard]] bool isCovering() const;
    [[nodiscard]] QPushButton* unlockButton() const { return _button; }
    [[nodiscard]] OrvuText* errorText() const { return _error; }
    [[nodiscard]] OrvuProgressRing* progressRing() const { return _ring; }
    [[nodiscard]] OrvuIconView* tileIcon() const { return _tileIcon; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _rebuild();

    QPointer<AppProtectionController> _controller;
    QWidget* _contentHolder;
    QWidget* _lockScreen;
    QWidget* _column;
    OrvuIconView* _tileIcon;
    OrvuText* _error;
    OrvuProgressRing* _ring;
    QPushButton* _button;
};

} // namespace orvu
