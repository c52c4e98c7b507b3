#include "pages/learning_site/learning_site_modal_route.h"

#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_key_activation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace orvu {

LearningSiteModalRoute::LearningSiteModalRoute(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void LearningSiteModalRoute::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        dismiss();
        return;
    }
    // Enter that no control took (a check box, the dialog itself) is the dialog's step forward,
    // as in a platform dialog; a step not yet allowed takes nothing.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A focused button of the dialog is pressed itself, never the default one in its place.
        QWidget* focus = QApplication::focusWidget();
        auto* focusedButton = qobject_cast<QAbstractButton*>(focus);
        if (focusedButton && isAncestorOf(focusedButton)
            && (qobject_cast<QPushButton*>(focusedButton) || qobject_cast<QToolButton*>(focusedButton))) {
            pressOnEnter(focusedButton, event);
            event->accept();
            return;
        }
        const QList<QPushButton*> buttons = findChildren<QPushButton*>();
        for (QPushButton* button : buttons) {
            if (button->isDefault() && button->isVisibleTo(this)) {
                event->accept();
                if (button->isEnabled() && !event->isAutoRepeat()) {
                    button->click();
                }
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

bool LearningSiteModalRoute::focusNextPrevChild(bool next) { return cycleFocusWithin(this, next); }

} // namespace orvu
