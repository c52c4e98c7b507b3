/*
 * Turns the sections of a course into a bounded list of distinct files to download, and picks from
 * that list by file type. buildBatchDownloadPlan() walks the sections and passes each address
 * through normalizedCourseFileUrl(), whose result serves both as the download address and as the
 * key for finding repeats. defaultSelectionForScope() then filters the plan by extension and hands
 * the matches to boundedSafeSelection(), which applies the count and size limits. The functions
 * share no changing state.
 */
#include "pages/learning_site/course_download_plan.h"

#include "services/session/native_actions.h"

#include <QSet>
#include <QUrl>
#include <QUrlQuery>

namespace orvu::CourseDownloadPlanning {

namespace {

// The extension lists hold lower-case names without the dot, the form courseFileExtension()
// returns; an entry written otherwise would not match. Each list is built once, on first use.
const QStringList& presentationExtensions()
{
    static const QStringList list { "ppt", "pptx", "pptm", "key", "odp" };
    return list;
}
const QStringList& documentExtensions()
{
    static const QStringList list { "pdf", "doc", "docx", "odt", "rtf", "txt", "md", "xls", "xlsx", "csv" };
    return list;
}
const QStringList& mediaExtensions()
{
    static const QStringList list { "mp3", "m4a", "wav", "aac", "mp4", "mov", "m4v", "webm" };
    return list;
}
const QStringList& archiveExtensions()
{
    static const QStringList list { "zip", "rar", "7z", "tar", "gz", "dmg", "pkg", "exe" };
    return list;
}

} // namespace

QString scopeLabel(AssistantCourseFileScope scope)
{
    switch (scope) {
    case AssistantCourseFileScope::all:
        return QStringLiteral("全部课程文件");
    case AssistantCourseFileScope::presentations:
        return QStringLiteral("演示文稿");
    case AssistantCourseFileScope::presentationsAndPdf:
        return QStringLiteral("演示文稿与 PDF 课件");
    case AssistantCourseFileScope::documents:
        return QStringLiteral("文档");
    case AssistantCourseFileScope::media:
        return QStringLiteral("音视频");
    case AssistantCourseFileScope::archives:
        return QStringLiteral("压缩包");
    }
    // Reached only for a value outside the listed scopes. matchesCourseFileScope() matches no file
    // for such a value.
    return QStringLiteral("全部课程文件");
}

// Returns the part after the last dot, trimmed and in lower case: "Week1.PDF " gives "pdf" and
// "a.tar.gz" gives "gz". "README" and "notes." give an empty string.
QString courseFileExtension(const QString& fileName)
{
    const QString name = fileName.trimmed().toLower();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == name.size() - 1) {
        return {};
    }
    return name.mid(dot + 1);
}

// Scopes overlap: a PDF matches both presentationsAndPdf and documents. A file without an
// extension matches only the scope for all files.
bool matchesCourseFileScope(const CourseDownloadFile& file, AssistantCourseFileScope scope)
{
    const QString extension = courseFileExtension(file.fileName);
    switch (scope) {
    case AssistantCourseFileScope::all:
        return true;
    case AssistantCourseFileScope::presentations:
        return presentationExtensions().contains(extension);
    case AssistantCourseFileScope::presentationsAndPdf:
        return presentationExtensions().contains(extension) || extension == QLatin1String("pdf");
    case AssistantCourseFileScope::documents:
        return documentExtensions().contains(extension);
    case AssistantCourseFileScope::media:
        return mediaExtensions().contains(extension);
    case AssistantCourseFileScope::archives:
        return archiveExtensions().contains(extension);
    }
    return false;
}

QString courseFileCategoryLabel(const CourseDownloadFile& file)
{
    const QString extension = courseFileExtension(file.fileName);
    if (presentationExtensions().contains(extension)) {
        return QStringLiteral("演示文稿");
    }
    // Tested before the document list, which also contains "pdf" and would give the plainer label.
    if (extension == QLatin1String("pdf")) {
        return QStringLiteral("PDF 课件/文档");
    }
    if (documentExtensions().contains(extension)) {
        return QStringLiteral("文档");
    }
    if (mediaExtensions().contains(extension)) {
        return QStringLiteral("音视频");
    }
    if (archiveExtensions().contains(extension)) {
        return QStringLiteral("压缩包/安装文件");
    }
    return extension.isEmpty() ? QStringLiteral("其他文件") : extension.toUpper();
}

// Returns the address in one fixed form, or an empty string if it is refused. Links that differ
// only in token, fragment or service path come out equal, which the search for repeats depends on.
QString normalizedCourseFileUrl(const QString& text, const QString& baseUrl)
{
    const QString trimmed = text.trimmed();
    const QUrl base(baseUrl.trimmed(), QUrl::StrictMode);
    QUrl url(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !url.isValid() || !base.isValid()) {
        return {};
    }
    // A relative link is made absolute first, because the origin check below compares complete
    // addresses.
    if (url.scheme().isEmpty() && url.authority().isEmpty()) {
        url = base.resolved(url);
    }
    if (!url.userInfo().isEmpty() || url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@'))) {
        return {};
    }
    if (!NativeActions::urlsHaveSameOrigin(url.toString(QUrl::FullyEncoded), base.toString(QUrl::FullyEncoded))) {
        return {};
    }
    const QString servicePath = QStringLiteral("/webservice/pluginfile.php");
    QString path = url.path(QUrl::FullyEncoded);
    const qsizetype at = path.indexOf(servicePath);
    // Only the matched part is replaced, so "/moodle/webservice/pluginfile.php/12/a.pdf" becomes
    // "/moodle/pluginfile.php/12/a.pdf". The path is read and set in encoded form; the default
    // mode of setPath() would encode each "%" again.
    if (at >= 0) {
        path.replace(at, servicePath.size(), QStringLiteral("/pluginfile.php"));
        url.setPath(path, QUrl::StrictMode);
    }
    if (!url.path(QUrl::FullyEncoded).contains(QLatin1String("/pluginfile.php"))) {
        return {};
    }
    // Every parameter but "token" (in any case), as written; forcedownload=1 in place or at the end.
    QStringList kept;
    bool forced = false;
    // For example, "token=x&forcedownload=0&rev=3" becomes "forcedownload=1&rev=3". Further
    // forcedownload entries are dropped.
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyEncoded)) {
        if (key.toLower() == QLatin1String("token")) {
            continue;
        }
        if (key == QLatin1String("forcedownload")) {
            if (!forced) {
                kept << QStringLiteral("forcedownload=1");
                forced = true;
            }
            continue;
        }
        kept << key + QLatin1Char('=') + value;
    }
    if (!forced) {
        kept << QStringLiteral("forcedownload=1");
    }
    url.setQuery(kept.join(QLatin1Char('&')));
    url.setFragment(QString());
    return url.toString(QUrl::FullyEncoded);
}

// Keeps files in course order. When an address occurs again, the first one stays, with its section
// and module name, and the later one is just counted.
CourseDownloadPlan buildBatchDownloadPlan(const QList<CourseContentSection>& sections, const QString& baseUrl)
{
    CourseDownloadPlan plan;
    QList<CourseDownloadFile> planned;
    QSet<QString> seen;
    for (const CourseContentSection& section : sections) {
        for (const CourseModule& module : section.modules) {
            for (const CourseModuleContent& content : module.contents) {
                const QString url = normalizedCourseFileUrl(content.fileUrl, baseUrl);
                if (url.isEmpty()) {
                    // A blank address is passed over without counting; only a non-blank one that
                    // was refused is reported as ignored.
                    if (!content.fileUrl.trimmed().isEmpty()) {
                        ++plan.ignoredCount;
                    }
                    continue;
                }
                if (seen.contains(url)) {
                    ++plan.duplicateCount;
                    continue;
                }
                seen.insert(url);
                planned.append(CourseDownloadFile { url, NativeActions::safeAttachmentFileName(content.fileName),
                    section.name, module.name, std::max<qint64>(content.fileSize, 0) });
            }
        }
    }
    plan.files = planned.mid(0, maxFiles);
    // Repeats and refused addresses are gone by now, so this counts distinct files cut off by
    // maxFiles.
    plan.hiddenCount = int(planned.size() - plan.files.size());
    return plan;
}

// Filters before applying the limits, so files outside the scope use up none of the allowance.
QList<CourseDownloadFile> defaultSelectionForScope(const CourseDownloadPlan& plan, AssistantCourseFileScope scope)
{
    QList<CourseDownloadFile> matching;
    for (const CourseDownloadFile& file : plan.files) {
        if (matchesCourseFileScope(file, scope)) {
            matching.append(file);
        }
    }
    return boundedSafeSelection(matching);
}

QList<CourseDownloadFile> boundedSafeSelection(const QList<CourseDownloadFile>& files)
{
    QList<CourseDownloadFile> taken;
    qint64 total = 0;
    for (const CourseDownloadFile& file : files) {
        if (taken.size() >= maxFiles) {
            break;
        }
        if (file.sizeBytes > 0 && total + file.sizeBytes > maxKnownBytes) {
            // Skips the file and goes on, as a later, smaller one may still fit: under a limit of
            // 512 MB, sizes of 300, 300 and 200 MB yield the first and the third. Files of unknown
            // size are taken and add nothing.
            continue;
        }
        taken.append(file);
        total += std::max<qint64>(file.sizeBytes, 0);
    }
    return taken;
}

// Uses steps of 1024 and one decimal, so 1536 gives "1.5 KB". The unit is chosen before rounding,
// so 1048575 gives "1024.0 KB".
QString formatBytes(qint64 bytes)
{
    if (bytes < 1024) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    if (bytes < 1048576) {
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    }
    if (bytes < 1073741824) {
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    }
    return QString::number(double(bytes) / 1073741824.0, 'f', 1) + QStringLiteral(" GB");
}

} // namespace orvu::CourseDownloadPlanning
