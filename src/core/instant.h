#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <chrono>
#include <compare>
#include <optional>

namespace orvu {

// A point in time in UTC with microsecond precision (QDateTime stops at milliseconds).
class Instant {
public:
    constexpr Instant() = default;

    [[nodiscard]] static constexpr Instant fromMicroseconds(qint64 us) { return Instant(us); }
    [[nodiscard]] static constexpr Instant fromMilliseconds(qint64 ms) { return Instant(ms * 1000); }
    // The last second of the year 9999: later times (and earlier than 1970) from outside are none.
    static constexpr qint64 kLatestUnixSeconds = 253402300799;
    // For seconds the code itself computed; outside input goes through fromUnixSecondsInRange.
    [[nodiscard]] static constexpr Instant fromUnixSeconds(qint64 s) { return Instant(s * 1000000); }
    // Nothing outside 0 ... kLatestUnixSeconds, checked before multiplying.
    [[nodiscard]] static constexpr std::optional<Instant> fromUnixSecondsInRange(qint64 s)
    {
        if (s < 0 || s > kLatestUnixSeconds) {
            return std::nullopt;
        }
        return Instant(s * 1000000);
    }
    [[nodiscard]] static Instant fromDateTime(const QDateTime& dateTime);
    [[nodiscard]] static Instant now();

    [[nodiscard]] constexpr qint64 microsecondsSinceEpoch() const { return _us; }
    // Rounded towards minus infinity, as the cookie stores and JSON forms expect.
    [[nodiscard]] constexpr qint64 millisecondsSinceEpoch() const { return floorDiv(_us, 1000); }
    [[nodiscard]] constexpr qint64 secondsSinceEpoch() const { return floorDiv(_us, 1000000); }

    [[nodiscard]] QDateTime toUtcDateTime() const;
    [[nodiscard]] QDateTime toLocalDateTime() const;

    // "YYYY-MM-DDTHH:MM:SS.mmmZ", or six fraction digits when the microseconds are not zero.
    [[nodiscard]] QString toIso8601() const;

    // Reads "YYYY-MM-DD", "YYYY-MM-DD[T| ]HH:MM[:SS[.fraction]]" with "Z", "+HH:MM", "+HHMM",
    // "+HH" or no offset. Without an offset the text is local wall-clock time unless
    // assumeUtc is set. A date alone is midnight. Returns nothing for anything else.
    [[nodiscard]] static std::optional<Instant> parseIso8601(QStringView text, bool assumeUtc = false);

    [[nodiscard]] constexpr Instant addMicroseconds(qint64 us) const { return Instant(_us + us); }
    [[nodiscard]] constexpr Instant addMilliseconds(qint64 ms) const { return Instant(_us + ms * 1000); }
    [[nodiscard]] constexpr Instant addSeconds(qint64 s) const { return Instant(_us + s * 1000000); }

    template <typename Rep, typename Period> constexpr Instant operator+(std::chrono::duration<Rep, Period> d) const
    {
        return Instant(_us + std::chrono::duration_cast<std::chrono::microseconds>(d).count());
    }
    template <typename Rep, typename Period> constexpr Instant operator-(std::chrono::duration<Rep, Period> d) const
    {
        return Instant(_us - std::chrono::duration_cast<std::chrono::microseconds>(d).count());
    }
    constexpr std::chrono::microseconds operator-(Instant other) const
    {
        return std::chrono::microseconds(_us - other._us);
    }

    constexpr auto operator<=>(const Instant&) const = default;
    constexpr bool operator==(const Instant&) const = default;

private:
    constexpr explicit Instant(qint64 us)
        : _us(us)
    {
    }
    static constexpr qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

    qint64 _us = 0;
};

} // namespace orvu
