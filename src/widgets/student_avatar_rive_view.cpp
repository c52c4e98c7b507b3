/*
 * Shows a profile through a stack of two widgets: the drawn figure and, when the runtime gives
 * one, the animation view. The view's state decides which is on top. On loaded, a binding is built
 * over the view's instance and filled from the profile; in other states the binding is dropped and
 * the figure returns. Profile changes go to the figure and to the binding if there is one.
 */
#include "widgets/student_avatar_rive_view.h"

#include "platform/system_appearance.h"
#include "widgets/student_avatar_rive_runtime.h"
#include "widgets/student_avatar_vector_fallback.h"

#include <QStackedLayout>

namespace orvu {

namespace {

// Without a SystemAppearance instance, motion counts as not reduced.
bool motionReduced()
{
    SystemAppearance* appearance = SystemAppearance::instance();
    return appearance && !appearance->animationsEnabled();
}

// Writes the member's name rather than its number, so the labels in the file have to match what
// studentAvatarName returns. A null property is skipped together with its advance.
template <typename E>
void setMember(VectorAnimationEnumProperty* property, E member, VectorAnimationViewModelInstance& root)
{
    if (property) {
        property->setValue(studentAvatarName(member));
        root.advance();
    }
}

} // namespace

StudentAvatarRiveBinding::StudentAvatarRiveBinding(VectorAnimationViewModelInstance& instance)
    : _instance(instance)
    , _body(instance.enumProperty(QStringLiteral("body")))
    , _skinTone(instance.enumProperty(QStringLiteral("skinTone")))
    , _hairStyle(instance.enumProperty(QStringLiteral("hairStyle")))
    , _hairColor(instance.enumProperty(QStringLiteral("hairColor")))
    , _top(instance.enumProperty(QStringLiteral("top")))
    , _bottom(instance.enumProperty(QStringLiteral("bottom")))
    , _shoes(instance.enumProperty(QStringLiteral("shoes")))
    , _accessory(instance.enumProperty(QStringLiteral("accessory")))
    , _mood(instance.enumProperty(QStringLiteral("mood")))
    , _reduceMotion(instance.booleanProperty(QStringLiteral("reduceMotion")))
    , _accentColor(instance.colorProperty(QStringLiteral("accentColor")))
    , _greet(instance.triggerProperty(QStringLiteral("greet")))
    , _celebrate(instance.triggerProperty(QStringLiteral("celebrate")))
    , _think(instance.triggerProperty(QStringLiteral("think")))
{
}

StudentAvatarRiveBinding::~StudentAvatarRiveBinding() = default;

void StudentAvatarRiveBinding::apply(const StudentAvatarProfile& profile, bool reduceMotion)
{
    setMember(_body.get(), profile.body, _instance);
    setMember(_skinTone.get(), profile.skinTone, _instance);
    setMember(_hairStyle.get(), profile.hairStyle, _instance);
    setMember(_hairColor.get(), profile.hairColor, _instance);
    setMember(_top.get(), profile.top, _instance);
    setMember(_bottom.get(), profile.bottom, _instance);
    setMember(_shoes.get(), profile.shoes, _instance);
    setMember(_accessory.get(), profile.accessory, _instance);
    setMember(_mood.get(), profile.mood, _instance);
    if (_reduceMotion) {
        _reduceMotion->setValue(reduceMotion);
    }
    if (_accentColor) {
        _accentColor->setValue(kAccentColor);
    }
}

StudentAvatarRiveView::StudentAvatarRiveView(const StudentAvatarProfile& profile, QWidget* parent)
    : QWidget(parent)
    , _profile(profile)
    , _fallback(new StudentAvatarVectorFallback(profile))
    , _stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("student-avatar-rive-view"));
    _stack->setContentsMargins(0, 0, 0, 0);
    // The first widget added becomes the current one, so the figure shows until a view has loaded.
    // Adding it also makes it a child of this widget, which then owns it.
    _stack->addWidget(_fallback);
    VectorAnimationRuntime& runtime = VectorAnimationRuntime::instance();
    _fileLoader = runtime.fileLoader(StudentAvatarRiveRuntime::kAssetPath);
    if (_fileLoader) {
        _view = runtime.createView(
            *_fileLoader, { QStringLiteral("StudentAvatar"), QStringLiteral("AvatarState"), true }, this);
    }
    if (_view) {
        _stack->addWidget(_view);
        connect(_view, &VectorAnimationView::stateChanged, this, [this] { _handleStateChanged(); });
        // A view that was loaded before the connection was made sends no further signal for it, so
        // its state is read once by hand.
        _handleStateChanged();
    }
}

StudentAvatarRiveView::~StudentAvatarRiveView()
{
    // Handles first, then the view that holds their instance, then the file.
    _binding.reset();
    // Left to its parent, the view would be deleted only in the QWidget destructor, after
    // _fileLoader had already gone as a member.
    delete _view;
    _view = nullptr;
    _fileLoader.reset();
}

bool StudentAvatarRiveView::isShowingAnimation() const { return _view && _stack->currentWidget() == _view; }

void StudentAvatarRiveView::setProfile(const StudentAvatarProfile& profile)
{
    if (profile == _profile) {
        return;
    }
    _profile = profile;
    _fallback->setProfile(profile);
    // Without a binding nothing is lost: the stored profile is applied as soon as one is built.
    if (_binding) {
        _binding->apply(_profile, motionReduced());
    }
}

void StudentAvatarRiveView::_handleStateChanged()
{
    if (_view->state() != VectorAnimationView::State::loaded) {
        _binding.reset();
        _stack->setCurrentWidget(_fallback);
        return;
    }
    // The old binding refers to the instance it was built on, so it goes before the view is asked
    // for the current one.
    _binding.reset();
    // A view without an instance is still shown, but the profile does not drive it.
    if (VectorAnimationViewModelInstance* instance = _view->viewModelInstance()) {
        _binding = std::make_unique<StudentAvatarRiveBinding>(*instance);
        _binding->apply(_profile, motionReduced());
    }
    _stack->setCurrentWidget(_view);
}

} // namespace orvu
