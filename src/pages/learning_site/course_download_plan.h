#pragma once

#include "models/assistant/assistant_action.h"
#include "models/moodle/course_content_section.h"

#include <QList>
#include <QString>

namespace orvu {

// One course file that may be downloaded with the web session.
struct CourseDownloadFile {
    QString url; // the normalised address; also the file's identity
    QString fileName; // safe for the file system
    QString sectionName;
    QString moduleName;
    qint64 sizeBytes = 0; // as the site reports it; 0 when unknown

    bool operator==(const CourseDownloadFile&) const = default;
};

// The files of a course that a batch download may take, and what was left out.
struct CourseDownloadPlan {
    QList<CourseDownloadFile> files; // in discovery order, at most maxFiles
    int ignoredCount = 0; // addresses that are not blank but may not be downloaded
    int duplicateCount = 0;
    int hiddenCount = 0; // unique files beyond the listed ones
};

// Which course files a batch download plans, matches and selects. Only files of the learning
// site's own origin under "/pluginfile.php" are ever planned.
namespace CourseDownloadPlanning {

inline constexpr int maxFiles = 100;
inline constexpr qint64 maxKnownBytes = 536870912; // 512 MiB

[[nodiscard]] QString scopeLabel(AssistantCourseFileScope scope);
// Lower-cased text after the last "."; empty without one or when it ends the name.
[[nodiscard]] QString courseFileExtension(const QString& fileName);
[[nodiscard]] bool matchesCourseFileScope(const CourseDownloadFile& file, AssistantCourseFileScope scope);
[[nodiscard]] QString courseFileCategoryLabel(const CourseDownloadFile& file);
// The address to download with the session ("token" dropped, forcedownload=1), or empty when the
// address is of another origin, carries user information or lies outside "/pluginfile.php".
[[nodiscard]] QString normalizedCourseFileUrl(const QString& text, const QString& baseUrl);
[[nodiscard]] CourseDownloadPlan buildBatchDownloadPlan(
    const QList<CourseContentSection>& sections, const QString& baseUrl);
[[nodiscard]] QList<CourseDownloadFile> defaultSelectionForScope(
    const CourseDownloadPlan& plan, AssistantCourseFileScope scope);
// At most maxFiles files; a file of known size that would pass maxKnownBytes is skipped.
[[nodiscard]] QList<CourseDownloadFile> boundedSafeSelection(const QList<CourseDownloadFile>& files);
// "1023 B", "1.0 KB", "1.0 MB", "1.0 GB".
[[nodiscard]] QString formatBytes(qint64 bytes);

} // namespace CourseDownloadPlanning

} // namespace orvu
