/*
 * Shows content in a modal route over a navigator: the route widget paints the barrier, and a
 * surface on it paints a dialog or a bottom sheet around what the request's builder makes.
 * showOrvuAdaptiveModal picks the presentation, pushes the route and awaits its result. A press on
 * the barrier, Escape, a long drag and closeEnclosingModalRoute all end in OrvuModalRoute::close,
 * which asks the navigator to pop the route. The surface is placed by hand from its content's
 * height and the drag offset, again on a resize, a layout request and each step of a drag.
 */
#include "widgets/orvu_adaptive_modal.h"

#include "theme/orvu_theme.h"
#include "widgets/orvu_accessibility.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_liquid_glass.h"
#include "widgets/orvu_navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace orvu {

namespace {

constexpr int kSheetMaxWidth = 640;
constexpr int kHandleArea = 36;

// The dialog or sheet: draws its surface and keeps clicks from reaching the barrier.
class ModalSurface : public QWidget {
public:
    ModalSurface(OrvuAdaptiveModalPresentation presentation, std::optional<QColor> color, QWidget* parent)
        : QWidget(parent)
        , _presentation(presentation)
        , _color(color)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeData& theme = OrvuTheme::of(this);
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Half a pixel in on each side puts the one-pixel border on pixel centres, so it is not
        // smeared over two rows of pixels.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (_presentation == OrvuAdaptiveModalPresentation::dialog) {
            path.addRoundedRect(box, theme.dialog.radius, theme.dialog.radius);
            painter.fillPath(path, theme.dialog.background);
            painter.setPen(QPen(theme.dialog.borderColor, 1.0));
            painter.drawPath(path);
            return;
        }
        QColor fill = _color ? *_color : QColor::fromRgba(t.surface);
        // Only the default fill gives way to the liquid glass; a colour given in the request is
        // painted either way.
        if (!_color && OrvuLiquidGlassScope::isEnabled(this)) {
            fill = Qt::transparent;
        }
        const double r = t.radiusLg;
        // One radius taller than the sheet, so the lower rounded corners fall below the widget and
        // are clipped: only the top two show.
        path.addRoundedRect(QRectF(box.left(), box.top(), box.width(), box.height() + r), r, r);
        painter.setClipRect(rect());
        painter.fillPath(path, fill);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    OrvuAdaptiveModalPresentation _presentation;
    std::optional<QColor> _color;
};

class DragHandle : public QWidget {
public:
    explicit DragHandle(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("orvu-modal-drag-handle"));
        setFixedHeight(kHandleArea);
        setCursor(Qt::OpenHandCursor);
        // The mouse goes through the handle to the surface behind it, so a drag begun here reaches
        // the route's filter as the surface's own events.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(OrvuThemeExtension::withOpacity(orvuTheme(this).textMuted, 0.5));
        // With 16 above it, the 4-high bar leaves 16 of the 36 in kHandleArea below, so it sits
        // centred both ways.
        painter.drawRoundedRect(QRectF((width() - 32) / 2.0, 16, 32, 4), 2, 2);
    }
};

} // namespace

// Builds the surface and the content once, for the presentation given; sizes are left to
// _layoutSurface. Without a builder, or when it returns null, the wrapper stays empty but the
// modal still works.
OrvuModalRoute::OrvuModalRoute(
    OrvuAdaptiveModalPresentation presentation, const OrvuAdaptiveModalRequest& request, QWidget* parent)
    : QWidget(parent)
    , _presentation(presentation)
    , _maxWidth(request.maxWidth)
    , _maxHeight(request.maxHeight)
    , _sheetColor(request.bottomSheetBackgroundColor)
{
    setObjectName(QStringLiteral("orvu-modal-route"));
    setFocusPolicy(Qt::StrongFocus);
    _surface = new ModalSurface(presentation, request.bottomSheetBackgroundColor, this);
    auto* layout = new QVBoxLayout(_surface);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (presentation == OrvuAdaptiveModalPresentation::dialog) {
        _surface->setObjectName(QStringLiteral("orvu-adaptive-modal-dialog"));
    } else {
        _surface->setObjectName(QStringLiteral("orvu-adaptive-modal-sheet"));
        if (request.showDragHandle) {
            _handle = new DragHandle(_surface);
            layout->addWidget(_handle);
        }
    }
    _wrapper = new QWidget(_surface);
    if (!request.contentKey.isEmpty()) {
        _wrapper->setObjectName(request.contentKey);
    }
    setAccessibleRole(_wrapper, QAccessible::Dialog);
    _wrapper->setAccessibleName(request.title);
    auto* wrapperLayout = new QVBoxLayout(_wrapper);
    wrapperLayout->setContentsMargins(0, 0, 0, 0);
    wrapperLayout->setSpacing(0);
    if (request.builder) {
        if (QWidget* content = request.builder(_wrapper, presentation)) {
            wrapperLayout->addWidget(content);
        }
    }
    layout->addWidget(_wrapper, 1);
    // Drags on the sheet (not on its buttons) move it; a long enough drag closes it.
    _surface->installEventFilter(this);
    if (_handle) {
        _handle->installEventFilter(this);
    }
    // Content that rebuilds itself (a footer that changes with a state) can delete the control that
    // has the focus; the focus then belongs to nothing and Escape and Tab stop reaching the modal.
    _focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now) {
            // While some widget has the focus, only note whether it is the route or something
            // inside it; that note decides below whether a loss of focus concerns this modal.
            _holdsFocus = now == this || isAncestorOf(now);
            return;
        }
        if (!_holdsFocus) {
            return;
        }
        // Waits one turn of the event loop, as the focus may pass to another widget right after it
        // is lost; the checks then see where it settled.
        QTimer::singleShot(0, this, [this] {
            // Not when the window itself went to the background.
            if (!QApplication::focusWidget() && !_closing && isVisible() && QApplication::activeWindow() == window()) {
                setFocus(Qt::OtherFocusReason);
            }
        });
    });
}

// The children go in QWidget's destructor and move the focus as they go: by then this is no
// route any more, so it must not hear of it.
OrvuModalRoute::~OrvuModalRoute() { disconnect(_focusWatch); }

QColor OrvuModalRoute::barrierColor() const
{
    if (_presentation == OrvuAdaptiveModalPresentation::dialog) {
        return OrvuTheme::of(this).dialog.barrierColor;
    }
    QColor scrim(Qt::black);
    scrim.setAlphaF(0.54f);
    return scrim;
}

// The height the surface's layout wants at this width. Activating it first brings a stale layout
// up to date; wrapping content is then measured at the width, other content by its plain size
// hint.
int OrvuModalRoute::_contentHeight(int width) const
{
    QLayout* layout = _surface->layout();
    layout->activate();
    if (layout->hasHeightForWidth()) {
        return layout->totalHeightForWidth(width);
    }
    return layout->totalSizeHint().height();
}

// Places the surface by hand, since it sits in no layout of the route. A dialog is centred: in a
// 1000 by 800 route with an inset of 40 and limits of 560 by 640, content 300 high gives a 560 by
// 300 dialog at (220, 250).
void OrvuModalRoute::_layoutSurface()
{
    const QRect area = rect();
    if (_presentation == OrvuAdaptiveModalPresentation::dialog) {
        const int inset = int(OrvuTheme::of(this).dialog.insetPadding);
        const QRect available = area.adjusted(inset, inset, -inset, -inset);
        const int width = std::max(0, std::min(_maxWidth, available.width()));
        // A route smaller than its two insets gives a negative height here; std::clamp below needs
        // an upper bound that is not under 0.
        const int limit = std::max(0, std::min(_maxHeight, available.height()));
        const int height = std::clamp(_contentHeight(width), 0, limit);
        _surface->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
        return;
    }
    const int width = std::min(area.width(), kSheetMaxWidth);
    // A sheet takes at most nine sixteenths of the route: 450 of 800. Taller content gets only
    // that much.
    const int limit = area.height() * 9 / 16;
    const int height = std::clamp(_contentHeight(width), 0, limit);
    // The sheet stands on the bottom edge, lowered by the drag: 300 high in an 800 high route and
    // dragged by 50, its top is at 550.
    _surface->setGeometry((area.width() - width) / 2, area.height() - height + _dragOffset, width, height);
}

void OrvuModalRoute::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _layoutSurface();
}

void OrvuModalRoute::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), barrierColor());
}

// Every way of closing comes through here. _closing keeps the answer of popRoute, so calls after
// an accepted pop do nothing, while a refused one can be tried again. Without a navigator above,
// nothing happens.
void OrvuModalRoute::close(const QVariant& result)
{
    if (_closing) {
        return;
    }
    if (auto* navigator = OrvuNavigator::of(this)) {
        _closing = navigator->popRoute(this, result);
    }
}

void OrvuModalRoute::mousePressEvent(QMouseEvent* event)
{
    // The barrier: a tap outside the surface closes without a result.
    if (event->button() == Qt::LeftButton && !_surface->geometry().contains(event->position().toPoint())) {
        event->accept();
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void OrvuModalRoute::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Enter on a focused button of the modal presses it, as on the application's tiles; the
    // platform's push buttons take only Space outside a dialog of their own, and pass Enter up here.
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    if (button && isAncestorOf(button) && pressOnEnter(button, event)) {
        return;
    }
    QWidget::keyPressEvent(event);
}

// Follows Qt's focus chain, a ring through the widgets of the window, from the scope until it is
// back there, and gathers the enabled, visible Tab stops inside. The chain is read anew on each
// call, so content that was rebuilt meanwhile is taken as it is now.
bool cycleFocusWithin(QWidget* scope, bool next)
{
    QList<QWidget*> chain;
    for (QWidget* w = scope->nextInFocusChain(); w && w != scope; w = w->nextInFocusChain()) {
        if (scope->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(scope) && w->isEnabled()) {
            chain << w;
        }
    }
    if (chain.isEmpty()) {
        // With no Tab stop inside, the scope takes the focus itself, so keys such as Escape still
        // reach it.
        scope->setFocus(Qt::TabFocusReason);
        return true;
    }
    const qsizetype at = chain.indexOf(scope->focusWidget());
    qsizetype target;
    if (at < 0) {
        // The focus is on none of the gathered stops: Tab enters at the first, Backtab at the
        // last.
        target = next ? 0 : chain.size() - 1;
    } else {
        // Going back adds size - 1 instead of taking 1 away, so the index cannot turn negative.
        // With three stops, Tab from the last gives (2 + 1) % 3 = 0 and Backtab from the first (0
        // + 2) % 3 = 2.
        target = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    }
    chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool OrvuModalRoute::focusNextPrevChild(bool next)
{
    // Keyboard focus cycles inside the modal and never reaches the page below.
    return cycleFocusWithin(this, next);
}

// Sees the events of the surface and the handle before they do. A layout request is served in both
// presentations; dragging is for the bottom sheet alone.
bool OrvuModalRoute::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _surface && event->type() == QEvent::LayoutRequest) {
        // The content's size changed after the modal opened (loaded text, an error line): the
        // surface grows or shrinks with it, within its limits.
        // (_layoutSurface measures with the layout activated, so the new hints count.)
        _layoutSurface();
        return false;
    }
    if (_presentation != OrvuAdaptiveModalPresentation::bottomSheet || (watched != _surface && watched != _handle)) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            _dragging = true;
            // Measured on the screen, because the surface moves along with the pointer and a
            // position within it would hardly change.
            _dragStartY = int(mouse->globalPosition().y());
            _dragOffset = 0;
        }
        break;
    }
    case QEvent::MouseMove:
        if (_dragging) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Never below 0, so the sheet cannot be pulled above its resting place: pressed at
            // 500, a move to 560 gives 60 and one to 480 gives 0.
            _dragOffset = std::max(0, int(mouse->globalPosition().y()) - _dragStartY);
            _layoutSurface();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (_dragging) {
            _dragging = false;
            // Decided before the offset is reset. A sheet 300 high closes at 151 and goes back to
            // its place at 150.
            const bool far = _dragOffset > _surface->height() / 2;
            _dragOffset = 0;
            if (far) {
                close();
            } else {
                _layoutSurface();
            }
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// The request is taken by value, so it lives in the coroutine while the modal is open. The context
// is read only before the wait and is not touched after it.
QCoro::Task<QVariant> showOrvuAdaptiveModal(QWidget* context, OrvuAdaptiveModalRequest request)
{
    OrvuNavigator* navigator = OrvuNavigator::of(context);
    if (!navigator) {
        co_return QVariant();
    }
    // Chosen once: resizing the window later does not switch a dialog into a sheet or back.
    const int windowWidth = context->window()->width();
    const auto presentation
        = windowWidth > 699 ? OrvuAdaptiveModalPresentation::dialog : OrvuAdaptiveModalPresentation::bottomSheet;
    auto* route = new OrvuModalRoute(presentation, request, navigator);
    auto pending = navigator->pushModal(route);
    co_return co_await std::move(pending);
}

// The search starts at the widget itself, so a route finds itself, and of nested routes the
// innermost is found. A null widget gives null.
OrvuModalRoute* enclosingModalRoute(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* route = qobject_cast<OrvuModalRoute*>(w)) {
            return route;
        }
    }
    return nullptr;
}

void closeEnclosingModalRoute(QWidget* widget, const QVariant& result)
{
    if (OrvuModalRoute* route = enclosingModalRoute(widget)) {
        route->close(result);
    }
}

} // namespace orvu
