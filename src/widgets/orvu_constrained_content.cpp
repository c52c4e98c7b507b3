#include "widgets/orvu_constrained_content.h"

#include <QResizeEvent>

namespace orvu {

OrvuConstrainedContent::OrvuConstrainedContent(QWidget* child, int maxWidth, QWidget* parent)
    : QWidget(parent), _child(child), _maxWidth(maxWidth)
{
    if (child) {
        child->setParent(this);
    }
}

QSize OrvuConstrainedContent::sizeHint() const
{
    if (!_child) {
        return QSize();
    }
    const QSize hint = _child->sizeHint();
    return QSize(std::min(hint.width(), _maxWidth), hint.height());
}

void OrvuConstrainedContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _place();
}

void OrvuConstrainedContent::_place()
{
    if (!_child) {
        return;
    }
    const int w = std::min(width(), _maxWidth);
    int h = height();
    // A child that does not want to grow keeps its own height.
    if (!(_child->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag)) {
        h = std::min(h, _child->hasHeightForWidth() ? _child->heightForWidth(w) : _child->sizeHint().height());
    }
    _child->setGeometry((width() - w) / 2, 0, w, h);
}

} // namespace orvu
