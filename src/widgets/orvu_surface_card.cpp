/*
 * Paints a rounded card around one child, and lets it act as a button while isTappable() holds.
 * The options decide the look, with the theme filling in what they leave empty. A colour change
 * goes through _animateTo(), which fades from _from to _target and keeps the colour of the moment
 * in _shown; paintEvent() uses _shown only while the animation runs. Mouse and keyboard taps both
 * emit tapped() first and then call onTap.
 */
#include "widgets/orvu_surface_card.h"

#include "theme/orvu_theme.h"
#include "widgets/orvu_focus_ring.h"
#include "widgets/orvu_key_activation.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace orvu {

OrvuSurfaceCard::OrvuSurfaceCard(QWidget* child, Options options, QWidget* parent)
    : QWidget(parent)
    , _options(std::move(options))
    , _layout(new QVBoxLayout(this))
    , _animation(new QVariantAnimation(this))
{
    _layout->setSpacing(0);
    _animation->setDuration(200);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        auto mix = [t](float a, float b) { return a + (b - a) * float(t); };
        // Each channel, alpha included, moves in a straight line: from 0.2 to 0.6, a quarter of
        // the way gives 0.3.
        _shown = QColor::fromRgbF(mix(_from.redF(), _target.redF()), mix(_from.greenF(), _target.greenF()),
            mix(_from.blueF(), _target.blueF()), mix(_from.alphaF(), _target.alphaF()));
        update();
    });
    setChild(child);
    _applyOptions();
}

void OrvuSurfaceCard::setChild(QWidget* child)
{
    if (_child) {
        _layout->removeWidget(_child);
        // The card deletes the child it replaces, so callers must not keep using it. Deletion
        // waits for the event loop, as the old child may itself be in the middle of a signal that
        // led here. A null child leaves the card empty.
        _child->deleteLater();
    }
    _child = child;
    if (child) {
        _layout->addWidget(child);
    }
}

void OrvuSurfaceCard::setColor(std::optional<QColor> color)
{
    // An empty colour brings back the token or the theme's surface, and the card fades to that.
    _options.color = color;
    _animateTo(this->color());
}

void OrvuSurfaceCard::setBorderColor(std::optional<QColor> color)
{
    _options.borderColor = color;
    update();
}

void OrvuSurfaceCard::setOnTap(std::function<void()> onTap)
{
    _options.onTap = std::move(onTap);
    _applyOptions();
}

QColor OrvuSurfaceCard::color() const
{
    // A fixed colour wins over the token, and the token over the theme's surface.
    if (_options.color) {
        return *_options.color;
    }
    return _options.colorToken ? _options.colorToken(orvuTheme(this)) : QColor::fromRgba(orvuTheme(this).surface);
}

QColor OrvuSurfaceCard::borderColor() const
{
    return _options.borderColor ? *_options.borderColor : QColor::fromRgba(orvuTheme(this).border);
}

double OrvuSurfaceCard::borderRadius() const
{
    return _options.borderRadius ? *_options.borderRadius : orvuTheme(this).radiusMd;
}

void OrvuSurfaceCard::_applyOptions()
{
    const OrvuThemeExtension& t = orvuTheme(this);
    const int pad = int(t.spaceLg);
    _layout->setContentsMargins(_options.padding ? *_options.padding : QMargins(pad, pad, pad, pad));
    const bool tappable = isTappable();
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
    setAttribute(Qt::WA_Hover, tappable);
    // True only until the first colour is known. Later calls must leave _target alone, or
    // _animateTo() would find no difference and skip the fade.
    if (!_target.isValid()) {
        _target = color();
    }
    update();
}

void OrvuSurfaceCard::_animateTo(const QColor& target)
{
    if (target == _target) {
        return;
    }
    if (!isVisible()) {
        // Nothing was drawn yet: start at the new colour.
        _animation->stop();
        _target = target;
        _shown = target;
        update();
        return;
    }
    // From what is drawn now: mid-way through a change, or the last target.
    _from = _animation->state() == QAbstractAnimation::Running ? _shown : _target;
    // Once the animation runs, paintEvent() draws _shown, so it must hold the old colour before
    // the start.
    _shown = _from;
    _target = target;
    // start() does nothing on a running animation; stopping first makes the new fade begin at 0.
    _animation->stop();
    _animation->start();
}

void OrvuSurfaceCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const OrvuThemeExtension& t = orvuTheme(this);
    const double radius = borderRadius();
    // The half pixel centres the one-pixel border on whole pixels and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, _animation->state() == QAbstractAnimation::Running ? _shown : color());
    // Asked again at each paint, so a card that has lost its tap action shows no leftover
    // highlight. A press tints more strongly than hover or focus.
    if (isTappable() && (_pressed || _hovered || hasFocus())) {
        painter.fillPath(path, OrvuThemeExtension::withOpacity(t.textPrimary, _pressed ? 0.10 : 0.04));
    }
    painter.setPen(QPen(borderColor(), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    // Focus gained by a click gets the light tint above but no ring, unless _keyboardFocus says
    // so.
    if (isTappable() && hasFocus() && _keyboardFocus) {
        paintFocusRing(painter, QRectF(rect()), radius, this);
    }
}

void OrvuSurfaceCard::focusInEvent(QFocusEvent* event)
{
    _keyboardFocus = keyboardFocusShows(event->reason(), _keyboardFocus);
    QWidget::focusInEvent(event);
}

void OrvuSurfaceCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::ApplicationPaletteChange) {
        // Margins and colours may come from the theme, so both are read again. With a fixed
        // colour, color() still equals _target and no fade starts.
        _applyOptions();
        _animateTo(color());
    }
}

void OrvuSurfaceCard::mousePressEvent(QMouseEvent* event)
{
    if (!isTappable() || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _pressed = true;
    update();
    event->accept();
}

void OrvuSurfaceCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Without a press that this card accepted, the release is not its own.
    if (!_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Cleared before the callbacks, so the card isn't left looking pressed if one of them runs an
    // event loop of its own.
    _pressed = false;
    update();
    event->accept();
    // Letting go outside the card cancels the tap. onTap is checked again because it may have been
    // removed since the press.
    if (rect().contains(event->position().toPoint()) && _options.onTap) {
        Q_EMIT tapped();
        _options.onTap();
    }
}

void OrvuSurfaceCard::keyPressEvent(QKeyEvent* event)
{
    // The lambda runs only for a tappable card; a key that tapOnKey() doesn't take goes on to the
    // base class.
    if (isTappable() && tapOnKey(event, [this] {
            Q_EMIT tapped();
            _options.onTap();
        })) {
        return;
    }
    QWidget::keyPressEvent(event);
}

void OrvuSurfaceCard::enterEvent(QEnterEvent* event)
{
    _hovered = isTappable();
    update();
    QWidget::enterEvent(event);
}

void OrvuSurfaceCard::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace orvu
