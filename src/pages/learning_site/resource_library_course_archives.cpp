/*
 * Passes a finished ZIP to the assistant's resource library found above a widget, and turns that
 * library's exception into the one of the course archive interface.
 */
#include "pages/learning_site/resource_library_course_archives.h"

#include "state/assistant/assistant_resource_library_controller.h"
#include "widgets/assistant_resource_library_scope.h"

namespace orvu {

ResourceLibraryCourseArchives::ResourceLibraryCourseArchives(AssistantResourceLibraryController* library)
    : _library(library)
{
}

std::shared_ptr<CourseArchiveLibrary> ResourceLibraryCourseArchives::of(const QWidget* context)
{
    AssistantResourceLibraryController* library = AssistantResourceLibraryScope::maybeOf(context);
    return library ? std::make_shared<ResourceLibraryCourseArchives>(library) : nullptr;
}

QCoro::Task<CourseArchiveLibrary::Stored> ResourceLibraryCourseArchives::importCourseArchive(
    QString courseName, int fileCount, QString zipFileName, QStringList fileNames, QString zipPath, qint64 totalBytes)
{
    // The library is held weakly, so it may be gone by the time of the call.
    const QPointer<AssistantResourceLibraryController> library = _library;
    if (!library) {
        throw CourseArchiveLibraryException(QStringLiteral("Mirel资源库暂不可用。"));
    }
    std::optional<AssistantResourceItem> imported;
    // Only the message leaves the handler; the new exception is thrown after the catch block has
    // ended.
    std::optional<QString> refusal;
    try {
        auto importing
            = library->importCourseArchive(courseName, fileCount, zipFileName, fileNames, zipPath, totalBytes);
        imported = co_await std::move(importing);
    } catch (const AssistantResourceLibraryException& error) {
        refusal = error.message();
    }
    if (refusal) {
        throw CourseArchiveLibraryException(*refusal);
    }
    // Reached only when the import returned without throwing, so the optional holds a value.
    co_return Stored { imported->path, imported->fileName };
}

} // namespace orvu
