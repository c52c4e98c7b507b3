#pragma once

#include "widgets/orvu_accessible_items.h"

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

namespace orvu {

// One thing the week grid draws: a header, a background layer, a holiday, a meeting block, a
// deadline marker or the current-time pin.
struct ScheduleGridItem {
    enum class Kind { layer, header, holiday, block, marker, pin };
    using Painter = std::function<void(QPainter&, const QWidget* context, QSize size)>;

    Kind kind = Kind::layer;
    // Names the item for the board's callers and tests, as "schedule-course-block-1-600-COMP2010".
    QString key;
    // Where it is drawn, in the canvas; paint sees it at the origin.
    QRect rect;
    // What it may draw on: rect clipped to the part of the grid it belongs to.
    QRect clip;
    // The part that looks like the item (a block's visible box, a marker's circle): the hover
    // look and the focus ring go round it.
    QRectF shape;
    bool round = false;
    QString name;
    QString description;
    // Shown as written, markup included.
    QString toolTip;
    Painter paint;
    // Tappable when set; a tap, Space or Enter while focused and the accessible press all run it.
    std::function<void()> onTap;
    // A pin takes the pointer over it without doing anything, as a tip holder.
    bool takesPointer = false;
    // The colour a header's day name is drawn in.
    QColor tone;
    // The marker's or pin's circle top in the grid; a block's visible box within its hit area.
    double markerTop = 0;
    double visibleTop = 0;
    double visibleHeight = 0;

    [[nodiscard]] bool tappable() const { return bool(onTap); }
    // The part of the canvas that answers the pointer.
    [[nodiscard]] QRect hitRect() const { return rect & clip; }
};

// The week grid drawn by one widget ("schedule-week-grid"): a week holds a few hundred blocks and
// markers, far too many to build as widgets on every change. It hit-tests taps itself, shows the
// pressed and hovered looks and the pointing cursor, moves keyboard focus through the tappable
// items with Tab (a ring shows the focused one) and gives assistive tools one child per named item.
class ScheduleGridCanvas : public QWidget, private OrvuAccessibleItems::Source {
    Q_OBJECT
public:
    explicit ScheduleGridCanvas(QWidget* parent = nullptr);

    // Items in painting order: a later one is drawn over and tapped before an earlier one.
    void setItems(QList<ScheduleGridItem> items);
    [[nodiscard]] const QList<ScheduleGridItem>& items() const { return _items; }
    [[nodiscard]] const ScheduleGridItem* item(const QString& key) const;
    [[nodiscard]] int indexOf(const QString& key) const;
    // Moves and renames one item in place (the pin on a clock tick).
    void replaceItem(int index, ScheduleGridItem item);

    // The grid below the header row ("schedule-grid-area").
    void setGridRect(const QRect& rect) { _gridRect = rect; }
    [[nodiscard]] QRect gridRect() const { return _gridRect; }

    // The topmost item that takes the pointer at a point; -1 for none.
    [[nodiscard]] int itemAt(const QPoint& point) const;
    [[nodiscard]] int focusedItem() const { return _focused; }
    // Gives the canvas the keyboard focus on this tappable item.
    void focusItem(int index);
    [[nodiscard]] int hoveredItem() const { return _hovered; }
    [[nodiscard]] int pressedItem() const { return _down ? _pressed : -1; }

    // Assistive tools see the items with a name, in painting order.
    [[nodiscard]] const QList<int>& accessibleItems() const { return _accessible; }
    // The interface of a named item; none for the others.
    [[nodiscard]] QAccessibleInterface* accessibleItem(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;

private:
    [[nodiscard]] int accessibleChildCount() const override;
    [[nodiscard]] int accessibleChildItem(int child) const override;
    [[nodiscard]] bool hasAccessibleItem(int index) const override;
    [[nodiscard]] OrvuAccessibleItem accessibleItemInfo(int index) const override;
    [[nodiscard]] int accessibleItemAt(const QPoint& point) const override;
    [[nodiscard]] int accessibleFocusItem() const override;
    void pressAccessibleItem(int index) override;
    void focusAccessibleItem(int index) override;

    void _setHovered(int index);
    void _setFocused(int index);
    void _repaintItem(int index);
    void _activate(int index);
    void _ensureVisible(int index);
    [[nodiscard]] int _nextTappable(int from, bool forward) const;

    QList<ScheduleGridItem> _items;
    QList<int> _accessible;
    QRect _gridRect;
    int _hovered = -1;
    int _pressed = -1;
    bool _down = false;
    int _focused = -1;
    // Last, so it goes first.
    OrvuAccessibleItems _accessibleItems;
};

} // namespace orvu
