#pragma once

#include <QCoroTask>

namespace orvu {

// Lets a started task run on by itself: a QCoro task keeps running when its handle is dropped, and
// its frame goes when it ends.
inline void detach(QCoro::Task<> task) { Q_UNUSED(task); }

} // namespace orvu
