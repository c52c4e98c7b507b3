/*
 * Draws the panel behind the avatar and picks how the avatar is shown. The constructor starts with
 * the drawn figure and launches a coroutine; if that finds the animation ready, a
 * StudentAvatarRiveView replaces the figure. Outside that swap just one of the two exists, which
 * is why both pointers are tested before use. Children are placed by hand on construction, swap
 * and resize, and the panel is kept as a pixmap between paints.
 */
#include "widgets/student_avatar_stage.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_accessibility.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/student_avatar_painter.h"
#include "widgets/student_avatar_rive_runtime.h"
#include "widgets/student_avatar_rive_view.h"
#include "widgets/student_avatar_vector_fallback.h"

#include <QPainter>
#include <QPainterPath>

namespace orvu {

namespace {

constexpr double kPanelRadius = 28;
constexpr char32_t kEditGlyph = 0xE3C9; // edit

QPainterPath panelPath(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, kPanelRadius, kPanelRadius);
    return path;
}

QCoro::Task<bool> resolveRiveAsset()
{
    // Without the file the runtime is never asked.
    if (!StudentAvatarRiveRuntime::assetListed()) {
        co_return false;
    }
    auto initializing = StudentAvatarRiveRuntime::initialize();
    const bool ready = co_await std::move(initializing);
    co_return ready;
}

} // namespace

AvatarEditButton::AvatarEditButton(QWidget* parent)
    : QAbstractButton(parent)
{
    activateOnEnter(this);
    setObjectName(QStringLiteral("student-avatar-edit-button"));
    setAccessibleName(QStringLiteral("编辑虚拟形象"));
    setToolTip(QStringLiteral("编辑虚拟形象"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(kSize, kSize);
}

// Only the circle inscribed in the square takes clicks; squared distances are compared. The corner
// (0, 0) lies 24 from the centre on both axes, so 1152 against 576 misses.
bool AvatarEditButton::hitButton(const QPoint& pos) const
{
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= (kSize / 2.0) * (kSize / 2.0);
}

void AvatarEditButton::paintEvent(QPaintEvent*)
{
    const OrvuThemeData& theme = OrvuTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = theme.colorScheme.surface;
    fill.setAlphaF(0.76f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(rect()));
    if (isDown() || hasFocus() || underMouse()) {
        QColor highlight = theme.colorScheme.onSurface;
        highlight.setAlphaF(isDown() ? 0.12f : 0.06f);
        painter.setBrush(highlight);
        painter.drawEllipse(QRectF(rect()));
    }
    OrvuIcons::paint(painter, QRectF(rect()), kEditGlyph, theme.colorScheme.onSurface, 21);
}

StudentAvatarStage::StudentAvatarStage(
    const StudentAvatarProfile& profile, std::function<void()> onEdit, QWidget* parent)
    : QWidget(parent)
    , _profile(profile)
    , _onEdit(std::move(onEdit))
    , _fallback(new StudentAvatarVectorFallback(profile, this))
{
    setObjectName(QStringLiteral("student-avatar-stage"));
    setAccessibleRole(this, QAccessible::Graphic);
    setAccessibleName(QStringLiteral("学生虚拟形象"));
    setAttribute(Qt::WA_TranslucentBackground);
    if (_onEdit) {
        _editButton = new AvatarEditButton(this);
        connect(_editButton, &QAbstractButton::clicked, this, [this] {
            if (_onEdit) {
                _onEdit();
            }
        });
    }
    _placeChildren();
    _resolveRenderer();
}

void StudentAvatarStage::_resolveRenderer()
{
    const LivenessToken alive = _alive.token();
    // The lambda captures nothing and takes its data as parameters: a coroutine copies its
    // parameters into its frame, while captures would die with the lambda object when this
    // function returns.
    auto run = [](StudentAvatarStage* self, LivenessToken alive) -> QCoro::Task<> {
        auto resolving = resolveRiveAsset();
        const bool ready = co_await std::move(resolving);
        // The stage may be destroyed while the runtime is starting, and self must not be touched
        // then.
        if (!alive) {
            co_return;
        }
        self->_usesAnimation = ready;
        if (ready) {
            self->_showAnimation();
        }
    };
    // A QCoro task starts running at once, so without a listed file _usesAnimation is already
    // false when the constructor returns. Dropping the task object does not cancel a coroutine
    // that is still waiting.
    auto running = run(this, alive);
    Q_UNUSED(running);
}

void StudentAvatarStage::_showAnimation()
{
    _riveView = new StudentAvatarRiveView(_profile, this);
    delete _fallback;
    _fallback = nullptr;
    _placeChildren();
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    _riveView->show();
}

// Before the swap the figure is the stage's own; afterwards it belongs to the animation view and
// counts only while the animation is not on top.
StudentAvatarVectorFallback* StudentAvatarStage::vectorFallback() const
{
    if (_fallback) {
        return _fallback;
    }
    return _riveView && !_riveView->isShowingAnimation() ? _riveView->fallback() : nullptr;
}

void StudentAvatarStage::setProfile(const StudentAvatarProfile& profile)
{
    if (profile == _profile) {
        return;
    }
    // Kept here as well as in the children, because _showAnimation may build its view from it
    // later.
    _profile = profile;
    if (_fallback) {
        _fallback->setProfile(profile);
    }
    if (_riveView) {
        _riveView->setProfile(profile);
    }
}

void StudentAvatarStage::_placeChildren()
{
    const QRect area = rect();
    if (_fallback) {
        _fallback->setGeometry(area);
    }
    if (_riveView) {
        _riveView->setGeometry(area);
    }
    if (_editButton) {
        // On a stage 300 wide the left edge is 300 - 12 - 48 = 240. Raising the button keeps it
        // above an animation view that was created after it.
        _editButton->move(area.width() - kEditInset - AvatarEditButton::kSize, kEditInset);
        _editButton->raise();
    }
}

void StudentAvatarStage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _placeChildren();
}

void StudentAvatarStage::paintEvent(QPaintEvent*)
{
    const OrvuThemeData& theme = OrvuTheme::of(this);
    const bool dark = theme.isDark();
    const qreal dpr = devicePixelRatioF();
    // The pixmap is measured in device pixels: 200 x 300 at a ratio of 1.5 needs 300 x 450. A
    // changed ratio therefore shows up as a changed size.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    // The backdrop is drawn anew only for another brightness or size.
    if (_backdropDark != dark || _backdrop.size() != pixels) {
        _backdrop = QPixmap(pixels);
        _backdrop.setDevicePixelRatio(dpr);
        _backdrop.fill(Qt::transparent);
        QPainter p(&_backdrop);
        p.setRenderHint(QPainter::Antialiasing);
        // Half of the 1-wide border falls on each side of the path, so the inset of 0.5 keeps the
        // whole stroke inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath path = panelPath(box);
        QColor fill = theme.colorScheme.surface;
        fill.setAlphaF(0.18f);
        p.fillPath(path, fill);
        p.setClipPath(path);
        AvatarStageBackdropPainter(dark).paint(p, QSizeF(size()));
        // The clip held the hatching inside the rounded corners; left on, it would cut away the
        // outer half of the border.
        p.setClipping(false);
        QColor border = theme.colorScheme.outlineVariant;
        border.setAlphaF(0.44f);
        p.setPen(QPen(border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        _backdropDark = dark;
        ++_backdropRenders;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, _backdrop);
}

} // namespace orvu
