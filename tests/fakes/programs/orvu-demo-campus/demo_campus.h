#pragma once

#include "core/instant.h"
#include "fakes/fake_assistant_backend.h"
#include "fakes/fake_campus_systems.h"
#include "fakes/fake_moodle_site.h"
#include "fakes/fake_registry_site.h"
#include "fakes/fake_teacher_review_service.h"
#include "fakes/mail_test_servers.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

namespace orvu::demo {

// The one student of the demo campus.
struct DemoStudent {
    QString userName;
    QString password;
    QString name; // as the learning site and the portal show it
    QString romanName; // as the MIS timetable shows it
    qint64 learningSiteUserId = 0;
};

// The makers' service on one server: enrolment, the assistant backend and the teacher reviews.
class DemoMakers final : public test::FakeAssistantBackend, public test::FakeTeacherReviewService { };

// The university's systems for one student on loopback: the fake learning site, the fake single
// sign-on with MIS and portal, the registry office's calendar documents and the fake makers' service, filled with a
// small coherent data set laid out around the moment it was made (classes this week, deadlines around today, exams
// ahead).
class DemoCampus {
public:
    static constexpr const char* kLearningSiteHost = "ivelta.campus.test";
    static constexpr const char* kMakersHost = "api.campus.test";
    static constexpr const char* kPublicSiteHost = "www.campus.test";
    static constexpr const char* kImapHost = "imap.campus.test";
    static constexpr const char* kSmtpHost = "smtp.campus.test";
    // The demo build's student mail domain (cmake/demo_campus.cmake).
    static constexpr const char* kMailDomain = "stu.campus.test";

    // The servers listen on free loopback ports at once.
    explicit DemoCampus(Instant now);
    DemoCampus(const DemoCampus&) = delete;
    DemoCampus& operator=(const DemoCampus&) = delete;

    [[nodiscard]] const DemoStudent& student() const { return _student; }
    // Every campus host name with the loopback port of the fake server that answers for it.
    [[nodiscard]] QHash<QString, quint16> backends();
    // "host:port" of the mail servers (IMAPS 993, SMTPS 465) with their loopback ports: the proxy
    // answers these CONNECTs itself and relays the bytes.
    [[nodiscard]] QHash<QString, quint16> mailTunnels() const;
    // The demo student's mailbox address.
    [[nodiscard]] QString mailAddress() const;

    [[nodiscard]] test::FakeMoodleSite& learningSite() { return _site; }
    [[nodiscard]] test::FakeCampusSystems& campusSystems() { return _campus; }
    [[nodiscard]] test::FakeAssistantBackend& makers() { return _makers; }

    // The MIS pages as served, for checks of the data set.
    [[nodiscard]] const QByteArray& timetableHtml() const { return _timetableHtml; }
    [[nodiscard]] const QByteArray& examPageHtml() const { return _examPageHtml; }

    // The fakes keep every request for test assertions; a demo that runs for hours drops them.
    void clearLogs();

private:
    void _fillLearningSite(Instant now);
    void _fillCampusSystems(Instant now);
    void _fillMakers();
    void _fillPortalPages();
    void _fillPublicSite();
    void _fillMailbox(Instant now);

    DemoStudent _student;
    test::FakeMoodleSite _site;
    test::FakeCampusSystems _campus;
    DemoMakers _makers; // the makers' service with its assistant backend and the teacher reviews
    test::FakeRegistrySite _registry; // the calendar index and its two PDFs
    test::FakeHttpServer _publicSite; // the university's public site: privacy policy, map, contacts
    test::TestDovecot _dovecot; // the student's mailbox, with a few messages
    std::unique_ptr<test::TestSmtpSink> _smtp; // accepts what the student sends
    QByteArray _timetableHtml;
    QByteArray _examPageHtml;
};

} // namespace orvu::demo
