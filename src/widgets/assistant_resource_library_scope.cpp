/*
 * Ties a resource library to a widget and lets code below that widget find it by walking up the
 * parents. A dependant that passes a callback also gets a hidden child object, which listens to
 * the library found and to one process-wide signal fired when a scope is installed or pointed
 * elsewhere. The callback is meant to look the library up again; that lookup retires the earlier
 * subscription first, so a dependant does not pile up subscriptions.
 */
#include "widgets/assistant_resource_library_scope.h"

#include "state/assistant/assistant_resource_library_controller.h"

#include <QMetaObject>

namespace orvu {

namespace {

// Tells dependants that a scope appeared or changed, so they look their library up again.
class ScopeInstallations : public QObject {
    Q_OBJECT
public:
    static ScopeInstallations& instance()
    {
        static ScopeInstallations installations;
        return installations;
    }

Q_SIGNALS:
    void changed();
};

// One dependant's subscription: a hidden child, so it goes with the dependant and a later lookup
// replaces it.
class LibraryDependency : public QObject {
    Q_OBJECT
public:
    LibraryDependency(QObject* dependant, AssistantResourceLibraryController* library, std::function<void()> onChanged)
        : QObject(dependant)
    {
        auto callback = std::make_shared<std::function<void()>>(std::move(onChanged));
        // The callback may look the library up again, which retires this subscription meanwhile.
        const auto run = [callback] {
            const std::shared_ptr<std::function<void()>> keep = callback;
            (*keep)();
        };
        _installations = connect(&ScopeInstallations::instance(), &ScopeInstallations::changed, this, run);
        // Without a library only the process-wide signal is followed, which is how a dependant
        // that found nothing learns of a scope installed later.
        if (library) {
            _library = connect(library, &AssistantResourceLibraryController::changed, this, run);
        }
    }

    void retire()
    {
        // Disconnected at once, because deleteLater leaves the object alive until the event loop
        // runs and the old callback could fire beside the new one.
        disconnect(_installations);
        disconnect(_library);
        // Leaves the dependant's children now, so the next lookup does not find and retire it a
        // second time.
        setParent(nullptr);
        // Not a plain delete: the retirement may come from inside this object's own callback.
        deleteLater();
    }

private:
    QMetaObject::Connection _installations;
    QMetaObject::Connection _library;
};

} // namespace

AssistantResourceLibraryScope::AssistantResourceLibraryScope(QWidget* host, AssistantResourceLibraryController* library)
    : QObject(host)
    , _library(library)
{
    setObjectName(QStringLiteral("assistant-resource-library-scope"));
}

// The host must not be null. The scope becomes its child and goes with it.
AssistantResourceLibraryScope* AssistantResourceLibraryScope::install(
    QWidget* host, AssistantResourceLibraryController* library)
{
    auto* scope = host->findChild<AssistantResourceLibraryScope*>(QString(), Qt::FindDirectChildrenOnly);
    if (scope) {
        // Installing the same library again emits nothing, so no dependant rebuilds for it.
        if (scope->_library.data() != library) {
            scope->_library = library;
            Q_EMIT scope->changed();
            Q_EMIT ScopeInstallations::instance().changed();
        }
        return scope;
    }
    scope = new AssistantResourceLibraryScope(host, library);
    // Reaches dependants everywhere in the process, not just below the host; one that had found an
    // outer scope may now find this nearer one.
    Q_EMIT ScopeInstallations::instance().changed();
    return scope;
}

// The search starts at the context itself, so a scope installed on that very widget counts. A null
// context finds nothing.
AssistantResourceLibraryScope* AssistantResourceLibraryScope::nearest(const QWidget* context)
{
    for (const QWidget* widget = context; widget; widget = widget->parentWidget()) {
        if (auto* scope = widget->findChild<AssistantResourceLibraryScope*>(QString(), Qt::FindDirectChildrenOnly)) {
            return scope;
        }
    }
    return nullptr;
}

AssistantResourceLibraryController* AssistantResourceLibraryScope::maybeOf(const QWidget* context)
{
    const AssistantResourceLibraryScope* scope = nearest(context);
    // The nearest scope decides even when its library is null or gone; the search does not go on
    // to an outer scope.
    return scope ? scope->_library.data() : nullptr;
}

AssistantResourceLibraryController* AssistantResourceLibraryScope::maybeOf(
    const QWidget* context, QObject* dependant, std::function<void()> onChanged)
{
    AssistantResourceLibraryController* library = maybeOf(context);
    if (!dependant) {
        return library;
    }
    // Earlier subscriptions go even when onChanged is empty, so a call with an empty function just
    // unsubscribes the dependant.
    const QList<LibraryDependency*> earlier
        = dependant->findChildren<LibraryDependency*>(QString(), Qt::FindDirectChildrenOnly);
    for (LibraryDependency* dependency : earlier) {
        dependency->retire();
    }
    if (onChanged) {
        new LibraryDependency(dependant, library, std::move(onChanged));
    }
    return library;
}

} // namespace orvu

#include "assistant_resource_library_scope.moc"
