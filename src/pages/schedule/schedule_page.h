#pragma once

#include "core/clock.h"
#include "core/periodic_timer.h"
#include "models/timetable/campus_time.h"
#include "pages/schedule/schedule_preferences.h"
#include "pages/schedule/schedule_week.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;

namespace orvu {

class AppSessionController;
class AppThemeModeController;
class HomeSessionSource;
class OrvuPullToRefresh;
class Preferences;
class ScheduleToolbar;
class TaCourseController;

struct SchedulePageOptions {
    std::shared_ptr<Clock> clock = Clock::system();
    // How often the campus time (and the current-time pin) moves on.
    std::chrono::milliseconds clockInterval { 30000 };
    // The timer of those ticks; none means one on the event loop.
    PeriodicTimerFactory timers {};
    // The display preferences' store; none means the process-wide one.
    std::shared_ptr<Preferences> preferences {};
    double textScale = 1.0;
    // The TA course manager page pushed by the toolbar; without one a toast says it is not available.
    std::function<QWidget*(TaCourseController*)> taCourseManagerFactory {};
    // Opens a teacher's official profile by name; without one a toast says it is not available.
    std::function<QCoro::Task<>(QWidget* context, QString name)> openTeacherProfile {};
};

// The schedule tab: one campus week, Monday to Sunday, of the timetable with the user's TA courses,
// the week's exams, learning-site deadlines and calendar holidays, as a time grid ("横表") or a day
// list ("竖表"). Reads the session (not owned) and the TA course controller (not owned); the layout
// and the deadline switch are kept per account.
class SchedulePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 56;
    // A horizontal swipe of the list slower than this (px/s) changes nothing.
    static constexpr double kSwipeVelocity = 180;

    SchedulePage(AppSessionController* session, TaCourseController* taCourses, SchedulePageOptions options = {},
        QWidget* parent = nullptr);
    SchedulePage(HomeSessionSource* source, TaCourseController* taCourses, SchedulePageOptions options = {},
        QWidget* parent = nullptr);
    ~SchedulePage() override;

    [[nodiscard]] HomeSessionSource* source() const { return _source; }
    void setTaCourseController(TaCourseController* controller);

    // State.
    [[nodiscard]] QDate visibleWeekStart() const { return _visibleWeekStart; }
    [[nodiscard]] CampusDateTime currentTime() const { return _currentTime; }
    [[nodiscard]] bool showDeadlines() const { return _showDeadlines; }
    [[nodiscard]] ScheduleWeekLayoutMode layoutMode() const
    {
        return _weekLayoutMode.value_or(ScheduleWeekLayoutMode::grid);
    }
    [[nodiscard]] int weekSlideDirection() const { return _weekSlideDirection; }
    [[nodiscard]] bool isCurrentWeekShown() const;
    [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
    [[nodiscard]] const PeriodicTimer* clockTimer() const { return _ticker.get(); }
    [[nodiscard]] OrvuPullToRefresh* pullToRefresh() const { return _pull; }
    // The week's data as the board shows it now.
    [[nodiscard]] std::optional<ScheduleWeekData> weekData() const;

    // Operations of the toolbar and the board.
    void shiftWeek(int weeks);
    void setVisibleWeek(QDate date);
    void goToCurrentWeek();
    void locateCurrentTime();
    [[nodiscard]] QCoro::Task<> pickWeek();
    void handleWeekSwipe(double velocity);
    void toggleDeadlineVisibility();
    void setWeekLayoutPreference(ScheduleWeekLayoutMode mode);
    [[nodiscard]] QCoro::Task<> refreshAll();
    [[nodiscard]] QCoro::Task<> openTaCourseManager();

    // The sheets a block, marker or card opens.
    [[nodiscard]] QCoro::Task<> showCourseDetail(ScheduleMeetingBlock block);
    [[nodiscard]] QCoro::Task<> showDeadlineDetail(TimelineItem item);
    [[nodiscard]] QCoro::Task<> openTeacherProfile(QString name);
    [[nodiscard]] QCoro::Task<> chooseTeacher(QStringList names);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct BodyFocus {
        QString name;
        QString item;
    };

    void _init();
    [[nodiscard]] QString _username() const;
    void _restorePreferences();
    void _handleTaCoursesChanged();
    [[nodiscard]] bool _isCurrentRoute() const;
    void _showSnackBar(const QString& text);
    void _tick();
    void _followAppearance();
    void _placeToolbar();
    void _rebuild();
    void _buildBody();
    [[nodiscard]] std::optional<BodyFocus> _bodyFocusNow() const;
    void _giveKeysToBody();
    [[nodiscard]] QWidget* _buildEmptyState();
    [[nodiscard]] QWidget* _buildErrorCard(const QString& message);
    [[nodiscard]] QString _layoutKey() const;
    void _scheduleLocates();
    void _scrollTo(QWidget* target, double alignment);
    void _slideIn(QWidget* board, int direction);

    QPointer<HomeSessionSource> _source;
    std::unique_ptr<HomeSessionSource> _ownSource;
    QPointer<TaCourseController> _taCourses;
    QPointer<AppThemeModeController> _appearance;
    SchedulePageOptions _options;
    SchedulePreferences _preferences;

    QDate _visibleWeekStart;
    CampusDateTime _currentTime;
    std::unique_ptr<PeriodicTimer> _ticker;
    bool _showDeadlines = true;
    std::optional<ScheduleWeekLayoutMode> _weekLayoutMode;
    bool _pendingLocateCurrentTime = false;
    bool _pendingLocateAgendaDay = false;
    int _deadlineVisibilityGeneration = 0;
    int _weekLayoutGeneration = 0;
    int _weekSlideDirection = 0;
    bool _firstShowDone = false;

    ScheduleToolbar* _toolbar;
    // The toolbar itself, or the glass surface around it.
    QPointer<QWidget> _toolbarHolder;
    QWidget* _progress;
    QScrollArea* _scroll;
    OrvuPullToRefresh* _pull;
    QWidget* _bodyHolder;
    QPointer<QWidget> _body;
    QString _builtLayoutKey;
    QString _builtWeekKey;
    // The control of the body that had the keys when it was built anew (its name, and the grid
    // item or list card within it), found again in the new body; kept while a panel without it
    // (the loading panel) stands in for the week.
    std::optional<BodyFocus> _bodyFocus;
};

} // namespace orvu
