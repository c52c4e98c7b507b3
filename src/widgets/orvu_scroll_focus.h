#pragma once

class QAbstractScrollArea;

namespace orvu {

// For a scroll area whose content holds its own Tab stops: the area is no stop of its own (it would
// be one the user cannot see). A control reached by Tab or Shift+Tab is brought into view, also when
// the focus comes from outside the area, and the keys a control leaves unused (arrows, Page Up/Down)
// still travel up and scroll the area.
void leaveTabStopsToContent(QAbstractScrollArea* area);

} // namespace orvu
