#pragma once

#include "models/profile/student_avatar_profile.h"
#include "platform/vector_animation_runtime.h"

#include <QRgb>
#include <QWidget>

#include <memory>

class QStackedLayout;

namespace orvu {

class StudentAvatarVectorFallback;

// The animation file's inputs this program drives: the nine lists by member name, whether motion
// is reduced and the accent colour. The file's three triggers are held and never fired.
class StudentAvatarRiveBinding {
public:
    static constexpr QRgb kAccentColor = 0xFF1779C6;

    // Looks up every property by name; the ones the file lacks stay absent and are not driven.
    explicit StudentAvatarRiveBinding(VectorAnimationViewModelInstance& instance);
    ~StudentAvatarRiveBinding();

    // Sets each present list value (advancing the root after each), then "reduceMotion" and
    // "accentColor".
    void apply(const StudentAvatarProfile& profile, bool reduceMotion);

private:
    VectorAnimationViewModelInstance& _instance;
    std::unique_ptr<VectorAnimationEnumProperty> _body, _skinTone, _hairStyle, _hairColor, _top, _bottom, _shoes,
        _accessory, _mood;
    std::unique_ptr<VectorAnimationBooleanProperty> _reduceMotion;
    std::unique_ptr<VectorAnimationColorProperty> _accentColor;
    std::unique_ptr<VectorAnimationTriggerProperty> _greet, _celebrate, _think;
};

// The avatar played from the animation file; the drawn figure stands in while the file loads and
// when it cannot be played.
class StudentAvatarRiveView : public QWidget {
    Q_OBJECT
public:
    explicit StudentAvatarRiveView(const StudentAvatarProfile& profile, QWidget* parent = nullptr);
    ~StudentAvatarRiveView() override;

    // Drives the file again only for a different profile.
    void setProfile(const StudentAvatarProfile& profile);
    [[nodiscard]] bool isShowingAnimation() const;
    [[nodiscard]] StudentAvatarVectorFallback* fallback() const { return _fallback; }
    [[nodiscard]] bool hasBinding() const { return bool(_binding); }

private:
    void _handleStateChanged();

    StudentAvatarProfile _profile;
    std::unique_ptr<VectorAnimationFileLoader> _fileLoader;
    std::unique_ptr<StudentAvatarRiveBinding> _binding;
    VectorAnimationView* _view = nullptr;
    StudentAvatarVectorFallback* _fallback;
    QStackedLayout* _stack;
};

} // namespace orvu
