#pragma once

#include "core/instant.h"
#include "models/moodle/timeline_item.h"
#include "models/timetable/campus_time.h"
#include "models/timetable/timetable_data.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace orvu {

enum class HomeDeadlinePhase { overdue, within1Hour, within24Hours, within3Days, future };

// The one deadline the home tab shows. `dueAt` is the item's time; the page writes it in local time.
struct HomeDeadline {
    TimelineItem item;
    Instant dueAt;
    HomeDeadlinePhase phase = HomeDeadlinePhase::future;

    [[nodiscard]] QDateTime localDueAt() const { return dueAt.toLocalDateTime(); }
    bool operator==(const HomeDeadline&) const = default;
};

enum class HomeCoursePhase { inProgress, within30Minutes, laterToday, future };

struct HomeCourseOccurrence {
    TimetableCourse course;
    TimetableMeeting meeting;
    Instant startsAt;
    Instant endsAt;
    HomeCoursePhase phase = HomeCoursePhase::future;

    // Class times are always shown on the campus clock, whatever this computer's zone.
    [[nodiscard]] CampusDateTime campusStartsAt() const { return toOrvuCampusClock(startsAt); }
    [[nodiscard]] CampusDateTime campusEndsAt() const { return toOrvuCampusClock(endsAt); }
    bool operator==(const HomeCourseOccurrence&) const = default;
};

// The upcoming deadline due soonest; only when nothing is upcoming, the one that passed most
// recently. Items without a time are skipped. Equal due times keep the timeline's order.
[[nodiscard]] std::optional<HomeDeadline> findRelevantDeadline(const QList<TimelineItem>& items, Instant now);

// The class meeting running now, else the one starting next, on the days the academic calendar
// gives classes. Equal starts keep the timetable's order.
[[nodiscard]] std::optional<HomeCourseOccurrence> findNextCourseOccurrence(
    const std::optional<TimetableData>& timetable, Instant now);

[[nodiscard]] HomeDeadlinePhase homeDeadlinePhase(Instant dueAt, Instant now);
[[nodiscard]] HomeCoursePhase homeCoursePhase(Instant endsAt, Instant now, Instant startsAt);

// The texts of the home tab's overview cards.
namespace home_text {

// "周一" ... "周日" for 1 = Monday ... 7 = Sunday.
[[nodiscard]] QString weekdayName(int weekday);
// "3月3日 周二" for the local date of `now`.
[[nodiscard]] QString todayLabel(const QDateTime& localNow);
// "N 天", "N 小时" or "N 分钟" (minutes at least 1).
[[nodiscard]] QString compactDuration(std::chrono::microseconds duration);
[[nodiscard]] QString deadlineStatusLabel(const HomeDeadline& deadline, Instant now);
[[nodiscard]] QString courseStatusLabel(const HomeCourseOccurrence& occurrence, Instant now);
// The module name, else the activity type, else "iVelta 待办事项".
[[nodiscard]] QString activityLabel(const TimelineItem& item);

} // namespace home_text

} // namespace orvu
