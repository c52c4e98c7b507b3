#pragma once

#include "models/moodle/quiz_answer_option.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace orvu {

// choice: radio buttons or check boxes; select: a drop-down list; text: text, number or text area.
enum class QuizAnswerFieldKind { choice, select, text };

// One form field of a quiz question, as the question's HTML offers it.
struct QuizAnswerField {
    QString name;
    QuizAnswerFieldKind kind = QuizAnswerFieldKind::text;
    QString label;
    QStringList currentValues;
    QList<QuizAnswerOption> options;
    qint64 maxLength = 0;
    bool multiple = false;

    bool operator==(const QuizAnswerField&) const = default;
};

} // namespace orvu
