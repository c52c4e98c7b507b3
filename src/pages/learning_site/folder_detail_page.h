#pragma once

#include "core/liveness.h"
#include "models/moodle/course_content_section.h"
#include "models/moodle/course_module.h"
#include "models/moodle/course_summary.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

class QPushButton;
class QVBoxLayout;

namespace orvu {

class AppSessionController;
class MethodChannelRegistry;
class OrvuIconButton;
class OrvuProgressRing;

// What the folder page reaches beyond its session controller; tests replace parts of it.
struct FolderDetailEnvironment {
    // Where "ivelta/native_actions" would be served; by default none is (the desktop serves no
    // handler there), so the whole-folder download falls back to the in-app web page.
    std::shared_ptr<MethodChannelRegistry> channels;
};

// One folder activity of a course: its description, its files (each previewed in the in-app web
// view) and a download of the whole folder as the site's ZIP.
class FolderDetailPage : public QWidget {
    Q_OBJECT
public:
    FolderDetailPage(AppSessionController* controller, CourseSummary course, CourseModule module,
        FolderDetailEnvironment environment = {}, QWidget* parent = nullptr);
    ~FolderDetailPage() override;

    [[nodiscard]] const QList<CourseModuleContent>& files() const { return _files; }
    [[nodiscard]] const QString& description() const { return _description; }
    [[nodiscard]] bool isRefreshing() const { return _refreshing; }
    [[nodiscard]] bool isDownloading() const { return _downloading; }
    [[nodiscard]] bool hasError() const { return _error; }
    [[nodiscard]] QString downloadFolderUrl() const;
    [[nodiscard]] QString archiveName() const;

    QCoro::Task<> refresh();
    QCoro::Task<> downloadFolder();

    [[nodiscard]] static QList<CourseModuleContent> normalizeFiles(QList<CourseModuleContent> files);
    [[nodiscard]] static std::optional<CourseModule> resolveFolderModule(
        const QList<CourseContentSection>& sections, const CourseModule& given);
    [[nodiscard]] static QString formatBytes(qint64 bytes);
    [[nodiscard]] static QString fileMeta(const CourseModuleContent& file);
    [[nodiscard]] static char32_t fileIcon(const CourseModuleContent& file);
    [[nodiscard]] static QString toPreviewUrl(const QString& fileUrl, const QString& baseUrl);
    [[nodiscard]] static QString downloadFolderUrlOf(const CourseModule& module, const QString& baseUrl);
    [[nodiscard]] static QString safeFileName(const QString& name);

Q_SIGNALS:
    void stateChanged();

private:
    void _rebuild();
    void _openFilePreview(const CourseModuleContent& file);
    void _showMessage(const QString& text, std::chrono::milliseconds duration = std::chrono::seconds(4));
    [[nodiscard]] QString _baseUrl() const;

    QPointer<AppSessionController> _controller;
    CourseSummary _course;
    CourseModule _module;
    FolderDetailEnvironment _environment;

    QList<CourseModuleContent> _files;
    QString _description;
    bool _refreshing = false;
    bool _downloading = false;
    bool _error = false;

    OrvuIconButton* _downloadAction = nullptr;
    OrvuProgressRing* _downloadRing = nullptr;
    OrvuIconButton* _refreshAction;
    QVBoxLayout* _bodyLayout;
    QWidget* _body = nullptr;
    Liveness _alive;
};

} // namespace orvu
