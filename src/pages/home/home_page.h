#pragma once

#include "core/clock.h"
#include "models/moodle/timeline_item.h"
#include "pages/home/home_quick_access_panel.h"
#include "pages/home/home_session_source.h"
#include "services/home/home_overview.h"
#include "widgets/orvu_pull_to_refresh.h"
#include "widgets/orvu_window_class.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace orvu {

class AppSessionController;
class RootShellController;
class HomeOverviewCard;
class HomeQuickAccessPanel;
class HomeStudyHistorySource;
class HomeStudyModePanel;
class OrvuText;

// The full-window pages the home tab opens.
enum class HomeDestination {
    campusDirectory,
    officialWeb, // portal, campus map, MIS, public directory, leave application
    campusNavigation,
    academicCalendar,
    studentEcard,
    campusWall,
    timelineDetail,
};

// What a page opened from the home tab is built for.
struct HomeDestinationRequest {
    HomeDestination destination;
    // The tile's label, or "iVelta" for the deadline card.
    QString label;
    // Official web pages: the title and the address.
    QString title {};
    QUrl url {};
    // Campus navigation: the owner of the user's places (the user name, or "local").
    QString owner {};
    // The deadline card: the item to show.
    std::optional<TimelineItem> item {};
};

// The three tabs the home tab switches to; the root shell supplies them.
struct HomePageCallbacks {
    std::function<void()> onOpenIvelta;
    std::function<void()> onOpenSchedule;
    std::function<void()> onOpenUser;
};

struct HomePageOptions {
    // Builds the page a tile or the deadline card pushes onto the nearest navigator. Without a
    // factory, or when it gives nullptr, the page is not available in this build and a toast says so.
    std::function<QWidget*(const HomeDestinationRequest&)> pageFactory {};
    // The study history of the expanded window's study panel (not owned); none shows it empty.
    HomeStudyHistorySource* studyHistory = nullptr;
    std::shared_ptr<Clock> clock = Clock::system();
    // How often the page's clock moves on by itself.
    std::chrono::milliseconds clockInterval { 30000 };
    double textScale = 1.0;
};

// The first tab: today's date, the next class and the next deadline, the quick-access grid and,
// on expanded windows, the study panel. It reads everything from the session controller (not
// owned), asks it for the timetable once per signed-in user when none is held, and refreshes the
// timeline and the timetable when pulled down at the top.
//
//     auto* home = new HomePage(&session, {.onOpenIvelta = ..., .onOpenSchedule = ..., .onOpenUser = ...});
//
// Pages the tiles and the deadline card open come from options.pageFactory; the study panel
// reads options.studyHistory.
class HomePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxContentWidth = 1440;
    // How far the list must be pulled down at its top to refresh.
    static constexpr int kPullDistance = OrvuPullToRefresh::kPullDistance;

    HomePage(AppSessionController* controller, HomePageCallbacks callbacks, HomePageOptions options = {},
        QWidget* parent = nullptr);
    // On any source of the session's data (not owned).
    HomePage(HomeSessionSource* source, HomePageCallbacks callbacks, HomePageOptions options = {},
        QWidget* parent = nullptr);
    ~HomePage() override;

    // Moves to another session controller: listens to it and asks for its user's timetable.
    void setController(AppSessionController* controller);
    void setSource(HomeSessionSource* source);
    [[nodiscard]] HomeSessionSource* source() const { return _source; }
    void setStudyHistorySource(HomeStudyHistorySource* source);

    [[nodiscard]] OrvuWindowClass::Value windowClass() const { return _windowClass; }
    [[nodiscard]] Instant now() const { return _now; }
    [[nodiscard]] bool isRefreshing() const { return _pull->isRefreshing(); }
    [[nodiscard]] const QTimer* clockTimer() const { return _clockTimer; }
    [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }

    // The layout's numbers for a window class.
    [[nodiscard]] static int horizontalPadding(OrvuWindowClass::Value windowClass);
    [[nodiscard]] static int topPadding(OrvuWindowClass::Value windowClass);
    [[nodiscard]] static int wideRowHeight(double textScale);

    // The pages of this build that the home tab opens for a session controller (not owned): the
    // official web pages and the academic calendar; every other destination is not available yet.
    [[nodiscard]] static std::function<QWidget*(const HomeDestinationRequest&)> applicationPages(
        AppSessionController* controller);
    // The home tab of the root shell: the shell's tabs behind the three callbacks.
    [[nodiscard]] static HomePage* forShell(
        AppSessionController* controller, RootShellController* shell, HomeStudyHistorySource* studyHistory = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _handleControllerChanged();
    void _scheduleTimetableRefresh();
    void _runTimetableCheck();
    void _tick();
    void _buildContent();
    void _refreshContent();
    void _updateListHeight();
    void _updateCourseCard(
        const std::optional<HomeCourseOccurrence>& occurrence, const std::optional<TimetableData>& timetable);
    void _updateDeadlineCard(const std::optional<HomeDeadline>& deadline);
    void _open(HomeDestinationRequest request);
    [[nodiscard]] QList<HomeQuickAction> _quickActions();
    QCoro::Task<> _refresh();
    QCoro::Task<> _openDeadline(TimelineItem item);

    QPointer<HomeSessionSource> _source;
    // The adapter over a session controller given to the page, owned.
    std::unique_ptr<HomeSessionSource> _ownSource;
    HomePageCallbacks _callbacks;
    HomePageOptions _options;
    QPointer<HomeStudyHistorySource> _studyHistory;

    Instant _now;
    QTimer* _clockTimer;
    std::optional<QString> _timetableRefreshUser;
    bool _timetableRefreshPending = false;

    OrvuWindowClass::Value _windowClass = OrvuWindowClass::compact;
    bool _built = false;
    QScrollArea* _scroll;
    QWidget* _content = nullptr;
    OrvuText* _dateHeader = nullptr;
    QWidget* _datePanel = nullptr;
    QWidget* _loadingBar = nullptr;
    HomeOverviewCard* _courseCard = nullptr;
    HomeOverviewCard* _deadlineCard = nullptr;
    HomeQuickAccessPanel* _quickAccess = nullptr;
    HomeStudyModePanel* _studyPanel = nullptr;

    OrvuPullToRefresh* _pull;
};

} // namespace orvu
