#pragma once

#include "models/profile/student_avatar_profile.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>

class QPainter;

namespace orvu {

// The colours the drawn figure and the editor's swatches share.
[[nodiscard]] QColor studentAvatarSkinColor(StudentAvatarSkinTone tone);
[[nodiscard]] QColor studentAvatarHairColor(StudentAvatarHairColor color);
[[nodiscard]] QColor studentAvatarTopColor(StudentAvatarTop top);
[[nodiscard]] QColor studentAvatarTrouserColor(StudentAvatarBottom bottom);
[[nodiscard]] QColor studentAvatarShoeColor(StudentAvatarShoes shoes);

// Where the figure's parts go for a panel size: the origin in panel pixels, the scale, and in
// figure units (x right, y down, origin inside the torso) the arms and the mood- and hair-dependent
// shapes.
struct StudentAvatarFigureGeometry {
    double scale = 1;
    QPointF origin;
    // Radians, 0 pointing right, positive turning clockwise (downwards first).
    double leftArmAngle = 0;
    double rightArmAngle = 0;
    QPointF leftShoulder, leftElbow, leftHand;
    QPointF rightShoulder, rightElbow, rightHand;
    bool sideLocks = false;
    bool bun = false;
    bool arcEyes = false;
    // The mouth's control point; the flatter smile of a focused face sits higher.
    QPointF mouthControl;
};

// Draws one profile as a standing figure at phase t (0..1, already eased): the figure bobs two
// pixels up and down and its arms sway with t. The body field is not drawn.
class StudentAvatarPainter {
public:
    StudentAvatarPainter(const StudentAvatarProfile& profile, double t);

    [[nodiscard]] const StudentAvatarProfile& profile() const { return _profile; }
    [[nodiscard]] double t() const { return _t; }
    [[nodiscard]] StudentAvatarFigureGeometry geometry(QSizeF size) const;
    void paint(QPainter& painter, QSizeF size) const;
    // A repaint is needed only when the profile or the phase differs.
    [[nodiscard]] bool shouldRepaint(const StudentAvatarPainter& old) const;

private:
    StudentAvatarProfile _profile;
    double _t;
};

// The stage's backdrop: diagonal hatching and a soft glow in the accent of the brightness.
class AvatarStageBackdropPainter {
public:
    explicit AvatarStageBackdropPainter(bool isDark)
        : _isDark(isDark)
    {
    }
    [[nodiscard]] bool isDark() const { return _isDark; }
    [[nodiscard]] QColor accent() const;
    void paint(QPainter& painter, QSizeF size) const;
    [[nodiscard]] bool shouldRepaint(const AvatarStageBackdropPainter& old) const { return old._isDark != _isDark; }

private:
    bool _isDark;
};

} // namespace orvu
