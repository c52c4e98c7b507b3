/*
 * Gathers a timeline item and the details of its activity in one flat record, with assignment and
 * forum fields side by side instead of a type for each. Every field has a default, so a partly
 * filled record can still be copied and compared. Equality covers the notes too.
 */
#pragma once

#include "core/instant.h"
#include "models/moodle/forum_discussion.h"
#include "models/moodle/submission_file.h"
#include "models/moodle/timeline_item.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace orvu {

enum class TimelineDetailType { generic, assignment, forum, mediasite };

// The detail of one timeline item's activity. A reduced detail keeps the defaults and
// explains itself in notes.
struct TimelineDetailData {
    TimelineItem item;
    TimelineDetailType type = TimelineDetailType::generic;
    qint64 instanceId = 0;
    QString title;
    QString introText;
    QString introHtml; // placeholders resolved; pluginfile links carry the token
    QList<SubmissionFile> introFiles;
    // This and the three times below are plain integers that start at 0; the four date accessors
    // offer them as optional instants.
    qint64 openTime = 0;
    qint64 dueTime = 0;
    qint64 cutoffTime = 0;
    qint64 gradingDueTime = 0;
    QString submissionStatus;
    QString gradingStatus;
    bool canEdit = false;
    QString feedback; // HTML
    bool fileSubmissionEnabled = false;
    bool onlineTextEnabled = false;
    qint64 maxFiles = 0;
    qint64 maxBytes = 0;
    QList<SubmissionFile> submittedFiles;
    qint64 forumId = 0;
    QString forumName;
    QString forumIntro;
    QList<ForumDiscussion> discussions;
    bool canStartDiscussion = false;
    QString entryUrl;
    QStringList notes;

    [[nodiscard]] std::optional<Instant> openDate() const;
    [[nodiscard]] std::optional<Instant> dueDate() const;
    [[nodiscard]] std::optional<Instant> cutoffDate() const;
    [[nodiscard]] std::optional<Instant> gradingDueDate() const;

    bool operator==(const TimelineDetailData&) const = default;
};

} // namespace orvu
