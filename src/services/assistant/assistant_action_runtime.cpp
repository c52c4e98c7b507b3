#include "services/assistant/assistant_action_runtime.h"

namespace orvu {

QString AssistantActionRuntime::normalizeOwner(const QString& username) { return username.trimmed().toLower(); }

} // namespace orvu
