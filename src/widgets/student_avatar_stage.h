#pragma once

#include "core/liveness.h"
#include "models/profile/student_avatar_profile.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

namespace orvu {

class StudentAvatarRiveView;
class StudentAvatarVectorFallback;

// The stage's round edit button ("编辑虚拟形象").
class AvatarEditButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 48;
    explicit AvatarEditButton(QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return { kSize, kSize }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;
};

// One avatar standing on a decorated panel that fills the space it is given ("学生虚拟形象").
// It plays the animation file when the application ships it and the runtime is ready, and draws
// the figure itself otherwise; the choice is made once per stage. An edit action adds the edit
// button at the top right.
class StudentAvatarStage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEditInset = 12;

    explicit StudentAvatarStage(
        const StudentAvatarProfile& profile, std::function<void()> onEdit = {}, QWidget* parent = nullptr);

    void setProfile(const StudentAvatarProfile& profile);
    [[nodiscard]] const StudentAvatarProfile& profile() const { return _profile; }
    // Null without an edit action.
    [[nodiscard]] AvatarEditButton* editButton() const { return _editButton; }
    // None until the renderer has been chosen.
    [[nodiscard]] std::optional<bool> usesAnimation() const { return _usesAnimation; }
    // The drawn figure, when that is what the stage shows (also while the file loads).
    [[nodiscard]] StudentAvatarVectorFallback* vectorFallback() const;
    [[nodiscard]] StudentAvatarRiveView* animationView() const { return _riveView; }
    // How often the backdrop was drawn anew (it is kept between frames).
    [[nodiscard]] int backdropRenders() const { return _backdropRenders; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _resolveRenderer();
    void _showAnimation();
    void _placeChildren();

    StudentAvatarProfile _profile;
    std::function<void()> _onEdit;
    StudentAvatarVectorFallback* _fallback;
    StudentAvatarRiveView* _riveView = nullptr;
    AvatarEditButton* _editButton = nullptr;
    std::optional<bool> _usesAnimation;
    QPixmap _backdrop;
    std::optional<bool> _backdropDark;
    int _backdropRenders = 0;
    Liveness _alive;
};

} // namespace orvu
