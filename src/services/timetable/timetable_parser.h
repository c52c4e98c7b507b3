#pragma once

#include "services/net/html_document.h"

#include <QStringList>

namespace orvu {

// The visible lines of a table cell: split at <br> and at newlines, each line normalised
// (TimetableData::normalize), empty lines dropped. Shared by the timetable page parser and its tests.
[[nodiscard]] QStringList extractTimetableCellLines(const HtmlElement& cell);

} // namespace orvu
