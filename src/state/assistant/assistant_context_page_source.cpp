#include "state/assistant/assistant_context_page_source.h"

#include "state/assistant/assistant_context_coordinator.h"

namespace orvu {

CoordinatorContextPageSource::CoordinatorContextPageSource(AssistantContextCoordinator* coordinator)
    : _coordinator(coordinator)
{
}

AssistantContextPageSnapshot CoordinatorContextPageSource::snapshot() const
{
    AssistantContextPageSnapshot snapshot;
    if (_coordinator) {
        snapshot.currentPage = _coordinator->currentPage();
    }
    return snapshot;
}

QCoro::Task<QList<AssistantMailSummaryContext>> CoordinatorContextPageSource::loadMailSummaries()
{
    co_return QList<AssistantMailSummaryContext>();
}

} // namespace orvu
