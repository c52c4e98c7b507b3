#pragma once

#include <QAccessible>

class QWidget;

namespace orvu {

// Gives a plain widget an accessible role of its own (heading, live region, dialog); its name is the
// widget's accessibleName. Call it before setting the name, which may already create the interface.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);
// Tells assistive technology that the widget's text should be announced now (a live region).
void announce(QWidget* widget);

} // namespace orvu
