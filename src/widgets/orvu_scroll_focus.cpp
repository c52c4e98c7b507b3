#include "widgets/orvu_scroll_focus.h"

#include <QAbstractScrollArea>

namespace orvu {

void leaveTabStopsToContent(QAbstractScrollArea* area) { area->setFocusPolicy(Qt::NoFocus); }

} // namespace orvu
