#include "services/net/cookie_matching.h"
#include "services/net/set_cookie.h"
#include "services/net/stored_web_cookie.h"
#include "services/unisys/orvu_mis_cookie_jar.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

const Instant kNow = Instant::fromUnixSeconds(1'767'000'000);

SetCookie cookie(const char* line)
{
    auto parsed = SetCookie::parse(line);
    EXPECT_TRUE(parsed.has_value()) << line;
    return parsed.value_or(SetCookie {});
}

TEST(SetCookieParsing, ReadsAttributesCaseInsensitivelyAndKeepsTheLastOccurrence)
{
    const auto c = cookie(" JSESSIONID = abc=def ; path=/mis ; DOMAIN=.Orvu.EDU; secure; HttpOnly; SameSite=LAX;"
                          " Max-Age=60; Path=/mis/x; unknown=1");
    EXPECT_EQ(c.name, "JSESSIONID");
    EXPECT_EQ(c.value, "abc=def");
    EXPECT_EQ(c.domain, ".Orvu.EDU");
    EXPECT_EQ(c.path, "/mis/x");
    EXPECT_EQ(c.maxAgeSeconds, 60);
    EXPECT_TRUE(c.secure);
    EXPECT_TRUE(c.httpOnly);
    EXPECT_EQ(c.sameSite, "lax");

    const auto plain = cookie("a=");
    EXPECT_EQ(plain.value, "");
    EXPECT_FALSE(plain.domain || plain.path || plain.maxAgeSeconds || plain.expires || plain.sameSite);
    EXPECT_FALSE(plain.secure || plain.httpOnly);

    EXPECT_FALSE(SetCookie::parse("novalue").has_value());
    EXPECT_FALSE(SetCookie::parse("=v; Path=/").has_value());
    EXPECT_FALSE(cookie("a=1; SameSite=sometimes").sameSite.has_value());
    EXPECT_FALSE(cookie("a=1; Domain=").domain.has_value());
}

TEST(SetCookieParsing, MaxAgeOnlyWhenWellFormed)
{
    const struct {
        const char* line;
        std::optional<qint64> maxAge;
    } cases[] = {
        { "a=1; Max-Age=0", 0 },
        { "a=1; Max-Age=-5", -5 },
        { "a=1; Max-Age=+5", std::nullopt },
        { "a=1; Max-Age=5s", std::nullopt },
        { "a=1; Max-Age=", std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cookie(c.line).maxAgeSeconds, c.maxAge) << c.line;
    }
    EXPECT_GT(*cookie("a=1; Max-Age=99999999999999999999999").maxAgeSeconds, 0);
}

TEST(SetCookieParsing, CookieDatesInTheFormsServersSend)
{
    const Instant expected = Instant::fromUnixSeconds(1'798'761'600 + 3600 + 120 + 3); // 2027-01-01 01:02:03 UTC
    for (const char* text : { "Fri, 01 Jan 2027 01:02:03 GMT", "Friday, 01-Jan-27 01:02:03 GMT",
             "Fri Jan  1 01:02:03 2027", "1 jan 2027 1:2:3", "Fri, 01-Jan-2027 01:02:03GMT" }) {
        EXPECT_EQ(parseCookieDate(text), std::optional<Instant>(expected)) << text;
    }
    for (const char* text : { "", "tomorrow", "Fri, 31 Feb 2027 01:02:03 GMT", "Fri, 01 Jan 2027 25:00:00 GMT",
             "01 Jan 1600 00:00:00 GMT", "Fri, 01 Jan 2027" }) {
        EXPECT_FALSE(parseCookieDate(text).has_value()) << text;
    }
    EXPECT_EQ(cookie("a=1; Expires=Fri, 01 Jan 2027 01:02:03 GMT").expires, std::optional<Instant>(expected));
    EXPECT_FALSE(cookie("a=1; Expires=never").expires.has_value());
}

TEST(SetCookieParsing, SplitsHeaderValuesThatQtJoinedWithLineFeeds)
{
    const auto cookies = SetCookie::parseHeaderValues(
        { QByteArray("a=1; Path=/\nb=2; Expires=Fri, 01 Jan 2027 01:02:03 GMT, c=3\n\nbroken"), QByteArray("d=4") });
    ASSERT_EQ(cookies.size(), 3);
    EXPECT_EQ(cookies[0].name, "a");
    EXPECT_EQ(cookies[1].name, "b");
    EXPECT_TRUE(cookies[1].expires.has_value());
    EXPECT_EQ(cookies[2].name, "d");
}

TEST(CookieScope, AcceptanceByDomainAttributeAndTheConfiguredDomain)
{
    const struct {
        const char* host;
        const char* line;
        const char* configured;
        bool accepted;
        const char* domain;
        bool hostOnly;
    } cases[] = {
        { "mis.orvu.edu", "a=1", "orvu.edu", true, "mis.orvu.edu", true },
        { "MIS.Orvu.edu", "a=1", "", true, "mis.orvu.edu", true },
        { "mis.orvu.edu", "a=1; Domain=orvu.edu", "orvu.edu", true, "orvu.edu", false },
        { "mis.orvu.edu", "a=1; Domain=..ORVU.edu", " Orvu.Edu ", true, "orvu.edu", false },
        { "mis.orvu.edu", "a=1; Domain=mis.orvu.edu", "", true, "mis.orvu.edu", false },
        { "mis.orvu.edu", "a=1; Domain=orvu.edu", "", false, "", false },
        { "mis.orvu.edu", "a=1; Domain=edu", "orvu.edu", false, "", false },
        { "mis.orvu.edu", "a=1; Domain=sso.orvu.edu", "orvu.edu", false, "", false },
        { "mis.orvu.edu", "a=1; Domain=orvu.edu.", "orvu.edu", false, "", false },
        { "portal.example.org", "a=1; Domain=example.org", "orvu.edu", false, "", false },
        { "evilorvu.edu", "a=1; Domain=orvu.edu", "orvu.edu", false, "", false },
        { "a.mis.orvu.edu", "a=1; Domain=mis.orvu.edu", "orvu.edu", true, "mis.orvu.edu", false },
    };
    for (const auto& c : cases) {
        const QUrl uri(QStringLiteral("https://%1/mis/usr/index.do").arg(QLatin1String(c.host)));
        const auto stored = StoredWebCookie::fromCookie(cookie(c.line), uri, kNow, QString::fromLatin1(c.configured));
        ASSERT_EQ(stored.has_value(), c.accepted) << c.host << " " << c.line;
        if (stored) {
            EXPECT_EQ(stored->domain, c.domain) << c.line;
            EXPECT_EQ(stored->hostOnly, c.hostOnly) << c.line;
        }
    }
}

TEST(CookieScope, DefaultPathAndExpiry)
{
    const struct {
        const char* uri;
        const char* line;
        const char* path;
    } cases[] = {
        { "https://mis.orvu.edu", "a=1", "/" },
        { "https://mis.orvu.edu/", "a=1", "/" },
        { "https://mis.orvu.edu/index.do", "a=1", "/" },
        { "https://mis.orvu.edu/mis/usr/index.do", "a=1", "/mis/usr" },
        { "https://mis.orvu.edu/mis/usr/", "a=1", "/mis/usr" },
        { "https://mis.orvu.edu/mis/usr/index.do", "a=1; Path=relative", "/mis/usr" },
        { "https://mis.orvu.edu/mis/usr/index.do", "a=1; Path= /x ", "/x" },
    };
    for (const auto& c : cases) {
        const auto stored = StoredWebCookie::fromCookie(cookie(c.line), QUrl(c.uri), kNow, "orvu.edu");
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->path, c.path) << c.uri << " " << c.line;
    }

    const QUrl uri("https://mis.orvu.edu/");
    auto expiry = [&](const char* line) { return StoredWebCookie::fromCookie(cookie(line), uri, kNow, {})->expiresAt; };
    EXPECT_EQ(expiry("a=1; Expires=Fri, 01 Jan 2027 01:02:03 GMT; Max-Age=10"), kNow.addSeconds(10));
    EXPECT_EQ(expiry("a=1; Max-Age=10; Expires=Fri, 01 Jan 2027 01:02:03 GMT"), kNow.addSeconds(10));
    EXPECT_EQ(expiry("a=1; Max-Age=-1"), kNow.addSeconds(-1));
    EXPECT_FALSE(expiry("a=1").has_value());
    EXPECT_TRUE(expiry("a=1; Max-Age=99999999999999999999")->microsecondsSinceEpoch() > kNow.microsecondsSinceEpoch());
}

TEST(CookieScope, PathMatching)
{
    const struct {
        const char* request;
        const char* cookie;
        bool matches;
    } cases[] = {
        { "/mis", "/mis", true },
        { "/mis/x", "/mis", true },
        { "/mist", "/mis", false },
        { "/mis/", "/mis/", true },
        { "/mis/x", "/mis/", true },
        { "/mi", "/mis", false },
        { "", "/", true },
        { "/", "/", true },
        { "", "/mis", false },
        { "/MIS", "/mis", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cookiePathMatches(QString::fromLatin1(c.request), QString::fromLatin1(c.cookie)), c.matches)
            << c.request << " against " << c.cookie;
    }
    EXPECT_TRUE(cookieDomainMatches(u"mis.orvu.edu", u"orvu.edu"));
    EXPECT_TRUE(cookieDomainMatches(u"orvu.edu", u"orvu.edu"));
    EXPECT_FALSE(cookieDomainMatches(u"misorvu.edu", u"orvu.edu"));
    EXPECT_FALSE(cookieDomainMatches(u"orvu.edu", u"mis.orvu.edu"));
}

TEST(OrvuMisCookieJarTest, SendsInJarOrderWithDomainAndHostRulesAndSecureOnlyOverHttps)
{
    OrvuMisCookieJar jar("orvu.edu");
    jar.store({ cookie("shared=1; Domain=orvu.edu; Path=/"), cookie("misOnly=2; Path=/"),
                  cookie("sec=3; Secure; Path=/"), cookie("deep=4; Path=/mis") },
        QUrl("https://mis.orvu.edu/mis/usr/index.do"), kNow);
    jar.store({ cookie("shared=sso; Path=/") }, QUrl("https://sso.orvu.edu/"), kNow);

    EXPECT_EQ(jar.cookieHeader(QUrl("https://mis.orvu.edu/mis/student/tts/timetable_min.do"), kNow),
        "shared=1; misOnly=2; sec=3; deep=4");
    EXPECT_EQ(jar.cookieHeader(QUrl("https://mis.orvu.edu/mist"), kNow), "shared=1; misOnly=2; sec=3");
    EXPECT_EQ(jar.cookieHeader(QUrl("http://mis.orvu.edu/mis"), kNow), "shared=1; misOnly=2; deep=4");
    // A host cookie and a domain cookie of one name are both sent.
    EXPECT_EQ(jar.cookieHeader(QUrl("https://sso.orvu.edu/auth"), kNow), "shared=1; shared=sso");
    EXPECT_EQ(jar.cookieHeader(QUrl("https://portal.orvu.edu"), kNow), "shared=1");
    EXPECT_EQ(jar.cookieHeader(QUrl("https://mis.example.org/"), kNow), "");
}

TEST(OrvuMisCookieJarTest, ReplacesByIdentityAndMaxAgeZeroDeletes)
{
    OrvuMisCookieJar jar("orvu.edu");
    const QUrl mis("https://mis.orvu.edu/mis/usr/index.do");
    jar.store({ cookie("a=1; Path=/"), cookie("b=1; Path=/"), cookie("a=dom; Domain=orvu.edu; Path=/") }, mis, kNow);
    jar.store({ cookie("a=2; Path=/") }, mis, kNow);
    EXPECT_EQ(jar.cookieHeader(mis, kNow), "b=1; a=dom; a=2");

    jar.store({ cookie("a=x; Path=/; Max-Age=0"), cookie("b=x; Path=/other; Max-Age=0") }, mis, kNow);
    EXPECT_EQ(jar.cookieHeader(mis, kNow), "b=1; a=dom");
    jar.store({ cookie("b=x; Path=/; Expires=Thu, 01 Jan 1970 00:00:01 GMT") }, mis, kNow);
    EXPECT_EQ(jar.cookieHeader(mis, kNow), "a=dom");
    ASSERT_EQ(jar.cookies().size(), 1);

    jar.store({ cookie("short=1; Path=/; Max-Age=5") }, mis, kNow);
    EXPECT_EQ(jar.cookieHeader(mis, kNow.addSeconds(4)), "a=dom; short=1");
    EXPECT_EQ(jar.cookieHeader(mis, kNow.addSeconds(5)), "a=dom");
}

} // namespace
} // namespace orvu
