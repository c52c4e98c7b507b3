/*
 * Wraps items into rows with one routine, _place(), which either only measures or also sets
 * geometries. heightForWidth() and setGeometry() both go through it, so the height reported for a
 * width matches the rows laid out at that width. Empty items, such as hidden widgets, take neither
 * room nor spacing.
 */
#include "widgets/orvu_wrap_layout.h"

#include <QWidget>

#include <algorithm>

namespace orvu {

OrvuWrapLayout::OrvuWrapLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent)
    , _horizontal(horizontalSpacing)
    , _vertical(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

OrvuWrapLayout::~OrvuWrapLayout()
{
    // QLayout does not delete the items a subclass stores, so that is done here; takeAt() returns
    // null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void OrvuWrapLayout::addItem(QLayoutItem* item) { _items.append(item); }

QLayoutItem* OrvuWrapLayout::itemAt(int index) const
{
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem* OrvuWrapLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int OrvuWrapLayout::heightForWidth(int width) const { return _place(QRect(0, 0, width, 0), false); }

QSize OrvuWrapLayout::sizeHint() const
{
    // One row when nothing constrains the width.
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : _items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        width += (width > 0 ? _horizontal : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return { width + m.left() + m.right(), height + m.top() + m.bottom() };
}

QSize OrvuWrapLayout::minimumSize() const
{
    // Each item can have a row to itself, so the widest and the tallest item set the minimum, not
    // a sum.
    QSize size;
    for (QLayoutItem* item : _items) {
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void OrvuWrapLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    _place(rect, true);
}

int OrvuWrapLayout::_place(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool right = alignment() & Qt::AlignRight;
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    QList<std::pair<QLayoutItem*, QRect>> row;
    // A right-aligned row is moved over by its free space once it is complete.
    const auto placeRow = [&] {
        // A row wider than the area gives a negative shift, which is clamped to 0 below so the row
        // starts at the left edge.
        const int shift = right && !row.isEmpty() ? area.right() - row.last().second.right() : 0;
        for (auto& [item, geometry] : row) {
            item->setGeometry(geometry.translated(std::max(0, shift), 0));
        }
        row.clear();
    };
    for (QLayoutItem* item : _items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        // The first item of a row stays even when it is too wide. QRect::right() is x + width - 1,
        // hence the + 1: in an area 100 wide with spacing 8, a first item of 40 leaves x at 48,
        // where 52 still fits and 53 wraps.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            if (apply) {
                placeRow();
            }
            x = area.x();
            y += rowHeight + _vertical;
            rowHeight = 0;
        }
        if (apply) {
            row.append({ item, QRect(QPoint(x, y), hint) });
        }
        x += hint.width() + _horizontal;
        rowHeight = std::max(rowHeight, hint.height());
    }
    if (apply) {
        placeRow();
    }
    // y already holds the top margin. Two rows of 20 with spacing 6 and no margins give 46.
    const QMargins m = contentsMargins();
    return y + rowHeight - rect.y() + m.bottom();
}

} // namespace orvu
