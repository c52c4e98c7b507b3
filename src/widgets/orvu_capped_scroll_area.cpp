#include "widgets/orvu_capped_scroll_area.h"

#include <algorithm>

namespace orvu {

OrvuCappedScrollArea::OrvuCappedScrollArea(int maxHeight, QWidget* parent)
    : QScrollArea(parent)
    , _maxHeight(maxHeight)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool OrvuCappedScrollArea::hasHeightForWidth() const { return widget() && widget()->hasHeightForWidth(); }

int OrvuCappedScrollArea::heightForWidth(int width) const
{
    if (!hasHeightForWidth()) {
        return QScrollArea::heightForWidth(width);
    }
    const int frame = 2 * frameWidth();
    // The widget is never made lower than its least height: asking for less (a card's rounding
    // can put it a pixel above its height for the width) leaves a scroll bar for that pixel.
    const int needed = std::max(widget()->heightForWidth(width - frame), widget()->minimumSizeHint().height());
    return std::min(needed, _maxHeight) + frame;
}

QSize OrvuCappedScrollArea::sizeHint() const
{
    const QSize hint = QScrollArea::sizeHint();
    return hasHeightForWidth() ? QSize(hint.width(), heightForWidth(hint.width())) : hint;
}

} // namespace orvu
