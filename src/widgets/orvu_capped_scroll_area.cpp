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
    return std::min(widget()->heightForWidth(width - frame), _maxHeight) + frame;
}

QSize OrvuCappedScrollArea::sizeHint() const
{
    const QSize hint = QScrollArea::sizeHint();
    return hasHeightForWidth() ? QSize(hint.width(), heightForWidth(hint.width())) : hint;
}

} // namespace orvu
