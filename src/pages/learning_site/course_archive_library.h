#pragma once

#include "core/exceptions.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace orvu {

// Where a finished course ZIP is kept for the assistant, per account; the resource library
// stands behind it.
class CourseArchiveLibrary {
public:
    struct Stored {
        QString path;
        QString fileName;
    };

    virtual ~CourseArchiveLibrary() = default;
    [[nodiscard]] virtual QCoro::Task<Stored> importCourseArchive(QString courseName, int fileCount,
        QString zipFileName, QStringList fileNames, QString zipPath, qint64 totalBytes)
        = 0;
};

// The library's refusal of an archive; the ZIP itself is fine.
class CourseArchiveLibraryException : public OrvuError {
public:
    using OrvuError::OrvuError;
};

} // namespace orvu
