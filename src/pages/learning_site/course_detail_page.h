#pragma once

#include "core/liveness.h"
#include "models/assistant/assistant_action.h"
#include "models/moodle/course_content_section.h"
#include "models/moodle/course_summary.h"
#include "models/moodle/timeline_item.h"
#include "models/web/web_session_snapshot.h"
#include "pages/learning_site/course_download_plan.h"
#include "services/course_archive/course_archive_service.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;

namespace orvu {

class AppSessionController;
class AssistantContextCoordinator;
class AssistantContextRegistration;
class CourseArchiveLibrary;
class NativeActions;
class OrvuIconButton;
class OrvuProgressRing;
class OrvuPullToRefresh;

// What the course page reaches beyond its constructor's inputs; tests replace parts of it.
struct CourseDetailEnvironment {
    // The resource library above the page, or none (then a ZIP stays in the cache directory).
    std::function<std::shared_ptr<CourseArchiveLibrary>(const QWidget* context)> resourceLibrary;
    // The learning-site web session for the downloads; by default the session controller's.
    std::function<QCoro::Task<WebSessionSnapshot>()> prepareWebSession;
};

// One enrolled course: its sections with a tile per activity, each opening the page that fits
// it, and the batch download of its files into one ZIP (never without the user's "生成 ZIP").
class CourseDetailPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm");

    CourseDetailPage(AppSessionController* controller, CourseSummary course, bool automaticallySelectSafeFiles = false,
        AssistantCourseFileScope initialScope = AssistantCourseFileScope::all, NativeActions* nativeActions = nullptr,
        std::shared_ptr<CourseArchiveBuilder> archiveBuilder = {}, CourseDetailEnvironment environment = {},
        QWidget* parent = nullptr);
    ~CourseDetailPage() override;

    [[nodiscard]] const CourseSummary& course() const { return _course; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool isBatchRunning() const { return _batchRunning; }
    [[nodiscard]] const std::optional<QString>& errorText() const { return _error; }
    [[nodiscard]] const std::optional<QString>& batchStatusText() const { return _batchStatus; }
    [[nodiscard]] const std::optional<CourseArchiveResult>& lastArchive() const { return _lastArchive; }
    [[nodiscard]] const QList<CourseContentSection>& sections() const { return _sections; }

    QCoro::Task<> load();
    QCoro::Task<> startBatchDownload(bool automaticallySelectSafeFiles = false,
        AssistantCourseFileScope initialScope = AssistantCourseFileScope::all);
    QCoro::Task<> downloadCourseFiles(QList<CourseDownloadFile> files);
    QCoro::Task<> openModule(CourseModule module);
    void openArchive(const CourseArchiveResult& result);

    // The activity page's item for a module: as the tab's, with "Assignment is due" for assignments.
    [[nodiscard]] static TimelineItem syntheticItem(const CourseSummary& course, const CourseModule& module);
    // This page's own glyphs for four kinds; the activity table's for the others.
    [[nodiscard]] static char32_t moduleGlyph(const QString& key);

protected:
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] QString _baseUrl() const;
    [[nodiscard]] NativeActions& _nativeActions();
    [[nodiscard]] CourseArchiveBuilder& _builder();
    void _registerPageContext();
    void _showToast(const QString& text, std::chrono::milliseconds duration = std::chrono::seconds(4));
    void _rebuild();
    [[nodiscard]] QWidget* _buildList();
    [[nodiscard]] QWidget* _buildTitleCard();
    [[nodiscard]] QWidget* _buildStatusCard();
    [[nodiscard]] QWidget* _buildArchiveCard(const CourseArchiveResult& result);
    [[nodiscard]] QWidget* _buildSectionCard(const CourseContentSection& section);
    [[nodiscard]] QWidget* _buildModuleTile(const CourseModule& module);

    QPointer<AppSessionController> _controller;
    CourseSummary _course;
    AssistantCourseFileScope _initialScope;
    NativeActions* _givenNativeActions;
    std::unique_ptr<NativeActions> _ownNativeActions;
    std::shared_ptr<CourseArchiveBuilder> _archiveBuilder;
    bool _ownsArchiveBuilder = false;
    CourseDetailEnvironment _environment;

    bool _loading = true;
    bool _batchRunning = false;
    std::optional<QString> _error;
    std::optional<QString> _batchStatus;
    std::optional<CourseArchiveResult> _lastArchive;
    QList<CourseContentSection> _sections;
    bool _pendingInitialBatchDownload;
    QPointer<AssistantContextCoordinator> _coordinator;
    std::unique_ptr<AssistantContextRegistration> _registration;

    OrvuIconButton* _batchAction;
    OrvuProgressRing* _batchRing;
    OrvuIconButton* _refreshAction;
    QScrollArea* _scroll;
    OrvuPullToRefresh* _pull;
    Liveness _alive;
};

} // namespace orvu
