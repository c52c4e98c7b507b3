/*
 * Lets Enter and Return click buttons by three routes that end in pressOnEnter(): a direct call
 * from a button's key handler, a filter on a single button, and an application-wide filter for
 * push and tool buttons. tapOnKey() serves widgets that are not buttons by running a callback
 * instead. In the filters and in tapOnKey() a held key is swallowed without another click.
 */
#include "widgets/orvu_key_activation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace orvu {

namespace {

// The keypad's Enter carries the keypad modifier, so that bit is masked out; Ctrl+Enter still
// fails the test.
bool isEnter(const QKeyEvent* event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

class EnterActivation final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !isEnter(key) || !button->isEnabled()) {
            return false;
        }
        // Both steps are needed: returning true keeps the repeat from the button, and accept()
        // stops Qt from offering it to the parents.
        if (key->isAutoRepeat()) {
            key->accept();
            return true;
        }
        return pressOnEnter(button, key);
    }
};

// Sees a key press at every widget it passes through: when it reaches one around the focused
// button, the button has let it go, and the button takes it before that widget does.
class FocusedButtonEnterActivation final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isEnter(key)) {
            return false;
        }
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        auto* around = static_cast<QWidget*>(watched);
        // At the button itself the filter stays out, so the button has the first chance; it acts
        // once the key has moved on to an ancestor. Other kinds of button are left alone.
        if (!button || around == button || !around->isAncestorOf(button)
            || !(qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button)) || !button->isEnabled()
            || !button->isVisible()) {
            return false;
        }
        if (key->isAutoRepeat()) {
            key->accept();
            return true;
        }
        return pressOnEnter(button, key);
    }
};

} // namespace

void activateFocusedButtonsOnEnter()
{
    const QString name = QStringLiteral("orvu-focused-button-enter-activation");
    // The named child marks the filter as installed, so a second call adds nothing. Called before
    // the application object exists, this does nothing.
    if (!qApp || qApp->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) {
        return;
    }
    auto* filter = new FocusedButtonEnterActivation(qApp);
    filter->setObjectName(name);
    qApp->installEventFilter(filter);
}

bool isTapKey(const QKeyEvent* event)
{
    const int key = event->key();
    return (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool tapOnKey(QKeyEvent* event, const std::function<void()>& tap)
{
    if (!isTapKey(event)) {
        return false;
    }
    event->accept();
    if (!event->isAutoRepeat()) {
        // The callback may destroy the object that holds the function, so a local copy runs.
        const std::function<void()> run = tap;
        run();
    }
    return true;
}

bool pressOnEnter(QAbstractButton* button, QKeyEvent* event)
{
    // Modifiers are not tested here; both filters do that before calling.
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) || event->isAutoRepeat()
        || !button->isEnabled()) {
        return false;
    }
    event->accept();
    // The press may close the page the button is on: nothing of it is touched afterwards.
    button->click();
    return true;
}

void activateOnEnter(QAbstractButton* button)
{
    const QString name = QStringLiteral("orvu-enter-activation");
    if (button->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) {
        return;
    }
    auto* filter = new EnterActivation(button);
    filter->setObjectName(name);
    button->installEventFilter(filter);
}

} // namespace orvu
