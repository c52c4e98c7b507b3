/*
 * Maps Qt's application state to one lifecycle value shared by the whole process. Qt's change
 * signal runs through fromQt into setState, which stores the value before it signals listeners.
 * Without a QGuiApplication, only direct setState calls change it.
 */
#include "platform/app_lifecycle.h"

#include <QGuiApplication>
#include <QPointer>

namespace orvu {

namespace {

AppLifecycleState fromQt(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    return AppLifecycleState::inactive;
}

} // namespace

AppLifecycle* AppLifecycle::instance()
{
    // Parented to the application object, the instance dies with it; the QPointer then reads null
    // and the next call creates another.
    static QPointer<AppLifecycle> lifecycle;
    if (!lifecycle) {
        lifecycle = new AppLifecycle(QCoreApplication::instance());
    }
    return lifecycle;
}

AppLifecycle::AppLifecycle(QObject* parent)
    : QObject(parent)
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // A window that never got focus (offscreen, a fresh start) counts as in front.
        if (app->applicationState() != Qt::ApplicationInactive) {
            _state = fromQt(app->applicationState());
        }
        connect(app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { setState(fromQt(state)); });
    }
}

void AppLifecycle::setState(AppLifecycleState state)
{
    // A repeated state emits nothing.
    if (state == _state) {
        return;
    }
    _state = state;
    Q_EMIT stateChanged(state);
}

} // namespace orvu
