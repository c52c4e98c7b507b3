#pragma once

#include <QString>

class QWidget;

namespace orvu {

// Sets a tooltip that shows the text as written: a course or teacher name that looks like HTML
// ("<b>作业</b>") is not rendered as markup. Line breaks stay.
void setPlainToolTip(QWidget* widget, const QString& text);

// The tooltip setPlainToolTip sets: the text itself, escaped when Qt would render it as markup.
[[nodiscard]] QString plainToolTipText(const QString& text);

} // namespace orvu
