#pragma once

#include "core/json.h"

#include <QString>
#include <QtGlobal>

namespace orvu {

// One answer to send: a value for a field of a question slot.
struct QuizAnswerDraft {
    qint64 slot = 0;
    QString fieldName;
    QString value;

    [[nodiscard]] Json toJson() const
    {
        Json json = Json::object();
        json["slot"] = slot;
        json["field_name"] = fieldName.toStdString();
        json["value"] = value.toStdString();
        return json;
    }

    bool operator==(const QuizAnswerDraft&) const = default;
};

} // namespace orvu
