#pragma once

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTest>
#include <QTextEdit>
#include <QWidget>

namespace orvu::test {

// Presses Tab up to `presses` times from `start` and names every scroll area the focus lands on
// that is no text field or list: such a stop shows nothing, so the user seems to lose the focus.
inline QStringList bareScrollStops(QWidget* start, int presses)
{
    QStringList found;
    start->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < presses; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus) {
            break;
        }
        auto* area = qobject_cast<QAbstractScrollArea*>(focus);
        if (area && !qobject_cast<QTextEdit*>(area) && !qobject_cast<QPlainTextEdit*>(area)
            && !qobject_cast<QAbstractItemView*>(area)) {
            const QString name
                = QString::fromLatin1(area->metaObject()->className()) + QLatin1Char(' ') + area->objectName();
            if (!found.contains(name)) {
                found << name;
            }
        }
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    return found;
}

} // namespace orvu::test
