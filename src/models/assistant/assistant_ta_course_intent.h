#pragma once

#include "models/ta_courses/ta_course_entry.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvu {

// `delete` is a keyword, hence the trailing underscore.
enum class AssistantTaCourseIntentKind { add, update, delete_, open };

// What the assistant asks the TA course manager page to do, bound to the collection (open, add)
// or the entry (update, delete) as they were when the action was checked.
struct AssistantTaCourseIntent {
    AssistantTaCourseIntentKind kind = AssistantTaCourseIntentKind::open;
    // The draft for add (a fresh id, revision 0), the changed entry for update, the current entry
    // for delete; none for open.
    std::optional<TaCourseEntry> entry;
    // Update and delete.
    std::optional<qint64> expectedEntryRevision;
    qint64 expectedCollectionRevision = 0;
    // The collection identity for open and add, the entry identity for update and delete.
    QString targetIdentity;
};

} // namespace orvu
