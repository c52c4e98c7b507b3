/*
 * Forwards page queries to the coordinator through a guarded pointer, and answers with an empty
 * snapshot, false or an empty list once the coordinator is destroyed.
 */
#include "state/assistant/assistant_context_page_source.h"

#include "state/assistant/assistant_context_coordinator.h"

namespace orvu {

CoordinatorContextPageSource::CoordinatorContextPageSource(AssistantContextCoordinator* coordinator)
    : _coordinator(coordinator)
{
}

AssistantContextPageSnapshot CoordinatorContextPageSource::snapshot() const
{
    return _coordinator ? _coordinator->snapshot() : AssistantContextPageSnapshot();
}

bool CoordinatorContextPageSource::canLoadMailSummaries() const
{
    return _coordinator && _coordinator->canLoadMailSummaries();
}

QCoro::Task<QList<AssistantMailSummaryContext>> CoordinatorContextPageSource::loadMailSummaries()
{
    // After this copy the coroutine no longer touches the source object, even when the load
    // suspends.
    const QPointer<AssistantContextCoordinator> coordinator = _coordinator;
    if (!coordinator) {
        co_return QList<AssistantMailSummaryContext>();
    }
    auto loading = coordinator->loadMailSummaries();
    co_return co_await std::move(loading);
}

} // namespace orvu
