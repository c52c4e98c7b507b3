/*
 * Moves the drawn figure: PingPongAnimation emits a linear value, the widget bends it with an
 * easing curve and puts a painter for the new phase in place of the old one. Showing, hiding and
 * changes of the system appearance start, pause or hold the animation.
 */
#include "widgets/student_avatar_vector_fallback.h"

#include "platform/system_appearance.h"

#include <QPainter>

namespace orvu {

// The period is at least 1 because updateCurrentTime divides by it.
PingPongAnimation::PingPongAnimation(int periodMs, QObject* parent)
    : QAbstractAnimation(parent)
    , _period(std::max(1, periodMs))
{
    setLoopCount(-1);
}

void PingPongAnimation::hold(double value)
{
    // Stopped first, so that no later tick overwrites the held value.
    stop();
    if (_value != value) {
        _value = value;
        Q_EMIT valueChanged(_value);
    }
}

void PingPongAnimation::updateCurrentTime(int currentTime)
{
    // With a period of 2600, a time of 3900 gives phase 1.5, which folds back to 0.5 on the way
    // down.
    const double phase = double(currentTime % (2 * _period)) / _period;
    const double next = phase <= 1 ? phase : 2 - phase;
    if (next != _value) {
        _value = next;
        Q_EMIT valueChanged(_value);
    }
}

namespace {

// The standard ease-in-out: cubic Bézier (0.42, 0) (0.58, 1).
QEasingCurve easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

StudentAvatarVectorFallback::StudentAvatarVectorFallback(const StudentAvatarProfile& profile, QWidget* parent)
    : QWidget(parent)
    , _painter(profile, 0)
    , _animation(new PingPongAnimation(kPeriodMs, this))
    , _curve(easeInOut())
{
    setObjectName(QStringLiteral("student-avatar-vector-fallback"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(_animation, &PingPongAnimation::valueChanged, this, [this](double value) {
        _repaintWith(StudentAvatarPainter(_painter.profile(), _curve.valueForProgress(value)));
    });
    connect(SystemAppearance::instance(), &SystemAppearance::changed, this, [this] { _followEnvironment(); });
    // The widget is still hidden here, so this call can hold the figure but not start it.
    _followEnvironment();
}

void StudentAvatarVectorFallback::setProfile(const StudentAvatarProfile& profile)
{
    _repaintWith(StudentAvatarPainter(profile, _painter.t()));
}

void StudentAvatarVectorFallback::_repaintWith(StudentAvatarPainter next)
{
    // Compared before the move, while _painter still has the old state.
    const bool repaint = next.shouldRepaint(_painter);
    _painter = std::move(next);
    if (repaint) {
        update();
    }
}

void StudentAvatarVectorFallback::_followEnvironment()
{
    SystemAppearance* appearance = SystemAppearance::instance();
    if (appearance && !appearance->animationsEnabled()) {
        _animation->hold(0.5);
        // hold() emits nothing when the value is already 0.5, so the painter is set here in any
        // case.
        _repaintWith(StudentAvatarPainter(_painter.profile(), _curve.valueForProgress(0.5)));
        return;
    }
    // Only a shown figure moves; a hidden one costs nothing.
    if (isVisible() && _animation->state() != QAbstractAnimation::Running) {
        _animation->start();
    }
}

void StudentAvatarVectorFallback::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _followEnvironment();
}

void StudentAvatarVectorFallback::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Paused rather than stopped, which keeps the place in the cycle.
    if (_animation->state() == QAbstractAnimation::Running) {
        _animation->pause();
    }
}

void StudentAvatarVectorFallback::paintEvent(QPaintEvent*)
{
    ++_paintCount;
    QPainter painter(this);
    _painter.paint(painter, QSizeF(size()));
}

} // namespace orvu
