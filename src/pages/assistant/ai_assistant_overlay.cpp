/*
 * Draws the round launcher that floats over the window and opens the assistant, or the active
 * study mode, when tapped. Changes of the session, the study mode or the presentation controller
 * lead to _rebuild, which picks the badge, the accessible name and the visibility and then calls
 * _place. _place turns the stored relative anchor, or the running drag, into a position inside
 * _limits. Press, move and release share _pressAt, _lastPointer, _drag and _dragging; the release
 * either stores a new anchor or opens. Drag positions are those of the button's corner, which lies
 * kBadgeOverhang below the widget's own corner.
 */
#include "pages/assistant/ai_assistant_overlay.h"

#include "core/detach.h"
#include "pages/assistant/assistant_presentation_controller.h"
#include "pages/shell/app_navigation_coordinator.h"
#include "platform/system_appearance.h"
#include "state/session/session_owner_source.h"
#include "state/study/study_mode_controller.h"
#include "theme/orvu_theme.h"
#include "widgets/mirel_logo.h"
#include "widgets/orvu_accessibility.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_window_class.h"

#include <QApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace orvu {

namespace {

constexpr int kLoading = 19;
constexpr int kCompletion = 15;
constexpr QRgb kCompletionColor = 0xFF31A66A;
// 56 for the button plus 2 for the overhang makes a 58-pixel square. The button fills its lower
// left; the strips above and to the right hold the part of the badge that sticks out.
constexpr int kSize = AiAssistantOverlay::kButton + AiAssistantOverlay::kBadgeOverhang;

// A badge that fades by painting itself at an opacity: graphics effects do not nest, and the
// shell's theme cross-fade may already hold one above the launcher.
class FadingBadge : public QWidget {
public:
    using QWidget::QWidget;
    // The value is clamped because the fade-in curve overshoots 1 on its way. At 0 the badge is
    // hidden altogether. The hook runs after _opacity is stored, since an override reads it back
    // through opacity().
    void setOpacity(double opacity)
    {
        _opacity = std::clamp(opacity, 0.0, 1.0);
        setVisible(_opacity > 0.0);
        opacityChanged();
        update();
    }
    [[nodiscard]] double opacity() const { return _opacity; }

protected:
    virtual void opacityChanged() { }

private:
    double _opacity = 0.0;
};

// The replying badge: a raised disc with a small progress ring.
class LoadingBadge final : public FadingBadge {
public:
    explicit LoadingBadge(QWidget* parent)
        : FadingBadge(parent)
        , _ring(new OrvuProgressRing(kLoading - 8, 2, this))
    {
        setObjectName(QStringLiteral("assistant-overlay-loading-indicator"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kLoading, kLoading);
        // With a ring size of 19 - 8 = 11, an offset of 4 leaves the same 4 pixels on all sides.
        _ring->move(4, 4);
    }

protected:
    // The ring is a child widget and does not take part in the painter's opacity, so it switches
    // at the half-way mark while the disc behind it fades smoothly.
    void opacityChanged() override { _ring->setVisible(opacity() >= 0.5); }

    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        painter.setOpacity(opacity());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(OrvuThemeExtension::withOpacity(t.textPrimary, 0.16));
        painter.drawEllipse(QRectF(1.5, 2.5, kLoading - 3, kLoading - 3));
        painter.setBrush(QColor::fromRgba(t.surface));
        painter.setPen(QPen(QColor::fromRgba(t.border), 1));
        painter.drawEllipse(QRectF(0.5, 0.5, kLoading - 1, kLoading - 1.5));
    }

private:
    OrvuProgressRing* _ring;
};

// The new-reply badge: a green dot with a rim in the surface colour.
class CompletionBadge final : public FadingBadge {
public:
    explicit CompletionBadge(QWidget* parent)
        : FadingBadge(parent)
    {
        setObjectName(QStringLiteral("assistant-overlay-completion-indicator"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kCompletion, kCompletion);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(opacity());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(orvuTheme(this).surface), 2));
        painter.setBrush(QColor::fromRgba(kCompletionColor));
        painter.drawEllipse(QRectF(1, 1, kCompletion - 2, kCompletion - 2));
    }
};

// _badges holds plain QWidget pointers. The cast is valid because the constructor fills all three
// slots with a FadingBadge or a subclass of it; a new kind of badge has to keep to that.
void setOpacity(QWidget* widget, double opacity) { static_cast<FadingBadge*>(widget)->setOpacity(opacity); }

} // namespace

AiAssistantOverlay::AiAssistantOverlay(SessionOwnerSource* session, AssistantPresentationController* presentation,
    AppNavigationCoordinator* coordinator, StudyModeController* studyMode, QWidget* parent)
    : QWidget(parent)
    , _session(session)
    , _coordinator(coordinator)
    , _studyMode(studyMode)
    , _logo(new MirelLogo(54, false, this))
    , _fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("assistant-overlay-drag-target"));
    setAccessibleRole(this, QAccessible::Button);
    setAccessibleDescription(QStringLiteral("可拖动调整位置"));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSize, kSize);
    _logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    _logo->move(1, kBadgeOverhang + 1);

    // The idle badge paints nothing. It exists so that the fade can treat all three states alike:
    // going from loading to idle fades the disc out while an empty widget fades in.
    auto* idle = new FadingBadge(this);
    idle->setObjectName(QStringLiteral("assistant-overlay-idle-indicator"));
    idle->setAttribute(Qt::WA_TransparentForMouseEvents);
    idle->setFixedSize(kCompletion, kCompletion);
    _badges[int(Badge::idle)] = idle;
    _badges[int(Badge::loading)] = new LoadingBadge(this);
    _badges[int(Badge::completion)] = new CompletionBadge(this);
    for (QWidget* badge : _badges) {
        // Pinned 2 pixels outside the button's top-right corner.
        badge->move(kSize - badge->width(), 0);
        setOpacity(badge, badge == idle ? 1.0 : 0.0);
    }

    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    _fade->setDuration(kBadgeFadeMilliseconds);
    // One progress value drives two curves. Half-way through, the outgoing badge still has 1 -
    // 0.25 = 0.75 opacity. A third badge left over from an interrupted fade is put to 0.
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        static const QEasingCurve in(QEasingCurve::OutBack);
        static const QEasingCurve out(QEasingCurve::InQuad);
        for (int i = 0; i < 3; ++i) {
            const Badge b = Badge(i);
            if (b == _badge) {
                setOpacity(_badges[i], in.valueForProgress(t));
            } else if (b == _previousBadge) {
                setOpacity(_badges[i], 1.0 - out.valueForProgress(t));
            } else {
                setOpacity(_badges[i], 0.0);
            }
        }
    });

    if (session) {
        connect(session, &SessionOwnerSource::changed, this, &AiAssistantOverlay::_rebuild);
    }
    if (studyMode) {
        connect(studyMode, &StudyModeController::changed, this, &AiAssistantOverlay::_rebuild);
    }
    if (parent) {
        parent->installEventFilter(this);
    }
    setPresentationController(presentation);
}

// Null is allowed and leaves the launcher without a controller. The old connection is cut first,
// so a controller that lives on no longer triggers _rebuild. The press state goes with the drag,
// so releasing a mouse button held during the swap does nothing.
void AiAssistantOverlay::setPresentationController(AssistantPresentationController* presentation)
{
    disconnect(_presentationListener);
    _presentation = presentation;
    _drag.reset();
    _pressAt.reset();
    _dragging = false;
    if (presentation) {
        _presentationListener
            = connect(presentation, &AssistantPresentationController::changed, this, &AiAssistantOverlay::_rebuild);
        detach(presentation->restoreFloatingAnchor());
    }
    _rebuild();
}

// A compact area of 400 × 700 gives left 10, right 400 - 10 - 56 = 334, top 10 and bottom 700 - 76
// - 10 - 56 = 558. In an area too small for the button, right and bottom fall back to left and
// top, which keeps the ranges valid for std::clamp.
AiAssistantOverlay::Limits AiAssistantOverlay::limitsFor(QSizeF area)
{
    // The desktop has no safe-area padding; the allowances keep clear of the navigation bar or rail.
    const OrvuWindowClass::Value cls = OrvuWindowClass::forWidth(area.width());
    const double allowance = cls == OrvuWindowClass::compact ? 0 : cls == OrvuWindowClass::medium ? 60 : 148;
    const double bottomBar = cls == OrvuWindowClass::compact ? 76 : 0;
    Limits l;
    l.left = allowance + 10;
    l.right = std::max(l.left, area.width() - 10 - kButton);
    l.top = 10;
    l.bottom = std::max(l.top, area.height() - bottomBar - 10 - kButton);
    return l;
}

QPointF AiAssistantOverlay::buttonPosition() const { return QPointF(pos()) + QPointF(0, kBadgeOverhang); }

// Without a session the launcher stays hidden; without a presentation controller nothing
// suppresses it, and the login alone decides.
bool AiAssistantOverlay::isLauncherShown() const
{
    const bool signedIn = _session && _session->isLoggedIn();
    const bool suppressed = _presentation && _presentation->suppressionCount() > 0;
    const bool presented = _presentation && _presentation->isAssistantShown();
    return signedIn && !suppressed && !presented;
}

// The badge is set before the visibility changes, so a launcher that is still hidden gets its
// badge at once instead of fading. Hiding also ends a drag; otherwise the launcher would come back
// in the middle of it.
void AiAssistantOverlay::_rebuild()
{
    const bool busy = _presentation && _presentation->busy();
    const bool newReply = _presentation && _presentation->hasNewReply();
    _setBadge(busy ? Badge::loading : newReply ? Badge::completion : Badge::idle);
    QString name = QStringLiteral("打开Mirel AI 助手");
    if (busy) {
        name += QStringLiteral("，正在回复");
    } else if (newReply) {
        name += QStringLiteral("，有新回复");
    }
    setAccessibleName(name);
    const bool shown = isLauncherShown();
    if (!shown) {
        _drag.reset();
        _pressAt.reset();
        _dragging = false;
    }
    setVisible(shown);
    if (shown) {
        _place();
        raise();
    }
}

void AiAssistantOverlay::_setBadge(Badge badge)
{
    if (badge == _badge) {
        return;
    }
    _previousBadge = _badge;
    _badge = badge;
    SystemAppearance* appearance = SystemAppearance::instance();
    // With animations turned off or the launcher invisible, the end state is written directly. The
    // fade is stopped first so that a late step cannot overwrite it.
    if ((appearance && !appearance->animationsEnabled()) || !isVisible()) {
        _fade->stop();
        for (int i = 0; i < 3; ++i) {
            setOpacity(_badges[i], Badge(i) == badge ? 1.0 : 0.0);
        }
        return;
    }
    _fade->stop();
    _fade->start();
}

// The drag position wins over the anchor. With limits 10 to 334, an anchor x of 0.5 gives 10 + 324
// × 0.5 = 172, and without a controller (1, 1) puts the button at the bottom right. The result is
// clamped again because the area may have shrunk since the drag position was taken.
void AiAssistantOverlay::_place()
{
    QWidget* area = parentWidget();
    if (!area) {
        return;
    }
    if (_presentation) {
        _presentation->setFrameInProgress(true);
    }
    _limits = limitsFor(area->size());
    QPointF at;
    if (_drag) {
        at = *_drag;
    } else {
        const QPointF anchor = _presentation ? _presentation->floatingAnchor() : QPointF(1, 1);
        at = QPointF(_limits.left + (_limits.right - _limits.left) * anchor.x(),
            _limits.top + (_limits.bottom - _limits.top) * anchor.y());
    }
    at.setX(std::clamp(at.x(), _limits.left, _limits.right));
    at.setY(std::clamp(at.y(), _limits.top, _limits.bottom));
    move(QPoint(qRound(at.x()), qRound(at.y()) - kBadgeOverhang));
    if (_presentation) {
        _presentation->setFrameInProgress(false);
    }
}

bool AiAssistantOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden launcher is skipped, as _rebuild places it when it is shown again. The event itself
    // is passed on, so the parent still handles its resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isLauncherShown()) {
        _place();
    }
    return QWidget::eventFilter(watched, event);
}

void AiAssistantOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _pressAt = event->globalPosition();
    _lastPointer = event->globalPosition();
    _dragging = false;
    event->accept();
}

void AiAssistantOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (!_pressAt || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPointF pointer = event->globalPosition();
    if (!_dragging) {
        if ((pointer - *_pressAt).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        // Pan start: from where the button is now.
        _dragging = true;
        _drag = buttonPosition();
        // Starting from the press point makes the first step include the distance spent on
        // reaching the drag threshold, so the button does not lag behind the pointer.
        _lastPointer = *_pressAt;
    }
    // The step is relative and the clamped result is stored. After pushing against an edge, the
    // button therefore follows as soon as the pointer turns back.
    QPointF next = *_drag + (pointer - _lastPointer);
    _lastPointer = pointer;
    next.setX(std::clamp(next.x(), _limits.left, _limits.right));
    next.setY(std::clamp(next.y(), _limits.top, _limits.bottom));
    _drag = next;
    _place();
    event->accept();
}

// A release without a recorded press does nothing, which covers a drag that _rebuild ended
// meanwhile. A release outside the widget after a plain press does not open anything.
void AiAssistantOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !_pressAt) {
        return;
    }
    _pressAt.reset();
    event->accept();
    if (_dragging) {
        _dragging = false;
        _endDrag();
        return;
    }
    if (rect().contains(event->position().toPoint())) {
        _open();
    }
}

void AiAssistantOverlay::_endDrag()
{
    if (!_drag) {
        return;
    }
    // This is the reverse of the formula in _place: x = 172 between 10 and 334 gives 162 / 324 =
    // 0.5. A range without width or height gives 0 instead of a division by zero.
    const double width = _limits.right - _limits.left;
    const double height = _limits.bottom - _limits.top;
    const QPointF anchor(
        width > 0 ? (_drag->x() - _limits.left) / width : 0.0, height > 0 ? (_drag->y() - _limits.top) / height : 0.0);
    // _drag has to be empty and the new anchor set before _place runs, because _place prefers
    // _drag and otherwise reads the anchor from the controller.
    _drag.reset();
    if (_presentation) {
        _presentation->updateFloatingAnchor(anchor);
        detach(_presentation->persistFloatingAnchor());
    }
    _place();
}

// An active study mode takes the tap and the assistant is not opened as well.
void AiAssistantOverlay::_open()
{
    if (_studyMode && _studyMode->isActive()) {
        detach(_studyMode->open());
        return;
    }
    if (_coordinator) {
        detach(_coordinator->openAssistant());
    }
}

void AiAssistantOverlay::keyPressEvent(QKeyEvent* event)
{
    if (tapOnKey(event, [this] { _open(); })) {
        return;
    }
    QWidget::keyPressEvent(event);
}

void AiAssistantOverlay::paintEvent(QPaintEvent*)
{
    if (!hasFocus()) {
        return;
    }
    // Keyboard focus shows as a ring around the round button.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(orvuTheme(this).brand), 2));
    painter.drawEllipse(QRectF(1, kBadgeOverhang + 1, kButton - 2, kButton - 2));
}

} // namespace orvu
