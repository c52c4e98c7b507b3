#pragma once

#include "core/instant.h"
#include "models/assistant/assistant_action.h"
#include "models/assistant/assistant_context_payload.h"
#include "models/moodle/course_summary.h"
#include "models/moodle/timeline_item.h"
#include "models/ta_courses/ta_course_entry.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace orvu {

// The live state an answer's actions are bound against, read when the answer arrives.
struct AssistantBindingState {
    std::optional<QString> owner;
    Instant now;
    QList<CourseSummary> courses;
    QList<TimelineItem> timeline;
    qint64 taRevision = 0;
    QList<TaCourseEntry> taEntries;
};

// How long a proposed action may still be carried out.
inline constexpr std::chrono::seconds assistantActionLifetime { 1200 };

// Ties each proposed action to the account, an expiry and the digest of the one item of the
// turn's context it targets. An action whose target the context did not carry is dropped,
// never kept unbound; the others keep their order.
[[nodiscard]] QList<AssistantAction> actionsBoundToContext(const QList<AssistantAction>& actions,
    const AssistantContextPayload& payload, const QList<AssistantInputAttachment>& assignmentFiles,
    const AssistantBindingState& state);

} // namespace orvu
