#include "pages/schedule/schedule_grid_canvas.h"

#include "theme/orvu_theme.h"
#include "widgets/orvu_tooltip.h"

#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

namespace orvu {

namespace {

[[nodiscard]] QColor withAlpha(QRgb value, double opacity)
{
    QColor color = QColor::fromRgba(value);
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// One item as assistive tools see it: a button for blocks and markers, a text otherwise.
class GridItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    GridItemAccessible(ScheduleGridCanvas* canvas, int index)
        : _canvas(canvas)
        , _index(index)
    {
    }

    [[nodiscard]] bool isValid() const override { return _canvas && _index < _canvas->items().size(); }
    [[nodiscard]] QObject* object() const override { return nullptr; }
    [[nodiscard]] QWindow* window() const override
    {
        return _canvas && _canvas->window() ? _canvas->window()->windowHandle() : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* parent() const override
    {
        return _canvas ? QAccessible::queryAccessibleInterface(_canvas.data()) : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    [[nodiscard]] QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    [[nodiscard]] QString text(QAccessible::Text kind) const override
    {
        if (!isValid()) {
            return {};
        }
        const ScheduleGridItem& item = _canvas->items().at(_index);
        switch (kind) {
        case QAccessible::Name:
            return item.name;
        case QAccessible::Description:
            return item.description;
        case QAccessible::Help:
            return item.toolTip;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override { }

    [[nodiscard]] QRect rect() const override
    {
        if (!isValid()) {
            return {};
        }
        const QRect place = _canvas->items().at(_index).hitRect();
        return QRect(_canvas->mapToGlobal(place.topLeft()), place.size());
    }

    [[nodiscard]] QAccessible::Role role() const override
    {
        if (!isValid()) {
            return QAccessible::NoRole;
        }
        switch (_canvas->items().at(_index).kind) {
        case ScheduleGridItem::Kind::block:
        case ScheduleGridItem::Kind::marker:
            return QAccessible::Button;
        case ScheduleGridItem::Kind::header:
            return QAccessible::ColumnHeader;
        default:
            return QAccessible::StaticText;
        }
    }

    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const ScheduleGridItem& item = _canvas->items().at(_index);
        state.invisible = !_canvas->isVisible();
        if (item.tappable()) {
            state.focusable = true;
            state.focused = _canvas->hasFocus() && _canvas->focusedItem() == _index;
            state.hotTracked = _canvas->hoveredItem() == _index;
            state.pressed = _canvas->pressedItem() == _index;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface && isValid() && _canvas->items().at(_index).tappable()) {
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return nullptr;
    }

    [[nodiscard]] QStringList actionNames() const override
    {
        if (!isValid() || !_canvas->items().at(_index).tappable()) {
            return {};
        }
        return { pressAction(), setFocusAction() };
    }

    void doAction(const QString& action) override
    {
        if (!isValid() || !_canvas->items().at(_index).tappable()) {
            return;
        }
        if (action == pressAction()) {
            // The tap may rebuild the page: run it as a tap would, from the event loop.
            QPointer<ScheduleGridCanvas> canvas = _canvas;
            const int index = _index;
            QTimer::singleShot(0, canvas, [canvas, index] {
                if (canvas && index < canvas->items().size() && canvas->items().at(index).onTap) {
                    const auto tap = canvas->items().at(index).onTap;
                    tap();
                }
            });
        } else if (action == setFocusAction()) {
            _canvas->focusItem(_index);
        }
    }

    [[nodiscard]] QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<ScheduleGridCanvas> _canvas;
    int _index;
};

// The canvas for assistive tools: its named items are its children.
class GridAccessible final : public QAccessibleWidget {
public:
    explicit GridAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Client)
    {
    }

    [[nodiscard]] int childCount() const override { return int(_canvas()->accessibleItems().size()); }

    [[nodiscard]] QAccessibleInterface* child(int index) const override
    {
        const QList<int>& items = _canvas()->accessibleItems();
        return index >= 0 && index < items.size() ? _canvas()->accessibleItem(items[index]) : nullptr;
    }

    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int count = childCount();
        for (int i = 0; i < count; ++i) {
            if (this->child(i) == child) {
                return i;
            }
        }
        return -1;
    }

    [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint point = _canvas()->mapFromGlobal(QPoint(x, y));
        const QList<int>& items = _canvas()->accessibleItems();
        for (auto it = items.crbegin(); it != items.crend(); ++it) {
            if (_canvas()->items().at(*it).hitRect().contains(point)) {
                return _canvas()->accessibleItem(*it);
            }
        }
        return nullptr;
    }

    [[nodiscard]] QAccessibleInterface* focusChild() const override
    {
        const int focused = _canvas()->focusedItem();
        if (_canvas()->hasFocus() && focused >= 0) {
            return _canvas()->accessibleItem(focused);
        }
        return nullptr;
    }

private:
    [[nodiscard]] ScheduleGridCanvas* _canvas() const { return static_cast<ScheduleGridCanvas*>(widget()); }
};

QAccessibleInterface* gridAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(ScheduleGridCanvas::staticMetaObject.className()) && object
        && object->isWidgetType()) {
        return new GridAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

} // namespace

ScheduleGridCanvas::ScheduleGridCanvas(QWidget* parent)
    : QWidget(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(gridAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setMouseTracking(true);
}

ScheduleGridCanvas::~ScheduleGridCanvas() { _forgetAccessibleItems(); }

void ScheduleGridCanvas::_forgetAccessibleItems()
{
    for (const QAccessible::Id id : std::as_const(_accessibleIds)) {
        if (id != 0) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }
    _accessibleIds.clear();
}

void ScheduleGridCanvas::setItems(QList<ScheduleGridItem> items)
{
    _forgetAccessibleItems();
    _items = std::move(items);
    _accessible.clear();
    bool anyTappable = false;
    for (int i = 0; i < _items.size(); ++i) {
        ScheduleGridItem& item = _items[i];
        if (item.clip.isNull()) {
            item.clip = item.rect;
        }
        if (!item.name.isEmpty()) {
            _accessible.append(i);
        }
        anyTappable = anyTappable || item.tappable();
    }
    _accessibleIds = QList<QAccessible::Id>(_items.size(), 0);
    _hovered = _pressed = _focused = -1;
    _down = false;
    setFocusPolicy(anyTappable ? Qt::TabFocus : Qt::NoFocus);
    update();
}

const ScheduleGridItem* ScheduleGridCanvas::item(const QString& key) const
{
    const int index = indexOf(key);
    return index < 0 ? nullptr : &_items[index];
}

int ScheduleGridCanvas::indexOf(const QString& key) const
{
    for (int i = 0; i < _items.size(); ++i) {
        if (_items[i].key == key) {
            return i;
        }
    }
    return -1;
}

void ScheduleGridCanvas::replaceItem(int index, ScheduleGridItem item)
{
    if (index < 0 || index >= _items.size()) {
        return;
    }
    if (item.clip.isNull()) {
        item.clip = item.rect;
    }
    const QString oldName = _items[index].name;
    update(_items[index].hitRect());
    _items[index] = std::move(item);
    update(_items[index].hitRect());
    if (QAccessible::isActive() && oldName != _items[index].name && index < _accessibleIds.size()) {
        if (QAccessibleInterface* iface = accessibleItem(index)) {
            QAccessibleEvent event(iface, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
}

QAccessibleInterface* ScheduleGridCanvas::accessibleItem(int index) const
{
    if (index < 0 || index >= _items.size() || index >= _accessibleIds.size() || _items[index].name.isEmpty()) {
        return nullptr;
    }
    if (_accessibleIds[index] == 0) {
        auto* iface = new GridItemAccessible(const_cast<ScheduleGridCanvas*>(this), index);
        _accessibleIds[index] = QAccessible::registerAccessibleInterface(iface);
    }
    return QAccessible::accessibleInterface(_accessibleIds[index]);
}

int ScheduleGridCanvas::itemAt(const QPoint& point) const
{
    for (int i = int(_items.size()) - 1; i >= 0; --i) {
        const ScheduleGridItem& item = _items[i];
        if ((item.tappable() || item.takesPointer) && item.hitRect().contains(point)) {
            return i;
        }
    }
    return -1;
}

void ScheduleGridCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    const QColor pressedFill = withAlpha(orvuTheme(this).textPrimary, 0.06);
    const QColor hoverFill = withAlpha(orvuTheme(this).textPrimary, 0.04);
    const QColor ring = withAlpha(orvuTheme(this).brand, 0.5);
    for (int i = 0; i < _items.size(); ++i) {
        const ScheduleGridItem& item = _items[i];
        const QRect area = item.hitRect();
        if (!item.paint || !area.intersects(dirty)) {
            continue;
        }
        painter.save();
        painter.setClipRect(area);
        painter.translate(item.rect.topLeft());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font());
        item.paint(painter, this, item.rect.size());
        if (item.tappable()) {
            if (_down && _pressed == i) {
                painter.fillRect(QRect(QPoint(0, 0), item.rect.size()), pressedFill);
            } else if (_hovered == i) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(hoverFill);
                if (item.round) {
                    painter.drawEllipse(item.shape);
                } else {
                    painter.drawRect(item.shape);
                }
            }
            if (_focused == i && hasFocus()) {
                painter.setPen(QPen(ring, 2));
                painter.setBrush(Qt::NoBrush);
                const QRectF shape = item.shape.adjusted(1, 1, -1, -1);
                if (item.round) {
                    painter.drawEllipse(shape);
                } else {
                    painter.drawRect(shape);
                }
            }
        }
        painter.restore();
    }
}

void ScheduleGridCanvas::_repaintItem(int index)
{
    if (index >= 0 && index < _items.size()) {
        update(_items[index].hitRect());
    }
}

void ScheduleGridCanvas::_setHovered(int index)
{
    if (index >= 0 && !_items[index].tappable()) {
        index = -1;
    }
    if (index == _hovered) {
        return;
    }
    _repaintItem(_hovered);
    _hovered = index;
    _repaintItem(_hovered);
    if (_hovered >= 0) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

void ScheduleGridCanvas::_setFocused(int index)
{
    if (index == _focused) {
        return;
    }
    _repaintItem(_focused);
    _focused = index;
    _repaintItem(_focused);
    if (_focused >= 0) {
        _ensureVisible(_focused);
        if (QAccessible::isActive() && hasFocus()) {
            if (QAccessibleInterface* iface = accessibleItem(_focused)) {
                QAccessibleEvent focus(iface, QAccessible::Focus);
                QAccessible::updateAccessibility(&focus);
            }
        }
    }
}

void ScheduleGridCanvas::_ensureVisible(int index)
{
    const QRect place = _items[index].hitRect();
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto* scroll = qobject_cast<QScrollArea*>(ancestor);
        QWidget* content = scroll ? scroll->widget() : nullptr;
        if (!content || !(content == this || content->isAncestorOf(this))) {
            continue;
        }
        const QPoint centre = mapTo(content, place.center());
        scroll->ensureVisible(centre.x(), centre.y(), place.width() / 2 + 8, place.height() / 2 + 8);
    }
}

void ScheduleGridCanvas::_activate(int index)
{
    if (index < 0 || index >= _items.size() || !_items[index].tappable()) {
        return;
    }
    // A copy: the tap may replace the items.
    const std::function<void()> tap = _items[index].onTap;
    tap();
}

int ScheduleGridCanvas::_nextTappable(int from, bool forward) const
{
    const int count = int(_items.size());
    for (int i = forward ? from + 1 : (from < 0 ? count - 1 : from - 1); i >= 0 && i < count; i += forward ? 1 : -1) {
        if (_items[i].tappable()) {
            return i;
        }
    }
    return -1;
}

void ScheduleGridCanvas::mousePressEvent(QMouseEvent* event)
{
    const int index = event->button() == Qt::LeftButton ? itemAt(event->position().toPoint()) : -1;
    if (index < 0 || !_items[index].tappable()) {
        event->ignore();
        return;
    }
    _pressed = index;
    _down = true;
    _repaintItem(index);
    event->accept();
}

void ScheduleGridCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const int index = itemAt(event->position().toPoint());
    if (_pressed >= 0) {
        const bool down = index == _pressed;
        if (down != _down) {
            _down = down;
            _repaintItem(_pressed);
        }
        event->accept();
        return;
    }
    _setHovered(index);
    event->ignore();
}

void ScheduleGridCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (_pressed < 0 || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int pressed = _pressed;
    const bool inside = itemAt(event->position().toPoint()) == pressed;
    _pressed = -1;
    _down = false;
    _repaintItem(pressed);
    event->accept();
    if (inside) {
        _activate(pressed);
    }
}

void ScheduleGridCanvas::leaveEvent(QEvent* event)
{
    _setHovered(-1);
    QWidget::leaveEvent(event);
}

void ScheduleGridCanvas::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Enter:
    case Qt::Key_Return:
    case Qt::Key_Select:
        if (_focused >= 0 && !event->isAutoRepeat()) {
            event->accept();
            _activate(_focused);
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void ScheduleGridCanvas::focusInEvent(QFocusEvent* event)
{
    int index = _focused;
    if (event->reason() == Qt::BacktabFocusReason) {
        index = _nextTappable(-1, false);
    } else if (event->reason() == Qt::TabFocusReason || index < 0) {
        index = _nextTappable(-1, true);
    }
    QWidget::focusInEvent(event);
    _focused = -1;
    _setFocused(index);
    // Again once the scroll area has brought the canvas itself into view.
    QPointer<ScheduleGridCanvas> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->hasFocus() && self->_focused >= 0) {
            self->_ensureVisible(self->_focused);
        }
    });
}

void ScheduleGridCanvas::focusItem(int index)
{
    if (index < 0 || index >= _items.size() || !_items[index].tappable()) {
        return;
    }
    _focused = index;
    if (hasFocus()) {
        _focused = -1;
        _setFocused(index);
    } else {
        setFocus(Qt::OtherFocusReason);
    }
}

void ScheduleGridCanvas::focusOutEvent(QFocusEvent* event)
{
    _repaintItem(_focused);
    QWidget::focusOutEvent(event);
}

bool ScheduleGridCanvas::focusNextPrevChild(bool next)
{
    if (hasFocus()) {
        const int index = _nextTappable(_focused, next);
        if (index >= 0) {
            _setFocused(index);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

bool ScheduleGridCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = itemAt(help->pos());
        if (index >= 0 && !_items[index].toolTip.isEmpty()) {
            QToolTip::showText(
                help->globalPos(), plainToolTipText(_items[index].toolTip), this, _items[index].hitRect());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace orvu
