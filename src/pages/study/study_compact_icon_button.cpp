/*
 * Draws a fixed-size icon button by hand from the theme's colours, and lays a progress ring over
 * it while it is busy. setBusy and setBadge store their state and ask for a repaint; paintEvent
 * then picks colours from the filled and enabled states. The ring is a child widget that paints
 * itself, so the button only has to leave its middle free.
 */
#include "pages/study/study_compact_icon_button.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_tooltip.h"

#include <QPainter>

namespace orvu {

StudyCompactIconButton::StudyCompactIconButton(const QString& tooltip, char32_t icon, bool filled, QWidget* parent)
    : QAbstractButton(parent)
    , _icon(icon)
    , _filled(filled)
{
    activateOnEnter(this);
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
    setPlainToolTip(this, tooltip);
    setAccessibleName(tooltip);
    _ring = new OrvuProgressRing(14, 1.8, this);
    // Centred: (36 - 14) / 2 = 11 on both axes.
    _ring->setGeometry(11, 11, 14, 14);
    _ring->hide();
}

void StudyCompactIconButton::setBusy(bool busy)
{
    _busy = busy;
    const OrvuThemeExtension& t = orvuTheme(this);
    // The colour is read from the theme on each call, and contrasts with the fill of a filled
    // button.
    _ring->setColor(QColor::fromRgba(_filled ? t.surface : t.textSecondary));
    _ring->setVisible(busy);
    update();
}

void StudyCompactIconButton::setBadge(std::optional<char32_t> badge)
{
    _badge = badge;
    update();
}

void StudyCompactIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const OrvuThemeExtension& t = orvuTheme(this);
    const bool enabled = isEnabled();
    // A plain button keeps this transparent value, so the rounded fill below is skipped for it.
    QColor background = Qt::transparent;
    QColor foreground = QColor::fromRgba(t.textPrimary);
    if (_filled) {
        background = QColor::fromRgba(enabled ? t.textPrimary : t.surfaceMuted);
        foreground = QColor::fromRgba(enabled ? t.surface : t.textSecondary);
    } else if (!enabled) {
        foreground = QColor::fromRgba(t.textSecondary);
    }
    if (background.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    // Icon and badge are left out here, as the ring child occupies the same middle area.
    if (_busy) {
        return;
    }
    const QRectF icon(10, 10, 16, 16);
    OrvuIcons::paint(painter, icon, _icon, foreground, 16);
    // The icon ends at 26, so the circle starts at 22 and ends at 34, which keeps its outline
    // inside the 36-pixel button.
    if (_badge) {
        // A small ring beyond the icon's bottom-right corner, its colours swapped from the button's.
        const QRectF circle(icon.right() - 4, icon.bottom() - 4, 12, 12);
        const QColor fill = _filled ? QColor::fromRgba(t.surface) : QColor::fromRgba(t.textPrimary);
        const QColor ring = _filled ? QColor::fromRgba(t.textPrimary) : QColor::fromRgba(t.surface);
        painter.setPen(QPen(ring, 1.2));
        painter.setBrush(fill);
        painter.drawEllipse(circle);
        OrvuIcons::paint(painter, circle.adjusted(1, 1, -1, -1), *_badge, ring, 10);
    }
}

} // namespace orvu
