#pragma once

#include "pages/schedule/schedule_grid_canvas.h"
#include "pages/schedule/schedule_week.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace orvu {

class AppThemeModeController;

// Colours of today's column and header; none when the highlight is switched off.
struct ScheduleTodayTone {
    QColor accent;
    QColor fill;
    QColor border;
};

// Colours of one day header.
struct ScheduleHeaderTone {
    QColor background;
    QColor border;
    QColor foreground;
    QColor secondary;
};

[[nodiscard]] std::optional<ScheduleTodayTone> scheduleTodayTone(const QWidget* context);
[[nodiscard]] ScheduleHeaderTone scheduleHeaderTone(const QWidget* context, bool hasMeetings, bool hasDeadlines);

// The board's numbers for an available width and a text scale.
struct ScheduleBoardMetrics {
    bool compact = false;
    double scale = 1;
    int visibleDayCount = 7;
    double axisWidth = 0;
    bool horizontalScroll = false;
    double boardWidth = 0;
    double columnWidth = 0;
    double slotHeight = 0;
    double headerHeight = 0;
    double markerSize = 0;
    double markerGap = 0;
    double currentMarkerSize = 0;

    // visibleDays: how many days the grid shows (seven in the list).
    [[nodiscard]] static ScheduleBoardMetrics compute(
        double width, double textScale, ScheduleWeekLayoutMode layout, int visibleDays);
    // Whether the grid shows all seven days at this width.
    [[nodiscard]] static bool showsWholeWeek(double width) { return width >= 760; }
};

struct ScheduleBoardInputs {
    ScheduleWeekData week;
    ScheduleWeekLayoutMode layout = ScheduleWeekLayoutMode::grid;
    bool showDeadlines = true;
    CampusDateTime currentTime;
    bool isCurrentWeek = false;
    double availableWidth = 0;
    double textScale = 1;
    double bodyHeight = 0;
    std::function<void(const ScheduleMeetingBlock&)> onCourse;
    std::function<void(const TimelineItem&)> onDeadline;
    std::function<void(QStringList)> onTeacher;
    // The list's horizontal drag ended with this velocity (px/s).
    std::function<void(double)> onSwipe;
};

// The visible week ("schedule-week-board"): the time grid with its exam section above, or the list
// of day sections. It holds no state of its own; the page builds a new one for every change
// but a clock tick within the day, which only moves the pin.
class ScheduleWeekBoard : public QWidget {
    Q_OBJECT
public:
    ScheduleWeekBoard(ScheduleBoardInputs inputs, QWidget* parent = nullptr);

    [[nodiscard]] const ScheduleBoardMetrics& metrics() const { return _metrics; }
    [[nodiscard]] const QList<QDate>& visibleDays() const { return _visibleDays; }
    [[nodiscard]] int weekSlots() const { return int(_inputs.week.timeSlots.size()); }
    // The current-time pin (grid) or today's day section (list), when shown.
    [[nodiscard]] QWidget* currentTimeAnchor() const { return _currentTimeAnchor; }
    [[nodiscard]] QWidget* todayAgendaAnchor() const { return _todayAnchor; }
    // A later time of the same day changes nothing but the pin: it moves in place. False for
    // another day, which needs a new board.
    [[nodiscard]] bool moveCurrentTime(const CampusDateTime& time);
    // The grid's canvas; none in the list.
    [[nodiscard]] ScheduleGridCanvas* grid() const { return _grid; }

private:
    [[nodiscard]] QWidget* _buildList();
    [[nodiscard]] QWidget* _buildDaySection(const ScheduleDayData& day);
    [[nodiscard]] QWidget* _buildGrid();
    [[nodiscard]] ScheduleGridItem _pinItem() const;

    ScheduleBoardInputs _inputs;
    ScheduleBoardMetrics _metrics;
    QList<QDate> _visibleDays;
    QPointer<QWidget> _currentTimeAnchor;
    QPointer<QWidget> _todayAnchor;
    int _todayIndex = -1;
    QPointer<ScheduleGridCanvas> _grid;
    int _pinIndex = -1;
};

} // namespace orvu
