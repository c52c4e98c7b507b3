#pragma once

#include "models/profile/student_avatar_profile.h"
#include "widgets/student_avatar_painter.h"

#include <QAbstractAnimation>
#include <QEasingCurve>
#include <QWidget>

namespace orvu {

// 0 → 1 in one period, then back in the next, for ever.
class PingPongAnimation : public QAbstractAnimation {
    Q_OBJECT
public:
    explicit PingPongAnimation(int periodMs, QObject* parent = nullptr);
    [[nodiscard]] int duration() const override { return 2 * _period; }
    [[nodiscard]] double value() const { return _value; }
    // Stops and holds the value (reduced motion).
    void hold(double value);

Q_SIGNALS:
    void valueChanged(double value);

protected:
    void updateCurrentTime(int currentTime) override;

private:
    int _period;
    double _value = 0;
};

// The drawn avatar: the figure of the profile, breathing slowly (2.6 s up, 2.6 s down, eased),
// standing still at the middle of its motion while the desktop asks for no animations. It
// repaints only when the profile or the phase changes.
class StudentAvatarVectorFallback : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 2600;

    explicit StudentAvatarVectorFallback(const StudentAvatarProfile& profile, QWidget* parent = nullptr);

    void setProfile(const StudentAvatarProfile& profile);
    [[nodiscard]] const StudentAvatarPainter& painter() const { return _painter; }
    [[nodiscard]] const PingPongAnimation& animation() const { return *_animation; }
    [[nodiscard]] int paintCount() const { return _paintCount; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _followEnvironment();
    void _repaintWith(StudentAvatarPainter next);

    StudentAvatarPainter _painter;
    PingPongAnimation* _animation;
    QEasingCurve _curve;
    int _paintCount = 0;
};

} // namespace orvu
