/*
 * Builds a settings row once from its spec and turns clicks and keys into the spec's callbacks. A
 * mouse release inside the tile and an accepted key both end in _activate(), while the switch
 * calls onChanged itself. The spec is not changed after construction, so showing another value or
 * a busy state takes a new tile. The pressed and hovered flags feed the overlay in paintEvent, and
 * the pressed flag also decides whether a release counts.
 */
#include "pages/profile/action_tile.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_accessibility.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_switch.h"
#include "widgets/orvu_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace orvu {

ActionTile::ActionTile(ActionTileSpec spec, QWidget* parent)
    : QWidget(parent)
    , _spec(std::move(spec))
{
    if (!_spec.key.isEmpty()) {
        setObjectName(_spec.key);
    }
    setAccessibleRole(this, isActionable() ? QAccessible::Button : QAccessible::StaticText);
    setAccessibleName(_spec.title);
    setAttribute(Qt::WA_Hover);
    const bool enabled = isActionable();
    // Being busy changes only the cursor here: a busy tile with an action keeps its button role
    // and its place in the focus order.
    setCursor(enabled && !_spec.isBusy ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setMinimumHeight(72);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);

    _icon = new OrvuIconView(_spec.icon, 23, this);
    _icon->setFixedSize(32, 48);
    _icon->setColor(OrvuTokenColor([enabled, destructive = _spec.isDestructive](const OrvuThemeExtension& t) {
        if (!enabled) {
            return OrvuThemeExtension::withOpacity(t.textMuted, 0.7);
        }
        return QColor::fromRgba(destructive ? t.danger : t.brand);
    }));
    row->addWidget(_icon, 0, Qt::AlignVCenter);

    _title = new OrvuText(_spec.title, OrvuTextRole::titleSmall, this);
    _title->setMaxLines(1);
    _title->setWeight(600);
    _title->setColor(tokenColor(enabled ? &OrvuThemeExtension::textPrimary : &OrvuThemeExtension::textMuted));
    row->addWidget(_title, 1, Qt::AlignVCenter);

    // At most one of ring, switch and value is built, in that order of precedence. A busy tile
    // with a switchValue gets the ring and no switch, so switchControl() is then null.
    if (_spec.isBusy || _spec.isLoading) {
        _ring = new OrvuProgressRing(20, 2.5, this);
        _ring->setColor(QColor::fromRgba(orvuTheme(this).brand));
        row->addWidget(_ring);
    } else if (_spec.switchValue) {
        _switch = new OrvuSwitch(this);
        _switch->setOn(*_spec.switchValue);
        // Without onChanged the switch still shows its state but is disabled.
        _switch->setEnabled(bool(_spec.onChanged));
        _switch->setAccessibleName(_spec.title);
        connect(_switch, &OrvuSwitch::toggledByUser, this, [this](bool on) {
            if (_spec.onChanged && !_spec.isBusy) {
                _spec.onChanged(on);
            }
        });
        row->addWidget(_switch);
    } else if (_spec.value) {
        _value = new OrvuText(*_spec.value, OrvuTextRole::bodyMedium, this);
        _value->setMaxLines(1);
        _value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        _value->setMaximumWidth(120);
        _value->setColor(
            tokenColor(_spec.isDestructive ? &OrvuThemeExtension::danger : &OrvuThemeExtension::textSecondary));
        row->addWidget(_value, 0, Qt::AlignVCenter);
        setAccessibleDescription(*_spec.value);
    }
    if (enabled && !_spec.switchValue) {
        _chevron = new OrvuIconView(OrvuGlyph::chevronRight, 20, this);
        _chevron->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        row->addWidget(_chevron);
    }
}

void ActionTile::_activate()
{
    if (_spec.isBusy) {
        return;
    }
    // onTap wins when both callbacks are set. Otherwise the new value comes from the spec, not
    // from the switch: a switchValue of true calls onChanged(false).
    if (_spec.onTap) {
        _spec.onTap();
        return;
    }
    if (_spec.onChanged && _spec.switchValue) {
        _spec.onChanged(!*_spec.switchValue);
    }
}

void ActionTile::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press keeps the tile as receiver of the release. Other presses go to the base
    // class, which lets them pass on to the parent.
    if (event->button() == Qt::LeftButton && isActionable() && !_spec.isBusy) {
        _pressed = true;
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ActionTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (_pressed && event->button() == Qt::LeftButton) {
        _pressed = false;
        update();
        // Letting go outside the tile cancels the tap: the pressed state is already cleared and no
        // callback runs.
        if (rect().contains(event->position().toPoint())) {
            _activate();
        }
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ActionTile::keyPressEvent(QKeyEvent* event)
{
    // A busy tile still hands the key to tapOnKey; _activate() then drops the action.
    if (isActionable() && tapOnKey(event, [this] { _activate(); })) {
        return;
    }
    QWidget::keyPressEvent(event);
}

void ActionTile::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ActionTile::leaveEvent(QEvent* event)
{
    _hovered = false;
    _pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void ActionTile::paintEvent(QPaintEvent*)
{
    // Hover and focus share the weak overlay of 0.04, a press doubles it to 0.08.
    if (!isActionable() || _spec.isBusy || !(_pressed || _hovered || hasFocus())) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), OrvuThemeExtension::withOpacity(orvuTheme(this).textPrimary, _pressed ? 0.08 : 0.04));
}

} // namespace orvu
