#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>

namespace orvu {

// A ZIP written entry by entry (each entry is on disk once added), so an archive built from
// downloads needs room for the archive and one download only. Adding compresses on a worker
// thread. Errors are PlatformException.
class CourseArchiveZipWriter {
public:
    CourseArchiveZipWriter() = default;
    ~CourseArchiveZipWriter();
    CourseArchiveZipWriter(const CourseArchiveZipWriter&) = delete;
    CourseArchiveZipWriter& operator=(const CourseArchiveZipWriter&) = delete;

    // Creates the file (owner read and write only) and opens the archive on it.
    void open(const QString& path);
    [[nodiscard]] bool isOpen() const;
    // Adds the file at sourcePath under entryName (UTF-8 name flag set), deflated.
    [[nodiscard]] QCoro::Task<> addFile(QString entryName, QString sourcePath, QDateTime modified);
    // Writes the central directory and closes the file.
    void close();
    // Closes without reporting anything (after a failure: the file is removed anyway).
    void abandon() noexcept;

private:
    struct State;
    // Shared with the worker that adds an entry, which holds it until it is done.
    std::shared_ptr<State> _state;
};

} // namespace orvu
