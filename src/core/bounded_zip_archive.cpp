/*
 * Opens a ZIP held in memory with libzip and inflates single entries in steps of up to 64 KiB
 * under a byte bound. The constructor either sets _zip or records the reason in _openError; the
 * other methods check _zip, so an archive that failed to open behaves as one without entries.
 * Failures come back as values, not as exceptions.
 */
#include "core/bounded_zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <limits>

namespace orvu {

BoundedZipArchive::BoundedZipArchive(const QByteArray& bytes)
    : _bytes(bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The source points into _bytes without copying or owning it (the 0), so that member must stay
    // unchanged until the archive is discarded.
    zip_source_t* source = zip_source_buffer_create(_bytes.constData(), zip_uint64_t(_bytes.size()), 0, &error);
    if (source) {
        _zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!_zip) {
            // libzip takes over the source only when opening succeeds; after a failure it is still
            // ours to free.
            zip_source_free(source);
        }
    }
    if (!_zip) {
        _openError = QString::fromUtf8(zip_error_strerror(&error));
    }
    zip_error_fini(&error);
}

BoundedZipArchive::~BoundedZipArchive()
{
    if (_zip) {
        zip_discard(_zip);
    }
}

qint64 BoundedZipArchive::entryCount() const
{
    const zip_int64_t count = _zip ? zip_get_num_entries(_zip, 0) : 0;
    return count < 0 ? 0 : qint64(count);
}

BoundedZipArchive::Entry BoundedZipArchive::entry(qint64 index) const
{
    Entry entry;
    if (!_zip || index < 0) {
        return entry;
    }
    if (const char* raw = zip_get_name(_zip, zip_uint64_t(index), ZIP_FL_ENC_GUESS)) {
        entry.name = QString::fromUtf8(raw);
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    // A size counts only if libzip marks it valid and it fits qint64. Otherwise declaredSize stays
    // -1 and read() relies on the caller's limit alone.
    if (zip_stat_index(_zip, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)
        && stat.size <= zip_uint64_t(std::numeric_limits<qint64>::max())) {
        entry.declaredSize = qint64(stat.size);
    }
    return entry;
}

BoundedZipArchive::Read BoundedZipArchive::read(qint64 index, qint64 limit) const
{
    Read result;
    if (!_zip || index < 0) {
        result.error = QStringLiteral("no archive");
        return result;
    }
    const qint64 declared = entry(index).declaredSize;
    // The smaller value binds: declared 100 with limit 1000 gives 100, an unknown size gives 1000.
    const qint64 bound = declared >= 0 ? std::min(declared, limit) : limit;
    if (declared > limit) {
        result.status = ReadStatus::tooLarge;
        return result;
    }
    zip_file_t* file = zip_fopen_index(_zip, zip_uint64_t(index), 0);
    if (!file) {
        result.error = QString::fromUtf8(zip_strerror(_zip));
        return result;
    }
    QByteArray bytes;
    char buffer[64 * 1024];
    while (true) {
        const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
        // Damaged data can fail midway; the bytes gathered so far are dropped. The reason is
        // copied before zip_fclose releases the file that holds it.
        if (got < 0) {
            result.error = QString::fromUtf8(zip_file_strerror(file));
            zip_fclose(file);
            return result;
        }
        if (got == 0) {
            break;
        }
        // Counted as inflated, whatever the entry's header claims.
        if (bytes.size() + got > bound) {
            zip_fclose(file);
            result.status = ReadStatus::tooLarge;
            return result;
        }
        bytes.append(buffer, qsizetype(got));
    }
    zip_fclose(file);
    result.status = ReadStatus::ok;
    result.bytes = std::move(bytes);
    return result;
}

} // namespace orvu
