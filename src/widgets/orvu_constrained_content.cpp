#include "widgets/orvu_constrained_content.h"

#include <QEvent>
#include <QResizeEvent>

namespace orvu {

OrvuConstrainedContent::OrvuConstrainedContent(QWidget* child, int maxWidth, QWidget* parent)
    : QWidget(parent)
    , _child(child)
    , _maxWidth(maxWidth)
{
    if (child) {
        child->setParent(this);
    }
    // A scroll area that resizes its widget asks for the height at a width only when the policy
    // says so (this widget has no layout it could ask); without it wrapping content is squeezed
    // into the viewport instead of scrolling.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize OrvuConstrainedContent::sizeHint() const
{
    if (!_child) {
        return QSize();
    }
    const QSize hint = _child->sizeHint();
    return QSize(std::min(hint.width(), _maxWidth), hint.height());
}

QSize OrvuConstrainedContent::minimumSizeHint() const
{
    if (!_child) {
        return QSize();
    }
    const QSize hint = _child->minimumSizeHint();
    return QSize(std::min(hint.width(), _maxWidth), hasHeightForWidth() ? 0 : hint.height());
}

// Wrapping content is as tall as it needs at the width it gets here, not at its natural width.
bool OrvuConstrainedContent::hasHeightForWidth() const { return _child && _child->hasHeightForWidth(); }

int OrvuConstrainedContent::heightForWidth(int width) const
{
    return hasHeightForWidth() ? _child->heightForWidth(std::min(width, _maxWidth)) : QWidget::heightForWidth(width);
}

bool OrvuConstrainedContent::event(QEvent* event)
{
    // The child sits in no layout: when its hints change, this widget's hints change with it.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        _place();
    }
    return QWidget::event(event);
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
