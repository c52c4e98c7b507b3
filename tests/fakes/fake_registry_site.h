#pragma once

#include "fakes/fake_http_server.h"
#include "services/net/http_client.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// The registry office's public site on the fake HTTPS server, reached through the server as a proxy
// under its own host name: the calendar index linking the two documents, the two linked PDFs and
// the two fallback PDFs. Tests script anything else through server() (later routes win).
//
//   FakeRegistrySite site;                     // also puts the site's host in force
//   OfficialAcademicCalendarRepository repository({site.clientFactory()});
namespace orvu::test {

class ScopedAppConfig;

class FakeRegistrySite {
public:
    static inline const QString kHost = QStringLiteral("registry.campus.test");
    static inline const QString kIndexPath = QStringLiteral("/current_students/student_handbook/Academic_Calendar.htm");
    // Where the default index's links lead (the second one is written relative to the index).
    static inline const QString kLinkedCalendarPath = QStringLiteral("/attachment/file/2026/Academic_Calendar_S1.pdf");
    static inline const QString kLinkedSchedulePath = QStringLiteral("/attachment/file/Class_schedule_2026.pdf");
    static inline const QString kFallbackCalendarPath
        = QStringLiteral("/attachment/file/Academic_Calendar_for_S1_AY202627.pdf");
    static inline const QString kFallbackSchedulePath
        = QStringLiteral("/attachment/file/Class_schedule_for_S1_AY202627.pdf");

    FakeRegistrySite();
    ~FakeRegistrySite();
    FakeRegistrySite(const FakeRegistrySite&) = delete;
    FakeRegistrySite& operator=(const FakeRegistrySite&) = delete;

    // "https://registry.campus.test" + path.
    [[nodiscard]] static QString siteUrl(const QString& path);
    // An index page with the two links, as the registry office writes it.
    [[nodiscard]] static QByteArray indexPage(const QString& calendarHref, const QString& scheduleHref);
    // A small PDF of A5 pages, each with the heading (ASCII), its page number and a table grid.
    [[nodiscard]] static QByteArray makePdf(const QString& heading, int pages = 1);

    // Served at the linked and the fallback addresses (one body each kind).
    QByteArray calendarPdf;
    QByteArray schedulePdf;

    // Makes clients whose requests go through the fake server.
    [[nodiscard]] std::function<std::unique_ptr<HttpClient>()> clientFactory() const;
    [[nodiscard]] FakeHttpServer& server() { return _server; }
    [[nodiscard]] int requestCount(const QString& path) const { return _server.requestCount(path, "GET"); }

private:
    FakeHttpServer _server;
    std::unique_ptr<ScopedAppConfig> _config;
};

} // namespace orvu::test
