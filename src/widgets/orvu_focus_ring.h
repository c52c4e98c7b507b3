#pragma once

#include <QRectF>

class QPainter;
class QWidget;

namespace orvu {

// The keyboard's place on a card or tile: a 2-pixel outline just inside its edge, in the brand
// colour on light themes and in the main text colour on dark ones, where the brand blue stands out
// too little from the surfaces.
void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius, const QWidget* context);

// Whether a control that just took the focus shows the ring: yes when the keyboard brought it there,
// no after a click (the press shows), and as before when the focus only comes back to it (the
// window was activated again, a page opened from it closed).
[[nodiscard]] bool keyboardFocusShows(Qt::FocusReason reason, bool shownBefore);

} // namespace orvu
