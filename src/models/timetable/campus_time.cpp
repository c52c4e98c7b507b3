/*
 * Converts between calendar fields, instants and the campus wall clock. All of it rests on one
 * number, microseconds since 1970 with the wall-clock fields read as if they were UTC, so the
 * conversions are plain additions and the computer's own zone plays no part.
 */
#include "models/timetable/campus_time.h"

namespace orvu {

namespace {
constexpr qint64 julianDayOfUnixEpoch = 2440588;
}

CampusDateTime CampusDateTime::fromFields(
    int year, int month, int day, int hour, int minute, int second, int millisecond, int microsecond)
{
    // Normalise the month first so QDate can take the first of it; the rest is plain addition.
    const int monthIndex = year * 12 + (month - 1);
    // Integer division rounds toward zero, so a negative remainder needs one year less. Month 14
    // of 2024 gives index 24301, hence February 2025.
    const int normalisedYear = monthIndex / 12 - (monthIndex % 12 < 0);
    const int normalisedMonth = monthIndex - normalisedYear * 12 + 1;
    const qint64 firstOfMonth = QDate(normalisedYear, normalisedMonth, 1).toJulianDay() - julianDayOfUnixEpoch;
    // Day 32 of January adds 31 days to the first and lands on 1 February; day 0 is the last day
    // of the month before.
    const qint64 days = firstOfMonth + (day - 1);
    const qint64 us = days * _microsecondsPerDay + qint64(hour) * 3'600'000'000LL + qint64(minute) * 60'000'000LL
        + qint64(second) * 1'000'000LL + qint64(millisecond) * 1000 + microsecond;
    return CampusDateTime(us);
}

CampusDateTime CampusDateTime::fromDate(QDate date, int minutesAfterMidnight)
{
    const qint64 days = date.toJulianDay() - julianDayOfUnixEpoch;
    return CampusDateTime(days * _microsecondsPerDay + qint64(minutesAfterMidnight) * 60'000'000LL);
}

QDate CampusDateTime::date() const { return QDate::fromJulianDay(_dayNumber() + julianDayOfUnixEpoch); }

QString CampusDateTime::toString() const
{
    QString text = QStringLiteral("%1T%2:%3:%4.%5")
                       .arg(date().toString(Qt::ISODate))
                       .arg(hour(), 2, 10, QLatin1Char('0'))
                       .arg(minute(), 2, 10, QLatin1Char('0'))
                       .arg(second(), 2, 10, QLatin1Char('0'))
                       .arg(millisecond(), 3, 10, QLatin1Char('0'));
    if (microsecond() != 0)
        text += QStringLiteral("%1").arg(microsecond(), 3, 10, QLatin1Char('0'));
    return text;
}

CampusDateTime toOrvuCampusClock(Instant instant)
{
    // Instant 0 becomes 08:00 on 1 January 1970; orvuCampusClockToUtc() subtracts the same offset.
    return CampusDateTime(instant.microsecondsSinceEpoch() + orvuCampusUtcOffsetSeconds * 1'000'000LL);
}

Instant orvuCampusClockToUtc(CampusDateTime campus)
{
    return Instant::fromMicroseconds(campus._us - orvuCampusUtcOffsetSeconds * 1'000'000LL);
}

} // namespace orvu
