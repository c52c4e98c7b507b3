#include "state/assistant/assistant_context_coordinator.h"

#include "state/study/study_mode_controller.h"

#include <QWidget>

namespace orvu {

AssistantContextRegistration::AssistantContextRegistration(AssistantContextCoordinator* coordinator, int number)
    : _coordinator(coordinator)
    , _number(number)
{
}

AssistantContextRegistration::~AssistantContextRegistration() { dispose(); }

void AssistantContextRegistration::dispose()
{
    if (_coordinator) {
        _coordinator->unregister(_number);
    }
    _coordinator.clear();
}

std::unique_ptr<AssistantContextRegistration> AssistantContextCoordinator::registerContribution(
    AssistantContextContribution contribution)
{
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
    const QList<AssistantContextContribution> all = _contributions.values();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (it->currentPage) {
            return it->currentPage();
        }
    }
    return std::nullopt;
}

AssistantContextScope::AssistantContextScope(
    QWidget* host, AssistantContextCoordinator* coordinator, StudyModeController* studyMode, QObject* presentation)
    : QObject(host)
    , _coordinator(coordinator)
    , _studyMode(studyMode)
    , _presentation(presentation)
{
    setObjectName(QStringLiteral("assistant-context-scope"));
}

AssistantContextScope* AssistantContextScope::install(
    QWidget* host, AssistantContextCoordinator* coordinator, StudyModeController* studyMode, QObject* presentation)
{
    delete host->findChild<AssistantContextScope*>(QString(), Qt::FindDirectChildrenOnly);
    return new AssistantContextScope(host, coordinator, studyMode, presentation);
}

const AssistantContextScope* AssistantContextScope::nearest(const QWidget* context)
{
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

StudyModeController* AssistantContextScope::maybeStudyModeControllerOf(const QWidget* context)
{
    const AssistantContextScope* scope = nearest(context);
    return scope ? scope->_studyMode.data() : nullptr;
}

QObject* AssistantContextScope::maybePresentationOf(const QWidget* context)
{
    const AssistantContextScope* scope = nearest(context);
    return scope ? scope->_presentation.data() : nullptr;
}

} // namespace orvu
