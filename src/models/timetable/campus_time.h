#pragma once

#include "core/instant.h"

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <compare>

namespace orvu {

// The campus keeps UTC+8 all year, whatever zone this computer is set to.
inline constexpr qint64 orvuCampusUtcOffsetSeconds = 8 * 3600;
inline constexpr char orvuCampusTimeZoneName[] = "Asia/Shanghai";

// A wall-clock date-time as a clock on the campus shows it: eight fields without a zone. It is
// never adjusted for the computer's own zone or its daylight-saving changes.
class CampusDateTime {
public:
    constexpr CampusDateTime() = default;
    // Fields out of range roll over into the next larger field, so "day 32" is the next month.
    [[nodiscard]] static CampusDateTime fromFields(int year, int month, int day, int hour = 0, int minute = 0,
        int second = 0, int millisecond = 0, int microsecond = 0);
    // The date at campus midnight plus a number of minutes (timetable and exam minutes).
    [[nodiscard]] static CampusDateTime fromDate(QDate date, int minutesAfterMidnight = 0);

    [[nodiscard]] QDate date() const;
    [[nodiscard]] int year() const { return date().year(); }
    [[nodiscard]] int month() const { return date().month(); }
    [[nodiscard]] int day() const { return date().day(); }
    [[nodiscard]] int hour() const { return int(_microsecondOfDay() / 3'600'000'000LL); }
    [[nodiscard]] int minute() const { return int(_microsecondOfDay() / 60'000'000LL % 60); }
    [[nodiscard]] int second() const { return int(_microsecondOfDay() / 1'000'000LL % 60); }
    [[nodiscard]] int millisecond() const { return int(_microsecondOfDay() / 1000 % 1000); }
    [[nodiscard]] int microsecond() const { return int(_microsecondOfDay() % 1000); }
    // 1 = Monday ... 7 = Sunday.
    [[nodiscard]] int weekday() const { return date().dayOfWeek(); }
    [[nodiscard]] int minutesAfterMidnight() const { return int(_microsecondOfDay() / 60'000'000LL); }

    [[nodiscard]] CampusDateTime addDays(qint64 days) const { return CampusDateTime(_us + days * _microsecondsPerDay); }
    [[nodiscard]] CampusDateTime addMinutes(qint64 minutes) const
    {
        return CampusDateTime(_us + minutes * 60'000'000LL);
    }
    [[nodiscard]] CampusDateTime addMicroseconds(qint64 us) const { return CampusDateTime(_us + us); }

    // "yyyy-MM-ddTHH:mm:ss.zzz" with three more digits when the microseconds are set; no zone.
    [[nodiscard]] QString toString() const;

    constexpr auto operator<=>(const CampusDateTime&) const = default;

private:
    friend CampusDateTime toOrvuCampusClock(Instant instant);
    friend Instant orvuCampusClockToUtc(CampusDateTime campus);
    static constexpr qint64 _microsecondsPerDay = 86'400'000'000LL;
    constexpr explicit CampusDateTime(qint64 us)
        : _us(us)
    {
    }
    [[nodiscard]] qint64 _dayNumber() const { return _us / _microsecondsPerDay - (_us % _microsecondsPerDay < 0); }
    [[nodiscard]] qint64 _microsecondOfDay() const { return _us - _dayNumber() * _microsecondsPerDay; }

    // The wall-clock fields read as if they were UTC, in microseconds since 1970-01-01T00:00.
    qint64 _us = 0;
};

[[nodiscard]] CampusDateTime toOrvuCampusClock(Instant instant);
[[nodiscard]] Instant orvuCampusClockToUtc(CampusDateTime campus);

} // namespace orvu
