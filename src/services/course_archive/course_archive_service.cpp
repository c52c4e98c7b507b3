/*
 * Builds one ZIP from a list of remote files in a coroutine that handles a single entry at a time:
 * check the session and the origin, fetch to a numbered temporary file, add that file to the open
 * archive, delete it. The archive grows under a .partial name and gets its final name by a rename
 * once the writer has closed it. A running byte total shrinks the limit handed to the next
 * download. Input checks come before any folder is made, so bad arguments leave nothing on disk.
 * Once the writer is in use, success and failure both pass through the same clean-up.
 */
#include "services/course_archive/course_archive_service.h"

#include "services/course_archive/course_archive_zip_writer.h"
#include "services/net/url_origin.h"
#include "services/session/native_actions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cstdio>

namespace orvu {

Q_LOGGING_CATEGORY(lcCourseArchive, "orvu.course_archive")

namespace {

constexpr qsizetype segmentUnits = 80;
// Names tried run from the start time to 99 µs after it before the build gives up.
constexpr int folderAttempts = 100;

const QString& archivesFolderName()
{
    static const QString name = QStringLiteral("course_archives");
    return name;
}

constexpr QFileDevice::Permissions ownerOnlyFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

CourseArchiveException tooLarge() { return CourseArchiveException(QStringLiteral("课程文件总大小超过 512 MB。")); }

PlatformException folderFailed()
{
    return PlatformException(
        QStringLiteral("course_archive_directory_failed"), QStringLiteral("无法创建课程压缩包目录。"));
}

// The explicit port, else 443 for https in any letter case, else 80.
int archivePort(const QUrl& url)
{
    const int defaultPort = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    return url.port(defaultPort);
}

// An empty function means that no check was asked for and counts as active; calling it would throw
// std::bad_function_call.
bool isActiveNow(const CourseArchiveActivityCheck& isActive) { return !isActive || isActive(); }

struct ArchiveFolders {
    QString build; // course_archives/<µs>
    QString files; // that folder/files
};

// A fresh folder per build: a folder of the same microsecond (another build) is never shared.
ArchiveFolders makeFolders(const QString& cacheDirectory, qint64 microseconds)
{
    const QString cache = cacheDirectory.trimmed();
    // A relative path would depend on the working directory of the process, so it is refused along
    // with a blank one.
    if (cache.isEmpty() || QDir::isRelativePath(cache)) {
        throw folderFailed();
    }
    const QString archives = QDir(cache).filePath(archivesFolderName());
    // mkpath also succeeds when the folder is already there, and the permissions are set again on
    // every build, so an existing folder with a wider mode is narrowed as well.
    if (!QDir().mkpath(archives) || !QFile::setPermissions(archives, ownerOnlyFolder)) {
        throw folderFailed();
    }
    for (int attempt = 0; attempt < folderAttempts; ++attempt) {
        // With a start time of 1000 and folders 1000 and 1001 present, the third attempt yields
        // 1002.
        const QString build = QDir(archives).filePath(QString::number(microseconds + attempt));
        if (QFileInfo::exists(build)) {
            continue;
        }
        // mkdir fails on an existing folder, so if another build takes the name after the exists()
        // check, this one stops with an error rather than sharing it.
        if (!QDir().mkdir(build, ownerOnlyFolder)) {
            throw folderFailed();
        }
        const QString files = QDir(build).filePath(QStringLiteral("files"));
        if (!QDir().mkdir(files, ownerOnlyFolder)) {
            throw folderFailed();
        }
        return { build, files };
    }
    throw folderFailed();
}

bool isBlankSegment(const QString& text)
{
    return text.isEmpty() || text == QLatin1String(".") || text == QLatin1String("..");
}

// Ends a build's temporary files: the open writer, the partial ZIP and the downloads.
void cleanUp(CourseArchiveZipWriter& writer, const QString& partialPath, const QString& filesFolder)
{
    // The writer must let go of the file first, because some platforms refuse to delete an open
    // file. After a successful close() this does nothing, and the rename has already moved the
    // partial file away, so on success only the downloads folder is left to remove.
    writer.abandon();
    // Failures here are only logged: a throw would replace the error being handled, or turn a
    // finished build into a failed one.
    if (QFileInfo::exists(partialPath) && !QFile::remove(partialPath)) {
        qCWarning(lcCourseArchive) << "could not remove a partial course archive";
    }
    if (QFileInfo::exists(filesFolder) && !QDir(filesFolder).removeRecursively()) {
        qCWarning(lcCourseArchive) << "could not remove the downloads of a course archive";
    }
}

} // namespace

CourseArchiveService::CourseArchiveService(
    std::shared_ptr<CourseArchiveFileFetcher> fetcher, qint64 maxTotalBytes, std::shared_ptr<Clock> clock)
    : _fetcher(std::move(fetcher))
    , _maxTotalBytes(maxTotalBytes)
    , _clock(clock ? std::move(clock) : Clock::system())
{
}

void CourseArchiveService::dispose()
{
    // A running build holds its own pointer to this same fetcher, so disposing of it reaches that
    // build's downloads too.
    if (_fetcher) {
        _fetcher->dispose();
    }
}

QCoro::Task<CourseArchiveResult> CourseArchiveService::build(QString courseName, QString baseUrl,
    QString cacheDirectory, QString cookieHeader, QList<CourseArchiveEntry> entries,
    std::function<void(const CourseArchiveProgress&)> onProgress, CourseArchiveActivityCheck isActive)
{
    // Members are copied before the first wait: the service may be gone when a download ends.
    const std::shared_ptr<CourseArchiveFileFetcher> fetcher = _fetcher;
    const qint64 budget = _maxTotalBytes;
    // One clock reading serves both the folder name and the modification time of the entries.
    const Instant startedAt = _clock->now();

    const QUrl base(baseUrl.trimmed(), QUrl::StrictMode);
    if (!base.isValid() || base.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
        || base.host().isEmpty() || !base.userInfo().isEmpty()
        || base.authority(QUrl::FullyEncoded).contains(QLatin1Char('@'))) {
        throw CourseArchiveException(QStringLiteral("iVelta 下载地址无效。"));
    }
    if (cookieHeader.trimmed().isEmpty()) {
        throw CourseArchiveException(QStringLiteral("iVelta 下载会话无效。"));
    }
    if (entries.isEmpty()) {
        throw CourseArchiveException(QStringLiteral("没有可打包的课程文件。"));
    }

    // This is the first step that touches the disk. It lies outside the try, so its
    // PlatformException reaches the caller as it is, unlike those thrown further down.
    const ArchiveFolders folders = makeFolders(cacheDirectory, startedAt.microsecondsSinceEpoch());
    const QString zipName = _safePathSegment(courseName, QStringLiteral("课程课件")) + QStringLiteral(".zip");
    const QString zipPath = QDir(folders.build).filePath(zipName);
    const QString partialPath = zipPath + QStringLiteral(".partial");
    const QDateTime entryTime = startedAt.toLocalDateTime();

    CourseArchiveZipWriter writer;
    try {
        writer.open(partialPath);
        QSet<QString> used;
        qint64 total = 0;
        const int count = int(entries.size());
        for (int i = 0; i < count; ++i) {
            const CourseArchiveEntry& entry = entries[i];
            // Asked again before each entry; the same function goes to the fetcher, so that a
            // change during a transfer can end it as well.
            if (!isActiveNow(isActive)) {
                throw CourseArchiveException(QStringLiteral("登录状态已变化，已停止打包。"));
            }
            const QUrl url(entry.url.trimmed(), QUrl::StrictMode);
            // A relative address has no scheme and therefore fails the origin test too.
            if (!url.isValid() || !_sameOrigin(url, base)) {
                throw CourseArchiveException(entry.fileName + QStringLiteral(" 的下载地址不安全。"));
            }
            // The index serves as the name, so text from the entry never reaches the temporary
            // path and two entries with equal file names cannot collide.
            const QString download = QDir(folders.files).filePath(QString::number(i) + QStringLiteral(".download"));
            // The fetcher gets what is left of the budget: with a budget of 100 and 60 bytes
            // already written, the next file may have 40.
            const qint64 written = co_await fetcher->fetch(cookieHeader, download, base, budget - total, isActive, url);
            total += written;
            // Holds the limit even when a fetcher implementation returns more than it was allowed.
            if (total > budget) {
                throw tooLarge();
            }
            const QString archivePath = _uniqueArchivePath(entry, used);
            co_await writer.addFile(archivePath, download, entryTime);
            if (!QFile::remove(download)) {
                throw PlatformException(
                    QStringLiteral("course_archive_cleanup_failed"), QStringLiteral("无法删除已打包的课程文件。"));
            }
            // Called after the entry is in the archive, so the last call reports count of count.
            // It runs inside the try: a standard exception from the callback ends the build like a
            // disk error does.
            if (onProgress) {
                onProgress(CourseArchiveProgress { i + 1, count, entry.fileName });
            }
        }
        // Closing writes the central directory, without which the ZIP cannot be read, so it must
        // come before the rename gives the file its final name.
        writer.close();
        if (std::rename(QFile::encodeName(partialPath).constData(), QFile::encodeName(zipPath).constData()) != 0) {
            throw PlatformException(
                QStringLiteral("course_archive_rename_failed"), QStringLiteral("无法保存课程压缩包。"));
        }
        cleanUp(writer, partialPath, folders.files);
        co_return CourseArchiveResult { zipPath, zipName, count, total };
    } catch (const CourseArchiveException&) {
        // Exceptions of this type carry a message meant for the user and go on unchanged; the
        // branch below replaces the text of the others.
        cleanUp(writer, partialPath, folders.files);
        throw;
    } catch (const std::exception&) {
        // Time-outs, connection, disk and ZIP failures all read the same to the user. (Transport
        // messages name addresses, so they stay out of the log.)
        qCInfo(lcCourseArchive) << "a course archive build failed";
        cleanUp(writer, partialPath, folders.files);
        throw CourseArchiveException(QStringLiteral("课程文件打包失败，请稍后重试。"));
    }
}

bool CourseArchiveService::_sameOrigin(const QUrl& candidate, const QUrl& origin)
{
    return candidate.scheme().compare(origin.scheme(), Qt::CaseInsensitive) == 0
        && candidate.host().compare(origin.host(), Qt::CaseInsensitive) == 0 && !candidate.host().isEmpty()
        && archivePort(candidate) == archivePort(origin) && candidate.userInfo().isEmpty()
        && !candidate.authority(QUrl::FullyEncoded).contains(QLatin1Char('@'));
}

QString CourseArchiveService::_safePathSegment(const QString& text, const QString& fallback)
{
    QString replaced = text;
    for (QChar& c : replaced) {
        // A forbidden character becomes a space instead of vanishing, which keeps words apart:
        // "a/b" turns into "a b". For "../x" the result is first ".. x", and the trimming below
        // leaves "x".
        if (c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c)) {
            c = QLatin1Char(' ');
        }
    }
    QString result = replaced.simplified();
    qsizetype start = 0;
    qsizetype end = result.size();
    const auto dotOrSpace = [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(' '); };
    // Dots and spaces are stripped from both ends as one mixed run: leading dots would hide a file
    // on Unix, and Windows drops trailing dots and spaces.
    while (start < end && dotOrSpace(result[start])) {
        ++start;
    }
    while (end > start && dotOrSpace(result[end - 1])) {
        --end;
    }
    result = result.mid(start, end - start);
    if (isBlankSegment(result)) {
        return fallback;
    }
    if (result.size() > segmentUnits) {
        // Never half a surrogate pair: a pair across the cut goes whole.
        const qsizetype cut = result[segmentUnits - 1].isHighSurrogate() ? segmentUnits - 1 : segmentUnits;
        result.truncate(cut);
    }
    return result;
}

// Comparing in lower case matters when the archive is unpacked on a file system that ignores case,
// where A.pdf would overwrite a.pdf. The caller has to pass the same set for all entries of one
// archive. A second notes.pdf in the same folder becomes "notes (2).pdf" and a third "notes
// (3).pdf".
QString CourseArchiveService::_uniqueArchivePath(const CourseArchiveEntry& entry, QSet<QString>& used)
{
    const QString section = _safePathSegment(entry.sectionName, QStringLiteral("未分类章节"));
    const QString module = _safePathSegment(entry.moduleName, QStringLiteral("课程资料"));
    const QString file = NativeActions::safeAttachmentFileName(entry.fileName);
    const QString folder = section + QLatin1Char('/') + module + QLatin1Char('/');
    QString candidate = folder + file;
    if (used.contains(candidate.toLower())) {
        const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
        // The number goes before the last extension, so a.tar.gz gives "a.tar (2).gz". A dot in
        // first place does not start an extension: .profile is all stem.
        const QString stem = dot > 0 ? file.left(dot) : file;
        const QString extension = dot > 0 ? file.mid(dot) : QString();
        for (int k = 2; used.contains(candidate.toLower()); ++k) {
            candidate = folder + stem + QStringLiteral(" (") + QString::number(k) + QLatin1Char(')') + extension;
        }
    }
    used.insert(candidate.toLower());
    return candidate;
}

} // namespace orvu
