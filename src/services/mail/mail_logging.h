#pragma once

#include <QLoggingCategory>

namespace orvu {

// Failures the mail service drops on purpose (never with a password or mail content).
Q_DECLARE_LOGGING_CATEGORY(lcMail)

} // namespace orvu
