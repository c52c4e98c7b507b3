#pragma once

#include "core/json.h"
#include "core/json_view.h"
#include "models/moodle/course_module_content.h"
#include "models/moodle/course_module_date.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace orvu {

// One activity or resource of a course section.
struct CourseModule {
    qint64 id = 0; // course-module id
    qint64 instanceId = 0;
    QString name;
    QString modName; // assign, forum, resource, folder, ...
    QString url;
    QString description; // HTML as sent
    QList<CourseModuleContent> contents;
    QList<CourseModuleDate> dates;

    [[nodiscard]] bool isAssignment() const;
    [[nodiscard]] static CourseModule fromMoodleJson(const Json& module);
    [[nodiscard]] static CourseModule fromMoodleJson(JsonView module);

    bool operator==(const CourseModule&) const = default;
};

} // namespace orvu
