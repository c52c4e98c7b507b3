#pragma once

#include "models/teacher_reviews/teacher_review.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace orvu {

// How one save attempt ended: the new standing, or the text to show.
struct TeacherReviewSaveOutcome {
    std::optional<TeacherReviewMineState> state;
    QString error;
};

// Never fails: failures come back as the outcome's text.
using TeacherReviewSaveAction = std::function<QCoro::Task<TeacherReviewSaveOutcome>(TeacherReviewDraft)>;

// The review editor in the adaptive modal ("发表教师评价" or "编辑教师评价"). Gives the standing
// after a successful save; nothing when the modal was closed without one.
[[nodiscard]] QCoro::Task<std::optional<TeacherReviewMineState>> showTeacherReviewEditor(QWidget* context,
    std::optional<TeacherReviewEntry> review, QList<TeacherReviewCourseEvidence> evidence,
    TeacherReviewSaveAction save);

} // namespace orvu
