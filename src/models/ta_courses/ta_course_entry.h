#pragma once

#include "core/exceptions.h"
#include "core/json.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvu {

enum class TaCourseRepeatType { weekly, singleWeek };

[[nodiscard]] QString taCourseRepeatTypeName(TaCourseRepeatType type);

// A stored value of the wrong kind (a text where a number belongs). Unlike a FormatException,
// which costs one entry, this makes a whole stored payload unreadable.
class TaCourseValueTypeError : public OrvuError {
public:
    using OrvuError::OrvuError;
};

// The integer form of map[key]: nothing when absent or null, a fractional number truncated
// toward zero, TaCourseValueTypeError for any other kind of value.
[[nodiscard]] std::optional<qint64> taCourseIntegerForm(const Json& map, const char* key);

// One teaching-assistant class the school timetable does not know.
struct TaCourseEntry {
    QString id;
    QString title;
    QString location;
    int weekday = 1; // 1 = Monday ... 7 = Sunday
    qint64 startMinutes = 480; // minutes after local midnight
    qint64 endMinutes = 530; // above 1439 means the following day
    TaCourseRepeatType repeatType = TaCourseRepeatType::weekly;
    std::optional<QDateTime> weekStart; // local midnight of the Monday, for a single-week class
    qint64 revision = 0; // collection revision of the last write; 0 for a draft

    // Raises FormatException for a bad weekday, time range or week start, and
    // TaCourseValueTypeError for a numeric field holding another kind of value.
    [[nodiscard]] static TaCourseEntry fromJson(const Json& map);
    [[nodiscard]] Json toJson() const;

    [[nodiscard]] TaCourseEntry copyWith(qint64 newRevision) const;
    [[nodiscard]] bool hasSameCourseFields(const TaCourseEntry& other) const;

    // The same id every time the same class is read, so re-reading or re-importing an object
    // without an id never creates a second entry.
    [[nodiscard]] static QString stableIdFromJson(const Json& map);
    [[nodiscard]] static QString createId();

    [[nodiscard]] static QDateTime normalizeWeekStart(const QDateTime& time);
    [[nodiscard]] bool appliesToWeek(const QDateTime& time) const;

    [[nodiscard]] QString displayTitle() const;
    [[nodiscard]] QString timeRangeLabel() const;
    [[nodiscard]] static QString formatMinutes(qint64 minutes);

    bool operator==(const TaCourseEntry&) const = default;
};

} // namespace orvu
