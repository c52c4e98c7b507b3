/*
 * Maps each status kind to its pair of theme colours and its glyph, and paints the panel from that
 * same mapping so that panels and their contents agree.
 */
#include "widgets/orvu_status_kind.h"

#include "theme/orvu_icons.h"
#include "widgets/rounded_panel_painter.h"

namespace orvu {

OrvuStatusStyle statusStyle(OrvuStatusKind kind, const OrvuThemeExtension& t)
{
    auto c = [](QRgb argb) { return QColor::fromRgba(argb); };
    switch (kind) {
    case OrvuStatusKind::success:
        return { c(t.successSoft), c(t.success), OrvuGlyph::success };
    case OrvuStatusKind::warning:
        return { c(t.warningSoft), c(t.warning), OrvuGlyph::warning };
    case OrvuStatusKind::danger:
        return { c(t.dangerSoft), c(t.danger), OrvuGlyph::danger };
    case OrvuStatusKind::info:
        return { c(t.infoSoft), c(t.info), OrvuGlyph::info };
    case OrvuStatusKind::neutral:
        // Neutral shares the return below, which also covers a value outside the enum. With no
        // default case, compilers can warn about a kind added later.
        break;
    }
    return { c(t.surfaceMuted), c(t.textSecondary), OrvuGlyph::neutral };
}

void paintStatusPanel(
    QPainter& painter, const QRectF& rect, qreal radius, OrvuStatusKind kind, const OrvuThemeExtension& tokens)
{
    const OrvuStatusStyle s = statusStyle(kind, tokens);
    QColor edge = s.foreground;
    // Replaces the colour's own alpha; the foreground itself stays unchanged.
    edge.setAlphaF(0.24f);
    paintRoundedPanel(painter, rect, radius, s.background, edge);
}

} // namespace orvu
