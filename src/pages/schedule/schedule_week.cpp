/*
 * Turns a timetable, a timeline and TA entries into the data that one schedule week shows, and
 * supplies the labels and vertical positions for drawing it. buildWeekData drives the work: it
 * moves the date to its Monday, selects the week's deadlines, exams and TA entries, derives the
 * time slots, builds the coloured meeting blocks, and then deals everything out to seven day
 * records. resolveVisibleDays and buildDeadlineMarkers work on that finished result, so they come
 * after it. The functions keep no state between calls; the static locals are constant tables and a
 * compiled pattern.
 */
#include "pages/schedule/schedule_week.h"

#include "services/timetable/orvu_academic_calendar.h"
#include "theme/course_color_palette.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace orvu {

// The two texts must stay the ones that scheduleWeekLayoutModeFromName accepts, or a stored
// preference no longer reads back.
QString scheduleWeekLayoutModeName(ScheduleWeekLayoutMode mode)
{
    return mode == ScheduleWeekLayoutMode::list ? QStringLiteral("list") : QStringLiteral("grid");
}

QString scheduleWeekLayoutModeLabel(ScheduleWeekLayoutMode mode)
{
    return mode == ScheduleWeekLayoutMode::list ? QStringLiteral("竖表") : QStringLiteral("横表");
}

std::optional<ScheduleWeekLayoutMode> scheduleWeekLayoutModeFromName(const std::optional<QString>& name)
{
    // An empty optional equals neither text, so an absent preference falls through to nullopt just
    // as an unknown one does. The match is exact, including case.
    if (name == QStringLiteral("grid")) {
        return ScheduleWeekLayoutMode::grid;
    }
    if (name == QStringLiteral("list")) {
        return ScheduleWeekLayoutMode::list;
    }
    return std::nullopt;
}

// A TA block without a location shows "TA课" here, because taBlock stores that text as the teacher.
QString ScheduleMeetingBlock::secondLine() const { return meeting.room.isEmpty() ? course.teacher : meeting.room; }

namespace ScheduleWeek {

namespace {

// Minutes after midnight. The three constants depend on each other: the last base slot starts at
// 480 + 13 × 60 = 1260 and lasts 50 minutes, which gives 1310. Change one and the others must
// follow.
constexpr int kFirstSlotStart = 480;
constexpr int kBaseSlotCount = 14;
constexpr int kBaseSlotsEnd = 1310;

// Dereferences the due time unchecked, so callers must first make sure that item.time is set; the
// same holds for localDueMinutes.
[[nodiscard]] QDateTime localDueTime(const TimelineItem& item) { return item.time->toLocalDateTime(); }

[[nodiscard]] int localDueMinutes(const TimelineItem& item)
{
    const QTime time = localDueTime(item).time();
    return time.hour() * 60 + time.minute();
}

// Rewrites the weekday so that sorting and the per-day split in buildWeekData put the meeting on
// the day it is really held. Monday's meeting taught on a Saturday gets weekday 6 and the label
// "Sat（补Mon）".
[[nodiscard]] TimetableMeeting makeUpCopy(const TimetableMeeting& meeting, int actualWeekday)
{
    TimetableMeeting copy = meeting;
    copy.weekday = actualWeekday;
    copy.dayLabel = weekdayShortLabel(actualWeekday) + QStringLiteral("（补") + weekdayShortLabel(meeting.weekday)
        + QStringLiteral("）");
    return copy;
}

// Dresses a TA entry as a course with a single meeting, so it passes through the same sorting and
// day split as timetable meetings. The entry itself travels along in the block, which is what
// makes isTaBlock true.
[[nodiscard]] ScheduleMeetingBlock taBlock(const TaCourseEntry& entry, QColor color)
{
    TimetableMeeting meeting;
    meeting.weekday = entry.weekday;
    meeting.dayLabel = weekdayShortLabel(entry.weekday);
    meeting.startLabel = TaCourseEntry::formatMinutes(entry.startMinutes);
    meeting.endLabel = TaCourseEntry::formatMinutes(entry.endMinutes);
    meeting.startMinutes = int(entry.startMinutes);
    meeting.endMinutes = int(entry.endMinutes);
    meeting.room = entry.location.trimmed();

    TimetableCourse course;
    course.section = QStringLiteral("TA");
    course.category = QStringLiteral("TA课");
    course.code = QStringLiteral("TA");
    course.name = entry.displayTitle();
    course.teacher = QStringLiteral("TA课");
    course.meetings = { meeting };
    // A blank location leaves the room list empty instead of holding one empty name.
    if (!meeting.room.isEmpty()) {
        course.rooms = { meeting.room };
    }
    return { color, course, meeting, entry };
}

} // namespace

// dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Wednesday goes back two days and a Monday
// stays put.
QDate startOfWeek(QDate date) { return date.addDays(-(date.dayOfWeek() - 1)); }

QList<QDate> weekDatesForStart(QDate date)
{
    const QDate monday = startOfWeek(date);
    QList<QDate> dates;
    for (int i = 0; i < 7; ++i) {
        dates.append(monday.addDays(i));
    }
    return dates;
}

// The week count is widened before the multiplication so that a large value cannot overflow int.
QDate shiftedWeek(QDate monday, int weeks) { return startOfWeek(monday.addDays(qint64(weeks) * 7)); }

QList<TimelineItem> deadlinesForWeek(const QList<TimelineItem>& items, QDate monday)
{
    const QDateTime start = localWeekStart(startOfWeek(monday));
    // Compared as instants: a semester's deadlines are thousands, and a local time for each is costly.
    const Instant from = Instant::fromDateTime(start);
    // The span is 7 × 86,400 elapsed seconds and its end is exclusive: an item due exactly at that
    // instant belongs to the following week.
    const Instant to = Instant::fromDateTime(start.addSecs(604800));
    QList<TimelineItem> result;
    for (const TimelineItem& item : items) {
        if (item.time && *item.time >= from && *item.time < to) {
            result.append(item);
        }
    }
    // The loop above kept only items with a time, so the comparison may dereference it. Items due
    // at the same instant keep their input order.
    std::stable_sort(
        result.begin(), result.end(), [](const TimelineItem& a, const TimelineItem& b) { return *a.time < *b.time; });
    return result;
}

QList<TimelineItem> deadlinesOnDate(const QList<TimelineItem>& weekDeadlines, QDate date)
{
    QList<TimelineItem> result;
    for (const TimelineItem& item : weekDeadlines) {
        if (item.time && localDueTime(item).date() == date) {
            result.append(item);
        }
    }
    return result;
}

// Takes the date as given, without moving it to a Monday; buildWeekData passes one already
// normalised. The range is half-open, so an exam on the next Monday is left out.
QList<ExamTimetableEntry> examsForWeek(const TimetableData& timetable, QDate monday)
{
    const QDate end = monday.addDays(7);
    QList<ExamTimetableEntry> result;
    for (const ExamTimetableEntry& exam : timetable.exams) {
        if (exam.date >= monday && exam.date < end) {
            result.append(exam);
        }
    }
    return result;
}

std::optional<QString> holidayLabelFor(const TimetableData& timetable, QDate date)
{
    const OrvuClassDay day = OrvuAcademicCalendar::classDayFor(timetable, date);
    // A day that follows some weekday's timetable yields nothing even if it carries a label, so a
    // make-up day does not count as a holiday.
    if (!day.weekday && day.label && !day.label->isEmpty()) {
        return day.label;
    }
    return std::nullopt;
}

QList<QDate> resolveVisibleDays(const ScheduleWeekData& week, bool showDeadlines)
{
    auto hasEvents = [&](int weekday) {
        const ScheduleDayData& day = week.day(weekday);
        return !day.meetings.isEmpty() || (showDeadlines && !day.deadlines.isEmpty()) || day.holidayLabel.has_value();
    };
    const bool sunday = hasEvents(7);
    // Sunday pulls Saturday in, so the visible days are always an unbroken run from Monday.
    const bool saturday = sunday || hasEvents(6);
    QList<QDate> days;
    for (int weekday = 1; weekday <= 7; ++weekday) {
        if (weekday <= 5 || (weekday == 6 && saturday) || (weekday == 7 && sunday)) {
            days.append(week.day(weekday).date);
        }
    }
    return days;
}

QList<ScheduleSlot> buildVisibleSlots(
    const QList<TimelineItem>& weekDeadlines, const QList<TaCourseEntry>& weekTaEntries)
{
    // Starting from the base end means that empty lists, or a week that ends earlier, give exactly
    // the base slots.
    int latestEnd = kBaseSlotsEnd;
    for (const TimelineItem& item : weekDeadlines) {
        if (item.time) {
            latestEnd = std::max(latestEnd, localDueMinutes(item));
        }
    }
    for (const TaCourseEntry& entry : weekTaEntries) {
        latestEnd = int(std::max<qint64>(latestEnd, entry.endMinutes));
    }
    QList<ScheduleSlot> timeSlots;
    for (int i = 0; i < kBaseSlotCount; ++i) {
        timeSlots.append({ kFirstSlotStart + i * 60, kFirstSlotStart + i * 60 + 50 });
    }
    for (int start = 1320; start <= latestEnd; start += 60) {
        // Stretches the last slot when the latest end falls in the ten-minute break after it. With
        // a deadline at 23:59 (1439), the slot starting at 1380 would stop at 1430, so it ends at
        // 1439 instead and the deadline still lies inside the slots.
        const bool endsInsideGap = latestEnd > start + 50 && latestEnd < start + 60;
        timeSlots.append({ start, endsInsideGap ? latestEnd : start + 50 });
    }
    return timeSlots;
}

double verticalOffsetForScheduleMinutes(const QList<ScheduleSlot>& timeSlots, int minutes, double slotHeight)
{
    for (int i = 0; i < timeSlots.size(); ++i) {
        const ScheduleSlot& slot = timeSlots[i];
        // Also catches times in the break before this slot: 535, between slots 480–530 and
        // 540–590, maps to the top of the second one.
        if (minutes <= slot.startMinutes) {
            return i * slotHeight;
        }
        if (minutes < slot.endMinutes) {
            const int length = slot.endMinutes - slot.startMinutes;
            if (length <= 0) {
                return i * slotHeight;
            }
            // With a slot height of 60, minute 505 in slot 480–530 is 25/50 of the way down, an
            // offset of 30 from the slot's top.
            return i * slotHeight + double(minutes - slot.startMinutes) / length * slotHeight;
        }
    }
    return timeSlots.size() * slotHeight;
}

double verticalOffsetForMinutes(const QList<ScheduleSlot>& timeSlots, int minutes, double height)
{
    if (timeSlots.isEmpty()) {
        return 0;
    }
    const int first = timeSlots.first().startMinutes;
    const int last = timeSlots.last().endMinutes;
    const int span = last - first;
    if (span <= 0 || height <= 0) {
        return 0;
    }
    // Times outside the slots stick to the top or bottom edge. For the base slots the span is 830
    // minutes, so 895 lands at 415/830, half the height. Breaks take up height here, unlike in the
    // slot-wise mapping.
    const int m = std::clamp(minutes, first, last);
    return double(m - first) / span * height;
}

QList<ScheduleMeetingBlock> buildMeetingBlocks(const TimetableData& timetable, const QList<TaCourseEntry>& taEntries,
    const QHash<QString, QColor>& palette, const OrvuThemeExtension& theme, QDate monday)
{
    auto colorFor = [&](const QString& seed) {
        const auto found = palette.constFind(seed);
        return found != palette.constEnd() ? *found : CourseColorPalette::fallback(seed, theme);
    };
    const QList<QDate> dates = weekDatesForStart(monday);
    // Holds, for each calendar day, the weekday whose timetable is taught on it, empty when there
    // is none. It is looked up once per day, ahead of the course loops.
    std::array<std::optional<int>, 7> taught;
    for (int i = 0; i < 7; ++i) {
        taught[std::size_t(i)] = OrvuAcademicCalendar::classDayFor(timetable, dates[i]).weekday;
    }

    QList<ScheduleMeetingBlock> blocks;
    for (const TimetableCourse& course : timetable.courses) {
        const QColor color = colorFor(CourseColorPalette::courseSeed(course));
        for (const TimetableMeeting& meeting : course.meetings) {
            // Drops meetings that are over by 8:00, when the first slot starts; one that begins
            // earlier but runs past 8:00 stays.
            if (meeting.endMinutes <= kFirstSlotStart) {
                continue;
            }
            for (int i = 0; i < 7; ++i) {
                // An empty optional differs from every weekday, so days without classes get no
                // meetings. There is no break after a match: two days may follow the same
                // weekday's timetable, and the meeting then appears on both.
                if (taught[std::size_t(i)] != meeting.weekday) {
                    continue;
                }
                const int actual = i + 1;
                blocks.append({ color, course, actual == meeting.weekday ? meeting : makeUpCopy(meeting, actual), {} });
            }
        }
    }
    const QDateTime weekStart = localWeekStart(monday);
    for (const TaCourseEntry& entry : taEntries) {
        if (entry.appliesToWeek(weekStart)) {
            blocks.append(taBlock(entry, colorFor(CourseColorPalette::taCourseSeed(entry))));
        }
    }
    // Stable, so with equal weekday and start, timetable meetings stay ahead of TA blocks, which
    // were appended later.
    std::stable_sort(blocks.begin(), blocks.end(), [](const ScheduleMeetingBlock& a, const ScheduleMeetingBlock& b) {
        if (a.meeting.weekday != b.meeting.weekday) {
            return a.meeting.weekday < b.meeting.weekday;
        }
        return a.meeting.startMinutes < b.meeting.startMinutes;
    });
    return blocks;
}

QList<ScheduleDeadlineMarker> buildDeadlineMarkers(
    const QList<QDate>& visibleDays, const ScheduleWeekData& week, double markerSize, double gap, double gridHeight)
{
    // The lowest top at which a marker still fits. Scaling times to this height instead of
    // gridHeight keeps the last marker inside the grid.
    const double maxTop = std::max(0.0, gridHeight - markerSize);
    QList<ScheduleDeadlineMarker> markers;
    for (int i = 0; i < visibleDays.size(); ++i) {
        const ScheduleDayData& day = week.day(visibleDays[i].dayOfWeek());
        std::optional<double> previous;
        for (const TimelineItem& item : day.deadlines) {
            double top = verticalOffsetForMinutes(week.timeSlots, localDueMinutes(item), maxTop);
            // Relies on the day's deadlines being in due order. With size 24 and gap 4, a marker
            // at 100 pushes one meant for 110 down to 128. Once maxTop is reached, further markers
            // share that position.
            if (previous && top < *previous + markerSize + gap) {
                top = std::clamp(*previous + markerSize + gap, 0.0, maxTop);
            }
            previous = top;
            markers.append({ item, i, top, markerSize });
        }
    }
    return markers;
}

ScheduleWeekData buildWeekData(const TimetableData& timetable, const QList<TimelineItem>& timeline,
    const QList<TaCourseEntry>& taEntries, const OrvuThemeExtension& theme, QDate monday)
{
    ScheduleWeekData week;
    week.monday = startOfWeek(monday);
    week.deadlines = deadlinesForWeek(timeline, week.monday);
    week.exams = examsForWeek(timetable, week.monday);
    const QDateTime weekStart = localWeekStart(week.monday);
    QList<TaCourseEntry> weekTaEntries;
    for (const TaCourseEntry& entry : taEntries) {
        if (entry.appliesToWeek(weekStart)) {
            weekTaEntries.append(entry);
        }
    }
    // Needs the week's deadlines and the filtered TA entries, so both are gathered first.
    week.timeSlots = buildVisibleSlots(week.deadlines, weekTaEntries);
    // Gets the full TA list because buildMeetingBlocks filters by week itself. The palette is
    // likewise built from all courses and entries, so its input does not change with the week
    // shown.
    week.meetings = buildMeetingBlocks(
        timetable, taEntries, CourseColorPalette::build(timetable, taEntries, theme), theme, week.monday);
    const QList<QDate> dates = weekDatesForStart(week.monday);
    for (int i = 0; i < 7; ++i) {
        ScheduleDayData& day = week.days[std::size_t(i)];
        day.date = dates[i];
        day.deadlines = deadlinesOnDate(week.deadlines, day.date);
        day.holidayLabel = holidayLabelFor(timetable, day.date);
        for (const ExamTimetableEntry& exam : week.exams) {
            if (exam.date == day.date) {
                day.exams.append(exam);
            }
        }
        for (const ScheduleMeetingBlock& block : week.meetings) {
            if (block.meeting.weekday == i + 1) {
                day.meetings.append(block);
            }
        }
    }
    return week;
}

QString weekdayLabel(int weekday)
{
    static const QStringList labels = { QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
        QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六"), QStringLiteral("周日") };
    // value() returns an empty string for a weekday outside 1 to 7 instead of failing;
    // weekdayShortLabel does the same.
    return labels.value(weekday - 1);
}

QString weekdayShortLabel(int weekday)
{
    static const QStringList labels = { QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
        QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"), QStringLiteral("Sun") };
    return labels.value(weekday - 1);
}

QString dateLabel(QDate date) { return QStringLiteral("%1/%2").arg(date.month()).arg(date.day()); }

QString weekRangeLabel(QDate monday)
{
    return dateLabel(monday) + QStringLiteral(" - ") + dateLabel(monday.addDays(6));
}

QString deadlineLabel(const TimelineItem& item)
{
    if (item.time) {
        const QDateTime due = localDueTime(item);
        return QStringLiteral("%1月%2日 %3")
            .arg(due.date().month())
            .arg(due.date().day())
            .arg(due.time().toString(QStringLiteral("HH:mm")));
    }
    // Trimming only decides whether the text counts as blank; the text is returned with its spaces
    // intact.
    if (!item.formattedTime.trimmed().isEmpty()) {
        return item.formattedTime;
    }
    if (!item.courseName.trimmed().isEmpty()) {
        return item.courseName;
    }
    return QStringLiteral("无时间信息");
}

QStringList teacherNames(const QString& teacherText)
{
    static const QRegularExpression separators(QStringLiteral("\\s*(?:;|；|,|，|、|&|/)\\s*"));
    QStringList names;
    for (const QString& part : teacherText.split(separators)) {
        const QString name = part.trimmed();
        // Adjacent or trailing separators produce empty parts, which are skipped here. "A; B,
        // A/TA课" gives A and B, in order of first appearance.
        if (!name.isEmpty() && name != QStringLiteral("TA课") && !names.contains(name)) {
            names.append(name);
        }
    }
    return names;
}

QString taCourseRepeatLabel(const TaCourseEntry& entry)
{
    // Tested first, so a weekly entry is labelled as repeating even if it has a week start.
    if (entry.repeatType == TaCourseRepeatType::weekly) {
        return QStringLiteral("每周重复");
    }
    if (!entry.weekStart) {
        return QStringLiteral("单独一周");
    }
    const QDate start = entry.weekStart->date();
    return QStringLiteral("%1/%2 所在周").arg(start.month()).arg(start.day());
}

// Both places that call appliesToWeek get their week start from here, so the slots and the meeting
// blocks agree on which TA entries belong to the week.
QDateTime localWeekStart(QDate monday) { return TaCourseEntry::normalizeWeekStart(QDateTime(monday, QTime(0, 0))); }

} // namespace ScheduleWeek

} // namespace orvu
