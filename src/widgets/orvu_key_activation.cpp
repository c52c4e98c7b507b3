#include "widgets/orvu_key_activation.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace orvu {

namespace {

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
        if (key->isAutoRepeat()) {
            key->accept();
            return true;
        }
        return pressOnEnter(button, key);
    }
};

} // namespace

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
        const std::function<void()> run = tap;
        run();
    }
    return true;
}

bool pressOnEnter(QAbstractButton* button, QKeyEvent* event)
{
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
