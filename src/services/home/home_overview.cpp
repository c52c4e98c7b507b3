/*
 * Picks the one deadline and the one class that matter most at a given moment, and words them as
 * short labels. The moment is passed in, not read from a clock here, so selection and wording can
 * share it. Selection sorts the candidates and stores a phase in the result; the label functions
 * choose their wording by that phase but work out the remaining time anew from their own `now`.
 * Days of classes are counted on the campus calendar, whatever the device's time zone.
 */
#include "services/home/home_overview.h"

#include "services/timetable/orvu_academic_calendar.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace orvu {

using namespace std::chrono_literals;

std::optional<HomeDeadline> findRelevantDeadline(const QList<TimelineItem>& items, Instant now)
{
    // Holds pointers into `items`, which outlives both lists, so sorting does not move whole
    // items.
    QList<std::pair<Instant, const TimelineItem*>> upcoming;
    QList<std::pair<Instant, const TimelineItem*>> overdue;
    for (const TimelineItem& item : items) {
        if (!item.time) {
            continue;
        }
        const Instant dueAt = *item.time;
        // The site's own overdue flag counts even while the time still lies ahead.
        if (item.overdue || dueAt < now) {
            overdue.append({ dueAt, &item });
        } else {
            // An item due exactly now still counts as upcoming and gets the one-hour phase.
            upcoming.append({ dueAt, &item });
        }
    }
    if (!upcoming.isEmpty()) {
        // Soonest first; the stable sort leaves items with equal times in their input order.
        std::stable_sort(
            upcoming.begin(), upcoming.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const auto& [dueAt, item] = upcoming.first();
        return HomeDeadline { *item, dueAt, homeDeadlinePhase(dueAt, now) };
    }
    if (!overdue.isEmpty()) {
        // Latest first, so the deadline missed most recently is the one shown. Overdue items are
        // considered only when nothing is upcoming.
        std::stable_sort(
            overdue.begin(), overdue.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        const auto& [dueAt, item] = overdue.first();
        // Set directly, because homeDeadlinePhase looks at the time alone and would not call a
        // flagged item with a future time overdue.
        return HomeDeadline { *item, dueAt, HomeDeadlinePhase::overdue };
    }
    return std::nullopt;
}

std::optional<HomeCourseOccurrence> findNextCourseOccurrence(const std::optional<TimetableData>& timetable, Instant now)
{
    if (!timetable) {
        return std::nullopt;
    }
    // The search begins on the current campus date, which can differ from the device's date.
    const CampusDateTime today = CampusDateTime::fromDate(toOrvuCampusClock(now).date());
    QList<HomeCourseOccurrence> occurrences;
    for (const TimetableCourse& course : timetable->courses) {
        for (const TimetableMeeting& meeting : course.meetings) {
            std::optional<QDate> date = OrvuAcademicCalendar::nextMeetingDate(today, meeting, *timetable);
            if (!date) {
                continue;
            }
            Instant startsAt = orvuCampusClockToUtc(CampusDateTime::fromDate(*date, meeting.startMinutes));
            Instant endsAt = orvuCampusClockToUtc(CampusDateTime::fromDate(*date, meeting.endMinutes));
            // The end is exclusive: a class that ends at 10:00 is over at 10:00.
            if (now >= endsAt) {
                // Today's meeting is over: its next one counts.
                date = OrvuAcademicCalendar::nextMeetingDate(
                    CampusDateTime::fromDate(date->addDays(1)), meeting, *timetable);
                if (!date) {
                    continue;
                }
                startsAt = orvuCampusClockToUtc(CampusDateTime::fromDate(*date, meeting.startMinutes));
                endsAt = orvuCampusClockToUtc(CampusDateTime::fromDate(*date, meeting.endMinutes));
            }
            // A meeting whose end does not come after its start is left out, since it could never
            // be in progress.
            if (!(startsAt < endsAt)) {
                continue;
            }
            occurrences.append({ course, meeting, startsAt, endsAt, homeCoursePhase(endsAt, now, startsAt) });
        }
    }
    if (occurrences.isEmpty()) {
        return std::nullopt;
    }
    // A class running now beats any that starts later, however soon.
    std::stable_sort(occurrences.begin(), occurrences.end(), [](const auto& a, const auto& b) {
        const bool aRuns = a.phase == HomeCoursePhase::inProgress;
        const bool bRuns = b.phase == HomeCoursePhase::inProgress;
        if (aRuns != bRuns) {
            return aRuns;
        }
        return a.startsAt < b.startsAt;
    });
    return occurrences.first();
}

// Limits belong to the nearer phase: exactly 1 hour left is within1Hour, exactly 24 hours is
// within24Hours, and 24 hours and a minute is within3Days.
HomeDeadlinePhase homeDeadlinePhase(Instant dueAt, Instant now)
{
    if (dueAt < now) {
        return HomeDeadlinePhase::overdue;
    }
    const auto left = dueAt - now;
    if (left <= 1h) {
        return HomeDeadlinePhase::within1Hour;
    }
    if (left <= 24h) {
        return HomeDeadlinePhase::within24Hours;
    }
    if (left <= 72h) {
        return HomeDeadlinePhase::within3Days;
    }
    return HomeDeadlinePhase::future;
}

// Expects a class that has not ended yet, as findNextCourseOccurrence ensures; for a finished one
// the time to the start is negative and would match the 30-minute case.
HomeCoursePhase homeCoursePhase(Instant endsAt, Instant now, Instant startsAt)
{
    if (now >= startsAt && now < endsAt) {
        return HomeCoursePhase::inProgress;
    }
    // Tested before the dates are compared, so at 23:50 a class at 00:10 is 20 minutes away and
    // not merely on another day.
    if (startsAt - now <= 30min) {
        return HomeCoursePhase::within30Minutes;
    }
    if (toOrvuCampusClock(now).date() == toOrvuCampusClock(startsAt).date()) {
        return HomeCoursePhase::laterToday;
    }
    return HomeCoursePhase::future;
}

namespace home_text {

namespace {

template <typename Unit> qint64 whole(std::chrono::microseconds duration)
{
    // duration_cast cuts towards zero: 119 minutes are 1 whole hour.
    return std::chrono::duration_cast<Unit>(duration).count();
}

QString count(qint64 n, const char16_t* unit) { return QString::number(n) + QString::fromUtf16(unit); }

} // namespace

QString weekdayName(int weekday)
{
    static const char16_t* const names[] = { u"周一", u"周二", u"周三", u"周四", u"周五", u"周六", u"周日" };
    // Numbering follows QDate::dayOfWeek, where Monday is 1. An invalid date gives 0 there, and so
    // an empty name here.
    return weekday >= 1 && weekday <= 7 ? QString::fromUtf16(names[weekday - 1]) : QString();
}

QString todayLabel(const QDateTime& localNow)
{
    const QDate date = localNow.date();
    return QStringLiteral("%1月%2日 ").arg(date.month()).arg(date.day()) + weekdayName(date.dayOfWeek());
}

// Shows only the largest unit that fits: 25 hours read as 1 day, 90 minutes as 1 hour. Anything
// under a minute is raised to 1 minute, so the label never says 0.
QString compactDuration(std::chrono::microseconds duration)
{
    if (const qint64 days = whole<std::chrono::days>(duration); days >= 1) {
        return count(days, u" 天");
    }
    if (const qint64 hours = whole<std::chrono::hours>(duration); hours >= 1) {
        return count(hours, u" 小时");
    }
    return count(std::clamp<qint64>(whole<std::chrono::minutes>(duration), 1, 59), u" 分钟");
}

QString deadlineStatusLabel(const HomeDeadline& deadline, Instant now)
{
    const auto left = deadline.dueAt - now;
    switch (deadline.phase) {
    case HomeDeadlinePhase::future:
        return QStringLiteral("剩余 ") + compactDuration(left);
    case HomeDeadlinePhase::within3Days:
        // This phase spans more than 24 and up to 72 hours, which gives 1 to 3 whole days; 47
        // hours read as 1. The clamps here and below keep the number within the phase even if
        // `now` has moved on since the phase was set.
        return QStringLiteral("剩余 ") + count(std::clamp<qint64>(whole<std::chrono::days>(left), 1, 3), u" 天");
    case HomeDeadlinePhase::within24Hours:
        return QStringLiteral("仅剩 ") + count(std::clamp<qint64>(whole<std::chrono::hours>(left), 1, 24), u" 小时");
    case HomeDeadlinePhase::within1Hour:
        return QStringLiteral("仅剩 ") + count(std::clamp<qint64>(whole<std::chrono::minutes>(left), 1, 60), u" 分钟");
    case HomeDeadlinePhase::overdue:
        return QStringLiteral("已逾期 ") + compactDuration(now - deadline.dueAt);
    }
    return {};
}

QString courseStatusLabel(const HomeCourseOccurrence& occurrence, Instant now)
{
    switch (occurrence.phase) {
    case HomeCoursePhase::inProgress:
        return QStringLiteral("正在上课");
    case HomeCoursePhase::within30Minutes:
        // With 30 seconds to go there are 0 whole minutes, which the clamp shows as 1.
        return count(std::clamp<qint64>(whole<std::chrono::minutes>(occurrence.startsAt - now), 1, 30), u" 分钟后");
    case HomeCoursePhase::laterToday:
        return QStringLiteral("今天稍后");
    case HomeCoursePhase::future: {
        // Both dates are campus dates, so "tomorrow" turns over at campus midnight.
        const QDate start = occurrence.campusStartsAt().date();
        if (start == toOrvuCampusClock(now).date().addDays(1)) {
            return QStringLiteral("明天");
        }
        return weekdayName(start.dayOfWeek());
    }
    }
    return {};
}

QString activityLabel(const TimelineItem& item)
{
    // The first text that is not blank wins, module name before activity type; text made of spaces
    // alone counts as missing.
    if (const QString module = item.moduleName.trimmed(); !module.isEmpty()) {
        return module;
    }
    if (const QString type = item.activityType.trimmed(); !type.isEmpty()) {
        return type;
    }
    return QStringLiteral("iVelta 待办事项");
}

} // namespace home_text

} // namespace orvu
