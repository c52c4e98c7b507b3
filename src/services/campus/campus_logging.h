#pragma once

#include <QLoggingCategory>

// Failures of the campus features that are dropped on purpose.
Q_DECLARE_LOGGING_CATEGORY(lcCampus)
