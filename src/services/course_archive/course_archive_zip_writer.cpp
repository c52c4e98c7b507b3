/*
 * Wraps one minizip handle so that entries are added one after another and compressed off the
 * calling thread. The handle and its mutex live in a shared State: open() makes a new one, the
 * worker of an addFile() keeps a reference, and close() and abandon() take the handle out under
 * the lock. A null handle therefore means the archive has ended, and a worker that gets the lock
 * too late returns false instead of using a closed handle. Callers open, await their additions,
 * then close.
 */
#include "services/course_archive/course_archive_zip_writer.h"

#include "core/exceptions.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

// minizip's own header, not libzip's <zip.h>.
#include <minizip/zip.h>

#include <mutex>

namespace orvu {

namespace {

// Bounds the memory used per entry and keeps the cast to unsigned in the copy loop in range.
constexpr qint64 copyBlockBytes = 1 << 20;
// Bit 11 of a ZIP entry's flags marks the name as UTF-8; without it a reader may decode Chinese
// names in an old code page.
constexpr uLong utf8NameFlag = 1 << 11;

PlatformException zipFailed()
{
    return PlatformException(QStringLiteral("course_archive_zip_failed"), QStringLiteral("无法写入课程压缩包。"));
}

zip_fileinfo fileInfoFor(const QDateTime& modified)
{
    zip_fileinfo info {};
    const QDateTime local = modified.isValid() ? modified.toLocalTime() : QDateTime::currentDateTime();
    const QDate date = local.date();
    const QTime time = local.time();
    // ZIP dates start in 1980.
    const bool representable = date.year() >= 1980 && date.year() <= 2107;
    // Outside the range all fields fall back together to midnight on 1 January 1980. The year
    // field has 7 bits, hence 1980 + 127 = 2107 as the last one.
    info.tmz_date.tm_year = uInt(representable ? date.year() : 1980);
    // minizip counts months from 0, so March is 2.
    info.tmz_date.tm_mon = uInt(representable ? date.month() - 1 : 0);
    info.tmz_date.tm_mday = uInt(representable ? date.day() : 1);
    info.tmz_date.tm_hour = uInt(representable ? time.hour() : 0);
    info.tmz_date.tm_min = uInt(representable ? time.minute() : 0);
    info.tmz_date.tm_sec = uInt(representable ? time.second() : 0);
    return info;
}

} // namespace

struct CourseArchiveZipWriter::State {
    std::mutex mutex;
    zipFile zip = nullptr;
};

CourseArchiveZipWriter::~CourseArchiveZipWriter() { abandon(); }

bool CourseArchiveZipWriter::isOpen() const
{
    if (!_state) {
        return false;
    }
    const std::lock_guard lock(_state->mutex);
    return _state->zip != nullptr;
}

void CourseArchiveZipWriter::open(const QString& path)
{
    abandon();
    {
        // The file is made here with its mode; minizip then writes into it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            throw zipFailed();
        }
    }
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip) {
        throw zipFailed();
    }
    // A new State, not the old one refilled: a worker left from an earlier archive still sees its
    // own null handle and cannot write into this one.
    _state = std::make_shared<State>();
    _state->zip = zip;
}

QCoro::Task<> CourseArchiveZipWriter::addFile(QString entryName, QString sourcePath, QDateTime modified)
{
    std::shared_ptr<State> state = _state;
    if (!state) {
        throw zipFailed();
    }
    const QByteArray name = entryName.toUtf8();
    const zip_fileinfo info = fileInfoFor(modified);
    // The worker captures copies and no `this`, so the writer may be destroyed while it runs.
    QFuture<bool> added = QtConcurrent::run([state, name, info, sourcePath]() -> bool {
        const std::lock_guard lock(state->mutex);
        if (!state->zip) {
            return false;
        }
        QFile source(sourcePath);
        if (!source.open(QIODevice::ReadOnly)) {
            return false;
        }
        // Must be decided before any data is written, since it shapes the entry's local header;
        // sizes from 4 GiB - 1 up do not fit the 32-bit fields.
        const int zip64 = source.size() >= 0xffffffffLL ? 1 : 0;
        // Negative window bits ask zlib for raw deflate data without its own header, which is what
        // ZIP entries hold.
        if (zipOpenNewFileInZip4_64(state->zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, utf8NameFlag,
                zip64)
            != ZIP_OK) {
            return false;
        }
        bool ok = true;
        QByteArray block;
        while (ok) {
            block = source.read(copyBlockBytes);
            if (block.isEmpty()) {
                // An empty block means either the end of the file or a read error; atEnd() tells
                // them apart.
                ok = source.atEnd();
                break;
            }
            ok = zipWriteInFileInZip(state->zip, block.constData(), unsigned(block.size())) == ZIP_OK;
        }
        // Closed even after a failed write, so that no entry is left open when the archive itself
        // is closed.
        const bool closed = zipCloseFileInZip(state->zip) == ZIP_OK;
        return ok && closed;
    });
    const bool ok = co_await added;
    if (!ok) {
        throw zipFailed();
    }
}

void CourseArchiveZipWriter::close()
{
    if (!_state) {
        throw zipFailed();
    }
    const std::lock_guard lock(_state->mutex);
    // The handle is cleared before the result is known, so a failing zipClose is not followed by a
    // second one from abandon(). Closing twice throws.
    zipFile zip = std::exchange(_state->zip, nullptr);
    if (!zip || zipClose(zip, nullptr) != ZIP_OK) {
        throw zipFailed();
    }
}

void CourseArchiveZipWriter::abandon() noexcept
{
    if (!_state) {
        return;
    }
    // Waits for a worker that is in the middle of an entry, so this call and the destructor can
    // block until that entry is done.
    const std::lock_guard lock(_state->mutex);
    if (zipFile zip = std::exchange(_state->zip, nullptr)) {
        zipClose(zip, nullptr);
    }
}

} // namespace orvu
