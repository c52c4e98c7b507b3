/*
 * Declares the study logging category so that source files can share it.
 */
#pragma once

#include <QLoggingCategory>

namespace orvu {

Q_DECLARE_LOGGING_CATEGORY(lcStudy)

} // namespace orvu
