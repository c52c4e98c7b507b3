/*
 * Checks how the repository reads the registry's index page, settles the addresses of two PDFs and
 * downloads them, using a fake site that records its requests. loadBundle() only settles the
 * addresses, while load() goes on to fetch both documents. An index that cannot be used is no
 * error, because fixed fallback addresses take its place; a document that fails is tried once more
 * at its own fallback address, and only then does the load fail. The address check and the index
 * parser are also called directly, without any network. Most tests walk through a table, and where
 * requests are counted each row builds its own site so the counts start at zero.
 */
#include "services/calendar/academic_calendar_service.h"

#include "fakes/fake_registry_site.h"
#include "support/async_test.h"
#include "support/error_message.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvu {

// Lets GoogleTest print a readable bundle when a comparison fails. GoogleTest finds it through the
// namespace of its argument, so it has to stay in orvu beside the type and outside the unnamed
// namespace below.
void PrintTo(const AcademicCalendarBundle& bundle, std::ostream* out)
{
    *out << bundle.title.toStdString() << " | " << bundle.academicCalendar.title.toStdString() << " <"
         << bundle.academicCalendar.uri.toString().toStdString() << "> | " << bundle.classSchedule.title.toStdString()
         << " <" << bundle.classSchedule.uri.toString().toStdString() << ">";
}

namespace {

using namespace std::chrono_literals;
using Repository = OfficialAcademicCalendarRepository;
using test::FakeRegistrySite;
using test::FakeRequest;
using test::FakeResponse;

// Builds a repository whose clients come from the given site. The first limit covers the wait for
// an answer, the second the reading of the body. Tests about silence pass short limits so that
// they end quickly.
Repository repositoryFor(const FakeRegistrySite& site, std::chrono::milliseconds responseLimit = 20s,
    std::chrono::milliseconds bodyLimit = 30s)
{
    return Repository({ site.clientFactory(), responseLimit, bodyLimit });
}

QUrl siteUrl(const QString& path) { return QUrl(FakeRegistrySite::siteUrl(path)); }

// The message load() fails with, or "<no error>".
QString loadFailure(const Repository& repository)
{
    // When a load succeeds against expectation the marker text comes back, so the comparison with
    // the expected message fails with a readable difference.
    return test::errorMessageOf([&] { (void)test::await(repository.load()); });
}

// Points the index's calendar link at `path`, a document whose fallback is itself, so one download
// decides the outcome.
void linkCalendarTo(FakeRegistrySite& site, const QString& href)
{
    // The handler runs after this function has returned, so it keeps its own copy of the address.
    // The schedule link stays the usual one, which leaves the calendar as the only document whose
    // outcome changes.
    site.server().hostRoute(FakeRegistrySite::kHost, "GET", FakeRegistrySite::kIndexPath, [href](const FakeRequest&) {
        return FakeResponse::html(
            FakeRegistrySite::indexPage(href, FakeRegistrySite::siteUrl(FakeRegistrySite::kLinkedSchedulePath)));
    });
}

TEST(OfficialAcademicCalendarRepository, downloadsTheTwoDocumentsTheIndexLinks)
{
    FakeRegistrySite site;
    // The temporary repository lives until the end of the full expression, so it still exists
    // while await() runs the load.
    const AcademicCalendarSnapshot snapshot = test::await(repositoryFor(site).load());

    EXPECT_EQ(snapshot.bundle.title, QStringLiteral("Semester 1 of AY2026-27"));
    EXPECT_EQ(snapshot.bundle.academicCalendar.title, QStringLiteral("Academic Calendar for S1 of AY2026-27.pdf"));
    EXPECT_EQ(snapshot.bundle.classSchedule.title, QStringLiteral("Class Schedule for S1 of AY2026-27.pdf"));
    EXPECT_EQ(snapshot.bundle.academicCalendar.uri, siteUrl(FakeRegistrySite::kLinkedCalendarPath));
    // "../../attachment/file/…" relative to the index page.
    EXPECT_EQ(snapshot.bundle.classSchedule.uri, siteUrl(FakeRegistrySite::kLinkedSchedulePath));
    EXPECT_EQ(snapshot.academicCalendarPdf, site.calendarPdf);
    EXPECT_EQ(snapshot.classSchedulePdf, site.schedulePdf);
    // Both linked addresses worked, so neither fallback may be asked.
    EXPECT_EQ(site.requestCount(FakeRegistrySite::kFallbackCalendarPath), 0);
    EXPECT_EQ(site.requestCount(FakeRegistrySite::kFallbackSchedulePath), 0);

    const auto index = site.server().requestsTo(FakeRegistrySite::kIndexPath);
    // Stops the test before index[0] is read, which would be out of range on an empty list.
    ASSERT_EQ(index.size(), 1);
    EXPECT_EQ(index[0].host, FakeRegistrySite::kHost);
    // The index and the documents are requested with different Accept headers: HTML here, PDF
    // further down.
    EXPECT_EQ(index[0].header("Accept"), QByteArray("text/html,application/xhtml+xml"));
    const auto pdf = site.server().requestsTo(FakeRegistrySite::kLinkedCalendarPath);
    ASSERT_EQ(pdf.size(), 1);
    EXPECT_EQ(pdf[0].header("Accept"), QByteArray("application/pdf"));
    EXPECT_FALSE(pdf[0].hasHeader("Cookie"));
}

TEST(OfficialAcademicCalendarRepository, loadBundleGivesTheLinkedAddresses)
{
    FakeRegistrySite site;
    const AcademicCalendarBundle bundle = test::await(repositoryFor(site).loadBundle());
    EXPECT_EQ(bundle.academicCalendar.uri, siteUrl(FakeRegistrySite::kLinkedCalendarPath));
    EXPECT_EQ(bundle.classSchedule.uri, siteUrl(FakeRegistrySite::kLinkedSchedulePath));
    // Finding the addresses takes the index alone, so the calendar itself must not have been
    // requested.
    EXPECT_EQ(site.requestCount(FakeRegistrySite::kLinkedCalendarPath), 0);
}

TEST(OfficialAcademicCalendarRepository, addressCheck)
{
    FakeRegistrySite site;
    struct Case {
        const char* uri;
        // Passed on as the second argument of the check. When set, the path must also end in .pdf,
        // in upper or lower case; the index page is accepted only because its row leaves this off.
        bool pdf;
        // True where the check must let the address through, false where it must throw.
        bool trusted;
    };
    // An address passes only with https, the exact host and the default port, whether that port is
    // written out or not. The host is compared as a whole and without regard to case, so extra
    // text before or after it is refused. User information, a query and a fragment are refused
    // even when empty, as in a.pdf? or a.pdf# with nothing after the sign. A relative address
    // fails because it has no scheme or host.
    const Case cases[] = {
        { "https://registry.campus.test/attachment/file/a.pdf", true, true },
        { "https://REGISTRY.campus.test/attachment/file/A.PDF", true, true },
        { "https://registry.campus.test:443/attachment/file/a.pdf", true, true },
        { "https://registry.campus.test/current_students/index.htm", false, true },
        { "http://registry.campus.test/attachment/file/a.pdf", true, false },
        { "ftp://registry.campus.test/attachment/file/a.pdf", true, false },
        { "https://www.campus.test/attachment/file/a.pdf", true, false },
        { "https://registry.campus.test.evil.test/attachment/file/a.pdf", true, false },
        { "https://evilregistry.campus.test/attachment/file/a.pdf", true, false },
        { "https://registry.campus.test:8443/attachment/file/a.pdf", true, false },
        { "https://user@registry.campus.test/attachment/file/a.pdf", true, false },
        { "https://user:pw@registry.campus.test/attachment/file/a.pdf", true, false },
        { "https://@registry.campus.test/attachment/file/a.pdf", true, false },
        { "https://registry.campus.test/attachment/file/a.pdf?v=2", true, false },
        { "https://registry.campus.test/attachment/file/a.pdf?", true, false },
        { "https://registry.campus.test/attachment/file/a.pdf#page=2", true, false },
        { "https://registry.campus.test/attachment/file/a.pdf#", true, false },
        { "https://registry.campus.test/attachment/file/a.htm", true, false },
        { "https://registry.campus.test/attachment/file/a.pdf.exe", true, false },
        { "/attachment/file/a.pdf", true, false },
    };
    for (const Case& c : cases) {
        // QUrl keeps an empty query or fragment apart from a missing one, which the rows ending in
        // a bare ? or # depend on.
        const QUrl uri = QUrl::fromEncoded(c.uri);
        const QString message = test::errorMessageOf([&] { (void)Repository::requireOfficialUri(uri, c.pdf); });
        EXPECT_EQ(message, c.trusted ? QStringLiteral("<no error>") : QStringLiteral("学校文件地址不受信任。"))
            << c.uri;
    }
}

TEST(OfficialAcademicCalendarRepository, indexLinks)
{
    FakeRegistrySite site;
    // Relative links are resolved against this address, so the expected results below depend on
    // its folder.
    const QUrl base = Repository::indexUri();
    EXPECT_EQ(base, siteUrl(FakeRegistrySite::kIndexPath));
    // The link text, not the file name, decides which document a link stands for. The two texts
    // here also show that the ending may be .pdf or (PDF).
    const QString calendarLink
        = QStringLiteral("<a href='/attachment/file/c.pdf'>Academic Calendar for S1 of AY2026-27.pdf</a>");
    const QString scheduleLink = QStringLiteral("<a href='s.pdf'>Class Schedule for S1 of AY2026-27 (PDF)</a>");
    struct Case {
        const char* name;
        QString html;
        QString calendar; // expected addresses, or the error
        QString schedule;
        // Empty where the index must parse. Otherwise the two address fields are left empty and
        // not compared.
        QString error;
    };
    // The bare name s.pdf lands in the index page's own folder. By the same rule
    // ../../attachment/file/name.pdf climbs out of student_handbook and current_students and
    // becomes /attachment/file/name.pdf.
    const QString resolvedSchedule
        = FakeRegistrySite::siteUrl(QStringLiteral("/current_students/student_handbook/s.pdf"));
    const QString resolvedCalendar = FakeRegistrySite::siteUrl(QStringLiteral("/attachment/file/c.pdf"));
    // Link texts match regardless of case and with underscores for spaces, and the last match
    // wins. A link with a blank or missing address is passed over as if it were not there. Two
    // errors are told apart: the not-found message when either document has no matching link, and
    // the address message when a matching link points somewhere that is refused. The second kind
    // is not skipped in favour of another link.
    const Case cases[] = {
        { "both links", calendarLink + scheduleLink, resolvedCalendar, resolvedSchedule, {} },
        { "relative parent link",
            calendarLink
                + QStringLiteral("<a href='../../attachment/file/name.pdf'>class schedule for s1 of ay2026-27.pdf</a>"),
            resolvedCalendar, FakeRegistrySite::siteUrl(QStringLiteral("/attachment/file/name.pdf")), {} },
        { "a later link replaces an earlier one",
            calendarLink + scheduleLink
                + QStringLiteral("<a href='/attachment/file/c2.pdf'>ACADEMIC_CALENDAR_FOR_S1_OF_AY2026-27.PDF</a>"),
            FakeRegistrySite::siteUrl(QStringLiteral("/attachment/file/c2.pdf")), resolvedSchedule, {} },
        { "empty links are skipped",
            calendarLink + scheduleLink + QStringLiteral("<a href='  '>Academic Calendar for S1 of AY2026-27.pdf</a>"),
            resolvedCalendar, resolvedSchedule, {} },
        { "links without href are skipped",
            calendarLink + QStringLiteral("<a>Class Schedule for S1 of AY2026-27.pdf</a>"), {}, {},
            QStringLiteral("官网未找到本学期校历文件。") },
        { "schedule missing", calendarLink, {}, {}, QStringLiteral("官网未找到本学期校历文件。") },
        { "another semester",
            QStringLiteral("<a href='/a.pdf'>Academic Calendar for S2 of AY2026-27.pdf</a>") + scheduleLink, {}, {},
            QStringLiteral("官网未找到本学期校历文件。") },
        { "link to another host",
            QStringLiteral("<a href='https://files.campus.test/c.pdf'>Academic Calendar for S1 of AY2026-27.pdf</a>")
                + scheduleLink,
            {}, {}, QStringLiteral("学校文件地址不受信任。") },
        { "plain http link",
            calendarLink
                + QStringLiteral(
                    "<a href='http://registry.campus.test/s.pdf'>Class Schedule for S1 of AY2026-27.pdf</a>"),
            {}, {}, QStringLiteral("学校文件地址不受信任。") },
        { "link that is no PDF",
            calendarLink + QStringLiteral("<a href='/schedule.htm'>Class Schedule for S1 of AY2026-27.pdf</a>"), {}, {},
            QStringLiteral("学校文件地址不受信任。") },
        { "link with user information",
            calendarLink
                + QStringLiteral(
                    "<a href='https://a:b@registry.campus.test/s.pdf'>Class Schedule for S1 of AY2026-27.pdf</a>"),
            {}, {}, QStringLiteral("学校文件地址不受信任。") },
    };
    for (const Case& c : cases) {
        const QString html = QStringLiteral("<html><body>") + c.html + QStringLiteral("</body></html>");
        try {
            const AcademicCalendarBundle bundle = Repository::parseAcademicCalendarIndex(html, base);
            // Reached only when parsing succeeds, so a row that expects an error fails here.
            EXPECT_TRUE(c.error.isEmpty()) << c.name;
            EXPECT_EQ(bundle.academicCalendar.uri, QUrl(c.calendar)) << c.name;
            EXPECT_EQ(bundle.classSchedule.uri, QUrl(c.schedule)) << c.name;
            EXPECT_EQ(bundle.title, QStringLiteral("Semester 1 of AY2026-27")) << c.name;
        } catch (const AcademicCalendarException& error) {
            // A row that expects success has an empty error, so an exception fails this comparison
            // and its message is shown.
            EXPECT_EQ(error.message(), c.error) << c.name;
        }
    }
}

TEST(OfficialAcademicCalendarRepository, anUnreadableIndexGivesTheFallbackBundle)
{
    struct Case {
        const char* name;
        // A function and not a finished response, so an answer is built for each request. Every
        // row reads the index twice, once through loadBundle() and once through load().
        std::function<FakeResponse()> index;
    };
    // The rows cover error statuses, pages without usable links, a body one byte over the size
    // limit, a redirect to another host and faults of the connection. All of them must lead to the
    // same fallback bundle, without an error reaching the caller.
    const Case cases[] = {
        { "404", [] { return FakeResponse::withStatus(404, "missing"); } },
        { "503", [] { return FakeResponse::withStatus(503); } },
        { "no links", [] { return FakeResponse::html("<html><body><p>Soon.</p></body></html>"); } },
        { "calendar link to another host",
            [] {
                // One refused link discards the whole index. The schedule link here is acceptable
                // on its own, yet the result must equal the complete fallback bundle and not a
                // mixture.
                return FakeResponse::html(
                    FakeRegistrySite::indexPage(QStringLiteral("https://www.campus.test/attachment/file/c.pdf"),
                        QStringLiteral("/attachment/file/s.pdf")));
            } },
        { "empty", [] { return FakeResponse::ok({}, "text/html"); } },
        { "too large", [] { return FakeResponse::html(QByteArray(Repository::indexSizeLimit + 1, 'a')); } },
        { "redirect away", [] { return FakeResponse::redirect("https://www.campus.test/calendar.htm"); } },
        { "reset", [] { return FakeResponse::failure(test::FakeFault::reset); } },
        { "no answer in time", [] { return FakeResponse::failure(test::FakeFault::hang); } },
    };
    for (const Case& c : cases) {
        FakeRegistrySite site;
        const AcademicCalendarBundle fallback = Repository::fallbackAcademicCalendarBundle();
        EXPECT_EQ(fallback.academicCalendar.uri, siteUrl(FakeRegistrySite::kFallbackCalendarPath));
        // The handler refers to the table row, which outlives the site created inside the loop.
        site.server().hostRoute(FakeRegistrySite::kHost, "GET", FakeRegistrySite::kIndexPath,
            [&c](const FakeRequest&) { return c.index(); });
        // The row that never answers has to run into the response limit, and does so twice, so 500
        // ms keeps it short.
        const Repository repository = repositoryFor(site, 500ms);
        EXPECT_EQ(test::await(repository.loadBundle()), fallback) << c.name;

        // load() takes the fallback addresses and succeeds.
        const AcademicCalendarSnapshot snapshot = test::await(repository.load());
        EXPECT_EQ(snapshot.bundle, fallback) << c.name;
        EXPECT_EQ(snapshot.academicCalendarPdf, site.calendarPdf) << c.name;
        EXPECT_EQ(snapshot.classSchedulePdf, site.schedulePdf) << c.name;
        // With the fallback bundle in use, the address the index would normally have linked is
        // never requested.
        EXPECT_EQ(site.requestCount(FakeRegistrySite::kLinkedCalendarPath), 0) << c.name;
    }
    // Nobody answering at all is no failure either.
    test::FakeRegistrySite site;
    const AcademicCalendarBundle fallback = Repository::fallbackAcademicCalendarBundle();
    // This factory sends its clients to a local port instead of the fake site, so the index
    // request fails at the connection itself, before any HTTP answer.
    Repository unreachable({ [] {
        auto base = std::make_unique<BaseHttpClient>();
        base->manager().setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1));
        return std::make_unique<HttpClient>(std::move(base));
    } });
    EXPECT_EQ(test::await(unreachable.loadBundle()), fallback);
}

TEST(OfficialAcademicCalendarRepository, aFailedDocumentIsFetchedFromItsFallbackAddress)
{
    struct Case {
        const char* name;
        FakeResponse linked;
    };
    // A document can fail by its status, by content that is not a PDF, by an empty body or by a
    // broken connection. The HTML row answers with success, so the status alone does not decide.
    const Case cases[] = {
        { "404", FakeResponse::withStatus(404, "<html>Not found</html>", "text/html") },
        { "an HTML page instead of the PDF", FakeResponse::html("<html><body>Moved to the new site</body></html>") },
        { "empty", FakeResponse::ok({}, "application/pdf") },
        { "reset", FakeResponse::failure(test::FakeFault::reset) },
    };
    for (const Case& c : cases) {
        FakeRegistrySite site;
        // Only the linked schedule address is broken. The fallback keeps the site's normal answer.
        site.server().hostRoute(FakeRegistrySite::kHost, "GET", FakeRegistrySite::kLinkedSchedulePath, c.linked);
        const AcademicCalendarSnapshot snapshot = test::await(repositoryFor(site).load());
        EXPECT_EQ(snapshot.classSchedulePdf, site.schedulePdf) << c.name;
        EXPECT_EQ(snapshot.academicCalendarPdf, site.calendarPdf) << c.name;
        // The bundle still names the linked address.
        EXPECT_EQ(snapshot.bundle.classSchedule.uri, siteUrl(FakeRegistrySite::kLinkedSchedulePath)) << c.name;
        // Qt sends an idempotent request again by itself when the connection is reset.
        EXPECT_GE(site.requestCount(FakeRegistrySite::kLinkedSchedulePath), 1) << c.name;
        // The fallback is asked exactly once, and the next check shows that it is chosen per
        // document: the calendar arrived from its linked address and needs none.
        EXPECT_EQ(site.requestCount(FakeRegistrySite::kFallbackSchedulePath), 1) << c.name;
        EXPECT_EQ(site.requestCount(FakeRegistrySite::kFallbackCalendarPath), 0) << c.name;
    }
}

TEST(OfficialAcademicCalendarRepository, aDocumentFailingAtBothAddressesFailsTheLoad)
{
    struct Case {
        const char* name;
        FakeResponse answer;
        QString message;
    };
    // An empty body has its own message and is not reported as a wrong type. The start of a PDF
    // signature is not enough either: the four bytes %PDF are refused although they are announced
    // as a PDF.
    const Case cases[] = {
        { "404", FakeResponse::withStatus(404), QStringLiteral("学校文件返回 HTTP 404。") },
        { "500", FakeResponse::withStatus(500), QStringLiteral("学校文件返回 HTTP 500。") },
        { "HTML page", FakeResponse::html("<!DOCTYPE html><html></html>"), QStringLiteral("学校返回的内容不是 PDF。") },
        { "four bytes of a PDF", FakeResponse::ok("%PDF", "application/pdf"),
            QStringLiteral("学校返回的内容不是 PDF。") },
        { "empty", FakeResponse::ok({}, "application/pdf"), QStringLiteral("学校文件内容为空。") },
    };
    for (const Case& c : cases) {
        FakeRegistrySite site;
        // Both addresses give the same answer, so the expected message is the same whichever
        // attempt it is taken from.
        site.server().hostRoute(FakeRegistrySite::kHost, "GET", FakeRegistrySite::kLinkedCalendarPath, c.answer);
        site.server().hostRoute(FakeRegistrySite::kHost, "GET", FakeRegistrySite::kFallbackCalendarPath, c.answer);
        EXPECT_EQ(loadFailure(repositoryFor(site)), c.message) << c.name;
        EXPECT_EQ(site.requestCount(FakeRegistrySite::kFallbackCalendarPath), 1) << c.name;
        // The other document ran to its end over the same client.
        EXPECT_EQ(site.requestCount(FakeRegistrySite::kLinkedSchedulePath), 1) << c.name;
    }
}

TEST(OfficialAcademicCalendarRepository, aLinkEqualToItsFallbackIsTriedOnce)
{
    FakeRegistrySite site;
    // The linked and the fallback address are now the same, so a second attempt would only repeat
    // the first. Many tests below rely on this, because a single download then decides the outcome
    // and nothing hides its error.
    linkCalendarTo(site, FakeRegistrySite::siteUrl(FakeRegistrySite::kFallbackCalendarPath));
    site.server().hostRoute(
        FakeRegistrySite::kHost, "GET", FakeRegistrySite::kFallbackCalendarPath, FakeResponse::withStatus(410));
    // The message carries the status the server sent, here 410.
    EXPECT_EQ(loadFailure(repositoryFor(site)), QStringLiteral("学校文件返回 HTTP 410。"));
    EXPECT_EQ(site.requestCount(FakeRegistrySite::kFallbackCalendarPath), 1);
}

TEST(OfficialAcademicCalendarRepository, redirects)
{
    const QString untrusted = QStringLiteral("学校文件地址不受信任。");
    const QString invalid = QStringLiteral("学校文件重定向无效。");
    struct Case {
        const char* name;
        // The hop's position in the list decides which address sends it: the first belongs to the
        // start, the second to r1.pdf and so on. Each location therefore has to name the next
        // rN.pdf for the chain to continue.
        QList<QByteArray> locations; // each hop's Location, "" for none
        // Used for every hop of the row.
        int status;
        QString message; // empty: the PDF arrives
    };
    // Up to three redirects are followed and a fourth fails. The first row mixes an absolute path,
    // a relative name and a full address, so each hop must be resolved against the address that
    // sent it: r2.pdf sent by /attachment/file/r1.pdf means /attachment/file/r2.pdf. Targets go
    // through the same address check as links, including the .pdf ending. Status 300 is reported
    // as an ordinary failure even though it comes with a Location.
    const Case cases[] = {
        { "three in a row",
            { "/attachment/file/r1.pdf", "r2.pdf", FakeRegistrySite::siteUrl("/attachment/file/r3.pdf").toUtf8() }, 302,
            {} },
        { "each status", { "/attachment/file/r1.pdf" }, 301, {} },
        { "303", { "/attachment/file/r1.pdf" }, 303, {} },
        { "307", { "/attachment/file/r1.pdf" }, 307, {} },
        { "308", { "/attachment/file/r1.pdf" }, 308, {} },
        { "a fourth fails",
            { "/attachment/file/r1.pdf", "/attachment/file/r2.pdf", "/attachment/file/r3.pdf",
                "/attachment/file/r4.pdf" },
            302, invalid },
        { "no location", { "" }, 302, invalid },
        { "to plain http", { "http://registry.campus.test/attachment/file/r1.pdf" }, 302, untrusted },
        { "to another host", { "https://www.campus.test/attachment/file/r1.pdf" }, 302, untrusted },
        { "to another port", { "https://registry.campus.test:8443/attachment/file/r1.pdf" }, 302, untrusted },
        { "to an address with a query", { "/attachment/file/r1.pdf?token=1" }, 302, untrusted },
        { "to a page that is no PDF", { "/attachment/file/moved.htm" }, 302, untrusted },
        { "300 is no redirect", { "/attachment/file/r1.pdf" }, 300, QStringLiteral("学校文件返回 HTTP 300。") },
    };
    for (const Case& c : cases) {
        FakeRegistrySite site;
        // The chain starts at the fallback address itself, so its outcome is the load's.
        const QString start = FakeRegistrySite::kFallbackCalendarPath;
        linkCalendarTo(site, FakeRegistrySite::siteUrl(start));
        // hops[i] answers with locations[i]; the last hop's target serves the PDF.
        QStringList hops { start };
        // With three locations the hops are the start, r1, r2 and r3. The first three redirect,
        // and r3 serves the PDF.
        for (int i = 1; i <= c.locations.size(); ++i) {
            hops.append(QStringLiteral("/attachment/file/r%1.pdf").arg(i));
        }
        for (int i = 0; i < c.locations.size(); ++i) {
            FakeResponse redirect = FakeResponse::withStatus(c.status, "moved");
            // An empty entry leaves the header out altogether; it does not send one without a
            // value.
            if (!c.locations[i].isEmpty()) {
                redirect.header("Location", c.locations[i]);
            }
            site.server().hostRoute(FakeRegistrySite::kHost, "GET", hops[i], redirect);
        }
        // The end of the chain would serve a good PDF in the failing rows too. In the four-hop
        // row, then, only the number of redirects can be the cause of the failure.
        site.server().hostRoute(
            FakeRegistrySite::kHost, "GET", hops.last(), FakeResponse::ok(site.calendarPdf, "application/pdf"));
        const Repository repository = repositoryFor(site);
        if (c.message.isEmpty()) {
            const AcademicCalendarSnapshot snapshot = test::await(repository.load());
            EXPECT_EQ(snapshot.academicCalendarPdf, site.calendarPdf) << c.name;
            EXPECT_EQ(site.requestCount(hops.last()), 1) << c.name;
        } else {
            EXPECT_EQ(loadFailure(repository), c.message) << c.name;
            // The limit takes effect before the fourth target is requested, not after it has
            // answered.
            EXPECT_EQ(site.requestCount(QStringLiteral("/attachment/file/r4.pdf")), 0) << c.name;
        }
        // Nothing left the registry office's site.
        for (const FakeRequest& request : site.server().requests()) {
            EXPECT_EQ(request.host, FakeRegistrySite::kHost) << c.name;
        }
    }
}

TEST(OfficialAcademicCalendarRepository, sizeLimits)
{
    // An announced length above the limit fails without keeping the body.
    {
        FakeRegistrySite site;
        linkCalendarTo(site, FakeRegistrySite::siteUrl(FakeRegistrySite::kFallbackCalendarPath));
        QByteArray big = site.calendarPdf;
        // Padding with spaces keeps the beginning of a real PDF, so the size is the only thing
        // wrong with the body.
        big.resize(30 * 1024 * 1024, ' ');
        site.server().hostRoute(FakeRegistrySite::kHost, "GET", FakeRegistrySite::kFallbackCalendarPath,
            FakeResponse::ok(big, "application/pdf"));
        EXPECT_EQ(loadFailure(repositoryFor(site)), QStringLiteral("学校文件超过允许大小。"));
    }
    // Without an announced length, reading stops once the running total passes the limit.
    {
        FakeRegistrySite site;
        linkCalendarTo(site, FakeRegistrySite::siteUrl(FakeRegistrySite::kFallbackCalendarPath));
        FakeResponse streamed = FakeResponse::streaming("application/pdf");
        // The response and its copies share one stream, so the test can still ask about it after
        // the load has ended.
        const std::shared_ptr<test::FakeStream> stream = streamed.stream;
        const QByteArray piece(1024 * 1024, 'x');
        stream->write("%PDF-1.7\n");
        // Sends 26 pieces of 1 MiB, 5 ms apart, after the 9 bytes of the header line, 27,262,985
        // bytes in all. The size limit must lie below that for the load to stop here; if it is
        // raised, more pieces are needed.
        for (int i = 0; i < 26; ++i) {
            stream->writeAfter(std::chrono::milliseconds(5 * i), piece);
        }
        stream->writeAfter(10s, piece); // never reached: the client stops first
        site.server().hostRoute(FakeRegistrySite::kHost, "GET", FakeRegistrySite::kFallbackCalendarPath,
            [streamed](const FakeRequest&) { return streamed; });
        EXPECT_EQ(loadFailure(repositoryFor(site)), QStringLiteral("学校文件超过允许大小。"));
        // The load failed while the stream still had a piece to send, so the client gave up on the
        // running total and did not wait for the end.
        EXPECT_FALSE(stream->finished());
    }
    // Exactly the limit is accepted.
    {
        FakeRegistrySite site;
        QByteArray exact = site.calendarPdf;
        // The largest size allowed must pass, so the limit is compared with greater than, not with
        // greater or equal.
        exact.resize(Repository::pdfSizeLimit, ' ');
        // Set before the load starts, since the site serves these bytes as its calendar.
        site.calendarPdf = exact;
        const AcademicCalendarSnapshot snapshot = test::await(repositoryFor(site).load());
        EXPECT_EQ(snapshot.academicCalendarPdf.size(), Repository::pdfSizeLimit);
    }
}

TEST(OfficialAcademicCalendarRepository, bodiesThatAreThrownAwayAreNotReadToTheirEnd)
{
    struct Case {
        const char* name;
        int status;
        // Announced only. The stream itself sends 9 bytes and 150 pieces of 16 KiB, about 2.3 MiB,
        // so the row that announces 30 MiB can fail only because of its header.
        QByteArray contentLength; // announced, "" for a chunked body
        QString message; // empty: the PDF arrives through the redirect
    };
    // Three reasons to drop a body unread: an announced length above the limit, a redirect whose
    // content does not matter, and an error status.
    const Case cases[] = {
        { "a 200 announcing 30 MiB", 200, QByteArray::number(30 * 1024 * 1024),
            QStringLiteral("学校文件超过允许大小。") },
        { "a 302 whose body streams on", 302, {}, {} },
        { "a 404 whose body streams on", 404, {}, QStringLiteral("学校文件返回 HTTP 404。") },
    };
    for (const Case& c : cases) {
        FakeRegistrySite site;
        const QString start = FakeRegistrySite::kFallbackCalendarPath;
        const QString target = QStringLiteral("/attachment/file/moved.pdf");
        linkCalendarTo(site, FakeRegistrySite::siteUrl(start));
        FakeResponse answer = FakeResponse::streaming("application/pdf");
        answer.status = c.status;
        // With no length set, the body goes out in chunks and the client cannot tell how much is
        // still to come.
        if (!c.contentLength.isEmpty()) {
            answer.header("Content-Length", c.contentLength);
        }
        if (c.status == 302) {
            answer.header("Location", target.toUtf8());
        }
        // A piece every 20 ms for three seconds: only a client that reads on sees the end.
        const std::shared_ptr<test::FakeStream> stream = answer.stream;
        stream->write("%PDF-1.7\n");
        for (int i = 1; i <= 150; ++i) {
            stream->writeAfter(std::chrono::milliseconds(20 * i), QByteArray(16 * 1024, 'x'));
        }
        // The last piece leaves after 3000 ms and the end follows at 3100 ms.
        stream->finishAfter(3100ms);
        // Every copy of the answer refers to the same stream, so what the client does to it can be
        // seen through the pointer above.
        site.server().hostRoute(FakeRegistrySite::kHost, "GET", start, [answer](const FakeRequest&) { return answer; });
        site.server().hostRoute(
            FakeRegistrySite::kHost, "GET", target, FakeResponse::ok(site.calendarPdf, "application/pdf"));

        // The default limits of 20 and 30 seconds are far longer than the stream, so a timeout
        // cannot be what ends the reading.
        const Repository repository = repositoryFor(site);
        if (c.message.isEmpty()) {
            const AcademicCalendarSnapshot snapshot = test::await(repository.load());
            EXPECT_EQ(snapshot.academicCalendarPdf, site.calendarPdf) << c.name;
        } else {
            EXPECT_EQ(loadFailure(repository), c.message) << c.name;
        }
        // False shows that the load was over before the stream reached its end at 3100 ms.
        EXPECT_FALSE(stream->finished()) << c.name;
    }
}

TEST(OfficialAcademicCalendarRepository, timeLimitsFailWithTheTransportError)
{
    {
        FakeRegistrySite site;
        linkCalendarTo(site, FakeRegistrySite::siteUrl(FakeRegistrySite::kFallbackCalendarPath));
        site.server().hostRoute(FakeRegistrySite::kHost, "GET", FakeRegistrySite::kFallbackCalendarPath,
            FakeResponse::failure(test::FakeFault::hang));
        // The server accepts the request and never answers, so the response limit of 300 ms ends
        // the wait.
        const auto error = test::errorOf<TransportError>(repositoryFor(site, 300ms).load());
        // The error is dereferenced next, so the test stops here when the load gave none of this
        // type.
        ASSERT_TRUE(error);
        // The caller receives the transport error itself with its kind, not one of the calendar
        // messages the other failures carry.
        EXPECT_EQ(error->kind(), TransportError::Kind::timeout);
    }
    {
        FakeRegistrySite site;
        linkCalendarTo(site, FakeRegistrySite::siteUrl(FakeRegistrySite::kFallbackCalendarPath));
        FakeResponse streamed = FakeResponse::streaming("application/pdf");
        // The first bytes arrive at once, which satisfies the response limit. The remainder is
        // held back for 5 s, so the body limit of 300 ms has to end the load.
        streamed.stream->write("%PDF-1.7\n");
        streamed.stream->writeAfter(5s, "rest");
        site.server().hostRoute(FakeRegistrySite::kHost, "GET", FakeRegistrySite::kFallbackCalendarPath,
            [streamed](const FakeRequest&) { return streamed; });
        // The response limit stays at 20 s to make sure that the short body limit is the one that
        // runs out.
        const auto error = test::errorOf<TransportError>(repositoryFor(site, 20s, 300ms).load());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), TransportError::Kind::timeout);
    }
}

} // namespace
} // namespace orvu
