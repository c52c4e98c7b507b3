#pragma once

#include "models/assistant/assistant_context_payload.h"

#include <QList>
#include <QPointer>

#include <QCoroTask>

#include <optional>

namespace orvu {

class AssistantContextCoordinator;

// What the shown pages contribute to a question, read at once.
struct AssistantContextPageSnapshot {
    std::optional<AssistantCurrentPageContext> currentPage;
    QList<AssistantMailSummaryContext> mailSummaries; // at most 24
    std::optional<AssistantSelectedMailContext> selectedMail;
    QList<AssistantSchoolActivityContext> schoolActivities; // never produced
};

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

// The window's coordinator as the page source (not owned): today its pages contribute the
// current page; mail summaries arrive with the mail pages' contributions.
class CoordinatorContextPageSource final : public AssistantContextPageSource {
public:
    explicit CoordinatorContextPageSource(AssistantContextCoordinator* coordinator);

    [[nodiscard]] AssistantContextPageSnapshot snapshot() const override;
    [[nodiscard]] bool canLoadMailSummaries() const override { return false; }
    [[nodiscard]] QCoro::Task<QList<AssistantMailSummaryContext>> loadMailSummaries() override;

private:
    QPointer<AssistantContextCoordinator> _coordinator;
};

} // namespace orvu
