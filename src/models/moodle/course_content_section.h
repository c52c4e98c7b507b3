#pragma once

#include "core/json.h"
#include "core/json_view.h"
#include "models/moodle/course_module.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace orvu {

// One section of a course's contents.
struct CourseContentSection {
    qint64 id = 0;
    qint64 sectionNumber = 0;
    QString name;
    QList<CourseModule> modules;

    [[nodiscard]] static CourseContentSection fromMoodleJson(const Json& section);
    [[nodiscard]] static CourseContentSection fromMoodleJson(JsonView section);

    bool operator==(const CourseContentSection&) const = default;
};

} // namespace orvu
