/*
 * Lays a dimming sheet over the host with a panel on the left whose content comes from the
 * caller's builder. open() remembers the focused widget, builds the content, fits the geometry and
 * takes the focus; close() hides the drawer, hands the focus back and drops the content. The _open
 * flag guards both, so a repeated call changes nothing and emits no signal. An event filter on the
 * host keeps the geometry in step with its size.
 */
#include "widgets/orvu_drawer.h"

#include "theme/orvu_theme.h"
#include "widgets/orvu_adaptive_modal.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orvu {

namespace {

// The drawer's sheet: the theme's surface with its right corners rounded.
class DrawerPanel : public QWidget {
public:
    explicit DrawerPanel(QWidget* parent)
        : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = t.radiusLg;
        const QRectF r = rect();
        QPainterPath path;
        path.moveTo(r.topLeft());
        path.lineTo(r.right() - radius, r.top());
        // The corner itself is the control point, so the curve leaves the top edge one radius
        // before the corner and meets the right edge one radius below it.
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
        path.lineTo(r.right(), r.bottom() - radius);
        path.quadTo(r.bottomRight(), QPointF(r.right() - radius, r.bottom()));
        path.lineTo(r.bottomLeft());
        path.closeSubpath();
        painter.fillPath(path, QColor::fromRgba(t.surface));
    }
};

} // namespace

OrvuDrawer::OrvuDrawer(QWidget* host)
    : QWidget(host)
    , _panel(new DrawerPanel(this))
{
    setFocusPolicy(Qt::StrongFocus);
    // An explicit hide keeps the drawer out of sight when the host is shown later; a child left
    // alone would appear with it.
    hide();
    if (host) {
        host->installEventFilter(this);
    }
}

void OrvuDrawer::setContentBuilder(std::function<QWidget*()> builder) { _builder = std::move(builder); }

void OrvuDrawer::setMaxPanelWidth(int width)
{
    _maxPanelWidth = width;
    if (_open) {
        _place();
    }
}

void OrvuDrawer::open()
{
    if (_open) {
        return;
    }
    // Set before the content is built, since rebuildContent() does nothing while this is false.
    _open = true;
    QWidget* focused = QApplication::focusWidget();
    _returnFocus = focused && focused != this && !isAncestorOf(focused) ? focused : nullptr;
    rebuildContent();
    _place();
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
    Q_EMIT openChanged(true);
}

void OrvuDrawer::close()
{
    if (!_open) {
        return;
    }
    _open = false;
    QWidget* focused = QApplication::focusWidget();
    // Read before hide(), which takes the focus away from the drawer and would make this false.
    const bool hadFocus = focused && (focused == this || isAncestorOf(focused));
    hide();
    if (hadFocus && _returnFocus && _returnFocus->isVisible() && _returnFocus->isEnabled()) {
        _returnFocus->setFocus(Qt::OtherFocusReason);
    }
    // The content may be the sender of the tap that closes the drawer: it goes later.
    if (_content) {
        _content->hide();
        _content->deleteLater();
        _content = nullptr;
    }
    Q_EMIT openChanged(false);
}

void OrvuDrawer::rebuildContent()
{
    if (!_open || !_builder) {
        return;
    }
    // The builder must give a new widget each time, because the previous one is deleted once
    // control is back in the event loop. The panel becomes the new widget's parent.
    QWidget* content = _builder();
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    _content = content;
    if (content) {
        _panel->layout()->addWidget(content);
        content->show();
    }
}

void OrvuDrawer::_place()
{
    if (!parentWidget()) {
        return;
    }
    setGeometry(parentWidget()->rect());
    // A host 300 wide gives a panel of 255 (85 %), one 1000 wide gives 304 unless another maximum
    // is set.
    const int width = std::min(_maxPanelWidth, int(this->width() * 0.85));
    _panel->setGeometry(0, 0, width, height());
}

bool OrvuDrawer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        _place();
    }
    return QWidget::eventFilter(watched, event);
}

void OrvuDrawer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0x52));
}

void OrvuDrawer::mousePressEvent(QMouseEvent* event)
{
    // Presses that the panel's own widgets ignore arrive here too, so just a point outside the
    // panel counts as the scrim.
    if (!_panel->geometry().contains(event->position().toPoint())) {
        close();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool OrvuDrawer::focusNextPrevChild(bool next)
{
    // The page under the scrim cannot be used while the drawer is open, so the keys never go there.
    return cycleFocusWithin(this, next);
}

void OrvuDrawer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace orvu
