/*
 * Serves a calendar index page and PDFs built in memory under a host name of their own.
 * Construction makes both documents, sets that host in the app configuration and registers the
 * routes. Clients from clientFactory() use the fake server as their proxy, which is how requests
 * for the made-up host reach those routes, so the site must outlive the requests they send.
 */
#include "fakes/fake_registry_site.h"

#include "support/scoped_app_config.h"

#include <QList>

#include <algorithm>

namespace orvu::test {

FakeRegistrySite::FakeRegistrySite()
    : calendarPdf(makePdf(QStringLiteral("Academic Calendar"), 2))
    , schedulePdf(makePdf(QStringLiteral("Class Schedule")))
    , _config(std::make_unique<ScopedAppConfig>([](AppConfigValues& values) { values.registryHost = kHost; }))
{
    // The two links cover both address forms. The relative one climbs two directories from
    // kIndexPath and so ends at kLinkedSchedulePath; moving the index page would break that match.
    _server.hostRoute(kHost, "GET", kIndexPath, [](const FakeRequest&) {
        return FakeResponse::html(
            indexPage(siteUrl(kLinkedCalendarPath), QStringLiteral("../../attachment/file/Class_schedule_2026.pdf")));
    });
    // The body is read from the member at request time, so a test may replace calendarPdf or
    // schedulePdf after construction and both addresses of that kind serve the new bytes.
    const auto calendar = [this](const FakeRequest&) { return FakeResponse::ok(calendarPdf, "application/pdf"); };
    const auto schedule = [this](const FakeRequest&) { return FakeResponse::ok(schedulePdf, "application/pdf"); };
    _server.hostRoute(kHost, "GET", kLinkedCalendarPath, calendar);
    _server.hostRoute(kHost, "GET", kFallbackCalendarPath, calendar);
    _server.hostRoute(kHost, "GET", kLinkedSchedulePath, schedule);
    _server.hostRoute(kHost, "GET", kFallbackSchedulePath, schedule);
}

// Defined here because the header only declares ScopedAppConfig, and unique_ptr needs the complete
// type to delete it.
FakeRegistrySite::~FakeRegistrySite() = default;

QString FakeRegistrySite::siteUrl(const QString& path) { return QStringLiteral("https://") + kHost + path; }

// The first href has spaces around it and the second link's text is split between a span and plain
// text, so a reader has to trim addresses and join nested text. Both values go into one arg()
// call, since with chained calls a "%2F" in the first address would be taken for the second place
// marker.
QByteArray FakeRegistrySite::indexPage(const QString& calendarHref, const QString& scheduleHref)
{
    return QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Academic Calendar</title></head><body>"
        "<div class=\"content\"><h1>Academic Calendar</h1>"
        "<p><a href=\"/current_students/student_handbook/index.htm\">Student Handbook</a></p>"
        "<ul><li><a href=\" %1 \" target=\"_blank\">Academic Calendar for S1 of AY2026-27.pdf</a></li>"
        "<li><a href=\"%2\"><span>Class Schedule for S1 of AY2026-27</span> (PDF)</a></li></ul>"
        "</div></body></html>")
        .arg(calendarHref.toHtmlEscaped(), scheduleHref.toHtmlEscaped())
        .toUtf8();
}

QByteArray FakeRegistrySite::makePdf(const QString& heading, int pages)
{
    // Written by hand so that programs without a GUI (the demo campus) can make it: A5 pages with
    // the heading, a page number and a table grid, in the built-in Helvetica (ASCII text only).
    const int count = std::max(1, pages);
    // An object's number is its position in this list plus one, so the order of the appends is
    // fixed: 1 catalog, 2 page tree, 3 font, then a page and its content in turn. Two pages take
    // numbers 4 and 6, with contents 5 and 7.
    QList<QByteArray> objects;
    objects.append("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int page = 0; page < count; ++page) {
        kids += QByteArray::number(4 + 2 * page) + " 0 R ";
    }
    objects.append("<< /Type /Pages /Kids [" + kids.trimmed() + "] /Count " + QByteArray::number(count) + " >>");
    objects.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // Backslashes are escaped first; otherwise those added before the parentheses would be
    // doubled.
    const QByteArray title = heading.toLatin1().replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
    for (int page = 0; page < count; ++page) {
        QByteArray content = "BT /F1 22 Tf 36 540 Td (" + title + ") Tj ET\n";
        content += "BT /F1 11 Tf 36 516 Td (S1 AY2026-27  -  page " + QByteArray::number(page + 1) + " of "
            + QByteArray::number(count) + ") Tj ET\n";
        content += "0.17 0.42 0.69 RG 1.5 w 36 80 348 410 re S\n";
        for (int row = 1; row < 10; ++row) {
            const QByteArray y = QByteArray::number(80 + row * 41);
            content += "36 " + y + " m 384 " + y + " l S\n";
        }
        content += "120 80 m 120 490 l S\n";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Resources << /Font << /F1 3 0 R >> >>"
                       " /Contents "
            + QByteArray::number(5 + 2 * page) + " 0 R >>");
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, because the table needs the byte position where "N
        // 0 obj" starts. The first is 9, the length of the header line.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 is the head of the free list, hence the count of objects plus one. Every entry must
    // be exactly 20 bytes, which is why a space stands before each line end.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets) {
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

std::function<std::unique_ptr<HttpClient>()> FakeRegistrySite::clientFactory() const
{
    // Copied into the factory, so the returned function does not refer back to this object.
    const QNetworkProxy proxy = _server.proxy();
    return [proxy] {
        auto base = std::make_unique<BaseHttpClient>();
        base->manager().setProxy(proxy);
        return std::make_unique<HttpClient>(std::move(base));
    };
}

} // namespace orvu::test
