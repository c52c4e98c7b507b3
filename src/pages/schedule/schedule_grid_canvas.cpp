/*
 * Draws the week grid from one list of items and answers the pointer, the keyboard and assistive
 * tools from that same list. The hovered, pressed and focused state and the accessible children
 * are stored as indexes into the list, so setting a new list resets them. Pointer events hit-test
 * from the topmost item down, and the state setters mark the items whose look changes for repaint.
 * A tap, a key and an accessible press each run the item's callback from a copy, because the
 * callback may replace the list.
 */
#include "pages/schedule/schedule_grid_canvas.h"

#include "theme/orvu_theme.h"
#include "widgets/orvu_focus_ring.h"
#include "widgets/orvu_tooltip.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolTip>

namespace orvu {

namespace {

// Scales the colour's own alpha instead of replacing it: an opaque colour at 0.06 ends at 6 % and
// a half-transparent one at 3 %.
[[nodiscard]] QColor withAlpha(QRgb value, double opacity)
{
    QColor color = QColor::fromRgba(value);
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace

ScheduleGridCanvas::ScheduleGridCanvas(QWidget* parent)
    : QWidget(parent)
    , _accessibleItems(this, QAccessible::Client, *this)
{
    // Without tracking, Qt sends move events only while a button is held, and the hover look would
    // not follow the pointer.
    setMouseTracking(true);
}

void ScheduleGridCanvas::setItems(QList<ScheduleGridItem> items)
{
    // Called before the list changes, because the accessible items are addressed by their index in
    // the old list.
    _accessibleItems.forget();
    _items = std::move(items);
    _accessible.clear();
    bool anyTappable = false;
    for (int i = 0; i < _items.size(); ++i) {
        ScheduleGridItem& item = _items[i];
        // hitRect() intersects rect with clip, so a null clip would leave an item that is neither
        // painted nor hit.
        if (item.clip.isNull()) {
            item.clip = item.rect;
        }
        if (!item.name.isEmpty()) {
            _accessible.append(i);
        }
        anyTappable = anyTappable || item.tappable();
    }
    // The old indexes could now point at a different item or past the end of the list.
    _hovered = _pressed = _focused = -1;
    _down = false;
    // A grid with nothing to tap drops out of the Tab order. TabFocus also means that a click does
    // not move the keyboard focus here.
    setFocusPolicy(anyTappable ? Qt::TabFocus : Qt::NoFocus);
    update();
}

// Null when no item has the key. The pointer holds only until the list is next changed.
const ScheduleGridItem* ScheduleGridCanvas::item(const QString& key) const
{
    const int index = indexOf(key);
    return index < 0 ? nullptr : &_items[index];
}

// Searches from the front, so of two items with the same key the first is found.
int ScheduleGridCanvas::indexOf(const QString& key) const
{
    for (int i = 0; i < _items.size(); ++i) {
        if (_items[i].key == key) {
            return i;
        }
    }
    return -1;
}

// Indexes stay as they are, so hover, press and focus remain on the item. The list of named items
// and the focus policy are not worked out again, so the new item has to be named and tappable just
// as the old one was.
void ScheduleGridCanvas::replaceItem(int index, ScheduleGridItem item)
{
    if (index < 0 || index >= _items.size()) {
        return;
    }
    if (item.clip.isNull()) {
        item.clip = item.rect;
    }
    const QString oldName = _items[index].name;
    // The item may move, so its old place is marked for repaint before the change and its new
    // place after it.
    update(_items[index].hitRect());
    _items[index] = std::move(item);
    update(_items[index].hitRect());
    // A move under an unchanged name is not announced.
    if (QAccessible::isActive() && oldName != _items[index].name) {
        if (QAccessibleInterface* iface = accessibleItem(index)) {
            QAccessibleEvent event(iface, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
}

QAccessibleInterface* ScheduleGridCanvas::accessibleItem(int index) const { return _accessibleItems.item(index); }

int ScheduleGridCanvas::accessibleChildCount() const { return int(_accessible.size()); }

// Turns a position among the named items into an index into the whole list: if items 0 and 1 have
// no name, child 0 may be item 2.
int ScheduleGridCanvas::accessibleChildItem(int child) const { return _accessible[child]; }

bool ScheduleGridCanvas::hasAccessibleItem(int index) const
{
    return index >= 0 && index < _items.size() && !_items[index].name.isEmpty();
}

// A button for blocks and markers, a text otherwise.
OrvuAccessibleItem ScheduleGridCanvas::accessibleItemInfo(int index) const
{
    const ScheduleGridItem& item = _items[index];
    OrvuAccessibleItem shown;
    shown.rect = item.hitRect();
    shown.name = item.name;
    shown.description = item.description;
    shown.help = item.toolTip;
    switch (item.kind) {
    case ScheduleGridItem::Kind::block:
    case ScheduleGridItem::Kind::marker:
        shown.role = QAccessible::Button;
        break;
    case ScheduleGridItem::Kind::header:
        shown.role = QAccessible::ColumnHeader;
        break;
    default:
        shown.role = QAccessible::StaticText;
        break;
    }
    shown.actionable = item.tappable();
    // Hover and press are reported just for items that can be tapped. pressedItem() gives -1 while
    // the pointer is held down but has slid off the item.
    shown.state.hotTracked = shown.actionable && _hovered == index;
    shown.state.pressed = shown.actionable && pressedItem() == index;
    return shown;
}

int ScheduleGridCanvas::accessibleItemAt(const QPoint& point) const
{
    // Goes backwards so that the item painted last wins. Unlike itemAt(), it finds named items
    // that cannot be tapped, such as a header.
    for (auto it = _accessible.crbegin(); it != _accessible.crend(); ++it) {
        if (_items[*it].hitRect().contains(point)) {
            return *it;
        }
    }
    return -1;
}

// _focused outlives a loss of keyboard focus, so it is reported only while the canvas has that
// focus.
int ScheduleGridCanvas::accessibleFocusItem() const { return hasFocus() ? _focused : -1; }

void ScheduleGridCanvas::pressAccessibleItem(int index)
{
    // The tap may rebuild the page: run it as a tap would, from the event loop.
    QPointer<ScheduleGridCanvas> canvas(this);
    QTimer::singleShot(0, this, [canvas, index] {
        // The list may have become shorter, or the item lost its tap, between the press and this
        // timer.
        if (canvas && index < canvas->items().size() && canvas->items().at(index).onTap) {
            const auto tap = canvas->items().at(index).onTap;
            tap();
        }
    });
}

void ScheduleGridCanvas::focusAccessibleItem(int index) { focusItem(index); }

int ScheduleGridCanvas::itemAt(const QPoint& point) const
{
    // The last painted item is asked first. A pin with takesPointer set therefore covers a marker
    // below it, although the pin itself runs nothing.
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
    for (int i = 0; i < _items.size(); ++i) {
        const ScheduleGridItem& item = _items[i];
        const QRect area = item.hitRect();
        // Items outside the dirty area are skipped, so a hover change redraws one small area and
        // not the whole week.
        if (!item.paint || !area.intersects(dirty)) {
            continue;
        }
        painter.save();
        // The clip is in canvas coordinates and has to be set before the origin moves to the
        // item's corner.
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
                // The kit's ring: a half-strength brand line all but vanished on the dark blocks.
                paintFocusRing(painter, item.shape, item.round ? item.shape.width() / 2 : 0, this);
            }
        }
        painter.restore();
    }
}

// Takes -1 as well, so callers can pass an empty hover, press or focus index unchecked.
void ScheduleGridCanvas::_repaintItem(int index)
{
    if (index >= 0 && index < _items.size()) {
        update(_items[index].hitRect());
    }
}

void ScheduleGridCanvas::_setHovered(int index)
{
    // An item that takes the pointer without being tappable gets no hover look and no hand cursor.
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

// Setting the same index again does nothing. Callers that need the scroll and the focus
// announcement repeated set _focused to -1 first.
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
        // The position is mapped into the content widget, which therefore has to hold the canvas.
        // The loop goes on to the outer scroll areas, so nested ones are moved too.
        if (!content || !(content == this || content->isAncestorOf(this))) {
            continue;
        }
        const QPoint centre = mapTo(content, place.center());
        // The margins reach from the centre past the edges: an item 60 wide and 100 high asks for
        // 38 and 58, which shows it whole with 8 pixels to spare.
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

// With 5 items, -1 starts at 0 going forward and at 4 going back, while 2 starts at 3 or at 1. It
// does not wrap round, and the -1 at the end is what lets Tab leave the canvas.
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
        // An ignored press travels on to the parent widget, so presses on empty grid or on a pin
        // remain available to it.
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
    // While an item is held, sliding off it and back just switches the pressed look; the hover
    // stays where it was.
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
    // The press is cleared before the tap runs, since the tap may replace the items and the old
    // index would then mean nothing.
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
        // Auto-repeat is left out, so holding the key down runs the tap once.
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
    // Shift+Tab enters at the last tappable item and Tab at the first. Other reasons return to the
    // remembered item, or to the first when there is none.
    if (event->reason() == Qt::BacktabFocusReason) {
        index = _nextTappable(-1, false);
    } else if (event->reason() == Qt::TabFocusReason || index < 0) {
        index = _nextTappable(-1, true);
    }
    QWidget::focusInEvent(event);
    // Cleared so that _setFocused() does not return early when the item is the same as before.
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
    // Without keyboard focus the index is stored first, and focusInEvent() then picks it up
    // because OtherFocusReason keeps a remembered item.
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
    // Removes the ring but keeps the index for when the focus returns.
    _repaintItem(_focused);
    QWidget::focusOutEvent(event);
}

// Tab walks through the tappable items, and moves on to another widget once there is no further
// one in that direction.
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
            // The hit area is passed along so that the tip closes when the pointer leaves the
            // item, although it is still over the same widget.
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
