#pragma once

#include "models/ta_courses/ta_course_entry.h"

#include <QList>
#include <QStringList>

namespace orvu::test {

// The ids of entries in their order, for comparing collections at a glance.
inline QStringList idsOf(const QList<TaCourseEntry>& entries)
{
    QStringList ids;
    for (const auto& entry : entries) {
        ids.append(entry.id);
    }
    return ids;
}

} // namespace orvu::test
