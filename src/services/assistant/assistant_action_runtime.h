#pragma once

#include "core/instant.h"
#include "models/assistant/assistant_action.h"
#include "models/moodle/course_summary.h"
#include "models/moodle/timeline_item.h"
#include "models/ta_courses/ta_course_entry.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace orvu {

// How an action is tied to the account and the objects it was proposed for. The digests are
// the same ones the context builder writes into the context, so a changed object no longer
// matches an action proposed for its older state.
class AssistantActionRuntime {
public:
    // The account name as every per-account store keys it: trimmed and lower-cased.
    [[nodiscard]] static QString normalizeOwner(const QString& username);

    // A blank owner belongs to nobody, not even to a blank user name.
    [[nodiscard]] static bool actionBelongsToUser(const AssistantAction& action, const QString& username);
    // Anything with the session lease's username() (the lease lives above this layer).
    template <typename Lease>
    [[nodiscard]] static bool actionBelongsToLease(const AssistantAction& action, const Lease& lease)
    {
        return actionBelongsToUser(action, lease.username());
    }
    // An action is still valid only strictly before its expiry.
    [[nodiscard]] static bool actionExpired(const AssistantAction& action, Instant now);

    // Lower-case hexadecimal SHA-256 of the parts, each trimmed and lower-cased, joined by U+001F.
    [[nodiscard]] static QString identityDigest(const QStringList& parts);

    // folder is the folder's member name: "inbox", "sent", "drafts" or "trash".
    [[nodiscard]] static QString mailIdentity(const QString& folder, qint64 uid, qint64 uidValidity);
    [[nodiscard]] static QString mailAttachmentIdentity(
        const QString& folder, qint64 uid, qint64 uidValidity, const QString& partId);
    [[nodiscard]] static QString courseIdentity(const CourseSummary& course);
    [[nodiscard]] static QString timelineIdentity(const TimelineItem& item);
    [[nodiscard]] static QString taCourseEntryIdentity(qint64 collectionRevision, const TaCourseEntry& entry);
    [[nodiscard]] static QString taCourseCollectionIdentity(qint64 revision);
};

} // namespace orvu
