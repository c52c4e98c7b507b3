#include "widgets/orvu_tooltip.h"

#include <QTextDocument>
#include <QWidget>

namespace orvu {

QString plainToolTipText(const QString& text)
{
    // Plain text stays as it is; only what Qt would take for markup is escaped.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

void setPlainToolTip(QWidget* widget, const QString& text) { widget->setToolTip(plainToolTipText(text)); }

} // namespace orvu
