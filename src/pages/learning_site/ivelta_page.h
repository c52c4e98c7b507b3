#pragma once

#include "core/clock.h"
#include "models/moodle/course_content_section.h"
#include "models/moodle/course_summary.h"
#include "pages/learning_site/ivelta_timeline.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QHBoxLayout;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace orvu {

class AppSessionController;
class MirrorWebViewPanel;
class OrvuDrawer;
class OrvuIconButton;
class OrvuPullToRefresh;
class OrvuText;
class Preferences;

// The sections of the learning-site tab, in the order of its navigation tree.
enum class IveltaSection {
    dashboard,
    sitePagesBlogs,
    sitePagesBadges,
    sitePagesTags,
    sitePagesAnnouncements,
    myCourses,
};

struct IveltaPageOptions {
    // The dashboard preferences' store; none means the process-wide one.
    std::shared_ptr<Preferences> preferences {};
    std::shared_ptr<Clock> clock = Clock::system();
};

// The learning-site tab: the timeline dashboard, three mirrored site pages, the announcements panel
// and the student's courses (one of them shown inline), behind a navigation tree that is a side pane
// on wide pages and a drawer on narrow ones. It reads the session controller (not owned) and loads
// nothing by itself: only its refresh actions and pulls do.
class IveltaPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSidePaneWidth = 276;
    static constexpr int kWideWidth = 980;
    static constexpr int kDesktopWidth = 1100;
    static constexpr int kCompactMaxWidth = 699;
    static inline const QString kDateFilterKey = QStringLiteral("ivelta.dashboard.date_filter");
    static inline const QString kSortModeKey = QStringLiteral("ivelta.dashboard.sort_mode");

    IveltaPage(AppSessionController* controller, std::function<void()> onOpenSignIn, IveltaPageOptions options = {},
        QWidget* parent = nullptr);
    ~IveltaPage() override;

    // "IveltaSection.sitePagesBlogs" and so on.
    [[nodiscard]] static QString sectionText(IveltaSection section);
    [[nodiscard]] static QString sectionTitle(IveltaSection section);
    [[nodiscard]] static std::optional<QString> mirrorPath(IveltaSection section);

    [[nodiscard]] IveltaSection currentSection() const { return _currentSection; }
    [[nodiscard]] TimelineDateFilter dateFilter() const { return _dateFilter; }
    [[nodiscard]] TimelineSortMode sortMode() const { return _sortMode; }
    [[nodiscard]] bool sitePagesExpanded() const { return _sitePagesExpanded; }
    [[nodiscard]] bool myCoursesExpanded() const { return _myCoursesExpanded; }
    [[nodiscard]] const std::optional<CourseSummary>& activeCourse() const { return _activeCourse; }
    [[nodiscard]] bool isActiveCourseLoading() const { return _activeCourseLoading; }
    [[nodiscard]] const std::optional<QString>& activeCourseError() const { return _activeCourseError; }
    [[nodiscard]] const QList<CourseContentSection>& activeCourseSections() const { return _activeCourseSections; }
    [[nodiscard]] int mirrorReloadCount(IveltaSection section) const;
    // The identity of a mirrored section's panel: its text form, "#" and its reload count.
    [[nodiscard]] QString mirrorKey(IveltaSection section) const;
    [[nodiscard]] MirrorWebViewPanel* mirrorPanel() const;
    [[nodiscard]] bool isDrawerOpen() const;
    [[nodiscard]] OrvuPullToRefresh* dashboardPull() const { return _dashboardPull; }
    [[nodiscard]] OrvuPullToRefresh* coursesPull() const { return _coursesPull; }

    void setSection(IveltaSection section, bool closeDrawer);
    void refreshCurrentSection();
    void reloadMirrorSection(IveltaSection section);
    void updateDateFilter(TimelineDateFilter filter);
    void updateSortMode(TimelineSortMode mode);
    void setSitePagesExpanded(bool expanded);
    void setMyCoursesExpanded(bool expanded);
    void openDrawer();
    void closeDrawer();
    QCoro::Task<> openCourseInline(CourseSummary course, bool closeDrawer = false);
    QCoro::Task<> reloadActiveCourse();
    QCoro::Task<> openSiteAnnouncementForum();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Band { compact, medium, wide, desktop };
    [[nodiscard]] Band _band() const;
    [[nodiscard]] QCoro::Task<> _pullTimeline();

    void _restoreDashboardPreferences();
    void _persistDashboardPreferences();
    QCoro::Task<> _loadActiveCourseSections(qint64 courseId);

    void _rebuild();
    void _rebuildFrame();
    void _rebuildBody();
    [[nodiscard]] QWidget* _buildTitleBar();
    [[nodiscard]] QWidget* _buildIveltaNavigation(bool inDrawer);
    [[nodiscard]] QWidget* _buildSignedOutBody();
    [[nodiscard]] QWidget* _buildDashboardBody();
    [[nodiscard]] QWidget* _buildControlPanel();
    [[nodiscard]] QWidget* _buildTimelineCard(const TimelineItem& item, Instant now, QWidget* parent);
    [[nodiscard]] QWidget* _buildCoursesBody();
    [[nodiscard]] QWidget* _buildCourseList();
    [[nodiscard]] QWidget* _buildCourseCard(const CourseSummary& course);
    [[nodiscard]] QWidget* _buildInlineCourse();
    [[nodiscard]] QWidget* _buildSectionCard(const CourseContentSection& section);
    [[nodiscard]] QWidget* _buildModuleTile(const CourseModule& module);
    [[nodiscard]] QWidget* _buildSiteAnnouncementsBody();
    [[nodiscard]] QWidget* _buildHeroCard(const QString& title, const QString& subtitle);
    [[nodiscard]] OrvuIconButton* _navigationButton(const QString& name);
    void _setScrollContent(QScrollArea* scroll, QWidget* content);
    void _showBody(QWidget* body);

    QPointer<AppSessionController> _controller;
    std::function<void()> _onOpenSignIn;
    IveltaPageOptions _options;

    IveltaSection _currentSection = IveltaSection::dashboard;
    TimelineDateFilter _dateFilter = TimelineDateFilter::all;
    TimelineSortMode _sortMode = TimelineSortMode::byDates;
    bool _sitePagesExpanded = false;
    bool _myCoursesExpanded = true;
    std::optional<CourseSummary> _activeCourse;
    bool _activeCourseLoading = false;
    std::optional<QString> _activeCourseError;
    QList<CourseContentSection> _activeCourseSections;
    // Sections of the inline course the user opened or closed, by section number.
    QHash<qint64, bool> _sectionExpansion;
    std::map<IveltaSection, int> _mirrorReloadCounts;
    // Changes of the filter or the order the user made; a later restore leaves them alone.
    int _dashboardChoices = 0;

    QHBoxLayout* _row;
    QWidget* _sidePane = nullptr;
    QVBoxLayout* _mainColumn;
    QWidget* _main;
    QWidget* _titleBar = nullptr;
    QStackedWidget* _bodies;
    QScrollArea* _dashboardScroll;
    OrvuPullToRefresh* _dashboardPull;
    QScrollArea* _coursesScroll;
    OrvuPullToRefresh* _coursesPull;
    QScrollArea* _announcementsScroll;
    QWidget* _signedOut = nullptr;
    QWidget* _mirrorHolder;
    QPointer<MirrorWebViewPanel> _mirrorPanel;
    QString _mirrorPanelKey;
    OrvuDrawer* _drawer = nullptr;
    std::optional<Band> _builtBand;
    bool _rebuildQueued = false;
};

} // namespace orvu
