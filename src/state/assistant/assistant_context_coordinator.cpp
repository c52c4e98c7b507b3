/*
 * Gathers what pages offer the assistant and merges it into one snapshot or one list of mail
 * summaries. A binding finds the nearest scope above its page, registers the page's contribution
 * with that scope's coordinator and holds the registration. Installing or changing a scope runs
 * the process-wide notifier, which makes the bindings look again. Contributions sit in a map under
 * rising numbers, so walks follow registration order: the last one to give a page or selected mail
 * wins, while the earliest summaries come first.
 */
#include "state/assistant/assistant_context_coordinator.h"

#include "models/assistant/assistant_logging.h"
#include "state/assistant/ai_assistant_controller.h"
#include "state/study/study_mode_controller.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <exception>

namespace orvu {

namespace {

// A provider that throws gives nothing; the assistant answers without that page.
template <typename T, typename Provider> std::optional<T> readProvider(const Provider& provider, const char* what)
{
    // Calling an empty std::function throws std::bad_function_call, so without this test a slot
    // that was simply left unset would be logged as a failure.
    if (!provider) {
        return std::nullopt;
    }
    try {
        return provider();
    } catch (const std::exception&) {
        qCWarning(lcAssistant, "A page's %s provider failed; read as none", what);
    } catch (...) {
        qCWarning(lcAssistant, "A page's %s provider failed with an unknown error; read as none", what);
    }
    return std::nullopt;
}

QList<AssistantMailSummaryContext> syncSummaries(const AssistantContextContribution& contribution)
{
    // An unset provider, one that throws and one that returns nullopt all end as the same empty
    // list.
    return readProvider<QList<AssistantMailSummaryContext>>(contribution.mailSummaries, "mail summaries")
        .value_or(QList<AssistantMailSummaryContext>());
}

// One object for the whole process: dependants hear of every scope, wherever it sits, so a
// page that moves or a scope that is replaced is still noticed.
class ScopeNotifier : public QObject {
public:
    static ScopeNotifier& instance()
    {
        static ScopeNotifier notifier;
        return notifier;
    }

    void depend(QObject* dependant, std::function<void()> onChanged)
    {
        auto existing = _listeners.find(dependant);
        // A known dependant only gets its callback swapped; going on would connect to destroyed a
        // second time.
        if (existing != _listeners.end()) {
            existing->callback = std::move(onChanged);
            return;
        }
        Listener listener { QPointer<QObject>(dependant), std::move(onChanged) };
        _listeners.insert(dependant, std::move(listener));
        // The captured pointer serves only as a hash key and is not dereferenced. Removing the
        // entry also matters because a later object may get the same address: it would find the
        // old entry, whose QPointer is null, and notify() would skip it.
        connect(dependant, &QObject::destroyed, this, [this, dependant] { _listeners.remove(dependant); });
    }

    void notify()
    {
        // A callback may add or remove dependants: walk a copy.
        const QList<QObject*> dependants = _listeners.keys();
        for (QObject* dependant : dependants) {
            // An earlier callback in this round may have removed this dependant, so each key is
            // looked up again.
            const auto it = _listeners.constFind(dependant);
            if (it == _listeners.constEnd() || !it->object) {
                continue;
            }
            // The callback runs from a copy, since it may call depend() and so replace or move the
            // stored function while it is running.
            const std::function<void()> callback = it->callback;
            if (callback) {
                callback();
            }
        }
    }

private:
    struct Listener {
        QPointer<QObject> object;
        std::function<void()> callback;
    };
    QHash<QObject*, Listener> _listeners;
};

} // namespace

// ---- registration ----

AssistantContextRegistration::AssistantContextRegistration(AssistantContextCoordinator* coordinator, int number)
    : _coordinator(coordinator)
    , _number(number)
{
}

AssistantContextRegistration::~AssistantContextRegistration() { dispose(); }

void AssistantContextRegistration::dispose()
{
    if (_coordinator) {
        // The entry is removed before changed() is emitted, so a slot that disposes the same
        // registration again finds nothing left to remove.
        _coordinator->unregister(_number);
    }
    _coordinator.clear();
}

// ---- coordinator ----

std::unique_ptr<AssistantContextRegistration> AssistantContextCoordinator::registerContribution(
    AssistantContextContribution contribution)
{
    // The contribution is stored before changed() goes out, so slots already see it. The caller
    // has to keep the returned registration: dropping it removes the contribution at once.
    const int number = _next++;
    _contributions.insert(number, std::move(contribution));
    Q_EMIT changed();
    return std::make_unique<AssistantContextRegistration>(this, number);
}

void AssistantContextCoordinator::unregister(int number)
{
    if (_contributions.remove(number) > 0) {
        Q_EMIT changed();
    }
}

std::optional<AssistantCurrentPageContext> AssistantContextCoordinator::currentPage() const
{
    std::optional<AssistantCurrentPageContext> page;
    for (const AssistantContextContribution& contribution : _contributions) {
        // A page that gives nothing does not erase an earlier answer: if the first gives X and the
        // second nullopt, the result is X.
        if (auto next = readProvider<AssistantCurrentPageContext>(contribution.currentPage, "current page")) {
            page = std::move(next);
        }
    }
    return page;
}

AssistantContextSnapshot AssistantContextCoordinator::snapshot() const
{
    AssistantContextSnapshot snapshot;
    // A provider may register or dispose (it should not): walk a copy.
    const QList<AssistantContextContribution> all = _contributions.values();
    for (const AssistantContextContribution& contribution : all) {
        // Page and mail are replaced independently, so they may come from different contributions.
        if (auto page = readProvider<AssistantCurrentPageContext>(contribution.currentPage, "current page")) {
            snapshot.currentPage = std::move(page);
        }
        if (auto mail = readProvider<AssistantSelectedMailContext>(contribution.selectedMail, "selected mail")) {
            snapshot.selectedMail = std::move(mail);
        }
        // Once the list is full, later summary providers are not called at all. With 20 held and
        // 10 more offered, the first 4 are taken. Repeats are kept here, and a contribution that
        // has only a loader adds nothing, as this call cannot wait.
        if (snapshot.mailSummaries.size() < AssistantContextSnapshot::kMaxMailSummaries) {
            const QList<AssistantMailSummaryContext> summaries = syncSummaries(contribution);
            for (const AssistantMailSummaryContext& summary : summaries) {
                if (snapshot.mailSummaries.size() == AssistantContextSnapshot::kMaxMailSummaries) {
                    break;
                }
                snapshot.mailSummaries.append(summary);
            }
        }
    }
    return snapshot;
}

bool AssistantContextCoordinator::canLoadMailSummaries() const
{
    // Tells only that a provider is set; none is called, so the list may still turn out empty.
    for (const AssistantContextContribution& contribution : _contributions) {
        if (contribution.loadMailSummaries || contribution.mailSummaries) {
            return true;
        }
    }
    return false;
}

QString AssistantContextCoordinator::mailSummaryKey(const AssistantMailSummaryContext& summary)
{
    // An IMAP uid identifies a message only together with its folder and that folder's validity
    // value, so all three go in: folder INBOX, validity 7, uid 42 gives "INBOX:7:42". Without
    // them, sender, subject and time stand in.
    if (!summary.folder.isEmpty() && summary.mailboxUidValidity) {
        return summary.folder + QLatin1Char(':') + QString::number(*summary.mailboxUidValidity) + QLatin1Char(':')
            + QString::number(summary.uid);
    }
    return summary.senderEmail + QLatin1Char(':') + summary.subject + QLatin1Char(':') + summary.receivedAt.toIso8601();
}

QCoro::Task<QList<AssistantMailSummaryContext>> AssistantContextCoordinator::loadMailSummaries()
{
    // The coordinator may be destroyed during a co_await, so members are reached only after this
    // pointer is tested. What was collected by then is still returned.
    const QPointer<AssistantContextCoordinator> self(this);
    // Pages come and go while a loader waits: walk what was live at the start, and skip a page
    // that went meanwhile instead of failing the whole load.
    const QMap<int, AssistantContextContribution> live = _contributions;
    QList<AssistantMailSummaryContext> collected;
    for (auto it = live.cbegin(); it != live.cend(); ++it) {
        if (!self || !self->_contributions.contains(it.key())) {
            continue;
        }
        const AssistantContextContribution& contribution = it.value();
        if (!contribution.loadMailSummaries) {
            collected.append(syncSummaries(contribution));
            continue;
        }
        // Stays empty only when the loader fails. A loader that succeeds with an empty list is
        // taken at its word, with no fallback to the listed summaries.
        std::optional<QList<AssistantMailSummaryContext>> loaded;
        try {
            // The call sits inside the try as well, because a loader can throw before it hands
            // back a task.
            auto loading = contribution.loadMailSummaries();
            loaded = co_await std::move(loading);
        } catch (const std::exception&) {
            qCWarning(lcAssistant, "A page's mail summary loader failed; using its listed summaries");
        } catch (...) {
            qCWarning(
                lcAssistant, "A page's mail summary loader failed with an unknown error; using its listed summaries");
        }
        // Checked again after the wait and before the fallback below, which would otherwise call a
        // provider of a page that has gone.
        if (!self || !self->_contributions.contains(it.key())) {
            continue;
        }
        collected.append(loaded ? *loaded : syncSummaries(contribution));
    }

    // Repeats are dropped before counting, so they use up no places: 30 collected with 8 repeats
    // give 22. The first copy wins, and mailSummaryKey() is static, so this part needs no live
    // coordinator.
    QList<AssistantMailSummaryContext> result;
    QSet<QString> seen;
    for (const AssistantMailSummaryContext& summary : collected) {
        if (result.size() == AssistantContextSnapshot::kMaxMailSummaries) {
            break;
        }
        const QString key = mailSummaryKey(summary);
        if (seen.contains(key)) {
            continue;
        }
        seen.insert(key);
        result.append(summary);
    }
    co_return result;
}

// ---- opener ----

AssistantOpener::AssistantOpener(Callback callback)
    : _callback(callback ? std::make_shared<const Callback>(std::move(callback)) : nullptr)
{
}

QCoro::Task<> AssistantOpener::operator()() const
{
    if (!_callback || !*_callback) {
        co_return;
    }
    // Keep the callback alive for the whole wait, even when the scope drops it meanwhile.
    const std::shared_ptr<const Callback> callback = _callback;
    // A lambda that is itself a coroutine keeps its captures in the stored function, not in the
    // coroutine frame, hence the shared copy above. Exceptions are not caught here and reach
    // whoever awaits.
    auto opening = (*callback)();
    co_await std::move(opening);
}

// ---- scope ----

AssistantContextScope::AssistantContextScope(QWidget* host, const AssistantContextScopeValues& values)
    : QObject(host)
{
    setObjectName(QStringLiteral("assistant-context-scope"));
    _set(values);
}

bool AssistantContextScope::_set(const AssistantContextScopeValues& values)
{
    // Compared before the assignments below overwrite the old values. A destroyed controller reads
    // as null, so a new one at the same address still counts as different, while passing null in
    // its place does not.
    const bool controllersDiffer = _coordinator.data() != values.coordinator
        || _assistant.data() != values.assistantController || _presentation.data() != values.presentationController
        || _studyMode.data() != values.studyModeController;
    const bool differs = controllersDiffer || !(_openAssistant == values.openAssistant);
    _coordinator = values.coordinator;
    _assistant = values.assistantController;
    _presentation = values.presentationController;
    _studyMode = values.studyModeController;
    _openAssistant = values.openAssistant;
    return differs;
}

AssistantContextScopeValues AssistantContextScope::values() const
{
    return { _coordinator.data(), _assistant.data(), _presentation.data(), _studyMode.data(), _openAssistant };
}

AssistantContextScope* AssistantContextScope::install(QWidget* host, AssistantContextScopeValues values)
{
    // Only direct children count, so a scope on a nested widget is not taken for the host's own.
    auto* scope = host->findChild<AssistantContextScope*>(QString(), Qt::FindDirectChildrenOnly);
    if (scope) {
        // The new values are already stored when the signal and the callbacks run, so lookups made
        // from them see the new state.
        if (scope->_set(values)) {
            Q_EMIT scope->changed();
            ScopeNotifier::instance().notify();
        }
        return scope;
    }
    scope = new AssistantContextScope(host, values);
    // Notifies whatever the values are, since a new scope hides those further up for the widgets
    // below it.
    ScopeNotifier::instance().notify();
    return scope;
}

AssistantContextScope* AssistantContextScope::install(
    QWidget* host, AssistantContextCoordinator* coordinator, StudyModeController* studyMode, QObject* presentation)
{
    // The assistant controller and opener stay empty here, so calling this on a host that already
    // has a scope clears both.
    AssistantContextScopeValues values;
    values.coordinator = coordinator;
    values.presentationController = presentation;
    values.studyModeController = studyMode;
    return install(host, std::move(values));
}

const AssistantContextScope* AssistantContextScope::nearest(const QWidget* context)
{
    // Starts at the widget itself, and a null context yields null. The nearest scope decides
    // alone: if it carries no coordinator, maybeOf() returns null even when a scope further up has
    // one.
    for (const QWidget* widget = context; widget; widget = widget->parentWidget()) {
        if (const auto* scope = widget->findChild<AssistantContextScope*>(QString(), Qt::FindDirectChildrenOnly)) {
            return scope;
        }
    }
    return nullptr;
}

AssistantContextCoordinator* AssistantContextScope::maybeOf(const QWidget* context)
{
    const AssistantContextScope* scope = nearest(context);
    return scope ? scope->_coordinator.data() : nullptr;
}

AiAssistantController* AssistantContextScope::maybeAssistantControllerOf(const QWidget* context)
{
    const AssistantContextScope* scope = nearest(context);
    return scope ? scope->_assistant.data() : nullptr;
}

QObject* AssistantContextScope::maybePresentationOf(const QWidget* context)
{
    const AssistantContextScope* scope = nearest(context);
    return scope ? scope->_presentation.data() : nullptr;
}

StudyModeController* AssistantContextScope::maybeStudyModeControllerOf(const QWidget* context)
{
    const AssistantContextScope* scope = nearest(context);
    return scope ? scope->_studyMode.data() : nullptr;
}

AssistantOpener AssistantContextScope::maybeOpenAssistantOf(const QWidget* context)
{
    const AssistantContextScope* scope = nearest(context);
    return scope ? scope->_openAssistant : AssistantOpener();
}

void AssistantContextScope::dependOn(QObject* dependant, std::function<void()> onChanged)
{
    ScopeNotifier::instance().depend(dependant, std::move(onChanged));
}

// ---- binding ----

AssistantContextBinding::AssistantContextBinding(QWidget* page, Factory contribution)
    : _page(page)
    , _contribution(std::move(contribution))
{
    // Only subscribes; the first registration happens in refresh(). The bare this is possible
    // because the notifier drops the entry when the binding is destroyed.
    AssistantContextScope::dependOn(this, [this] { refresh(); });
}

AssistantContextBinding::~AssistantContextBinding()
{
    // Disposing here lets the slots of changed() run while the binding's members still exist.
    if (_registration) {
        _registration->dispose();
    }
}

void AssistantContextBinding::refresh()
{
    AssistantContextCoordinator* coordinator = _page ? AssistantContextScope::maybeOf(_page) : nullptr;
    // Finding no coordinator leaves an existing registration in place. The last test catches a
    // registration that was disposed from outside: its coordinator reads null, so the page
    // registers again.
    if (!coordinator || (coordinator == _coordinator.data() && _registration && _registration->coordinator())) {
        return;
    }
    if (_registration) {
        // Leaves the old coordinator before joining the new one, so the page is not listed in
        // both.
        _registration->dispose();
        _registration.reset();
    }
    _coordinator = coordinator;
    // The factory runs anew for every registration. Should it throw, _registration is still empty
    // and the next refresh() tries again.
    _registration = coordinator->registerContribution(_contribution());
}

} // namespace orvu
