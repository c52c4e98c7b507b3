/*
 * Runs the demo campus program as a child process and drives it with the application's own
 * clients: session, timetable, portal, mail, study documents and plain page fetches. Each program
 * test first builds a DemoCampusProgram, which makes a throwaway CA, starts the process and reads
 * its port and sign-in from what it prints. Tests that go through Qt's networking then hold a
 * ScopedDemoCampusAccess, which routes the whole process through that port until the scope ends.
 * Asynchronous work is either awaited or polled with waitUntil, which keeps the event loop
 * turning. The last test needs no process: it builds the data set directly at chosen moments and
 * reads it with the application's parsers.
 */
#include "demo_campus.h"

#include "config/demo_campus_access.h"
#include "core/exceptions.h"
#include "fakes/test_certificates.h"
#include "models/timetable/campus_time.h"
#include "models/timetable/exam_timetable.h"
#include "models/timetable/timetable_data.h"
#include "pages/learning_site/learning_site_activity.h"
#include "services/home/home_overview.h"
#include "services/mail/mail_service_io.h"
#include "services/moodle/moodle_api_client.h"
#include "services/reminders/deadline_reminder_service.h"
#include "services/study/study_document_preparation.h"
#include "services/unisys/orvu_mis_client.h"
#include "state/session/app_session_controller.h"
#include "support/async_test.h"
#include "support/fake_local_notifications.h"
#include "support/in_memory_preferences.h"
#include "support/recording_delay.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include <csignal>

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

// Polls rather than blocks, because sockets, replies and the child process make progress only
// while the event loop spins. Returns false on timeout and leaves it to the caller to assert.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 15s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so it runs at least once, and once more after the
    // last spin even if that spin passed the deadline. Conditions may therefore have side effects,
    // such as collecting output.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        spin(5ms);
    }
    return true;
}

// The demo program on a free port, with a CA made as scripts/run --demo makes it. This process
// trusts that CA only through the same installation a build for the demo does.
class DemoCampusProgram {
public:
    // A constructor cannot use gtest's ASSERT macros, so a failed start shows only as a port still
    // at 0. Every test checks that before anything else and prints the collected output.
    DemoCampusProgram()
    {
        QProcess makeCa;
        makeCa.start(
            QStringLiteral(ORVU_TEST_SOURCE_DIR "/../scripts/make-demo-ca"), { dir.filePath(QStringLiteral("ca")) });
        // The program gets the CA files by path on its command line, so the script has to finish
        // before the program starts.
        makeCa.waitForFinished(30000);
        const QString caCert = dir.filePath(QStringLiteral("ca/ca.pem"));
        process.setProgram(QStringLiteral(ORVU_DEMO_CAMPUS_PROGRAM));
        // Port 0 lets the system pick a free port, so runs side by side do not collide. The real
        // number is known only from the program's output.
        process.setArguments({ QStringLiteral("--ca-cert"), caCert, QStringLiteral("--ca-key"),
            dir.filePath(QStringLiteral("ca/ca.key")), QStringLiteral("--port"), QStringLiteral("0") });
        // Standard error goes straight to the test's own, so it never mixes into the output that
        // is parsed below.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        static const QRegularExpression proxyLine(QStringLiteral("proxy 127\\.0\\.0\\.1:([0-9]+)"));
        static const QRegularExpression signInLine(QStringLiteral("user name (\\S+) and password (\\S+) "));
        // Output can arrive in pieces, so it is appended and the whole text searched each time.
        // The Ctrl+C hint marks the end of the wait, and the process ending stops it early instead
        // of using up the full timeout.
        waitUntil([&] {
            output += QString::fromLocal8Bit(process.readAllStandardOutput());
            return output.contains(QStringLiteral("Ctrl+C")) || process.state() == QProcess::NotRunning;
        });
        // Without a match captured(1) is a null string, which converts to 0, the value the tests
        // take as failure. For example, a proxy line ending in ":40123" gives 40123.
        port = quint16(proxyLine.match(output).captured(1).toUInt());
        const QRegularExpressionMatch signIn = signInLine.match(output);
        userName = signIn.captured(1);
        password = signIn.captured(2);
        QFile pem(caCert);
        if (pem.open(QIODevice::ReadOnly)) {
            caPem = pem.readAll();
        }
    }

    ~DemoCampusProgram()
    {
        // Stopped as Ctrl+C stops it, so it takes its mail servers down with it: killed outright
        // it would leave them running (holding whatever it inherited).
        if (process.state() != QProcess::NotRunning) {
            // Asks first and allows 15 seconds for an orderly stop. Only then is the process
            // killed, and the second wait makes sure it is gone before the QProcess member is
            // destroyed.
            process.terminate();
            if (!process.waitForFinished(15000)) {
                process.kill();
                process.waitForFinished();
            }
        }
    }

    // Declared before the process so that it is destroyed after it: the directory holding the CA
    // files is removed only once the program has ended.
    QTemporaryDir dir;
    QProcess process;
    QString output;
    quint16 port = 0;
    QString userName;
    QString password;
    QByteArray caPem;
};

// This process reaches the demo as a build for the demo does, until the scope ends; the CA
// stays trusted (it vouches only for campus.test names).
class ScopedDemoCampusAccess {
public:
    // Declare it after the DemoCampusProgram it is given. Locals are destroyed in reverse, so the
    // proxy setting is then dropped before the program behind it stops.
    explicit ScopedDemoCampusAccess(const DemoCampusProgram& demo)
    {
        installDemoCampusAccess(DemoCampusAccess::parse(demo.caPem, QStringLiteral("127.0.0.1:%1").arg(demo.port)));
    }
    // Sets no proxy rather than restoring an earlier one, so scopes must not be nested: the inner
    // one's end would cut off the outer one too. Later tests in the same process rely on this
    // reset for direct connections.
    ~ScopedDemoCampusAccess() { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy)); }
};

// The university systems' client as a build for the demo configures it: campus names, no proxy
// of its own.
OrvuMisClientOptions demoMisOptions()
{
    // The cookie domain and service ids come from the fake systems' constants, so a change there
    // reaches the client without an edit here.
    OrvuMisClientOptions options;
    options.ssoBaseUrl = QStringLiteral("https://sso.campus.test");
    options.misBaseUrl = QStringLiteral("https://mis.campus.test");
    options.portalBaseUrl = QStringLiteral("https://portal.campus.test");
    options.cookieDomain = QString::fromLatin1(FakeCampusSystems::kCookieDomain);
    options.misServiceId = QString::fromLatin1(FakeCampusSystems::kMisServiceId);
    options.portalServiceId = QString::fromLatin1(FakeCampusSystems::kPortalServiceId);
    return options;
}

// One long run whose order matters: the later loads need the signed-in session, and the interrupt
// comes last because everything before it needs the program running.
TEST(DemoCampusProgramTest, SignsTheSessionControllerInAndStopsOnInterrupt)
{
    DemoCampusProgram demo;
    ASSERT_NE(demo.port, 0) << demo.output.toStdString();
    EXPECT_EQ(demo.userName, QStringLiteral("2430012345"));
    for (const char* host : { "https://ivelta.campus.test", "https://sso.campus.test", "https://mis.campus.test",
             "https://portal.campus.test", "https://api.campus.test" }) {
        EXPECT_TRUE(demo.output.contains(QLatin1String(host))) << host;
    }
    ASSERT_FALSE(demo.caPem.isEmpty());
    const ScopedDemoCampusAccess access(demo);

    // The clients for the learning site and the university systems are the application's own. Only
    // notifications, preferences and delays are replaced by test support.
    AppSessionServices services;
    services.moodle = std::make_shared<MoodleApiClient>(
        MoodleApiClientOptions { QStringLiteral("https://ivelta.campus.test"), QStringLiteral("ivelta.campus.test") });
    services.mis = std::make_shared<OrvuMisClient>(demoMisOptions());
    services.reminders = std::make_shared<DeadlineReminderService>(
        std::make_shared<FakeLocalNotifications>(), std::make_shared<InMemoryPreferences>());
    services.delay = std::make_shared<RecordingDelay>();
    auto controller = std::make_unique<AppSessionController>(std::move(services), AppSessionScope::app);
    await(controller->whenReminderPreferenceLoaded());
    // Taken before the login, so the one-hour window below is measured from a moment before any
    // data was loaded.
    const Instant signedInAt = Instant::now();
    await(controller->login(demo.userName, demo.password));
    ASSERT_TRUE(controller->session()) << controller->errorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(controller->session()->displayName, QStringLiteral("陈小文"));
    // Work may still be running when login returns, so the error message and the lists are read
    // only once the controller is idle.
    ASSERT_TRUE(waitUntil([&] { return !controller->isBusy(); }));
    const std::string error = controller->errorMessage().value_or(QString()).toStdString();
    EXPECT_FALSE(controller->errorMessage()) << error;

    ASSERT_EQ(controller->courses().size(), 3) << error;
    // A copy: the detail loads below must not see the list change under them.
    const QList<TimelineItem> timeline = controller->timeline();
    ASSERT_EQ(timeline.size(), 12) << error;
    int overdue = 0;
    int withinTheHour = 0;
    for (const TimelineItem& item : timeline) {
        // The time is optional and is dereferenced just below, so a missing one has to end the
        // test here.
        ASSERT_TRUE(item.time);
        overdue += item.overdue ? 1 : 0;
        // Both ends are exclusive. With a sign-in at 10:00, a deadline at 10:59 counts, while one
        // at 10:00 or 11:00 does not.
        withinTheHour += (*item.time > signedInAt && *item.time - signedInAt < 1h) ? 1 : 0;
    }
    EXPECT_EQ(overdue, 3);
    EXPECT_EQ(withinTheHour, 1);

    // What the home tab shows: the deadline within the hour, and a class today or tomorrow.
    const Instant now = Instant::now();
    const std::optional<HomeDeadline> deadline = findRelevantDeadline(timeline, now);
    ASSERT_TRUE(deadline);
    EXPECT_EQ(deadline->phase, HomeDeadlinePhase::within1Hour);
    EXPECT_EQ(deadline->item.name, QStringLiteral("行列式测验"));
    // The timetable with its exams and the portal profile, from the university systems.
    await(controller->ensureTimetableLoaded());
    ASSERT_TRUE(controller->timetable()) << controller->timetableErrorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(controller->timetable()->courses.size(), 3);
    EXPECT_EQ(controller->timetable()->examAvailability, ExamTimetableAvailability::available);
    EXPECT_EQ(controller->timetable()->exams.size(), 3);
    const std::optional<HomeCourseOccurrence> nextClass = findNextCourseOccurrence(controller->timetable(), now);
    ASSERT_TRUE(nextClass);
    EXPECT_LE(nextClass->campusStartsAt().date(), toOrvuCampusClock(now).date().addDays(1));
    await(controller->refreshPortalProfile());
    // The profile and its photo have separate loading flags, so both must clear before either
    // result is checked.
    ASSERT_TRUE(
        waitUntil([&] { return !controller->isLoadingPortalProfile() && !controller->isLoadingPortalPhoto(); }));
    ASSERT_TRUE(controller->portalProfile()) << demo.output.toStdString();
    EXPECT_EQ(controller->portalProfile()->userName, QStringLiteral("陈小文"));
    EXPECT_EQ(controller->portalProfile()->dormitory, QStringLiteral("东区 7 栋 512"));
    ASSERT_TRUE(controller->portalPhoto());
    // QImage is null when the bytes cannot be decoded, so this proves a real picture arrived and
    // not, say, an error page.
    EXPECT_FALSE(QImage::fromData(*controller->portalPhoto()).isNull());

    const QList<CourseContentSection> sections = await(controller->loadCourseContents(101));
    EXPECT_EQ(sections.size(), 3);
    // A course file opens in the study viewer: fetched with the learning site's browser session.
    std::optional<CourseModule> resource;
    // Keeps the first resource in section order. The loops run on, but the check for an empty
    // value stops later ones from replacing it.
    for (const CourseContentSection& section : sections) {
        for (const CourseModule& module : section.modules) {
            if (!resource && module.modName == u"resource") {
                resource = module;
            }
        }
    }
    ASSERT_TRUE(resource);
    StudyDocumentSources sources;
    // Offers no stored copy, so the document's bytes have to come from the learning site.
    sources.downloadCopy = [](AssistantStudyDocument) -> QCoro::Task<std::optional<AssistantStudyDocumentCopy>> {
        co_return std::nullopt;
    };
    sources.uploadCopy = [](AssistantStudyDocument, QByteArray, QString) -> QCoro::Task<> { co_return; };
    // Captures the controller pointer by reference. That holds because the preparation is awaited
    // below, before the controller is reset.
    sources.prepareWebSession = [&controller] { return controller->prepareWebSession(); };
    AssistantStudyDocument document;
    document.sourceUrl
        = LearningSiteActivity::resourceActionUrl(*resource, QStringLiteral("https://ivelta.campus.test"));
    // The key is the hex SHA-256 of the address, 64 characters long, so the same address gives the
    // same key.
    document.key = QString::fromLatin1(
        QCryptographicHash::hash(document.sourceUrl.toUtf8(), QCryptographicHash::Sha256).toHex());
    document.title = resource->name;
    const AssistantStudyDocumentCopy file
        = await(prepareStudyDocument(std::move(sources), StudyDocumentDownloader(), document));
    // Checks the PDF signature, because a sign-in page returned in place of the file would also be
    // non-empty bytes. The first 200 bytes are printed to show which it was.
    EXPECT_TRUE(file.bytes.startsWith("%PDF-")) << file.bytes.left(200).toStdString();
    const auto assignment = std::find_if(
        timeline.begin(), timeline.end(), [](const TimelineItem& item) { return item.instanceId == 31; });
    // The iterator is dereferenced next, so a missing item must stop the test here. It points into
    // the local copy of the timeline.
    ASSERT_NE(assignment, timeline.end());
    const TimelineDetailData detail = await(controller->loadTimelineDetail(*assignment));
    EXPECT_EQ(detail.type, TimelineDetailType::assignment);
    EXPECT_EQ(detail.submissionStatus, QStringLiteral("new"));
    const auto forum = std::find_if(
        timeline.begin(), timeline.end(), [](const TimelineItem& item) { return item.moduleName == u"forum"; });
    ASSERT_NE(forum, timeline.end());
    const TimelineDetailData forumDetail = await(controller->loadTimelineDetail(*forum));
    EXPECT_EQ(forumDetail.type, TimelineDetailType::forum);
    EXPECT_FALSE(forumDetail.discussions.isEmpty());

    // Logs out and destroys the controller while the program still answers, so nothing is left
    // talking to it when the interrupt arrives.
    await(controller->logout());
    controller.reset();

    ::kill(pid_t(demo.process.processId()), SIGINT);
    ASSERT_TRUE(demo.process.waitForFinished(10000));
    // A process that died from the signal would report CrashExit. NormalExit with code 0 shows
    // that the program caught SIGINT and ended by itself.
    EXPECT_EQ(demo.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.process.exitCode(), 0);
    // The startup text was already read by the constructor, so this sees only what was printed
    // afterwards.
    EXPECT_TRUE(QString::fromLocal8Bit(demo.process.readAllStandardOutput()).contains(QStringLiteral("stopped")));
}

TEST(DemoCampusProgramTest, TheProxyOnlyTunnelsToCampusHosts)
{
    DemoCampusProgram demo;
    ASSERT_NE(demo.port, 0) << demo.output.toStdString();
    // The host and port are judged as a pair: 993 is accepted for imap but refused for smtp, and
    // 443 is accepted for the learning site but refused for imap. The upper-case name shows that
    // host names match regardless of case, and the GET that only tunnels are served.
    const struct {
        const char* request;
        const char* status;
    } cases[] = {
        { "CONNECT evil.example:443 HTTP/1.1\r\nHost: evil.example:443\r\n\r\n", "HTTP/1.1 403" },
        { "CONNECT ivelta.campus.test:22 HTTP/1.1\r\n\r\n", "HTTP/1.1 403" },
        { "GET http://ivelta.campus.test/ HTTP/1.1\r\nHost: ivelta.campus.test\r\n\r\n", "HTTP/1.1 403" },
        { "CONNECT IVELTA.campus.test:443 HTTP/1.1\r\n\r\n", "HTTP/1.1 200" },
        { "CONNECT imap.campus.test:143 HTTP/1.1\r\n\r\n", "HTTP/1.1 403" },
        { "CONNECT imap.campus.test:443 HTTP/1.1\r\n\r\n", "HTTP/1.1 403" },
        { "CONNECT smtp.campus.test:993 HTTP/1.1\r\n\r\n", "HTTP/1.1 403" },
        { "CONNECT imap.campus.test:993 HTTP/1.1\r\n\r\n", "HTTP/1.1 200" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.request);
        // A new connection for each case, since an accepted CONNECT turns the connection into a
        // tunnel that can take no further proxy request.
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), demo.port);
        ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write(testCase.request);
        QByteArray answer;
        // The result is ignored on purpose: after a timeout or an early close, the check below
        // fails and prints whatever did arrive. Reading comes before the state check, so bytes
        // sent just before a close are kept.
        waitUntil([&] {
            answer += socket.readAll();
            return answer.contains("\r\n\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
        });
        EXPECT_TRUE(answer.startsWith(testCase.status)) << answer.toStdString();
    }
}

// The mail tab's service as a demo build has it: the campus names on the usual ports, through the
// program's proxy, trusting the demo CA.
TEST(DemoCampusProgramTest, TheSampleInboxReadsThroughTheProxy)
{
    DemoCampusProgram demo;
    ASSERT_NE(demo.port, 0) << demo.output.toStdString();
    const ScopedDemoCampusAccess access(demo);
    IoMailService::Options options;
    options.imapHost = QStringLiteral("imap.campus.test");
    options.smtpHost = QStringLiteral("smtp.campus.test");
    IoMailService service(std::move(options));
    // The same sign-in the program printed, with the mail address built from the user name and the
    // data set's mail domain.
    const MailAccessCredentials credentials { demo.userName,
        demo.userName + u'@' + QString::fromLatin1(demo::DemoCampus::kMailDomain), demo.password };
    const MailFolderSnapshot inbox = await(service.fetchFolder(credentials, MailFolder::inbox, 1, std::nullopt));
    // Asserted because the checks below index into the list. They look at the first and last
    // message, so the order matters as well as the count.
    ASSERT_EQ(inbox.messages.size(), 3);
    EXPECT_EQ(inbox.messages[0].subject, QStringLiteral("高等数学第十二周作业说明"));
    EXPECT_EQ(inbox.messages[2].subject, QStringLiteral("关于期末考试安排的通知"));
    // An IMAP UID identifies a message only together with its mailbox's UIDVALIDITY, so both are
    // taken from the same snapshot.
    const MailMessageDetail first
        = await(service.readMessage(credentials, inbox.mailboxUidValidity, MailFolder::inbox, inbox.messages[0].uid));
    EXPECT_TRUE(first.plainText.contains(QStringLiteral("习题 12.1"))) << first.plainText.toStdString();

    // Sending goes out through the SMTP tunnel and keeps a copy in Sent.
    MailComposeData message;
    message.to = QStringLiteral("lin@campus.test");
    message.subject = QStringLiteral("作业已提交");
    message.body = QStringLiteral("林老师好，作业已提交。");
    await(service.sendEmail(message, credentials));
    const MailFolderSnapshot sent = await(service.fetchFolder(credentials, MailFolder::sent, 1, std::nullopt));
    // Exactly one message, so the Sent folder must be empty when the program starts.
    ASSERT_EQ(sent.messages.size(), 1);
    EXPECT_EQ(sent.messages[0].subject, QStringLiteral("作业已提交"));
    // Awaited while the proxy and the program are still there. Both go away when the test returns.
    await(service.close());
}

// The pages the home tab's tiles and the sign-in's privacy link open, as a browser fetches them.
TEST(DemoCampusProgramTest, ServesThePagesTheTilesOpen)
{
    DemoCampusProgram demo;
    ASSERT_NE(demo.port, 0) << demo.output.toStdString();
    EXPECT_TRUE(demo.output.contains(QStringLiteral("https://www.campus.test")));
    const ScopedDemoCampusAccess access(demo);
    // The part of an address after "#" is never sent to a server, so the workflow page is chosen
    // by its path and query alone.
    const struct {
        const char* url;
        const char* text;
    } cases[] = {
        { "https://portal.campus.test/wui/index.html", "陈小文" },
        { "https://portal.campus.test/spa/workflow/static4form/index.html?_rdm=1619145184951"
          "#/main/workflow/req?iscreate=1&workflowid=57&_key=a7e0d4",
            "请假申请" },
        { "https://www.campus.test/privacy/", "隐私政策" },
        { "https://www.campus.test/campus_life/Campus_Map.htm", "校园地图" },
        { "https://www.campus.test/en/about_us/contact_us.htm", "公开目录" },
    };
    QNetworkAccessManager network;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.url);
        // The caller owns the reply. Held inside the loop, it is deleted before the next request
        // and before the manager.
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(QString::fromLatin1(testCase.url)))));
        ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        EXPECT_TRUE(QString::fromUtf8(reply->readAll()).contains(QString::fromUtf8(testCase.text)));
    }
}

// Takes a wall-clock time on campus and gives the UTC instant, so the fixed moments do not depend
// on the time zone of the machine running the test.
Instant campusMoment(int year, int month, int day, int hour, int minute)
{
    return orvuCampusClockToUtc(CampusDateTime::fromFields(year, month, day, hour, minute));
}

// The data set as the application reads it, made at several moments: the home tab's next class
// is today or tomorrow on the campus clock however late the campus evening, exams lie ahead, and
// deadlines are spread around the moment it was made.
TEST(DemoCampusDataTest, TimetableExamsAndDeadlinesLieAroundTheMomentItWasMade)
{
    // Besides the real current time, five fixed moments run from Thursday to Monday over a New
    // Year, covering the weekend, the change of year and both sides of midnight.
    const struct {
        const char* label;
        Instant now;
    } moments[] = {
        { "now", Instant::now() },
        { "Thursday evening", campusMoment(2026, 12, 31, 19, 45) },
        { "Friday just before nine in the evening", campusMoment(2027, 1, 1, 20, 59) },
        { "Saturday late", campusMoment(2027, 1, 2, 22, 30) },
        { "Sunday before midnight", campusMoment(2027, 1, 3, 23, 55) },
        { "Monday early", campusMoment(2027, 1, 4, 0, 5) },
    };
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.label);
        const Instant now = moment.now;
        demo::DemoCampus campus(now);

        const TimetableData timetable = TimetableData::fromHtml(QString::fromUtf8(campus.timetableHtml()));
        // The same semester is expected for every moment, the real current time included, so the
        // id does not follow the clock.
        EXPECT_EQ(timetable.selectedSemesterId, QStringLiteral("2026-27-2"));
        EXPECT_EQ(timetable.profile.name, QStringLiteral("CHAN Siu Man"));
        ASSERT_EQ(timetable.courses.size(), 3);
        for (const TimetableCourse& course : timetable.courses) {
            EXPECT_GE(course.meetings.size(), 2) << course.code.toStdString();
        }
        const std::optional<HomeCourseOccurrence> nextClass = findNextCourseOccurrence(timetable, now);
        ASSERT_TRUE(nextClass);
        // Both dates are on the campus clock. For Sunday 3 January at 23:55, a class on Monday the
        // 4th passes and one on Tuesday the 5th fails.
        EXPECT_LE(nextClass->campusStartsAt().date(), toOrvuCampusClock(now).date().addDays(1));
        // Compares the end and not the start, so a class already in progress is accepted as the
        // next one.
        EXPECT_GT(nextClass->endsAt, now);

        const ExamTimetableData exams = ExamTimetableData::fromHtml(QString::fromUtf8(campus.examPageHtml()));
        EXPECT_EQ(exams.availability, ExamTimetableAvailability::available);
        ASSERT_EQ(exams.entries.size(), 3);
        for (const ExamTimetableEntry& exam : exams.entries) {
            // Exam times are campus wall-clock times and must be converted to UTC before they can
            // be compared with an instant.
            EXPECT_GT(orvuCampusClockToUtc(exam.startsAt()), now);
        }

        // The first test expects the same 12 timeline items and 3 courses through the controller,
        // so a change to the data set has to be made in both places.
        EXPECT_EQ(campus.learningSite().events.size(), 12);
        EXPECT_EQ(campus.learningSite().courses.size(), 3);
        EXPECT_EQ(campus.learningSite().courseContents.size(), 3);
        EXPECT_FALSE(campus.learningSite().forums.empty());
        EXPECT_FALSE(campus.learningSite().assignments.empty());
    }
}

} // namespace
} // namespace orvu::test
