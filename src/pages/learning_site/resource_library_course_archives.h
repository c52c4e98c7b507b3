#pragma once

#include "pages/learning_site/course_archive_library.h"

#include <QPointer>

#include <memory>

class QWidget;

namespace orvu {

class AssistantResourceLibraryController;

// The course page's way into the assistant's resource library: a finished ZIP becomes a course
// archive of the signed-in account.
class ResourceLibraryCourseArchives final : public CourseArchiveLibrary {
public:
    explicit ResourceLibraryCourseArchives(AssistantResourceLibraryController* library);

    // The library of the scope above the context, or none.
    [[nodiscard]] static std::shared_ptr<CourseArchiveLibrary> of(const QWidget* context);

    [[nodiscard]] QCoro::Task<Stored> importCourseArchive(QString courseName, int fileCount, QString zipFileName,
        QStringList fileNames, QString zipPath, qint64 totalBytes) override;

private:
    QPointer<AssistantResourceLibraryController> _library;
};

} // namespace orvu
