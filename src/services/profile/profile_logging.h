#pragma once

#include <QLoggingCategory>

namespace orvu {

// The user tab and the avatar: failures they drop on purpose.
Q_DECLARE_LOGGING_CATEGORY(orvuProfileLog)

} // namespace orvu
