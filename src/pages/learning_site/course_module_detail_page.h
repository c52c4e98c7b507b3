#pragma once

#include "models/moodle/course_module.h"

#include <QWidget>

namespace orvu {

// The plain page of a course module whose kind has no page of its own: its name, course, type
// and dates.
class CourseModuleDetailPage : public QWidget {
    Q_OBJECT
public:
    CourseModuleDetailPage(QString courseName, CourseModule module,
        QString dateFormat = QStringLiteral("yyyy-MM-dd HH:mm"), QWidget* parent = nullptr);

    [[nodiscard]] const CourseModule& module() const { return _module; }
    // "label time" per date, "-" for a date without a time.
    [[nodiscard]] static QStringList dateLines(const CourseModule& module, const QString& dateFormat);

private:
    CourseModule _module;
};

} // namespace orvu
