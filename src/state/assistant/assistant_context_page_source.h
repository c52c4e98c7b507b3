#pragma once

#include "models/assistant/assistant_context_payload.h"
#include "state/assistant/assistant_context_coordinator.h"

#include <QList>
#include <QPointer>

#include <QCoroTask>

#include <optional>

namespace orvu {

// What the shown pages contribute to a question, read at once.
using AssistantContextPageSnapshot = AssistantContextSnapshot;

// The pages' side of the context builder: a snapshot of their contributions, and the mail
// summaries they can load on demand.
class AssistantContextPageSource {
public:
    virtual ~AssistantContextPageSource() = default;
    // Never throws.
    [[nodiscard]] virtual AssistantContextPageSnapshot snapshot() const = 0;
    [[nodiscard]] virtual bool canLoadMailSummaries() const = 0;
    [[nodiscard]] virtual QCoro::Task<QList<AssistantMailSummaryContext>> loadMailSummaries() = 0;
};

// The window's coordinator as the page source (not owned).
class CoordinatorContextPageSource final : public AssistantContextPageSource {
public:
    explicit CoordinatorContextPageSource(AssistantContextCoordinator* coordinator);

    [[nodiscard]] AssistantContextPageSnapshot snapshot() const override;
    [[nodiscard]] bool canLoadMailSummaries() const override;
    [[nodiscard]] QCoro::Task<QList<AssistantMailSummaryContext>> loadMailSummaries() override;

private:
    QPointer<AssistantContextCoordinator> _coordinator;
};

} // namespace orvu
