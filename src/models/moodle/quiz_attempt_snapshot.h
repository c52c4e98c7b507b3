#pragma once

#include "models/moodle/quiz_question_data.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace orvu {

// The student's open attempt of a quiz as it was read; answers are checked against it.
struct QuizAttemptSnapshot {
    QString itemId;
    qint64 quizId = 0;
    qint64 attemptId = 0;
    QString state;
    bool canStart = false;
    bool canSave = false;
    bool canFinish = false;
    QString accessMessage;
    QList<QuizQuestionData> questions;
    bool truncated = false;

    [[nodiscard]] bool hasActiveAttempt() const { return attemptId >= 1 && state == u"inprogress"; }

    bool operator==(const QuizAttemptSnapshot&) const = default;
};

} // namespace orvu
