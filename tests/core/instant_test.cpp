/*
 * Checks the conversions between Instant, a count of microseconds since the epoch, and ISO 8601
 * text. Written text is read back to the same count, other spellings are compared with their UTC
 * form, and malformed text must give an empty optional.
 */
#include "core/instant.h"

#include <gtest/gtest.h>

using orvu::Instant;

TEST(Instant, WritesMillisecondsOrMicroseconds)
{
    struct Case {
        qint64 us;
        const char* text;
    };
    // Three decimals are written when the count is a whole number of milliseconds, six otherwise:
    // 1500 gives .001500. Negative counts run back from the epoch, so -1 is the last microsecond
    // of 1969.
    const Case cases[] = {
        { 0, "1970-01-01T00:00:00.000Z" },
        { 1500, "1970-01-01T00:00:00.001500Z" },
        { 1'700'000'000'123'000, "2023-11-14T22:13:20.123Z" },
        { 1'700'000'000'123'456, "2023-11-14T22:13:20.123456Z" },
        { -1, "1969-12-31T23:59:59.999999Z" },
        { -1000, "1969-12-31T23:59:59.999Z" },
    };
    for (const auto& c : cases) {
        const Instant instant = Instant::fromMicroseconds(c.us);
        EXPECT_EQ(instant.toIso8601().toStdString(), c.text);
        const auto back = Instant::parseIso8601(instant.toIso8601());
        ASSERT_TRUE(back.has_value()) << c.text;
        EXPECT_EQ(back->microsecondsSinceEpoch(), c.us) << c.text;
    }
}

TEST(Instant, ReadsOffsetsAndDates)
{
    struct Case {
        const char* text;
        qint64 us;
    };
    // 23:30 at -01:00 is 00:30 UTC on the next day, which is 1 March because 29 February 2024
    // exists. The seventh decimal is dropped, not rounded: .1234567 reads as .123456.
    const Case cases[] = {
        { "2024-03-01T08:00:00+08:00", Instant::parseIso8601(u"2024-03-01T00:00:00Z")->microsecondsSinceEpoch() },
        { "2024-03-01T08:00:00+0800", Instant::parseIso8601(u"2024-03-01T00:00:00Z")->microsecondsSinceEpoch() },
        { "2024-03-01 08:00+08", Instant::parseIso8601(u"2024-03-01T00:00:00Z")->microsecondsSinceEpoch() },
        { "2024-02-29T23:30:00-01:00", Instant::parseIso8601(u"2024-03-01T00:30:00Z")->microsecondsSinceEpoch() },
        { "2024-03-01T00:00:00.1234567Z",
            Instant::parseIso8601(u"2024-03-01T00:00:00.123456Z")->microsecondsSinceEpoch() },
    };
    for (const auto& c : cases) {
        const auto parsed = Instant::parseIso8601(QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->microsecondsSinceEpoch(), c.us) << c.text;
    }
    // With the second argument true, a bare date is read as midnight UTC.
    const auto dateOnly = Instant::parseIso8601(u"2024-03-01", true);
    ASSERT_TRUE(dateOnly.has_value());
    EXPECT_EQ(dateOnly->toIso8601(), QStringLiteral("2024-03-01T00:00:00.000Z"));
}

TEST(Instant, RefusesMalformedText)
{
    // Near misses of valid text: month 13, 30 February, hour 25, an hour without minutes, a
    // one-digit offset, letters after the Z and a decimal point without digits.
    for (const char* text : { "", "2024-13-01", "2024-02-30", "2024-03-01T25:00", "2024-03-01T10", "yesterday",
             "2024-03-01T10:00:00+8", "2024-03-01T10:00:00Zjunk", "2024-03-01T10:00:00." }) {
        EXPECT_FALSE(Instant::parseIso8601(QString::fromUtf8(text)).has_value()) << text;
    }
}

TEST(Instant, FloorsTowardsMinusInfinity)
{
    // Plain integer division would turn -1500 into -1 and -1 into 0. Flooring gives -2 and -1, so
    // a moment before the epoch never lands in the unit that starts at it.
    EXPECT_EQ(Instant::fromMicroseconds(1500).millisecondsSinceEpoch(), 1);
    EXPECT_EQ(Instant::fromMicroseconds(-1500).millisecondsSinceEpoch(), -2);
    EXPECT_EQ(Instant::fromMicroseconds(-1).secondsSinceEpoch(), -1);
}
