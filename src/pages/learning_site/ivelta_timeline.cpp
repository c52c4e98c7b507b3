/*
 * Turns a list of timeline items into the rows and texts the dashboard shows. Control runs from
 * entries through filteredTimeline, which filters and sorts, to buildDateEntries or
 * buildCourseEntries, which put a header before each run of equal labels. That grouping compares
 * neighbours alone, so it depends on the sort before it. No state is kept between calls and the
 * clock is not read here; filter, overdue count and hint agree on an item only when they get the
 * same now.
 */
#include "pages/learning_site/ivelta_timeline.h"

#include "pages/learning_site/learning_site_activity.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>

namespace orvu::IveltaTimeline {

namespace {

constexpr qint64 kNoTimeSortValue = 253402300799000; // the last millisecond of 9999 in UTC
constexpr qint64 kMinuteUs = 60'000'000;
constexpr qint64 kHourUs = 60 * kMinuteUs;

// A missing time and a time at or before the epoch both give kNoTimeSortValue, so such items
// follow the dated ones.
qint64 timeSortValue(const TimelineItem& item)
{
    const qint64 ms = item.time ? item.time->millisecondsSinceEpoch() : 0;
    return ms > 0 ? ms : kNoTimeSortValue;
}

// Unlike in timeSortValue, a missing time counts as 0, so within a course undated items come
// before those dated after 1970.
qint64 courseTimeValue(const TimelineItem& item) { return item.time ? item.time->millisecondsSinceEpoch() : 0; }

// Starts a group whenever the label differs from the one before: labels A, A, B give header A, two
// items, header B, one item. A label that came back later would get a second header, so equal
// labels must be adjacent. The reserve covers the worst case, one header per item.
template <typename Label> QList<TimelineEntry> grouped(const QList<TimelineItem>& sorted, Label labelOf)
{
    QList<TimelineEntry> result;
    result.reserve(sorted.size() * 2);
    std::optional<QString> previous;
    for (const TimelineItem& item : sorted) {
        const QString label = labelOf(item);
        // previous starts as nullopt, not as an empty string, so the first item gets a header even
        // if its label is empty.
        if (!previous || *previous != label) {
            result.append({ true, label, {} });
            previous = label;
        }
        result.append({ false, {}, item });
    }
    return result;
}

} // namespace

// dateFilterNamed matches stored names against these strings, so changing one makes names stored
// earlier unknown.
QString memberName(TimelineDateFilter filter)
{
    switch (filter) {
    case TimelineDateFilter::all:
        return QStringLiteral("all");
    case TimelineDateFilter::overdue:
        return QStringLiteral("overdue");
    case TimelineDateFilter::next7Days:
        return QStringLiteral("next7Days");
    case TimelineDateFilter::next30Days:
        return QStringLiteral("next30Days");
    case TimelineDateFilter::next3Months:
        return QStringLiteral("next3Months");
    case TimelineDateFilter::next6Months:
        return QStringLiteral("next6Months");
    }
    return {};
}

QString memberName(TimelineSortMode mode)
{
    return mode == TimelineSortMode::byCourses ? QStringLiteral("byCourses") : QStringLiteral("byDates");
}

QString label(TimelineDateFilter filter)
{
    switch (filter) {
    case TimelineDateFilter::all:
        return QStringLiteral("全部");
    case TimelineDateFilter::overdue:
        return QStringLiteral("已逾期");
    case TimelineDateFilter::next7Days:
        return QStringLiteral("未来 7 天");
    case TimelineDateFilter::next30Days:
        return QStringLiteral("未来 30 天");
    case TimelineDateFilter::next3Months:
        return QStringLiteral("未来 3 个月");
    case TimelineDateFilter::next6Months:
        return QStringLiteral("未来 6 个月");
    }
    return {};
}

QString label(TimelineSortMode mode)
{
    return mode == TimelineSortMode::byCourses ? QStringLiteral("按课程排序") : QStringLiteral("按日期排序");
}

// Compares through memberName, case included, and finds only filters listed in kDateFilters. A
// missing or unknown name gives nullopt, which leaves the default to the caller.
std::optional<TimelineDateFilter> dateFilterNamed(const std::optional<QString>& name)
{
    if (!name) {
        return std::nullopt;
    }
    for (TimelineDateFilter filter : kDateFilters) {
        if (memberName(filter) == *name) {
            return filter;
        }
    }
    return std::nullopt;
}

std::optional<TimelineSortMode> sortModeNamed(const std::optional<QString>& name)
{
    if (!name) {
        return std::nullopt;
    }
    for (TimelineSortMode mode : kSortModes) {
        if (memberName(mode) == *name) {
            return mode;
        }
    }
    return std::nullopt;
}

// Months are counted from zero so that the division carries the year: 15 November 2024 plus 3
// gives total 13, hence 1 February 2025, and 14 added days make it the 15th. total must not be
// negative, or the remainder gives no valid month.
Instant monthsBound(Instant now, int months)
{
    const QDate today = now.toLocalDateTime().date();
    const int total = today.month() - 1 + months;
    const QDate first(today.year() + total / 12, total % 12 + 1, 1);
    const QDate day = first.addDays(today.day() - 1);
    return Instant::fromDateTime(QDateTime(day, QTime(0, 0), Qt::LocalTime));
}

// Both ends belong to the window, and an item without a time is in no window.
bool isBetween(const std::optional<Instant>& time, Instant start, Instant end)
{
    return time && !(*time < start) && !(*time > end);
}

bool matchesDateFilter(const TimelineItem& item, TimelineDateFilter filter, Instant now)
{
    switch (filter) {
    case TimelineDateFilter::all:
        return true;
    case TimelineDateFilter::overdue:
        return item.overdue || (item.time && *item.time < now);
    case TimelineDateFilter::next7Days:
        // The day windows are elapsed seconds from now, 7 × 86400 here, so they end at a time of
        // day, while the month windows end at a local midnight.
        return isBetween(item.time, now, now.addSeconds(604800));
    case TimelineDateFilter::next30Days:
        return isBetween(item.time, now, now.addSeconds(2592000));
    case TimelineDateFilter::next3Months:
        return isBetween(item.time, now, monthsBound(now, 3));
    case TimelineDateFilter::next6Months:
        return isBetween(item.time, now, monthsBound(now, 6));
    }
    return false;
}

QList<TimelineItem> filteredTimeline(
    const QList<TimelineItem>& items, TimelineDateFilter filter, TimelineSortMode mode, Instant now)
{
    // The window is worked out once: the month bounds go through the local time zone.
    std::optional<Instant> end;
    // These bounds must stay equal to those in matchesDateFilter. The two filters without a window
    // leave end empty, and their items go through matchesDateFilter below.
    switch (filter) {
    case TimelineDateFilter::next7Days:
        end = now.addSeconds(604800);
        break;
    case TimelineDateFilter::next30Days:
        end = now.addSeconds(2592000);
        break;
    case TimelineDateFilter::next3Months:
        end = monthsBound(now, 3);
        break;
    case TimelineDateFilter::next6Months:
        end = monthsBound(now, 6);
        break;
    case TimelineDateFilter::all:
    case TimelineDateFilter::overdue:
        break;
    }
    QList<TimelineItem> kept;
    kept.reserve(items.size());
    for (const TimelineItem& item : items) {
        const bool passes = end ? isBetween(item.time, now, *end) : matchesDateFilter(item, filter, now);
        if (passes) {
            kept.append(item);
        }
    }
    if (mode == TimelineSortMode::byCourses) {
        // Labels are computed once: trimming inside the comparison would dominate a long list.
        std::vector<std::pair<QString, qsizetype>> keys;
        keys.reserve(std::size_t(kept.size()));
        for (qsizetype i = 0; i < kept.size(); ++i) {
            keys.emplace_back(courseLabel(kept[i]), i);
        }
        // Equal labels fall back to the time, and equal times keep their input order because the
        // sort is stable. The keys hold indexes into kept, so kept must stay unchanged until the
        // items are copied out.
        std::stable_sort(keys.begin(), keys.end(), [&kept](const auto& a, const auto& b) {
            const int order = QString::compare(a.first, b.first, Qt::CaseSensitive);
            if (order != 0) {
                return order < 0;
            }
            return courseTimeValue(kept[a.second]) < courseTimeValue(kept[b.second]);
        });
        QList<TimelineItem> sorted;
        sorted.reserve(kept.size());
        for (const auto& key : keys) {
            sorted.append(kept[key.second]);
        }
        return sorted;
    }
    std::stable_sort(kept.begin(), kept.end(),
        [](const TimelineItem& a, const TimelineItem& b) { return timeSortValue(a) < timeSortValue(b); });
    return kept;
}

QString courseLabel(const TimelineItem& item)
{
    const QString name = item.courseName.trimmed();
    return name.isEmpty() ? QStringLiteral("未知课程") : name;
}

QList<TimelineEntry> buildDateEntries(const QList<TimelineItem>& sorted)
{
    // Sorted items mostly share their day with the one before: the local day's bounds are kept
    // so the time-zone conversion runs once per day, not once per item.
    std::optional<std::pair<qint64, qint64>> day;
    QString dayLabel;
    return grouped(sorted, [&](const TimelineItem& item) {
        if (!item.time) {
            return QStringLiteral("无日期");
        }
        const qint64 ms = item.time->millisecondsSinceEpoch();
        // The bounds are half-open: an item at exactly the next midnight starts a new day. Taking
        // both from local midnights keeps days of 23 or 25 hours right at clock changes.
        if (!day || ms < day->first || ms >= day->second) {
            const QDate date = item.time->toLocalDateTime().date();
            day = std::pair(QDateTime(date, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch(),
                QDateTime(date.addDays(1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch());
            dayLabel = date.toString(QStringLiteral("yyyy年M月d日"));
        }
        return dayLabel;
    });
}

// Uses the same courseLabel that filteredTimeline sorts by, which is what keeps each course in one
// group.
QList<TimelineEntry> buildCourseEntries(const QList<TimelineItem>& sorted) { return grouped(sorted, courseLabel); }

QList<TimelineEntry> entries(
    const QList<TimelineItem>& items, TimelineDateFilter filter, TimelineSortMode mode, Instant now)
{
    const QList<TimelineItem> sorted = filteredTimeline(items, filter, mode, now);
    return mode == TimelineSortMode::byCourses ? buildCourseEntries(sorted) : buildDateEntries(sorted);
}

// The same test as the overdue filter, so a count made with it matches the filtered list.
bool countsAsOverdue(const TimelineItem& item, Instant now) { return item.overdue || (item.time && *item.time < now); }

// Gives days above 48 hours, otherwise hours and minutes; 90 minutes ahead reads "1h 30m". A time
// equal to now already gets the overdue text.
QString dueHint(const TimelineItem& item, Instant now)
{
    if (!item.time) {
        return QStringLiteral("无日期");
    }
    if (item.overdue || !(*item.time > now)) {
        return QStringLiteral("已逾期");
    }
    const qint64 d = (*item.time - now).count();
    const qint64 minutes = d / kMinuteUs;
    // Less than one full minute left also reads as overdue, so "0h 0m" is not shown.
    if (minutes <= 0) {
        return QStringLiteral("已逾期");
    }
    // Days are rounded up from whole minutes: 48 h 30 min is 2910 minutes, and (2910 + 1439) /
    // 1440 gives 3. Exactly 48 hours still reads "48h 0m".
    if (d > 48 * kHourUs) {
        return QString::number((minutes + 1439) / 1440) + QStringLiteral(" 天");
    }
    return QStringLiteral("%1h %2m").arg(d / kHourUs).arg(minutes % 60);
}

// The module name wins over the activity type, which counts only when the former is blank. If both
// are blank the key is empty.
QString typeKey(const TimelineItem& item)
{
    QString type = item.moduleName.trimmed().toLower();
    if (type.isEmpty()) {
        type = item.activityType.trimmed().toLower();
    }
    return LearningSiteActivity::normalizeActivityTypeKey(type);
}

} // namespace orvu::IveltaTimeline
