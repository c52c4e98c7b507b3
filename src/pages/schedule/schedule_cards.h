#pragma once

#include "pages/schedule/schedule_summary_card_list.h"
#include "pages/schedule/schedule_week.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace orvu {

struct OrvuThemeExtension;

// Glyphs of the schedule (Material Icons code points of the kit's icon font).
namespace ScheduleGlyph {
inline constexpr char32_t previous = 0xE5CB; // chevron_left
inline constexpr char32_t next = 0xE5CC; // chevron_right
inline constexpr char32_t calendar = 0xE935; // calendar_today
inline constexpr char32_t gridLayout = 0xE8F0; // view_week
inline constexpr char32_t listLayout = 0xE8EF; // view_list
inline constexpr char32_t deadline = 0xE85F; // assignment_late
inline constexpr char32_t locate = 0xE55C; // my_location
inline constexpr char32_t taCourse = 0xE80C; // school
inline constexpr char32_t retry = 0xE5D5; // refresh
inline constexpr char32_t alert = 0xE002; // warning
inline constexpr char32_t today = 0xE8DF; // today
inline constexpr char32_t day = 0xE916; // date_range
inline constexpr char32_t holiday = 0xEB3E; // beach_access
inline constexpr char32_t exam = 0xE873; // description
inline constexpr char32_t time = 0xE8B5; // schedule
inline constexpr char32_t location = 0xE55F; // place
inline constexpr char32_t chevron = 0xE5CC; // chevron_right
inline constexpr char32_t profileLink = 0xE7FD; // person
inline constexpr char32_t currentTime = 0xE192; // access_time
} // namespace ScheduleGlyph

// The accent of a deadline: danger when overdue, else danger 18 % toward warning.
[[nodiscard]] QColor scheduleDeadlineAccentColor(const TimelineItem& item, const OrvuThemeExtension& theme);
// Linear interpolation of two colours by t (0 gives a).
[[nodiscard]] QColor scheduleMix(const QColor& a, const QColor& b, double t);

struct ScheduleCardActions {
    std::function<void()> onTap {};
    bool showChevron = false;
    // The teacher link of a course card: one name or several to choose from.
    std::function<void(QStringList names)> onTeacher {};
};

// The course card of the sheets and the list: time, name, room and the teacher link.
[[nodiscard]] QWidget* buildScheduleCourseSummaryCard(const ScheduleMeetingBlock& block, const QString& keyPrefix,
    ScheduleCardActions actions = {}, QWidget* parent = nullptr);
[[nodiscard]] QWidget* buildScheduleDeadlineSummaryCard(
    const TimelineItem& item, const QString& key, ScheduleCardActions actions = {}, QWidget* parent = nullptr);
[[nodiscard]] ScheduleSummaryCardModel scheduleCourseCardModel(
    const ScheduleMeetingBlock& block, const QString& keyPrefix, ScheduleCardActions actions = {});
[[nodiscard]] ScheduleSummaryCardModel scheduleDeadlineCardModel(
    const TimelineItem& item, const QString& key, const QColor& accent, ScheduleCardActions actions = {});

// The week's exams (showDate in the grid) or a day's.
[[nodiscard]] QWidget* buildScheduleExamSection(
    const QList<ExamTimetableEntry>& exams, bool showDate, QWidget* parent = nullptr);
[[nodiscard]] QWidget* buildScheduleInfoRow(const QString& label, const QString& value, QWidget* parent = nullptr);

} // namespace orvu
