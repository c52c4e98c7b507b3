/*
 * Paints the button itself, in layers: fill, hover or press tint, outline, then glyph. Whether a
 * callback was given settles the enabled state at construction, and the colours, the tint and the
 * tooltip handling all read that state.
 */
#include "widgets/orvu_modal_action_button.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace orvu {

OrvuModalActionButton::OrvuModalActionButton(
    const QString& tooltip, std::function<void()> onPressed, char32_t icon, QWidget* parent)
    : OrvuIconButton(icon, 18, tooltip, parent)
    , _onPressed(std::move(onPressed))
{
    setFixedSize(40, 40);
    // An empty std::function converts to false, so a button without a callback starts disabled.
    setEnabled(bool(_onPressed));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onPressed) {
            _onPressed();
        }
    });
}

QColor OrvuModalActionButton::background() const
{
    const OrvuThemeExtension& t = orvuTheme(this);
    return QColor::fromRgba(isEnabled() ? t.surface : t.surfaceMuted);
}

QColor OrvuModalActionButton::foreground() const
{
    const OrvuThemeExtension& t = orvuTheme(this);
    return QColor::fromRgba(isEnabled() ? t.textPrimary : t.textMuted);
}

void OrvuModalActionButton::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the 1 px outline inside the widget, since a pen is centred on its
    // path: at 40 px it runs from 0.5 to 39.5.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.radiusSm, t.radiusSm);
    painter.fillPath(path, background());
    if (isEnabled() && (hovered() || isDown() || hasFocus())) {
        // Pressed wins over hovered or focused, with twice the tint.
        painter.fillPath(path, OrvuThemeExtension::withOpacity(t.textPrimary, isDown() ? 0.12 : 0.06));
    }
    painter.setPen(QPen(QColor::fromRgba(t.border), 1.0));
    painter.drawPath(path);
    OrvuIcons::paint(painter, rect(), glyph(), foreground(), iconSize());
}

bool OrvuModalActionButton::event(QEvent* event)
{
    // Disabled widgets get no tooltip from Qt; this one still explains itself.
    if (event->type() == QEvent::ToolTip && !isEnabled()) {
        auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), toolTip(), this);
        // Returning true ends the handling here, so the base class does not see this event.
        return true;
    }
    return OrvuIconButton::event(event);
}

} // namespace orvu
