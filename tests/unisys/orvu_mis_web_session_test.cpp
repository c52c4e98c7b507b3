/*
 * Checks how the client hands its cookies to a web view and takes them back. Preparing a target
 * signs in when needed and builds a snapshot from the jar, reconciling writes the web view's
 * cookies into the jar, and invalidating drops a target's host cookies. Tests either run these
 * steps against the fake campus or place cookies in the jar directly. The clock is fixed, so
 * expiry is decided to the microsecond.
 */
#include "unisys/unisys_test_support.h"

#include "core/clock.h"

namespace orvu {
namespace {

using test::FakeCampusSystems;
using test::FakeFault;
using test::FakeResponse;
using test::misFailureOf;
using test::OrvuMisClientPeer;
using namespace std::chrono_literals;

const QString kMisHost = QString::fromLatin1(FakeCampusSystems::kMisHost);
const QString kWebSessionFailed = QStringLiteral("学校系统会话建立失败，请稍后重试。");

// Builds a cookie as the jar holds it. The fields are filled by position, so the order must follow
// the struct. Without an expiry the cookie counts as live.
StoredWebCookie stored(const char* name, const char* value, const char* domain, const char* path, bool hostOnly,
    std::optional<Instant> expiresAt = std::nullopt)
{
    return StoredWebCookie { name, value, domain, path, hostOnly, true, false, std::nullopt, expiresAt };
}

// Builds a cookie as the web view would report it, acceptable to the reconcile as it stands. Tests
// then spoil one field at a time, so a refusal can be put down to that field.
WebSessionCookie reported(const QString& name, const QString& value, const QString& domain = kMisHost,
    const QString& path = QStringLiteral("/"))
{
    return WebSessionCookie { name, value, domain, path, true, true, true, std::nullopt, std::nullopt };
}

// The web sessions of a client whose clock stands still, so expiry can be placed exactly.
class OrvuMisWebSessions : public ::testing::Test {
protected:
    OrvuMisWebSessions()
        : clock(std::make_shared<FixedClock>(Instant::now()))
        , client(optionsWithClock())
        , peer(client)
    {
    }

    // Runs while the client is being constructed and reads both campus and clock, so those two
    // members must be declared before the client.
    OrvuMisClientOptions optionsWithClock()
    {
        OrvuMisClientOptions options = campus.clientOptions();
        options.clock = clock;
        return options;
    }
    WebSessionSnapshot prepare(OfficialWebTarget target)
    {
        return test::await(client.prepareOfficialWebSession(campus.password(), target, campus.userName()));
    }
    QStringList jar() const
    {
        QStringList lines;
        for (const StoredWebCookie& c : client.cookieJar().cookies()) {
            lines.append(c.name + "=" + c.value + "@" + c.domain + c.path);
        }
        return lines;
    }
    Instant now() const { return clock->now(); }

    FakeCampusSystems campus;
    std::shared_ptr<FixedClock> clock;
    OrvuMisClient client;
    OrvuMisClientPeer peer;
};

// The snapshot allows one exact origin and no whole domains, and its cookies are all narrowed to
// the target host. The portal is prepared afterwards on the same client to show that one password
// sign-in serves both targets.
TEST_F(OrvuMisWebSessions, PreparingTheMisHandsItsCookiesOverAsHostCookies)
{
    const WebSessionSnapshot snapshot = prepare(OfficialWebTarget::mis);
    EXPECT_EQ(snapshot.baseUrl(), "https://mis.campus.test");
    EXPECT_EQ(snapshot.allowedOrigins(), QStringList { "https://mis.campus.test" });
    EXPECT_TRUE(snapshot.allowedDomains().isEmpty());
    EXPECT_TRUE(snapshot.useEphemeralSession());
    ASSERT_EQ(snapshot.cookies().size(), 2);
    const WebSessionCookie& session = snapshot.cookies()[0];
    EXPECT_EQ(session.name, "JSESSIONID");
    EXPECT_EQ(session.domain, kMisHost);
    EXPECT_EQ(session.path, "/mis");
    EXPECT_TRUE(session.hostOnly && session.secure && session.httpOnly);
    // The university-domain route cookie goes to the web view as a cookie of the MIS host only.
    const WebSessionCookie& route = snapshot.cookies()[1];
    EXPECT_EQ(route.name, "ORVU_ROUTE");
    EXPECT_EQ(route.domain, kMisHost);
    EXPECT_TRUE(route.hostOnly);
    EXPECT_FALSE(route.httpOnly);
    EXPECT_EQ(campus.server().requestCount("/mis/sso/callback"), 1);

    // The shared route cookie is handed over again, this time as a cookie of the portal host,
    // while the MIS session cookie stays out.
    const WebSessionSnapshot portal = prepare(OfficialWebTarget::portal);
    EXPECT_EQ(portal.baseUrl(), "https://portal.campus.test");
    QStringList names;
    for (const WebSessionCookie& c : portal.cookies()) {
        names.append(c.name + "@" + c.domain);
    }
    EXPECT_EQ(names,
        (QStringList { "ORVU_ROUTE@portal.campus.test", "ecology_JSessionid@portal.campus.test",
            "languageidweaver@portal.campus.test" }));
    EXPECT_EQ(campus.passwordSignIns(), 1);
}

// The fake MIS now sets its session cookie for the whole university domain, so no cookie belongs
// to the MIS host itself. The client rebuilds the session once and then gives up with an error
// that may be retried and does not ask for a new sign-in.
TEST_F(OrvuMisWebSessions, OnlyAUniversityDomainCookieRebuildsOnceAndFails)
{
    campus.setMisCookies(FakeCampusSystems::MisCookies::domainOnly);
    const auto failure
        = misFailureOf(client.prepareOfficialWebSession(campus.password(), OfficialWebTarget::mis, campus.userName()));
    EXPECT_EQ(failure.message, kWebSessionFailed);
    EXPECT_TRUE(failure.retryable);
    EXPECT_FALSE(failure.reauthenticate);
    // The first open and the forced rebuild, through the sign-on that is still valid.
    EXPECT_EQ(campus.server().requestCount("/mis/sso/callback"), 2);
    EXPECT_EQ(campus.passwordSignIns(), 1);
    // What the ensure steps stored stays.
    EXPECT_TRUE(client.misSessionReady());
    EXPECT_TRUE(jar().join(' ').contains("ORVU_MIS_SESSION="));
}

// For the same name and path a host-only cookie beats one with the host as its domain, which beats
// one of a parent domain. Cookie a has its winner in the middle of the three, so neither keeping
// the first nor keeping the last would pass.
TEST_F(OrvuMisWebSessions, OneCookiePerNameAndPathRankedByHowCloselyItBelongsToTheHost)
{
    const Instant past = now().addMicroseconds(-1'000'000);
    const Instant later = now().addMicroseconds(3'600'000'000);
    // Cookie c appears with two paths and both are kept. The last four are left out: d has
    // expired, e belongs to another host, f has a path outside the MIS, and g belongs to a sibling
    // domain.
    const QList<StoredWebCookie> cookies {
        stored("a", "wide", "campus.test", "/", false),
        stored("a", "host", "mis.campus.test", "/", true),
        stored("a", "hostDomain", "mis.campus.test", "/", false),
        stored("b", "wide", "campus.test", "/", false),
        stored("b", "hostDomain", "mis.campus.test", "/", false),
        stored("b", "wide2", "campus.test", "/", false),
        stored("c", "wide", "campus.test", "/", false),
        stored("c", "mis", "campus.test", "/mis", false, later),
        stored("d", "gone", "mis.campus.test", "/", true, past),
        stored("e", "portal", "portal.campus.test", "/", true),
        stored("f", "elsewhere", "mis.campus.test", "/other", true),
        stored("g", "deeper", "edu.campus.test", "/", false),
    };
    for (const StoredWebCookie& cookie : cookies) {
        peer.addCookie(cookie);
    }
    QStringList handed;
    const WebSessionSnapshot snapshot = peer.officialWebSession(OfficialWebTarget::mis);
    for (const WebSessionCookie& c : snapshot.cookies()) {
        EXPECT_EQ(c.domain, kMisHost);
        EXPECT_TRUE(c.hostOnly);
        handed.append(c.name + "=" + c.value + c.path);
    }
    EXPECT_EQ(handed, (QStringList { "a=host/", "b=hostDomain/", "c=wide/", "c=mis/mis" }));
    EXPECT_TRUE(peer.hasTargetHostCookie(OfficialWebTarget::mis));
}

// This check is stricter than the handover: a live cookie of the parent domain is handed to the
// web view but does not prove that the host has a session of its own.
TEST_F(OrvuMisWebSessions, TargetHostCookiesMustBeLiveAndOfTheHostItself)
{
    peer.addCookie(stored("wide", "1", "campus.test", "/", false));
    peer.addCookie(stored("gone", "1", "mis.campus.test", "/", true, now().addMicroseconds(-1'000'000)));
    peer.addCookie(stored("path", "1", "mis.campus.test", "/elsewhere", true));
    EXPECT_FALSE(peer.hasTargetHostCookie(OfficialWebTarget::mis));
    // The one cookie handed over is wide; the other two fail on expiry and path.
    EXPECT_EQ(peer.officialWebSession(OfficialWebTarget::mis).cookies().size(), 1);

    peer.addCookie(stored("now", "1", "mis.campus.test", "/mis", true, now().addMicroseconds(1'000'000)));
    EXPECT_TRUE(peer.hasTargetHostCookie(OfficialWebTarget::mis));
    // The clock now stands exactly at the expiry time, which already counts as expired.
    clock->advance(1s);
    EXPECT_FALSE(peer.hasTargetHostCookie(OfficialWebTarget::mis));
}

TEST_F(OrvuMisWebSessions, ReconcileTakesBackOnlySoundHostCookies)
{
    prepare(OfficialWebTarget::mis);
    const bool misReady = client.misSessionReady();
    const QStringList before = jar();

    WebSessionCookie insecure = reported("insecure", "1");
    insecure.secure = false;
    WebSessionCookie shared = reported("shared", "1");
    shared.hostOnly = false;
    WebSessionCookie expired = reported("expired", "1");
    expired.expiresAt = now();
    // Each entry breaks one rule: foreign host, not secure, not host-only, expiring at this very
    // moment, semicolon in the path, relative path, name over 256 characters, value over 8192,
    // empty name. None raises an error; they are skipped and the jar stays as it was.
    const QList<WebSessionCookie> refused {
        reported("sso", "1", QString::fromLatin1(FakeCampusSystems::kSsoHost)),
        insecure,
        shared,
        expired,
        reported("semicolon", "1", kMisHost, "/mis;x"),
        reported("relative", "1", kMisHost, "mis"),
        reported(QString(257, 'n'), "1"),
        reported("long", QString(8193, 'v')),
        reported("", "1"),
    };
    test::await(client.reconcileOfficialWebSession(refused, OfficialWebTarget::mis));
    EXPECT_EQ(jar(), before);

    // Spaces, the leading dot and upper case are normalised away first, so this matches the stored
    // JSESSIONID on mis.campus.test with path /mis and replaces it.
    WebSessionCookie replacement = reported("JSESSIONID", "fromView", " .MIS.Campus.Test ", " /mis ");
    // This copy of the shared route cookie is missing from the expected jar below: taking it back
    // would leave a host copy beside the domain cookie it came from.
    WebSessionCookie route = reported("ORVU_ROUTE", "hostCopy");
    WebSessionCookie fresh = reported("fresh", "1");
    fresh.sameSite = QStringLiteral(" Lax ");
    fresh.httpOnly = false;
    fresh.expiresAt = now().addMicroseconds(60'000'000);
    // An unknown SameSite value is dropped, but the cookie itself is kept.
    WebSessionCookie odd = reported("odd", "1");
    odd.sameSite = QStringLiteral("sometimes");
    // Exactly at both length limits, and therefore accepted.
    WebSessionCookie longest = reported(QString(256, 'n'), QString(8192, 'v'));
    test::await(
        client.reconcileOfficialWebSession({ replacement, route, fresh, odd, longest }, OfficialWebTarget::mis));

    QStringList expected = before;
    // The replaced cookie leaves its old place and is appended at the end, followed by the new
    // ones in the order they were reported.
    expected.removeIf([](const QString& line) { return line.startsWith("JSESSIONID="); });
    expected << "JSESSIONID=fromView@mis.campus.test/mis"
             << "fresh=1@mis.campus.test/"
             << "odd=1@mis.campus.test/" << QString(256, 'n') + "=" + QString(8192, 'v') + "@mis.campus.test/";
    EXPECT_EQ(jar(), expected);
    // The position in the expected list serves as an index into the jar because the two were just
    // compared as equal.
    const StoredWebCookie& kept = client.cookieJar().cookies()[expected.indexOf("fresh=1@mis.campus.test/")];
    EXPECT_TRUE(kept.hostOnly && kept.secure);
    EXPECT_FALSE(kept.httpOnly);
    EXPECT_EQ(kept.sameSite, std::optional<QString>("lax"));
    EXPECT_EQ(kept.expiresAt, fresh.expiresAt);
    EXPECT_EQ(client.cookieJar().cookies()[expected.indexOf("odd=1@mis.campus.test/")].sameSite, std::nullopt);
    EXPECT_EQ(client.misSessionReady(), misReady);

    // The web view's session is the one the client goes on with.
    campus.server().clearLog();
    test::await(client.fetchTimetable(campus.password(), campus.userName()));
    // The very first request already carries the web view's cookie, so no new session was opened
    // before it.
    EXPECT_TRUE(campus.server().requests().first().header("cookie").contains("JSESSIONID=fromView"));
}

// A reconcile with a cookie queues behind the hanging request, while an empty one has nothing to
// write and returns at once, even after clearSession and dispose.
TEST_F(OrvuMisWebSessions, AnEmptyReconcileNeitherWaitsNorFailsAfterSignOut)
{
    campus.server().hostRoute(kMisHost, "GET", "/hang", FakeResponse::failure(FakeFault::hang));
    auto hanging = peer.request("GET", QUrl("https://mis.campus.test/hang"));
    ASSERT_TRUE(campus.server().waitForRequests(1));
    auto queued = client.reconcileOfficialWebSession({ reported("x", "1") }, OfficialWebTarget::mis);
    // Bounded far below the hanging request's 20 s limit: it fails only if the reconcile waits for it.
    EXPECT_NO_THROW(test::await(client.reconcileOfficialWebSession({}, OfficialWebTarget::mis), 5s))
        << "the empty reconcile waited behind the hanging request";

    client.clearSession();
    EXPECT_EQ(misFailureOf(client.reconcileOfficialWebSession({}, OfficialWebTarget::mis)).message, "<no error>");
    client.dispose();
    EXPECT_EQ(misFailureOf(std::move(hanging)).message, OrvuMisClient::kSessionChangedMessage);
    // The queued reconcile fails with the session it was meant for, and the empty jar below shows
    // that its cookie x was not stored.
    EXPECT_EQ(misFailureOf(std::move(queued)).message, OrvuMisClient::kSessionChangedMessage);
    EXPECT_EQ(campus.server().requests().size(), 1);
    EXPECT_EQ(misFailureOf(client.reconcileOfficialWebSession({}, OfficialWebTarget::mis)).message, "<no error>");
    EXPECT_TRUE(client.cookieJar().isEmpty());
}

// Cookies are dropped by exact domain, so the sign-on cookie, the shared route cookie and the
// portal's session survive, and only the MIS loses its ready state.
TEST_F(OrvuMisWebSessions, InvalidatingATargetForgetsOnlyItsHostCookies)
{
    prepare(OfficialWebTarget::portal);
    prepare(OfficialWebTarget::mis);
    test::await(client.invalidateOfficialWebSession(OfficialWebTarget::mis));
    EXPECT_FALSE(client.misSessionReady());
    EXPECT_TRUE(client.portalSessionReady());
    for (const StoredWebCookie& cookie : client.cookieJar().cookies()) {
        EXPECT_NE(cookie.domain, kMisHost) << cookie.name.toStdString();
    }
    const QString all = jar().join(' ');
    EXPECT_TRUE(all.contains("SSO_TGC=") && all.contains("ORVU_ROUTE=") && all.contains("ecology_JSessionid="));

    // The next preparation reopens the MIS through the sign-on that is still valid.
    EXPECT_FALSE(prepare(OfficialWebTarget::mis).cookies().isEmpty());
    EXPECT_EQ(campus.passwordSignIns(), 1);
    // One callback from the first preparation and one from the reopening, with no second password
    // sign-in.
    EXPECT_EQ(campus.server().requestCount("/mis/sso/callback"), 2);
}

} // namespace
} // namespace orvu
