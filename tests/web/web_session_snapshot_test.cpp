/*
 * Checks the values that carry a web session: a snapshot's defaults and its independence from the
 * lists it was built with, and the JSON form of a cookie, including key order, nulls and the
 * rounding of its expiry.
 */
#include "models/web/web_session_snapshot.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

TEST(WebSessionSnapshot, DefaultsAllowOnlyTheEntryUrl)
{
    const WebSessionSnapshot snapshot(QStringLiteral("https://ivelta.orvu.edu"), {});
    EXPECT_EQ(snapshot.baseUrl(), QStringLiteral("https://ivelta.orvu.edu"));
    EXPECT_TRUE(snapshot.cookies().isEmpty());
    EXPECT_EQ(snapshot.allowedOrigins(), QStringList { QStringLiteral("https://ivelta.orvu.edu") });
    EXPECT_TRUE(snapshot.allowedDomains().isEmpty());
    // Without options the base URL is the sole allowed origin, and no domain is allowed beyond it.
    EXPECT_FALSE(snapshot.useEphemeralSession());

    // Given origins replace the default, even an empty list.
    const WebSessionSnapshot none(QStringLiteral("https://a.edu"), {}, { .allowedOrigins = QStringList {} });
    EXPECT_TRUE(none.allowedOrigins().isEmpty());
}

TEST(WebSessionSnapshot, KeepsItsOwnCopiesOfTheLists)
{
    QList<WebSessionCookie> cookies { { .name = QStringLiteral("MoodleSession"), .value = QStringLiteral("abc") } };
    QStringList origins { QStringLiteral("https://mis.orvu.edu") };
    const WebSessionSnapshot snapshot(
        QStringLiteral("https://mis.orvu.edu"), cookies, { .allowedOrigins = origins, .useEphemeralSession = true });
    // Changes an element and appends to both source lists after construction; none of it may reach
    // the snapshot.
    cookies[0].value = QStringLiteral("changed");
    cookies.append(WebSessionCookie {});
    origins.append(QStringLiteral("https://evil.example"));
    ASSERT_EQ(snapshot.cookies().size(), 1);
    EXPECT_EQ(snapshot.cookies().first().value, QStringLiteral("abc"));
    EXPECT_EQ(snapshot.allowedOrigins(), QStringList { QStringLiteral("https://mis.orvu.edu") });
    EXPECT_TRUE(snapshot.useEphemeralSession());
}

TEST(WebSessionCookie, ToMapHasTheKeysInOrder)
{
    const WebSessionCookie cookie { .name = QStringLiteral("JSESSIONID"),
        .value = QStringLiteral("a=b;c"),
        .domain = QStringLiteral("mis.orvu.edu"),
        .path = QStringLiteral("/mis"),
        .hostOnly = true,
        .secure = true,
        .httpOnly = false,
        .sameSite = QStringLiteral("lax"),
        .expiresAt = Instant::fromMilliseconds(1767225600123) };
    // The text is compared byte for byte, so reordering the keys in toMap() fails here even if the
    // values stay right. The expiry is written in milliseconds since the epoch.
    EXPECT_EQ(dumpJson(cookie.toMap()),
        QByteArray(R"({"name":"JSESSIONID","value":"a=b;c","domain":"mis.orvu.edu","path":"/mis",)"
                   R"("hostOnly":true,"secure":true,"httpOnly":false,"sameSite":"lax","expiresAt":1767225600123})"));

    // Unset text fields become empty strings, whereas sameSite and expiresAt become null, so a
    // session cookie can be told from one that expires.
    const WebSessionCookie session { .name = QStringLiteral("s") };
    EXPECT_EQ(dumpJson(session.toMap()),
        QByteArray(R"({"name":"s","value":"","domain":"","path":"","hostOnly":false,"secure":false,)"
                   R"("httpOnly":false,"sameSite":null,"expiresAt":null})"));
}

TEST(WebSessionCookie, ExpiryIsFlooredToWholeMilliseconds)
{
    // Each pair holds microseconds in and milliseconds out. For -1500 the exact value is -1.5 ms,
    // which floors to -2; plain integer division would give -1.
    const std::pair<qint64, qint64> cases[] = {
        { 1500, 1 }, // 1.5 ms after the epoch
        { 1500000, 1500 }, // 1.5 s
        { 999, 0 },
        { 0, 0 },
        { -1, -1 }, // before the epoch rounds down, not towards zero
        { -1500, -2 },
        { 1767225600123999, 1767225600123 },
    };
    for (const auto& [microseconds, milliseconds] : cases) {
        const WebSessionCookie cookie { .expiresAt = Instant::fromMicroseconds(microseconds) };
        const Json map = cookie.toMap();
        // The type is checked first because get<qint64>() would also convert a floating-point
        // number without complaint.
        ASSERT_TRUE(map["expiresAt"].is_number_integer()) << microseconds;
        EXPECT_EQ(map["expiresAt"].get<qint64>(), milliseconds) << microseconds;
    }
}

} // namespace
} // namespace orvu
