#pragma once

#include <QLoggingCategory>

namespace orvu {

// Mail radar: what was skipped and why, never the content of a message or a record.
Q_DECLARE_LOGGING_CATEGORY(lcMailRadar)

} // namespace orvu
