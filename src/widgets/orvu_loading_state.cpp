/*
 * Hands a new progress ring and the message to the base panel.
 */
#include "widgets/orvu_loading_state.h"

#include "widgets/orvu_progress_ring.h"

namespace orvu {

OrvuLoadingState::OrvuLoadingState(const QString& message, QWidget* parent)
    : OrvuStatePanel(new OrvuProgressRing(28, 3), message, {}, nullptr, parent)
{
}

// The cast is unchecked; it relies on the constructor having passed a ring.
OrvuProgressRing* OrvuLoadingState::ring() const { return static_cast<OrvuProgressRing*>(leading()); }

} // namespace orvu
