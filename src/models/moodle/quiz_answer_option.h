/*
 * Pairs a value with its label; equality compares both texts.
 */
#pragma once

#include <QString>

namespace orvu {

struct QuizAnswerOption {
    QString value;
    QString label;

    bool operator==(const QuizAnswerOption&) const = default;
};

} // namespace orvu
