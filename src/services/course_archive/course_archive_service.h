#pragma once

#include "core/clock.h"
#include "core/exceptions.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace orvu {

// One learning-site file to put into a course archive.
struct CourseArchiveEntry {
    QString url;
    QString sectionName;
    QString moduleName;
    QString fileName;
};

struct CourseArchiveProgress {
    int completed = 0; // files finished
    int total = 0; // number of entries
    QString fileName; // the file just finished
};

struct CourseArchiveResult {
    QString path; // full path of the ZIP
    QString fileName; // the ZIP's file name
    int fileCount = 0;
    qint64 totalBytes = 0; // sum of the bytes downloaded
};

class CourseArchiveException : public OrvuError {
public:
    using OrvuError::OrvuError;
};

using CourseArchiveActivityCheck = std::function<bool()>;

// Downloads one learning-site file to disk.
class CourseArchiveFileFetcher {
public:
    virtual ~CourseArchiveFileFetcher() = default;
    // The number of bytes written to destination. Fails with CourseArchiveException, or with the
    // transport's own errors.
    [[nodiscard]] virtual QCoro::Task<qint64> fetch(QString cookieHeader, QString destination, QUrl origin,
        qint64 maxBytes, CourseArchiveActivityCheck isActive, QUrl url)
        = 0;
    // Aborts what is in flight; later fetches fail.
    virtual void dispose() = 0;
};

class CourseArchiveBuilder {
public:
    virtual ~CourseArchiveBuilder() = default;
    [[nodiscard]] virtual QCoro::Task<CourseArchiveResult> build(QString courseName, QString baseUrl,
        QString cacheDirectory, QString cookieHeader, QList<CourseArchiveEntry> entries,
        std::function<void(const CourseArchiveProgress&)> onProgress, CourseArchiveActivityCheck isActive)
        = 0;
    virtual void dispose() = 0;
};

// Packs learning-site files into one ZIP under cacheDirectory/course_archives/<µs>/: each file is
// downloaded with the web-session cookie (same origin only), added to the ZIP and deleted before
// the next starts; nothing temporary survives a build, whatever its end.
class CourseArchiveService final : public CourseArchiveBuilder {
public:
    static constexpr qint64 defaultMaxTotalBytes = 536870912; // 512 MiB

    explicit CourseArchiveService(std::shared_ptr<CourseArchiveFileFetcher> fetcher,
        qint64 maxTotalBytes = defaultMaxTotalBytes, std::shared_ptr<Clock> clock = Clock::system());

    [[nodiscard]] QCoro::Task<CourseArchiveResult> build(QString courseName, QString baseUrl, QString cacheDirectory,
        QString cookieHeader, QList<CourseArchiveEntry> entries,
        std::function<void(const CourseArchiveProgress&)> onProgress, CourseArchiveActivityCheck isActive) override;
    void dispose() override;

    [[nodiscard]] qint64 maxTotalBytes() const { return _maxTotalBytes; }

    // Same scheme, host and effective port, and no user information in the candidate.
    [[nodiscard]] static bool _sameOrigin(const QUrl& candidate, const QUrl& origin);
    // A folder or file name without path separators or reserved characters, at most 80 UTF-16 units.
    [[nodiscard]] static QString _safePathSegment(const QString& text, const QString& fallback);
    // section/module/file, made unique against `used` (compared without letter case), which it extends.
    [[nodiscard]] static QString _uniqueArchivePath(const CourseArchiveEntry& entry, QSet<QString>& used);

private:
    std::shared_ptr<CourseArchiveFileFetcher> _fetcher;
    qint64 _maxTotalBytes;
    std::shared_ptr<Clock> _clock;
};

} // namespace orvu
