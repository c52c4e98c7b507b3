#pragma once

#include "models/moodle/quiz_answer_field.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace orvu {

struct QuizQuestionData {
    qint64 slot = 0;
    QString number;
    QString type;
    QString text;
    QString state;
    // The question version the site expects back with every answer.
    QString sequenceCheckName;
    QString sequenceCheckValue;
    QList<QuizAnswerField> fields;

    bool operator==(const QuizQuestionData&) const = default;
};

} // namespace orvu
