/*
 * Checks the conversion between UTC instants and campus wall-clock time, which runs at UTC+8 all
 * year, and the field arithmetic of CampusDateTime. Instants are written as ISO text, turned into
 * campus time, compared with expected fields and converted back, so both directions are held to
 * the same data. The results must not depend on the zone of the machine running the tests, which
 * is why dates of Los Angeles clock changes appear among the cases.
 */
#include "models/timetable/campus_time.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace orvu {
namespace {

// The parse result is dereferenced unchecked, so the argument has to be a valid ISO 8601 literal.
Instant utc(const char* iso) { return *Instant::parseIso8601(QString::fromUtf8(iso)); }

TEST(CampusClock, convertsAtAFixedUtcPlusEight)
{
    struct Case {
        const char* instant;
        CampusDateTime campus;
        int weekday;
    };
    // 16:00Z is campus midnight, and one microsecond earlier is still 31 August. The last case
    // lies before the epoch, at -3599.999999 s: rounding towards zero instead of down would shift
    // its fields.
    const Case cases[] = {
        { "2026-09-01T00:30:00Z", CampusDateTime::fromFields(2026, 9, 1, 8, 30), 2 },
        { "2026-08-31T16:00:00Z", CampusDateTime::fromFields(2026, 9, 1), 2 },
        { "2026-08-31T15:59:59.999999Z", CampusDateTime::fromFields(2026, 8, 31, 23, 59, 59, 999, 999), 1 },
        // The Los Angeles spring-forward night and the Kiritimati day that never was (UTC+14):
        // the campus sees ordinary hours.
        { "2026-03-07T18:30:00Z", CampusDateTime::fromFields(2026, 3, 8, 2, 30), 7 },
        { "2026-11-01T09:30:00Z", CampusDateTime::fromFields(2026, 11, 1, 17, 30), 7 },
        { "1994-12-30T12:00:00Z", CampusDateTime::fromFields(1994, 12, 30, 20, 0), 5 },
        { "1969-12-31T23:00:00.000001Z", CampusDateTime::fromFields(1970, 1, 1, 7, 0, 0, 0, 1), 4 },
    };
    for (const auto& c : cases) {
        const CampusDateTime campus = toOrvuCampusClock(utc(c.instant));
        EXPECT_EQ(campus, c.campus) << c.instant << " gave " << campus.toString().toStdString();
        EXPECT_EQ(campus.weekday(), c.weekday) << c.instant;
        EXPECT_EQ(orvuCampusClockToUtc(campus), utc(c.instant)) << c.instant;
    }
}

TEST(CampusClock, wallClockDuringTheMachinesDaylightSavingChange)
{
    // 02:30 on the day Los Angeles springs forward does not exist there; on campus it does.
    const CampusDateTime campus = CampusDateTime::fromFields(2026, 3, 8, 2, 30);
    EXPECT_EQ(campus.hour(), 2);
    EXPECT_EQ(campus.minute(), 30);
    EXPECT_EQ(orvuCampusClockToUtc(campus), utc("2026-03-07T18:30:00Z"));
    // 01:30 on this date happens twice in Los Angeles but once on campus, so the inverse has a
    // single answer.
    EXPECT_EQ(orvuCampusClockToUtc(CampusDateTime::fromFields(2026, 11, 1, 1, 30)), utc("2026-10-31T17:30:00Z"));
}

TEST(CampusClock, inverseForEveryInstantAroundTheYear)
{
    // The step of 10817 seconds moves the minute and second from sample to sample, and s % 1000
    // adds 0 to 999 microseconds, so a conversion that drops sub-second digits fails here.
    for (qint64 s = utc("2026-01-01T00:00:00Z").secondsSinceEpoch();
         s < utc("2027-01-01T00:00:00Z").secondsSinceEpoch(); s += 3 * 3600 + 17) {
        const Instant instant = Instant::fromUnixSeconds(s).addMicroseconds(s % 1000);
        const CampusDateTime campus = toOrvuCampusClock(instant);
        ASSERT_EQ(orvuCampusClockToUtc(campus), instant);
        // Qt's own offset arithmetic supplies the expected value, independent of the conversion
        // under test.
        const QDateTime expected = instant.toUtcDateTime().toOffsetFromUtc(8 * 3600);
        ASSERT_EQ(campus.date(), expected.date());
        ASSERT_EQ(campus.minutesAfterMidnight(), expected.time().hour() * 60 + expected.time().minute());
    }
}

TEST(CampusDateTime, fieldsArithmeticAndText)
{
    const CampusDateTime t = CampusDateTime::fromFields(2026, 12, 31, 23, 59, 58, 7, 9);
    EXPECT_EQ(t.year(), 2026);
    EXPECT_EQ(t.month(), 12);
    EXPECT_EQ(t.day(), 31);
    EXPECT_EQ(t.second(), 58);
    EXPECT_EQ(t.millisecond(), 7);
    EXPECT_EQ(t.microsecond(), 9);
    // The fraction has six digits when microseconds are set and three when they are zero, as the
    // 09:50:00.000 case below shows.
    EXPECT_EQ(t.toString(), "2026-12-31T23:59:58.007009");
    EXPECT_EQ(t.addDays(1).date(), QDate(2027, 1, 1));
    EXPECT_EQ(t.addMinutes(-24 * 60).date(), QDate(2026, 12, 30));
    // Out-of-range fields roll over: month 13 is January 2027, whose day 32 is 1 February. Month 0
    // is December 2025, whose day 0 is 30 November.
    EXPECT_EQ(CampusDateTime::fromFields(2026, 13, 32).date(), QDate(2027, 2, 1));
    EXPECT_EQ(CampusDateTime::fromFields(2026, 0, 0).date(), QDate(2025, 11, 30));
    EXPECT_EQ(CampusDateTime::fromDate(QDate(2026, 9, 1), 590), CampusDateTime::fromFields(2026, 9, 1, 9, 50));
    EXPECT_EQ(CampusDateTime::fromDate(QDate(2026, 9, 1), 590).toString(), "2026-09-01T09:50:00.000");
    EXPECT_LT(CampusDateTime::fromFields(2026, 9, 1), CampusDateTime::fromFields(2026, 9, 1, 0, 0, 0, 0, 1));
}

TEST(CampusClock, machineZoneIsWhatTheTestRunSays)
{
    // Guards the zone registrations: under TZ=America/Los_Angeles the machine really is there.
    if (qgetenv("TZ") == "America/Los_Angeles") {
        // July is daylight time, hence -7 hours; a January instant would give -8.
        EXPECT_EQ(QTimeZone::systemTimeZone().offsetFromUtc(utc("2026-07-01T00:00:00Z").toUtcDateTime()), -7 * 3600);
    }
}

} // namespace
} // namespace orvu
