#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

namespace orvu {

// A top-level window's native window is made anew when its first web view arrives: the view needs
// an OpenGL surface, and a start that shows no web view makes none (that would map the OpenGL
// driver into every start). This keeps the window as it was across that: its place and size, its
// state, and, when it was the active window, its activation and the focused widget.
class OrvuWindowContinuity : public QObject {
    Q_OBJECT
public:
    // Lives as the window's child.
    explicit OrvuWindowContinuity(QWidget* window);

    // How often the window's native window was made anew while it was shown.
    [[nodiscard]] int recreations() const { return _recreations; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _restore();

    QWidget* _window;
    bool _recreating = false;
    // Set while a deactivation may still turn out to be the recreation's.
    bool _justDeactivated = false;
    bool _wasActive = false;
    QPointer<QWidget> _focus;
    QRect _geometry;
    int _states = 0;
    int _recreations = 0;
};

} // namespace orvu
