#pragma once

#include "models/assistant/assistant_backend_records.h"
#include "models/assistant/assistant_models.h"

#include <QList>
#include <QString>

namespace orvu {

// A turn keeps at most this many progress lines, the newest ones.
inline constexpr qsizetype assistantTurnActivityLimit = 32;

// The lines after text was reported: a blank text or a repeat of the last line changes nothing;
// otherwise every line so far is completed and the new one runs.
[[nodiscard]] QList<AssistantActivity> nextAssistantActivities(QList<AssistantActivity> activities, QString text);
// The same lines, all completed.
[[nodiscard]] QList<AssistantActivity> completedAssistantActivities(QList<AssistantActivity> activities);
// The line a progress report of the service adds.
[[nodiscard]] QString assistantProgressTextForRemoteStatus(const AiAssistantRemoteProgress& progress);

} // namespace orvu
