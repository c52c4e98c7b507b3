#pragma once

#include "core/json.h"
#include "core/json_view.h"

#include <QString>
#include <QtGlobal>

namespace orvu {

// A file of an assignment (intro attachment or submitted file). Intro attachment URLs carry
// the web-service token: never log, store or show them as text.
struct SubmissionFile {
    QString name;
    QString url;
    qint64 size = 0;
    QString mimeType;
    qint64 timeModified = 0; // Unix seconds

    [[nodiscard]] static SubmissionFile fromMoodleJson(const Json& file);
    [[nodiscard]] static SubmissionFile fromMoodleJson(JsonView file);

    bool operator==(const SubmissionFile&) const = default;
};

} // namespace orvu
